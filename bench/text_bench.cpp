// Many short texts: a template of 6,000 and 60,000 <Text> elements ("Item n",
// 12 points, 2,000 per frame on a 400 x 300 stage) rendered to a movie in
// memory. per_text is the CPU time per text; KiB_per_text the peak memory of
// a child that renders the template once above that of an idle child
// (child_peak.h), per text; growth_KiB_per_text how far such a child's
// resident size rises above its start once the memory the benchmark left
// free is handed back (ChildGrowthBytes), per text: the render's own peak,
// fonts and template copies included, steadier than the first (whose idle
// child's peak varies with what the benchmark process holds);
// faults_per_text the page faults of the timed renders per text: memory the
// heap takes fresh from the system and touches first, whose faults are the
// time per text that grows with the number of texts (the instructions and
// cache misses per text stay the same).
//
// BM_RenderTextsKeptHeap renders the same templates in a child that keeps
// the heap it frees (child_renders.h), once before the timed renders so that
// its heap has reached its size: per_text is then the engine's work, without
// the first touches that the benchmark's own heap makes every render pay.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "bench/bench_support.h"
#include "bench/child_renders.h"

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
    const double growth = ChildGrowthBytes([&] { return RenderTemplate(bin, text) != 0; });
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const uint32_t size = bench::TimeRenders(state, bin, text);
    if (!size) return;
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    state.counters["faults_per_text"] =
        double(after.ru_minflt - before.ru_minflt) / double(state.iterations()) / double(count);
    state.counters["texts"] = count;
    state.counters["per_text"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["swf_KiB"] = double(size) / 1024.0;
    state.counters["peak_MiB"] = peaks.peak / (1024.0 * 1024.0);
    state.counters["KiB_per_text"] = (peaks.peak - peaks.base) / 1024.0 / double(count);
    if (growth >= 0) state.counters["growth_KiB_per_text"] = growth / 1024.0 / double(count);
}
BENCHMARK(BM_RenderTexts)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

void BM_RenderTextsKeptHeap(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::u16string bin = BinDirectory();
    const std::u16string text = TextTemplate(count);
    ChildRenderer child([&] { return RenderTemplate(bin, text) != 0; });
    if (child.Render().seconds < 0) {
        state.SkipWithError("the template could not be rendered");
        return;
    }
    double seconds = 0, faults = 0;
    for (auto _ : state) {
        const ChildRenderTiming timing = child.Render();
        if (timing.seconds < 0) {
            state.SkipWithError("the template could not be rendered");
            return;
        }
        state.SetIterationTime(timing.seconds);
        seconds += timing.seconds;
        faults += timing.faults;
    }
    const double renders = double(state.iterations()) * double(count);
    state.counters["texts"] = count;
    state.counters["per_text_us"] = seconds * 1e6 / renders;
    state.counters["faults_per_text"] = faults / renders;
}
BENCHMARK(BM_RenderTextsKeptHeap)->Arg(6000)->Arg(60000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
