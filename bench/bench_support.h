// Pieces the benchmarks share: the repository's bin directory, one render
// of a template, the generated template of distinct rectangles and the
// counters of a shape case (the peak memory of a child process is in
// child_peak.h).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "child_peak.h"
#include "korvane/korvane.h"
#include "korvane/engine_markup_road.h"

namespace bench {

constexpr int kShapesPerFrame = 2000;

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The repository from KORVANIX_SOURCE_DIR, else from this file's path.
inline std::string SourceDirectory()
{
    if (const char* env = std::getenv("KORVANIX_SOURCE_DIR")) return env;
    std::string top = __FILE__;
    top = top.substr(0, top.find_last_of('/'));   // bench/
    return top.substr(0, top.find_last_of('/'));  // the repository
}

// The repository's bin/.
inline std::u16string BinDirectory() { return Wide(SourceDirectory() + "/bin/"); }

// One render of the template text into a movie in memory, by an engine of
// the web component's host kind without a log file. prepare, when given,
// runs on the engine before the template and may refuse (false). With a
// save path the movie is also written there. The movie's size, 0 on failure.
inline uint32_t RenderTemplate(const std::u16string& bin, const std::u16string& text,
                               const std::function<bool(KorvaneClass&)>& prepare = nullptr,
                               const char* savePath = nullptr)
{
    KorvaneClass engine(bin.c_str(), kHostKindWebComponent);
    engine.SetMarkupRoad(MarkupRoadForEngine());
    engine.SetVarString(u"system.logto", u"none");
    if (prepare && !prepare(engine)) return 0;
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    if (engine.ParseMML(text.c_str(), nullptr) != 1 || engine.Generate(0, &movie, &size) != 1 || !movie) return 0;
    if (savePath) {
        std::FILE* file = std::fopen(savePath, "wb");
        const bool written = file && std::fwrite(movie, 1, size, file) == size;
        if (file && std::fclose(file) != 0) return 0;
        if (!written) return 0;
    }
    return size;
}

// Renders the template once for every iteration of state: the last movie's
// size, or 0 after a render failed (the case is then skipped with an error).
inline uint32_t TimeRenders(benchmark::State& state, const std::u16string& bin, const std::u16string& text)
{
    uint32_t size = 0;
    for (auto _ : state) {
        size = RenderTemplate(bin, text);
        if (!size) {
            state.SkipWithError("the template could not be rendered");
            return 0;
        }
        benchmark::DoNotOptimize(size);
    }
    return size;
}

// A template of `count` filled and outlined rectangles, 2,000 per frame on a
// 400 x 300 stage. Every shape differs (colour and size) so that none is
// shared with another.
inline std::u16string RectangleTemplate(int count)
{
    std::string text =
        "<?xml version=\"1.0\"?>\n<mml>\n"
        "<Media width=\"400\" height=\"300\" color=\"#ffffff\" framerate=\"12\"/>\n";
    char line[200];
    for (int i = 0; i < count; i++) {
        const unsigned color = (unsigned(i) * 2654435761u) & 0xffffffu;
        std::snprintf(line, sizeof line,
                      "<Shape pos=\"%d,%d\"><FillColor color=\"#%06x\"/><LineStyle width=\"1\"/>"
                      "<Rect size=\"%d,%d\"/></Shape>\n",
                      (i * 7) % 380, (i * 13) % 280, color, 10 + i % 17, 10 + (i / 17) % 13);
        text += line;
        if (i % kShapesPerFrame == kShapesPerFrame - 1) text += "</Frame>\n";
    }
    text += "</mml>\n";
    return Wide(text);
}

// The counters of a case of `count` shapes: the time per shape, the movie's
// size, the child's peak memory, the idle child's and their difference
// (under differenceName).
inline void SetShapeCounters(benchmark::State& state, int count, uint32_t movieSize, double peak, double base,
                             const char* differenceName)
{
    const double mib = 1024.0 * 1024.0;
    state.counters["shapes"] = count;
    state.counters["per_shape"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["swf_KiB"] = double(movieSize) / 1024.0;
    state.counters["peak_MiB"] = peak / mib;
    state.counters["base_MiB"] = base / mib;
    state.counters[differenceName] = (peak - base) / mib;
}

}  // namespace bench
