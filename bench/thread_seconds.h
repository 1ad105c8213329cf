// The processor time of the calling thread, for benchmarks that time one
// piece of work among others of the same process.
#pragma once

#include <time.h>

// Seconds of processor time the calling thread has used so far.
inline double ThreadSeconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
