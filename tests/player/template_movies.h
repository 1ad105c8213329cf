// Movies the engine renders from templates for the player check: each case
// is rendered into NAME.swf in the output folder, and manifest.json lists
// them for tests/player/check.mjs.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/family_type.h"
#include "korvane/korvane.h"
#include "engine/log_record.h"
#include "manifest_json.h"

struct TemplateMovie {
    std::string name;
    std::u16string variable;  // set by the page before the template, or empty
    std::u16string value;
    std::u16string body;  // markup after the version <Var>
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

// Failing levels that fail a case on any log record.
constexpr int kEveryLogRecord = -1;

// What RenderPlayerMovie did.
enum PlayerMovieResult {
    kMovieUnwritable = -1,  // rendered, but the file could not be written
    kMovieNotRendered = 0,
    kMovieWritten = 1,
    kMovieWrittenWithFailures = 2,  // written, and failing log records were reported
};

// Reports every log record of the engine with one of the levels (kLogError,
// kLogWarning bits; kEveryLogRecord: any record) on standard error, each
// named by `name`; their count.
inline int ReportLogRecords(KorvaneClass& engine, const std::string& name, int levels)
{
    int reported = 0;
    EnvStoreClass* env = engine.GetEnvironment();
    for (uint32_t i = 0; i < env->GetLogCount(); i++) {
        const LogRecord* r = env->GetLogRecordAt(i);
        if (levels != kEveryLogRecord && !(r->flags & levels)) continue;
        std::string text;
        for (const char16_t* p = r->message; p && *p; p++) text += *p < 128 ? char(*p) : '?';
        std::fprintf(stderr, "%s: message %d: %s\n", name.c_str(), r->code, text.c_str());
        ++reported;
    }
    return reported;
}

// Renders the template into NAME.swf in the folder with the engine and
// reports every log record with one of the failing levels (kLogError,
// kLogWarning bits; kEveryLogRecord: any record) on standard error. With a
// template file, the file is loaded instead of the markup.
inline PlayerMovieResult RenderPlayerMovie(KorvaneClass& engine, const std::string& dir, const std::string& name,
                                           const std::u16string& markup, int failingLevels,
                                           const std::u16string& templateFile = std::u16string())
{
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    const int read = templateFile.empty() ? engine.ParseMML(markup.c_str(), nullptr)
                                          : engine.LoadMedia(templateFile.c_str(), nullptr);
    if (read != 1 || engine.Generate(FAMILY_FLASH, &movie, &size) != 1 || !movie) {
        std::fprintf(stderr, "%s: the template could not be rendered (error %d)\n", name.c_str(),
                     engine.GetLastError());
        return kMovieNotRendered;
    }
    const PlayerMovieResult written =
        ReportLogRecords(engine, name, failingLevels) ? kMovieWrittenWithFailures : kMovieWritten;
    const std::string file = name + ".swf";
    FILE* f = std::fopen((dir + "/" + file).c_str(), "wb");
    if (!f || std::fwrite(movie, 1, size, f) != size) {
        std::fprintf(stderr, "%s: cannot write\n", file.c_str());
        if (f) std::fclose(f);
        return kMovieUnwritable;
    }
    std::fclose(f);
    return written;
}

// Writes the entries as the folder's manifest.json: "[", one entry a line
// with commas between, "]". 1 written, else 0.
inline int WriteManifest(const std::string& dir, const std::vector<std::string>& entries)
{
    std::string manifest = "[\n";
    for (size_t i = 0; i < entries.size(); i++) manifest += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    manifest += "]\n";
    FILE* f = std::fopen((dir + "/manifest.json").c_str(), "w");
    if (!f) return 0;
    std::fputs(manifest.c_str(), f);
    std::fclose(f);
    return 1;
}

// Renders every case as a movie of the Flash version and writes the
// manifest; every entry gets "version", "ms" and "traces", then the extra
// JSON fields given (", \"x\": 1"). A log record with one of the failing
// levels (kLogError, kLogWarning bits) fails the case: a dropped script or
// sound would only show as missing traces or silence. Each case has an
// engine of its own, of the host kind; prepare, when given, runs on it
// before the template. 0 when every case was written, else 1.
inline int WriteTemplateMovies(const std::string& dir, const std::vector<TemplateMovie>& cases, int version, int ms,
                               int failingLevels, const std::string& extra, int hostKind = kHostKindWebComponent,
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
        const PlayerMovieResult rendered = RenderPlayerMovie(engine, dir, c.name, markup, failingLevels);
        if (rendered == kMovieUnwritable) return 1;
        if (rendered != kMovieWritten) status = 1;
        if (rendered == kMovieNotRendered) continue;
        entries.push_back("  {\"name\": " + JsonString(c.name) + ", \"swf\": " + JsonString(c.name + ".swf") +
                          ", \"version\": " + std::to_string(version) + ", \"ms\": " + std::to_string(ms) +
                          ", \"traces\": " + JsonStringList(c.traces) + extra + "}");
    }
    return WriteManifest(dir, entries) ? status : 1;
}

