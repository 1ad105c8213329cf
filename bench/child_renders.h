// Renders timed in a forked child that keeps the heap it frees: a process
// that renders one movie after another (a server, a program rendering many
// templates) and whose C library is told to keep freed memory (mallopt, as
// `korvanix render` keeps its heap) reuses the pages of one render for the
// next. The benchmark's own process gives freed memory back as the C
// library's defaults decide, so that every render there touches much of its
// memory afresh; a first touch of a page costs 10 to 35 µs on this machine
// class, more than the instructions of a short text. Measuring both tells
// the engine's work from the cost of the process's heap policy.
//
// The parent asks for one render at a time over a pipe; the child answers
// with the processor time and the page faults the render took.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "bench/thread_seconds.h"

// What one render in the child took; seconds < 0 when it failed.
struct ChildRenderTiming {
    double seconds = -1;  // processor time of the rendering thread
    double faults = 0;    // minor page faults
};

class ChildRenderer {
public:
    // Forks the child: it tells the C library to keep what it frees (no
    // trimming of the heap, blocks of up to 64 MiB from the heap instead of
    // mappings of their own), then runs work (true when it succeeded) once
    // per request.
    template <class Work>
    explicit ChildRenderer(Work work)
    {
        int requests[2], answers[2];
        if (pipe(requests) != 0) return;
        if (pipe(answers) != 0) {
            close(requests[0]);
            close(requests[1]);
            return;
        }
        std::fflush(nullptr);
        child = fork();
        if (child == 0) {
            close(requests[1]);
            close(answers[0]);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            mallopt(M_MMAP_THRESHOLD, 64 << 20);
            char request;
            while (read(requests[0], &request, 1) == 1) {
                ChildRenderTiming timing;
                const double before = ThreadSeconds();
                const double faultsBefore = Faults();
                const bool done = work();
                if (done) {
                    timing.seconds = ThreadSeconds() - before;
                    timing.faults = Faults() - faultsBefore;
                }
                if (write(answers[1], &timing, sizeof timing) != sizeof timing) break;
            }
            _exit(0);
        }
        close(requests[0]);
        close(answers[1]);
        if (child < 0) {
            close(requests[1]);
            close(answers[0]);
            return;
        }
        toChild = requests[1];
        fromChild = answers[0];
    }

    ~ChildRenderer()
    {
        if (toChild >= 0) close(toChild);
        if (fromChild >= 0) close(fromChild);
        if (child > 0) {
            int status = 0;
            waitpid(child, &status, 0);
        }
    }

    ChildRenderer(const ChildRenderer&) = delete;
    ChildRenderer& operator=(const ChildRenderer&) = delete;

    // One render; its seconds are < 0 when it failed or the child is gone.
    ChildRenderTiming Render()
    {
        ChildRenderTiming timing;
        const char request = 'r';
        if (toChild < 0 || write(toChild, &request, 1) != 1) return ChildRenderTiming();
        if (read(fromChild, &timing, sizeof timing) != sizeof timing) return ChildRenderTiming();
        return timing;
    }

private:
    static double Faults()
    {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_minflt);
    }

    pid_t child = -1;
    int toChild = -1;
    int fromChild = -1;
};
