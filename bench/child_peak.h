// Peak memory of one piece of work: a forked child does it once and exits,
// and wait4 gives the child's ru_maxrss. The child shares the benchmark's
// pages, so the figure is what a separate program doing the work would show;
// the same for a child that does nothing gives the base to subtract.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Runs work (which returns whether it succeeded) in a forked child and
// gives the child's resource usage; false when the child failed.
template <class Work>
bool RunInChild(Work work, struct rusage* usage)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(work() ? 0 : 1);
    int status = 0;
    *usage = {};
    return wait4(child, &status, 0, usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Peak resident size in bytes of a child running work; -1 on failure.
template <class Work>
double ChildPeakBytes(Work work)
{
    struct rusage usage {};
    if (!RunInChild(work, &usage)) return -1;
    return double(usage.ru_maxrss) * 1024.0;
}

// The peak of a child doing the work and that of a child doing nothing
// (the base to subtract), in bytes; either -1 on failure.
struct ChildPeaks {
    double peak;
    double base;
    bool Measured() const { return peak >= 0 && base >= 0; }
};

// Measures the idle child first, then the working one.
template <class Work>
ChildPeaks MeasureChildPeaks(Work work)
{
    ChildPeaks peaks;
    peaks.base = ChildPeakBytes([] { return true; });
    peaks.peak = ChildPeakBytes(work);
    return peaks;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), -1 when it
// cannot be read.
inline double ProcStatusBytes(const char* field)
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) return -1;
    char line[256];
    double bytes = -1;
    const size_t n = __builtin_strlen(field);
    while (std::fgets(line, sizeof line, file))
        if (!__builtin_strncmp(line, field, n) && line[n] == ':') {
            long kib = 0;
            if (std::sscanf(line + n + 1, "%ld", &kib) == 1) bytes = double(kib) * 1024.0;
            break;
        }
    std::fclose(file);
    return bytes;
}

// How far a child's resident size rises above what it had at its start
// (after handing free memory back) while it runs work: the work's own peak
// memory, whatever the benchmark holds already. Bytes, -1 on failure.
template <class Work>
double ChildGrowthBytes(Work work)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(pipeEnds[0]);
        // Free memory the benchmark left resident would be reused unseen;
        // the high-water mark comes from the parent and starts again here.
        malloc_trim(0);
        if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);
            std::fclose(refs);
        }
        const double before = ProcStatusBytes("VmRSS");
        double growth = -1;
        if (work()) growth = ProcStatusBytes("VmHWM") - before;
        const bool written = write(pipeEnds[1], &growth, sizeof growth) == sizeof growth;
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    double growth = -1;
    if (read(pipeEnds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return growth;
}
