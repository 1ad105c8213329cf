// Speed and peak memory of the Flash import: the movie of the render
// benchmark's template (distinct filled and outlined rectangles, 2,000 per
// frame) is written to a file once; each iteration loads it into a fresh
// session as the template (a base movie) and generates the movie again,
// as a page that serves an existing movie would. The same template rendered
// from its text is timed alongside, for comparison on the same machine.
//
// Peak memory: children that import once (peak_MiB) and that import nothing
// (base_MiB); import_MiB is the difference, swf_KiB the movie's size (it is
// written uncompressed, so that is also its inflated size).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "korvane/korvane.h"
#include "korvane/engine_markup_road.h"

namespace {

using bench::BinDirectory;

struct Engine {
    KorvaneClass engine;
    explicit Engine(const std::u16string& bin) : engine(bin.c_str(), kHostKindWebComponent)
    {
        engine.SetMarkupRoad(MarkupRoadForEngine());
        engine.SetVarString(u"system.logto", u"none");
    }
    uint32_t Generate()
    {
        const uint8_t* movie = nullptr;
        uint32_t size = 0;
        return engine.Generate(0, &movie, &size) == 1 && movie ? size : 0;
    }
};

uint32_t ImportFile(const std::u16string& bin, const std::u16string& path)
{
    Engine e(bin);
    return e.engine.LoadMedia(path.c_str(), nullptr) == 1 ? e.Generate() : 0;
}

// The movie of the template in a temporary file; its path (empty on failure).
std::string WriteMovie(const std::u16string& bin, int count)
{
    Engine e(bin);
    const std::u16string text = bench::RectangleTemplate(count);
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    if (e.engine.ParseMML(text.c_str(), nullptr) != 1 || e.engine.Generate(0, &movie, &size) != 1) return {};
    char path[] = "/tmp/korvanix-import-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    const bool written = write(fd, movie, size) == ssize_t(size);
    close(fd);
    if (!written) {
        unlink(path);
        return {};
    }
    return path;
}

void BM_ImportRectangles(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::u16string bin = BinDirectory();
    const std::string file = WriteMovie(bin, count);
    if (file.empty()) {
        state.SkipWithError("the movie could not be made");
        return;
    }
    const std::u16string path = bench::Wide(file);
    const ChildPeaks peaks = MeasureChildPeaks([&] { return ImportFile(bin, path) != 0; });
    // One untimed import first, so that the heap is as warm as in a
    // serving process (the same for the render below).
    uint32_t size = ImportFile(bin, path);
    for (auto _ : state) {
        size = ImportFile(bin, path);
        if (!size) break;
        benchmark::DoNotOptimize(size);
    }
    unlink(file.c_str());
    if (!size || !peaks.Measured()) {
        state.SkipWithError("the movie could not be imported");
        return;
    }
    bench::SetShapeCounters(state, count, size, peaks.peak, peaks.base, "import_MiB");
}
BENCHMARK(BM_ImportRectangles)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same movie rendered from its template, timed in the same run.
void BM_RenderSameTemplate(benchmark::State& state)
{
    const std::u16string bin = BinDirectory();
    const std::u16string text = bench::RectangleTemplate(int(state.range(0)));
    bench::RenderTemplate(bin, text);
    for (auto _ : state) {
        const uint32_t size = bench::RenderTemplate(bin, text);
        if (!size) {
            state.SkipWithError("the template could not be rendered");
            return;
        }
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_RenderSameTemplate)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
