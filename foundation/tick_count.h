// The millisecond tick count: a monotonic clock in milliseconds, as 32 bits
// (it wraps after about 49.7 days; compare ticks by unsigned difference).
#pragma once

#include <cstdint>
#include <ctime>

inline uint32_t llTickCount()
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}
