// Movies whose frames call trace(), rendered from templates by the engine,
// and the manifest.json that tests/player/check.mjs plays them from: the
// player's trace lines must equal the expected ones.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/korvane.h"
#include "manifest_json.h"

struct TraceMovie {
    std::string name;
    std::u16string body;  // markup after the version <Var>
    std::vector<std::string> traces;
};

inline std::u16string TraceMovieWide(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s) out += char16_t(c);
    return out;
}

// The repository's bin folder.
inline std::u16string TraceMovieBinDirectory()
{
    std::string file = __FILE__;
    const size_t at = file.rfind("/tests/player/");
    return TraceMovieWide((at == std::string::npos ? std::string(".") : file.substr(0, at)) + "/bin");
}

// Renders every movie for Flash 6 with an engine of its own (of the host
// kind; prepare, when given, runs on it first) into dir with the manifest.
// A log record whose flags share a bit with failFlags fails the movie too:
// a dropped script would only show as missing traces. 0, or 1 when
// anything failed.
inline int WriteTraceMovies(const std::string& dir, int hostKind, const std::vector<TraceMovie>& movies,
                            int failFlags, const std::function<void(KorvaneClass&, size_t)>& prepare = nullptr)
{
    const std::u16string bin = TraceMovieBinDirectory();
    std::vector<std::string> entries;
    int status = 0;
    for (size_t index = 0; index < movies.size(); index++) {
        const TraceMovie& c = movies[index];
        KorvaneClass engine(bin.c_str(), hostKind);
        if (prepare) prepare(engine, index);
        const std::u16string markup = u"<mml><Var>\nmedia.flashversion=6\n</Var>" + c.body + u"</mml>";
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
            if (!(r->flags & failFlags)) continue;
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
                          ", \"version\": 6, \"ms\": 1500, \"traces\": " + traces + "}");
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
