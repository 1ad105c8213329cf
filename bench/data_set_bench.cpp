// Data sets that scale: a <DataSet> of three columns, 100,000 and 1,000,000
// rows, rendered from the template text to the movie in memory (a script of
// the movie reads two cells), and the same rows read into a store alone.
//
// BM_DataSetRender: the time per row and the peak memory of a child that
// renders the template once (peak_MiB, base_MiB of an idle child, render_MiB
// the difference; see child_peak.h).
// BM_DataSetStore: the store's own bytes per cell beyond the cell's text
// (entries, values with their terminators, the cell store), from the
// capacities it holds after reading the rows.
// BM_DataSetScaling: the CPU time (user and system) of the 1,000,000-row
// render over that of the 100,000-row render, each in a child process of its
// own as a single render runs, both in every iteration (cpu_ratio); linear
// is 10. The wall time of this case is that of the children.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "engine/data_store.h"

namespace {

using bench::BinDirectory;
using bench::RenderTemplate;
using bench::Wide;

// The rows of the data set d (columns a, b, c): "i,(7i mod 10000),x(i mod 100)".
std::string Rows(int rows)
{
    std::string text;
    text.reserve(size_t(rows) * 18);
    char line[64];
    for (int i = 0; i < rows; i++) {
        std::snprintf(line, sizeof line, "%d,%d,x%d\n", i, (i * 7) % 10000, i % 100);
        text += line;
    }
    return text;
}

std::u16string DataSetTemplate(int rows)
{
    return Wide("<mml><DataSet dataset='d'>\n&lt;d: a,b,c&gt;\n" + Rows(rows) +
                "</DataSet><Frame><Script>var s = \"{d$a.5} {d$c." + std::to_string(rows - 1) +
                "}\";</Script></Frame></mml>\n");
}

// The CPU time (user and system) of a child process that does the work
// once, as a render of its own costs it (fresh memory, first touches
// included); -1 on failure.
template <class Work>
double ChildCpuSeconds(Work work)
{
    struct rusage usage {};
    if (!RunInChild(work, &usage)) return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_DataSetRender(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const std::u16string bin = BinDirectory();
    const std::u16string text = DataSetTemplate(rows);
    const ChildPeaks peaks = MeasureChildPeaks([&] { return RenderTemplate(bin, text) != 0; });
    if (!peaks.Measured()) {
        state.SkipWithError("the template could not be rendered");
        return;
    }
    if (!bench::TimeRenders(state, bin, text)) return;
    const double mib = 1024.0 * 1024.0;
    state.counters["rows"] = rows;
    state.counters["per_row"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MiB"] = peaks.peak / mib;
    state.counters["base_MiB"] = peaks.base / mib;
    state.counters["render_MiB"] = (peaks.peak - peaks.base) / mib;
}
BENCHMARK(BM_DataSetRender)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DataSetStore(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const std::string rowText = Rows(rows);
    const std::u16string text = Wide("<d: a,b,c>\n" + rowText);
    // The cells' own text: every character of the rows but the separators.
    const double textBytes = double(rowText.size() - size_t(rows) * 3) * 2;
    double bytesPerCell = 0;
    for (auto _ : state) {
        DataStoreClass store;
        if (!store.CreateDataSetFromString(u"d", text.c_str()) || store.GetDataSetRowCount(u"d") != rows) {
            state.SkipWithError("the data set could not be read");
            return;
        }
        const double held =
            double(store.entries.capacity) + double(store.values.capacity) + double(store.cells.BytesReserved());
        bytesPerCell = (held - textBytes) / (double(rows) * 3);
    }
    state.counters["cells"] = double(rows) * 3;
    state.counters["per_row"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_cell"] = bytesPerCell;
}
BENCHMARK(BM_DataSetStore)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DataSetScaling(benchmark::State& state)
{
    const std::u16string bin = BinDirectory();
    const std::u16string small = DataSetTemplate(100000);
    const std::u16string large = DataSetTemplate(1000000);
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        const double a = ChildCpuSeconds([&] { return RenderTemplate(bin, small) != 0; });
        const double b = ChildCpuSeconds([&] { return RenderTemplate(bin, large) != 0; });
        if (a < 0 || b < 0) {
            state.SkipWithError("the templates could not be rendered");
            return;
        }
        smallSeconds += a;
        largeSeconds += b;
    }
    state.counters["cpu_100k_ms"] = smallSeconds * 1000 / double(state.iterations());
    state.counters["cpu_1M_ms"] = largeSeconds * 1000 / double(state.iterations());
    state.counters["cpu_ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
}
BENCHMARK(BM_DataSetScaling)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
