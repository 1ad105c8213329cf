// Many short texts: a template of 6,000 and 60,000 <Text> elements ("Item n",
// 12 points, 2,000 per frame on a 400 x 300 stage) rendered to a movie in
// memory. per_text is the CPU time per text; KiB_per_text the peak memory of
// a child that renders the template once above that of an idle child
// (child_peak.h), per text.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"

namespace {

using bench::BinDirectory;
using bench::RenderTemplate;
using bench::Wide;

std::u16string TextTemplate(int count)
{
    std::string text = "<mml>\n<Media width=\"400\" height=\"300\"/>\n";
    char line[128];
    for (int i = 0; i < count; i++) {
        std::snprintf(line, sizeof line, "<Text pos=\"%d,%d\" size=\"12\">Item %d</Text>\n", (i * 7) % 380,
                      (i * 13) % 280, i);
        text += line;
        if (i % bench::kShapesPerFrame == bench::kShapesPerFrame - 1) text += "</Frame>\n";
    }
    return Wide(text + "</mml>\n");
}

void BM_RenderTexts(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::u16string bin = BinDirectory();
    const std::u16string text = TextTemplate(count);
    const ChildPeaks peaks = MeasureChildPeaks([&] { return RenderTemplate(bin, text) != 0; });
    if (!peaks.Measured()) {
        state.SkipWithError("the template could not be rendered");
        return;
    }
    const uint32_t size = bench::TimeRenders(state, bin, text);
    if (!size) return;
    state.counters["texts"] = count;
    state.counters["per_text"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["swf_KiB"] = double(size) / 1024.0;
    state.counters["peak_MiB"] = peaks.peak / (1024.0 * 1024.0);
    state.counters["KiB_per_text"] = (peaks.peak - peaks.base) / 1024.0 / double(count);
}
BENCHMARK(BM_RenderTexts)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace
