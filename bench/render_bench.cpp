// Speed and peak memory of the main road: a generated template of distinct
// filled and outlined rectangles (2,000 per frame, stage 400 x 300) rendered
// to a SWF in memory, timed from the template text to the finished movie
// (engine set-up, parsing, generation). Two sizes show the cost per shape
// and the fixed cost.
//
// Peak memory: before timing, each case forks a child that renders the
// movie once and exits; wait4 gives the child's ru_maxrss. The counter
// peak_MiB is that whole-process figure (what a separate program rendering
// the movie would show, the benchmark's own pages included as the child
// shares them), base_MiB the same for a child that renders nothing, and
// render_MiB the difference.
//
// RENDER_BENCH_SAVE=DIR writes each case's movie to DIR/rect<count>.swf once
// (to compare the output byte for byte before and after a change).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_peak.h"
#include "engine/korvane.h"
#include "markup/engine_markup_road.h"

namespace {

constexpr int kShapesPerFrame = 2000;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string BinDirectory()
{
    std::string top;
    if (const char* env = std::getenv("KORVANIX_SOURCE_DIR")) {
        top = env;
    } else {
        top = __FILE__;
        top = top.substr(0, top.find_last_of('/'));  // bench/
        top = top.substr(0, top.find_last_of('/'));  // the repository
    }
    return Wide(top + "/bin/");
}

// Every shape differs (colour and size) so that none is shared with another.
std::u16string RectangleTemplate(int count)
{
    std::string text = "<?xml version=\"1.0\"?>\n<mml>\n"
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

// One render from text to movie; the movie's size, or 0 on failure. With a
// path, the movie is also written there.
uint32_t Render(const std::u16string& bin, const std::u16string& text, const char* save_path = nullptr)
{
    KorvaneClass engine(bin.c_str(), kHostKindWebComponent);
    engine.SetMarkupRoad(MarkupRoadForEngine());
    engine.SetVarString(u"system.logto", u"none");
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    if (engine.ParseMML(text.c_str(), nullptr) != 1 || engine.Generate(0, &movie, &size) != 1 || !movie) return 0;
    if (save_path) {
        std::FILE* file = std::fopen(save_path, "wb");
        const bool written = file && std::fwrite(movie, 1, size, file) == size;
        if (file && std::fclose(file) != 0) return 0;
        if (!written) return 0;
    }
    return size;
}

void BM_RenderRectangles(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::u16string bin = BinDirectory();
    const std::u16string text = RectangleTemplate(count);

    const double base = ChildPeakBytes([] { return true; });
    const double peak = ChildPeakBytes([&] { return Render(bin, text) != 0; });
    if (base < 0 || peak < 0) {
        state.SkipWithError("the template could not be rendered");
        return;
    }
    if (const char* dir = std::getenv("RENDER_BENCH_SAVE")) {
        const std::string path = std::string(dir) + "/rect" + std::to_string(count) + ".swf";
        if (!Render(bin, text, path.c_str())) {
            state.SkipWithError("the movie could not be written");
            return;
        }
    }
    uint32_t size = 0;
    for (auto _ : state) {
        size = Render(bin, text);
        if (!size) {
            state.SkipWithError("the template could not be rendered");
            return;
        }
        benchmark::DoNotOptimize(size);
    }
    const double mib = 1024.0 * 1024.0;
    state.counters["shapes"] = count;
    state.counters["per_shape"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["swf_KiB"] = double(size) / 1024.0;
    state.counters["peak_MiB"] = peak / mib;
    state.counters["base_MiB"] = base / mib;
    state.counters["render_MiB"] = (peak - base) / mib;
}
BENCHMARK(BM_RenderRectangles)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