// A movie checked by the colours of its pixels.
struct PixelMovie {
    std::string name;
    std::u16string markup;                                    // the whole template
    std::vector<std::pair<std::string, std::string>> pixels;  // "x,y", "rrggbb"
    std::u16string logto = u"none";                           // system.logto
    std::vector<std::string> traces = {};                     // checked when given
    // When given, the template file's bytes: written as NAME.mml into the
    // output folder and loaded from there, in place of the markup.
    std::string templateBytes = {};
};

// The manifest's "pixels" field: ", \"pixels\": {\"x,y\": \"rrggbb\", ...}".
inline std::string PixelsField(const std::vector<std::pair<std::string, std::string>>& pixels)
{
    std::string out = ", \"pixels\": {";
    for (size_t i = 0; i < pixels.size(); i++)
        out += (i ? ", " : "") + JsonString(pixels[i].first) + ": " + JsonString(pixels[i].second);
    return out + "}";
}

// What the movies of one program share.
struct PixelMovieSet {
    std::string group;   // manifest names are GROUP/NAME
    std::string fields;  // JSON fields between "swf" and "pixels" (", \"ms\": 2500")
    std::u16string bin = PlayerBinDirectory() + u"/";
    int failingLevels = 0;  // log levels that fail a case (as WriteTemplateMovies), or kEveryLogRecord
};

// Renders every case into NAME.swf, each with an engine of its own (web
// component host), and writes the manifest. 0 when every case was written,
// else 1.
inline int WritePixelMovies(const std::string& dir, const std::vector<PixelMovie>& cases, const PixelMovieSet& set)
{
    std::vector<std::string> entries;
    int status = 0;
    for (const PixelMovie& c : cases) {
        KorvaneClass engine(set.bin.c_str(), kHostKindWebComponent);
        engine.SetVarString(u"system.logto", c.logto.c_str());
        std::u16string templateFile;
        if (!c.templateBytes.empty()) {
            const std::string path = dir + "/" + c.name + ".mml";
            FILE* f = std::fopen(path.c_str(), "wb");
            const bool saved =
                f && std::fwrite(c.templateBytes.data(), 1, c.templateBytes.size(), f) == c.templateBytes.size();
            if (f) std::fclose(f);
            if (!saved) return 1;
            templateFile = WideText(path);
        }
        const PlayerMovieResult rendered =
            RenderPlayerMovie(engine, dir, c.name, c.markup, set.failingLevels, templateFile);
        if (rendered == kMovieUnwritable) return 1;
        if (rendered != kMovieWritten) status = 1;
        if (rendered == kMovieNotRendered) continue;
        entries.push_back("  {\"name\": " + JsonString(set.group + "/" + c.name) +
                          ", \"swf\": " + JsonString(c.name + ".swf") + set.fields + PixelsField(c.pixels) +
                          (c.traces.empty() ? "" : ", \"traces\": " + JsonStringList(c.traces)) + "}");
    }
    return WriteManifest(dir, entries) ? status : 1;
}
