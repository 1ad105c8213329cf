#include "movie/text/inline_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Pair {
    int32_t a;
    int32_t b;
};

// Every record stays what it was added as, in the array's own room, past it
// and after growths by one and by many at once.
TEST(InlineArrayTest, RecordsSurviveEveryGrowth)
{
    InlineArray<Pair, 3> list;
    const Pair* room = list.data;
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(list.madd({i, -i}), i);
    EXPECT_EQ(list.data, room);
    ASSERT_EQ(list.madd({3, -3}), 3);  // the first block
    EXPECT_NE(list.data, room);
    Pair* many = list.mextend(100);  // far past growth by half
    ASSERT_NE(many, nullptr);
    for (int32_t i = 0; i < 100; ++i) many[i] = {4 + i, -4 - i};
    ASSERT_EQ(list.count, 104u);
    EXPECT_GE(list.capacity, 104u);
    for (uint32_t i = 0; i < list.count; ++i) {
        ASSERT_EQ(list[i].a, int32_t(i));
        ASSERT_EQ(list[i].b, -int32_t(i));
    }
    list.mtruncate(2);
    EXPECT_EQ(list.madd({7, 7}), 2);
    EXPECT_EQ(list[1].a, 1);
    list.Empty();
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.mextend(0), list.data);
}

// A record of the array itself added when the array is full: it is read
// before the records move.
TEST(InlineArrayTest, AddingItsOwnRecordWhileItGrows)
{
    InlineArray<Pair, 2> list;
    ASSERT_EQ(list.madd({1, 2}), 0);
    ASSERT_EQ(list.madd({3, 4}), 1);
    for (int round = 0; round < 6; ++round) {
        const uint32_t full = list.capacity;
        while (list.count < full) ASSERT_GE(list.madd(list[0]), 0);
        ASSERT_GE(list.madd(list[list.count - 1]), 0) << round;
        EXPECT_EQ(list[list.count - 1].a, list[list.count - 2].a) << round;
        EXPECT_EQ(list[list.count - 1].b, list[list.count - 2].b) << round;
    }
    EXPECT_EQ(list[1].a, 3);
}

// A growth past what 32-bit sizes hold fails and leaves the array as it was.
TEST(InlineArrayTest, GrowthPastTheSizeRangeFails)
{
    InlineArray<Pair, 2> list;
    ASSERT_EQ(list.madd({5, 6}), 0);
    EXPECT_EQ(list.mextend(UINT32_MAX), nullptr);
    EXPECT_EQ(list.mextend(UINT32_MAX / sizeof(Pair)), nullptr);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.capacity, 2u);
    EXPECT_EQ(list[0].b, 6);
}

}  // namespace
