// Speed and peak memory of the generator tags, timed from the page's data
// set and template to the finished movie in memory (engine set-up, the data
// set, parsing, generation):
//   AutoMedia: one <text> per row (its value and one script member), laid
//   out in lines of 20; 1,000 and 10,000 rows side by side, and x_1000 the
//   time against the 1,000-row case (linear: about 10).
//   Chart: a <Chart> of 1,000 bars drawn by the example column chart type
//   (examples/charts/chart/column: a panel, 11 marks with labels, per bar
//   three shapes and a label).
//
// Both run on examples/charts as the bin directory (the bin directory is
// process-wide, and the charts need their chart type there).
//
// Peak memory as in render_bench: a child renders once and exits; peak_MiB
// is its ru_maxrss, base_MiB that of a child that renders nothing,
// render_MiB the difference. Every child is forked before the first timed
// render: a child of a process that has rendered before would reuse the
// parent's freed heap and show too little.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using bench::SourceDirectory;
using bench::Wide;

struct Job {
    std::u16string bin;
    std::u16string dataSet;  // the data set's text form
    std::u16string markup;
};

Job AutoMediaJob(int rows, int places = 0)
{
    Job job;
    job.bin = Wide(SourceDirectory() + "/examples/charts/");
    std::string data = "<items: _value, price>\n";
    for (int i = 0; i < rows; i++) data += "Item " + std::to_string(i) + "," + std::to_string(i % 97) + ".50\n";
    job.dataSet = Wide(data);
    job.markup = places ? u"<mml><Media width='800' height='600'/><Shape id='dot' flags='define'><FillColor"
                          u" color='#ff0000'/><Rect pos='0,0' size='8,8'/></Shape><AutoMedia dataset='items'"
                          u" defaulttag='place' defaultid='dot' defaultdx='40' defaultdy='14' cols='20'/></mml>"
                        : u"<mml><Media width='800' height='600'/>"
                          u"<AutoMedia dataset='items' defaultdx='40' defaultdy='14' cols='20'/></mml>";
    return job;
}

Job ChartJob(int bars)
{
    Job job;
    job.bin = Wide(SourceDirectory() + "/examples/charts/");
    std::string data = "<sales: month, amount>\n";
    for (int i = 0; i < bars; i++) data += "M" + std::to_string(i) + "," + std::to_string((i * 37) % 200) + "\n";
    job.dataSet = Wide(data);
    job.markup =
        u"<mml><Media width='1000' height='400'/>"
        u"<Chart type='column' dataset='sales' valuecolumn='amount' labelcolumn='month' ymax='200'"
        u" bounds='900,300' pos='60,40'/></mml>";
    return job;
}

// One render; the movie's size, or 0 on failure.
uint32_t Render(const Job& job)
{
    return bench::RenderTemplate(job.bin, job.markup, [&](KorvaneClass& engine) {
        return engine.CreateDataSetFromString(nullptr, job.dataSet.c_str()) == 1;
    });
}

// Seconds per render of the 1,000-row AutoMedia case, once it has run.
double secondsAt1000 = 0;

// The jobs of the cases below, by name.
struct NamedJob {
    std::string name;
    Job job;
    double peak;
};

std::vector<NamedJob>& Jobs()
{
    static std::vector<NamedJob> jobs;
    return jobs;
}

double basePeak = 0;

// Measures every case's peak once, before anything renders in this process.
void MeasurePeaks()
{
    if (!Jobs().empty()) return;
    for (int rows : {1000, 10000}) {
        Jobs().push_back({"texts" + std::to_string(rows), AutoMediaJob(rows), 0});
        Jobs().push_back({"places" + std::to_string(rows), AutoMediaJob(rows, 1), 0});
    }
    Jobs().push_back({"chart1000", ChartJob(1000), 0});
    basePeak = ChildPeakBytes([] { return true; });
    for (NamedJob& job : Jobs()) job.peak = ChildPeakBytes([&] { return Render(job.job) != 0; });
}

const NamedJob* FindJob(const std::string& name)
{
    MeasurePeaks();
    for (const NamedJob& job : Jobs())
        if (job.name == name) return &job;
    return nullptr;
}

// Runs the job's renders; the mean seconds per render, or 0 on failure.
double RunJob(benchmark::State& state, const std::string& name, int items, const char* itemName)
{
    const NamedJob* named = FindJob(name);
    const double base = basePeak;
    const double peak = named ? named->peak : -1;
    if (!named || base < 0 || peak < 0) {
        state.SkipWithError("the template could not be rendered");
        return 0;
    }
    const Job& job = named->job;
    // A warm-up render fills the process-wide font store, as in a running
    // server.
    uint32_t size = Render(job);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        size = Render(job);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!size) {
            state.SkipWithError("the template could not be rendered");
            return 0;
        }
        benchmark::DoNotOptimize(size);
    }
    const double mib = 1024.0 * 1024.0;
    state.counters[itemName] = items;
    state.counters["per_item"] =
        benchmark::Counter(double(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["swf_KiB"] = double(size) / 1024.0;
    state.counters["peak_MiB"] = peak / mib;
    state.counters["base_MiB"] = base / mib;
    state.counters["render_MiB"] = (peak - base) / mib;
    return state.iterations() ? seconds / double(state.iterations()) : 0;
}

void BM_AutoMedia(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const double seconds = RunJob(state, "texts" + std::to_string(rows), rows, "rows");
    // The time against the 1,000-row case (registered first): about the
    // ratio of the rows when the cost is linear.
    if (rows == 1000) secondsAt1000 = seconds;
    if (secondsAt1000 > 0 && seconds > 0) state.counters["x_1000"] = seconds / secondsAt1000;
}
BENCHMARK(BM_AutoMedia)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows as placements of one shape instead of texts.
double placesAt1000 = 0;
void BM_AutoMediaPlaces(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const double seconds = RunJob(state, "places" + std::to_string(rows), rows, "rows");
    if (rows == 1000) placesAt1000 = seconds;
    if (placesAt1000 > 0 && seconds > 0) state.counters["x_1000"] = seconds / placesAt1000;
}
BENCHMARK(BM_AutoMediaPlaces)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Chart(benchmark::State& state)
{
    const int bars = int(state.range(0));
    RunJob(state, "chart" + std::to_string(bars), bars, "bars");
}
BENCHMARK(BM_Chart)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
