// The random generator: values 0 to LL_RANDOM_MAX (15 bits), state held by
// its owner (a store) or per thread, never one process-wide state.
#pragma once

#include <cstdint>

constexpr int LL_RANDOM_MAX = 32767;

struct RandomGenerator {
    uint64_t state;
};

// Seeds a generator; equal seeds give equal sequences.
void llRandomSeed(RandomGenerator* g, uint32_t seed);

// The next value, 0 to LL_RANDOM_MAX.
int llRandomNext(RandomGenerator* g);

// Seeds the calling thread's generator (each thread starts as if seeded
// with 1).
void llSeedRandom(uint32_t seed);

// The next value of the calling thread's generator, 0 to LL_RANDOM_MAX.
int llRandom();
