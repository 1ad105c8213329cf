// Movies the engine renders from templates for the player check: each case
// is rendered into NAME.swf in the output folder, and manifest.json lists
// them for tests/player/check.mjs.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/korvane.h"
#include "engine/log_record.h"
#include "manifest_json.h"

struct TemplateMovie {
    std::string name;
    std::u16string variable;  // set by the page before the template, or empty
    std::u16string value;
    std::u16string body;      // markup after the version <Var>
    std::vector<std::string> traces;
};

inline std::u16string WideText(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s) out += char16_t(c);
    return out;
}

// The repository's bin folder, next to this file's folder.
inline std::u16string PlayerBinDirectory()
{
    std::string file = __FILE__;
    const size_t at = file.rfind("/tests/player/");
    return WideText((at == std::string::npos ? std::string(".") : file.substr(0, at)) + "/bin");
}

// Renders every case as a movie of the Flash version and writes the
// manifest; every entry gets "version", "ms" and "traces", then the extra
// JSON fields given (", \"x\": 1"). A log record with one of the failing
// levels (kLogError, kLogWarning bits) fails the case: a dropped script or
// sound would only show as missing traces or silence. Each case has an
// engine of its own, of the host kind; prepare, when given, runs on it
// before the template. 0 when every case was written, else 1.
inline int WriteTemplateMovies(const std::string& dir, const std::vector<TemplateMovie>& cases, int version,
                               int ms, int failingLevels, const std::string& extra,
                               int hostKind = kHostKindWebComponent,
                               const std::function<void(KorvaneClass&, size_t)>& prepare = nullptr)
{
    const std::u16string bin = PlayerBinDirectory();
    std::vector<std::string> entries;
    int status = 0;
    for (size_t index = 0; index < cases.size(); index++) {
        const TemplateMovie& c = cases[index];
        KorvaneClass engine(bin.c_str(), hostKind);
        engine.SetVarString(u"system.logto", u"none");
        if (prepare) prepare(engine, index);
        if (!c.variable.empty()) engine.SetVarString(c.variable.c_str(), c.value.c_str());
        const std::u16string markup =
            u"<mml><Var>\nmedia.flashversion=" + WideText(std::to_string(version)) + u"\n</Var>" + c.body + u"</mml>";
        const uint8_t* movie = nullptr;
        uint32_t size = 0;
        if (!engine.ParseMML(markup.c_str(), nullptr) || !engine.Generate(FAMILY_FLASH, &movie, &size) || !movie) {
            std::fprintf(stderr, "%s: the engine failed (error %d)\n", c.name.c_str(), engine.GetLastError());
            status = 1;
            continue;
        }
        EnvStoreClass* env = engine.GetEnvironment();
        for (uint32_t i = 0; i < env->GetLogCount(); i++) {
            const LogRecord* r = env->GetLogRecordAt(i);
            if (!(r->flags & failingLevels)) continue;
            std::string text;
            for (const char16_t* p = r->message; p && *p; p++) text += *p < 128 ? char(*p) : '?';
            std::fprintf(stderr, "%s: message %d: %s\n", c.name.c_str(), r->code, text.c_str());
            status = 1;
        }
        const std::string file = c.name + ".swf";
        FILE* f = std::fopen((dir + "/" + file).c_str(), "wb");
        if (!f || std::fwrite(movie, 1, size, f) != size) {
            std::fprintf(stderr, "%s: cannot write\n", file.c_str());
            if (f) std::fclose(f);
            return 1;
        }
        std::fclose(f);
        std::string traces = "[";
        for (size_t i = 0; i < c.traces.size(); i++) traces += (i ? ", " : "") + JsonString(c.traces[i]);
        traces += "]";
        entries.push_back("  {\"name\": " + JsonString(c.name) + ", \"swf\": " + JsonString(file) +
                          ", \"version\": " + std::to_string(version) + ", \"ms\": " + std::to_string(ms) +
                          ", \"traces\": " + traces + extra + "}");
    }
    std::string manifest = "[\n";
    for (size_t i = 0; i < entries.size(); i++) manifest += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    manifest += "]\n";
    FILE* f = std::fopen((dir + "/manifest.json").c_str(), "w");
    if (!f) return 1;
    std::fputs(manifest.c_str(), f);
    std::fclose(f);
    return status;
}
