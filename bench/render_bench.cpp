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

#include "bench/bench_support.h"

namespace {

using bench::BinDirectory;
using bench::RectangleTemplate;
using bench::RenderTemplate;

void BM_RenderRectangles(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::u16string bin = BinDirectory();
    const std::u16string text = RectangleTemplate(count);

    const ChildPeaks peaks = MeasureChildPeaks([&] { return RenderTemplate(bin, text) != 0; });
    if (!peaks.Measured()) {
        state.SkipWithError("the template could not be rendered");
        return;
    }
    if (const char* dir = std::getenv("RENDER_BENCH_SAVE")) {
        const std::string path = std::string(dir) + "/rect" + std::to_string(count) + ".swf";
        if (!RenderTemplate(bin, text, nullptr, path.c_str())) {
            state.SkipWithError("the movie could not be written");
            return;
        }
    }
    const uint32_t size = bench::TimeRenders(state, bin, text);
    if (!size) return;
    bench::SetShapeCounters(state, count, size, peaks.peak, peaks.base, "render_MiB");
}
BENCHMARK(BM_RenderRectangles)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
