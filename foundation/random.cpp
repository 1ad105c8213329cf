#include "foundation/random.h"

namespace {

// SplitMix64: a 64-bit counter passed through a mixing function; every seed
// gives a full-period sequence and the high bits are well distributed.
uint64_t NextMixed(uint64_t* state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

RandomGenerator MakeSeeded(uint32_t seed)
{
    RandomGenerator g;
    llRandomSeed(&g, seed);
    return g;
}

thread_local RandomGenerator tThreadGenerator = MakeSeeded(1);

}  // namespace

void llRandomSeed(RandomGenerator* g, uint32_t seed)
{
    g->state = uint64_t(seed) * 0x2545F4914F6CDD1Dull + 0x6A09E667F3BCC909ull;
}

int llRandomNext(RandomGenerator* g)
{
    return static_cast<int>(NextMixed(&g->state) >> 49);  // top 15 bits
}

void llSeedRandom(uint32_t seed) { llRandomSeed(&tThreadGenerator, seed); }

int llRandom() { return llRandomNext(&tThreadGenerator); }
