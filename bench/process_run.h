// One run of a program as a whole process, measured from outside: spawned
// (posix_spawn, which shares the benchmark's memory until the exec instead
// of copying it, so the child's figures are the program's own), waited for
// with wait4, and its processor time (user and system), wall time, peak
// resident size and exit status taken from there. What a program costs
// before main (the dynamic loader, its libraries) is counted too, which no
// measurement inside the program can see.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ProcessRun {
    int status = -1;        // exit status, -1 when it could not run or did not exit
    double cpuSeconds = 0;  // user + system time of the process
    double userSeconds = 0;
    double systemSeconds = 0;
    double wallSeconds = 0;  // spawn to exit
    double peakBytes = 0;    // ru_maxrss
};

inline double Seconds(const struct timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Runs argv[0] (a path) with the arguments, its standard output and error
// sent to /dev/null (or to outputFile).
inline ProcessRun RunProcess(const std::vector<std::string>& argv, const char* outputFile = "/dev/null")
{
    ProcessRun run;
    if (argv.empty()) return run;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.userSeconds = Seconds(usage.ru_utime);
    run.systemSeconds = Seconds(usage.ru_stime);
    run.cpuSeconds = run.userSeconds + run.systemSeconds;
    run.peakBytes = double(usage.ru_maxrss) * 1024.0;
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// The sums of several runs, for averages.
struct ProcessTotals {
    int runs = 0;
    int failed = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double peakBytes = 0;  // the largest
    void Add(const ProcessRun& run)
    {
        if (run.status != 0) failed++;
        runs++;
        cpuSeconds += run.cpuSeconds;
        wallSeconds += run.wallSeconds;
        if (run.peakBytes > peakBytes) peakBytes = run.peakBytes;
    }
    double CpuMs() const { return runs ? cpuSeconds * 1000.0 / runs : 0; }
    double WallMs() const { return runs ? wallSeconds * 1000.0 / runs : 0; }
};

}  // namespace bench
