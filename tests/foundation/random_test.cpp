/*
 * Checks the random generator in two forms: explicit RandomGenerator state seeded with
 * llRandomSeed and stepped with llRandomNext, and the per-thread generator behind llSeedRandom and
 * llRandom. The first test checks range, repeatability for equal seeds, spread over the whole
 * range and divergence between seeds. The second checks that each thread's sequence is its own.
 */
#include "foundation/random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(RandomTest, SeedsGiveRepeatableSequencesInRange)
{
    RandomGenerator a;
    RandomGenerator b;
    llRandomSeed(&a, 1234);
    llRandomSeed(&b, 1234);
    // One flag per possible value from 0 to LL_RANDOM_MAX; the 200000 draws are expected to hit
    // more than 32000 of them.
    std::vector<int> seen(LL_RANDOM_MAX + 1, 0);
    int differentFromSeed5 = 0;
    RandomGenerator c;
    llRandomSeed(&c, 5);
    for (int i = 0; i < 200000; ++i) {
        int v = llRandomNext(&a);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, LL_RANDOM_MAX);
        ASSERT_EQ(v, llRandomNext(&b));
        seen[v] = 1;
        if (v != llRandomNext(&c)) ++differentFromSeed5;
    }
    int distinct = 0;
    for (int s : seen) distinct += s;
    EXPECT_GT(distinct, 32000);  // all 15 bits are used
    // Different seeds may agree by chance on some draws, so only more than 190000 of the 200000
    // positions must differ.
    EXPECT_GT(differentFromSeed5, 190000);
}

TEST(RandomTest, ThreadGeneratorsAreIndependent)
{
    llSeedRandom(99);
    std::vector<int> mine;
    for (int i = 0; i < 5; ++i) mine.push_back(llRandom());
    // Reseeding with the same value restarts this thread's sequence, so the draws below must
    // repeat mine from its start.
    llSeedRandom(99);
    std::vector<int> other;
    std::thread t([&] {
        llSeedRandom(99);
        for (int i = 0; i < 5; ++i) other.push_back(llRandom());
    });
    // Draws here do not disturb the other thread's sequence.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(llRandom(), mine[size_t(i)]);
    t.join();
    EXPECT_EQ(other, mine);
    // After three draws here and five in the other thread, the next value on this thread is still
    // the fourth of its own sequence.
    EXPECT_EQ(llRandom(), mine[3]);
}

}  // namespace
