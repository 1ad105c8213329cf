// Start-up: what a template costs as a whole `korvanix render` process,
// printed beside a process that only starts and exits (/bin/true) and
// beside the same render done inside a process that is already running.
// Each figure is the processor time (user and system) of the process, from
// its wait4 (bench/process_run.h); the runs of one case alternate in every
// iteration, so that a change in the machine's load touches all of them.
//
// BM_EmptyTemplate: /bin/true, then `korvanix render` of "<Media/>".
//   bare_cpu_ms, empty_cpu_ms, above_bare_ms (goal: at most 3 ms), the
//   same as wall time (bare_wall_ms, empty_wall_ms), empty_peak_MiB.
// BM_RectanglesTemplate: the 1,000-shape template of render_bench
//   (bench_support.h), rendered from its file to a movie file by the
//   render command inside this process (its processor time,
//   generation_cpu_ms: the same work without a process start) and by
//   `korvanix render` (rectangles_cpu_ms); ratio = the second / the first
//   (goal: at most 1.5).
//
// The program is the one of this build; KORVANIX_PROGRAM=PATH measures
// another (an older build, for a before and after).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_support.h"
#include "bench/process_run.h"
#include "host/cli_main.h"

namespace {

std::string Program()
{
    if (const char* given = std::getenv("KORVANIX_PROGRAM")) return given;
    return KORVANIX_PROGRAM;
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A folder of its own for the templates and movies, removed at the end.
class Folder {
public:
    Folder()
    {
        char pattern[] = "/tmp/korvanix-startup-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
        return path + "/" + name;
    }
    std::string path;
};

double ThreadCpuSeconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_EmptyTemplate(benchmark::State& state)
{
    Folder folder;
    const std::string bin = Narrow(bench::BinDirectory());
    const std::string mml = folder.Write("empty.mml", "<Media/>");
    const std::vector<std::string> bare = {"/bin/true"};
    const std::vector<std::string> render = {Program(), "render", mml, "-o", folder.path + "/empty.swf", "--bin", bin};
    bench::ProcessTotals bareTotals, renderTotals;
    for (auto _ : state) {
        bareTotals.Add(bench::RunProcess(bare));
        const bench::ProcessRun run = bench::RunProcess(render);
        renderTotals.Add(run);
        state.SetIterationTime(run.cpuSeconds);
    }
    if (bareTotals.failed || renderTotals.failed) {
        state.SkipWithError("a process failed");
        return;
    }
    state.counters["bare_cpu_ms"] = bareTotals.CpuMs();
    state.counters["empty_cpu_ms"] = renderTotals.CpuMs();
    state.counters["above_bare_ms"] = renderTotals.CpuMs() - bareTotals.CpuMs();
    state.counters["bare_wall_ms"] = bareTotals.WallMs();
    state.counters["empty_wall_ms"] = renderTotals.WallMs();
    state.counters["empty_peak_MiB"] = renderTotals.peakBytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_EmptyTemplate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

void BM_RectanglesTemplate(benchmark::State& state)
{
    Folder folder;
    const std::string bin = Narrow(bench::BinDirectory());
    const std::string mml = folder.Write("rect1000.mml", Narrow(bench::RectangleTemplate(1000)));
    const std::vector<std::string> args = {mml, "-o", folder.path + "/inside.swf", "--bin", bin};
    std::vector<std::string> render = {Program(), "render", mml, "-o", folder.path + "/process.swf", "--bin", bin};
    // Inside this process: once before, so that the process-wide set-up is
    // done, as it is in a server that renders many pages.
    std::ostringstream out, err;
    if (Korvane::RenderCommand(args, out, err) != 0) {
        state.SkipWithError("the template could not be rendered");
        return;
    }
    double generation = 0;
    bench::ProcessTotals renderTotals;
    for (auto _ : state) {
        const double before = ThreadCpuSeconds();
        const int code = Korvane::RenderCommand(args, out, err);
        generation += ThreadCpuSeconds() - before;
        const bench::ProcessRun run = bench::RunProcess(render);
        renderTotals.Add(run);
        state.SetIterationTime(run.cpuSeconds);
        if (code != 0) renderTotals.failed++;
    }
    if (renderTotals.failed) {
        state.SkipWithError("a render failed");
        return;
    }
    const double generationMs = generation * 1000.0 / double(state.iterations());
    state.counters["generation_cpu_ms"] = generationMs;
    state.counters["rectangles_cpu_ms"] = renderTotals.CpuMs();
    state.counters["ratio"] = generationMs > 0 ? renderTotals.CpuMs() / generationMs : 0;
    state.counters["rectangles_wall_ms"] = renderTotals.WallMs();
    state.counters["rectangles_peak_MiB"] = renderTotals.peakBytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_RectanglesTemplate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

}  // namespace
