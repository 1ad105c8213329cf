// `korvanix render` over the hostile templates of tests/hostile_templates.h
// at the sizes first probed (thousands of nested clips, hundreds of
// thousands of placements and frames, texts and templates of many
// megabytes): each renders in a child process, which must end with the
// expected exit status and message within the case's caps on wall time,
// processor time and peak memory. The unit tests check the same cases at small sizes; the caps
// are for a Release build and are checked here only, never in the tests.
//
// Counters: seconds (fork to exit), cpu_seconds (the child's user and
// system time), peak_MiB (the child's ru_maxrss from
// wait4), render_MiB (that above an idle child), exit (the status). The
// program exits with 1 when any case missed its status, message or caps.
// Each case's template is written before its child is forked and is not
// kept in memory, so the child's peak is the render's own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli_main.h"
#include "tests/hostile_templates.h"

namespace {

struct ChildRun {
    int status = -1;     // exit status, -1 when it did not exit
    double seconds = 0;  // wall time
    double cpuSeconds = 0;
    double peakBytes = 0;
};

// Forks a child that runs `korvanix render` with the arguments, its
// standard error into errorFile (null: no render at all).
ChildRun RunChild(const std::vector<std::string>* args, const std::string& errorFile)
{
    ChildRun run;
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        if (!args) _exit(0);
        std::ostringstream out;
        std::ofstream err(errorFile, std::ios::binary);
        const int code = Korvane::RenderCommand(*args, out, err);
        err.close();
        _exit(code);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakBytes = double(usage.ru_maxrss) * 1024.0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> failures;

void RunCase(benchmark::State& state, const hostile::Case* c)
{
    char pattern[] = "/tmp/korvanix-limits-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = pattern;
    // A bin folder of its own: the log file is written there.
    std::filesystem::create_directories(folder + "/bin/cache");
    std::vector<std::string> args = {c->make(folder, c->benchSize), "-o", folder + "/out.swf", "--bin",
                                     folder + "/bin"};
    // A case that names its own bin folder puts it last, so that it wins.
    args.insert(args.end(), c->args.begin(), c->args.end());
    const std::string errorFile = folder + "/stderr.txt";

    const ChildRun idle = RunChild(nullptr, errorFile);
    ChildRun run;
    for (auto _ : state) {
        run = RunChild(&args, errorFile);
        state.SetIterationTime(run.seconds);
    }
    const std::string errors = ReadAll(errorFile);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    const double mib = 1024.0 * 1024.0;
    const double renderMiB = (run.peakBytes - idle.peakBytes) / mib;
    state.counters["size"] = double(c->benchSize);
    state.counters["seconds"] = run.seconds;
    state.counters["cpu_seconds"] = run.cpuSeconds;
    state.counters["peak_MiB"] = run.peakBytes / mib;
    state.counters["render_MiB"] = renderMiB;
    state.counters["exit"] = run.status;

    std::string problem;
    if (run.status != c->exitStatus)
        problem = "exit status " + std::to_string(run.status) + ", expected " + std::to_string(c->exitStatus);
    else if (errors.find(c->message) == std::string::npos)
        problem = std::string("no \"") + c->message + "\" on standard error";
    else if (run.seconds > hostile::kWallSeconds)
        problem = "took " + std::to_string(run.seconds) + " s, cap " + std::to_string(hostile::kWallSeconds) + " s";
    else if (run.cpuSeconds > c->cpuSeconds)
        problem = "took " + std::to_string(run.cpuSeconds) + " s of processor time, cap " +
                  std::to_string(c->cpuSeconds) + " s";
    else if (renderMiB > c->mebibytes)
        problem = "needed " + std::to_string(renderMiB) + " MiB, cap " + std::to_string(c->mebibytes) + " MiB";
    if (!problem.empty()) {
        failures.push_back(std::string(c->name) + ": " + problem);
        state.SkipWithError(problem.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const hostile::Case& c : hostile::Cases()) {
        const std::string name = std::string("BM_RenderLimits/") + c.name + "/" + std::to_string(c.benchSize);
        benchmark::RegisterBenchmark(name.c_str(), RunCase, &c)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& failure : failures) std::fprintf(stderr, "FAILED %s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}
