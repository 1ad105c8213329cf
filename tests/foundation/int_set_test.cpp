/*
 * llIntListAddUnique appends a value only if it is absent and returns 1, or returns 0 for a
 * duplicate. llIntListRemove closes the gap in order, or returns 0 when the value is absent. The
 * caller owns the array and its capacity, which the functions never check.
 */
#include "foundation/int_set.h"

#include <gtest/gtest.h>

namespace {

TEST(IntSetTest, AddUniqueAndRemove)
{
    int32_t values[8];
    uint32_t count = 0;
    EXPECT_EQ(llIntListAddUnique(5, values, &count), 1);
    EXPECT_EQ(llIntListAddUnique(-1, values, &count), 1);
    EXPECT_EQ(llIntListAddUnique(5, values, &count), 0);
    EXPECT_EQ(llIntListAddUnique(7, values, &count), 1);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[1], -1);
    EXPECT_EQ(values[2], 7);

    // 7 moves from index 2 down to index 1.
    EXPECT_EQ(llIntListRemove(-1, values, &count), 1);  // the gap closes
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[1], 7);
    EXPECT_EQ(llIntListRemove(42, values, &count), 0);
    EXPECT_EQ(llIntListRemove(7, values, &count), 1);
    EXPECT_EQ(llIntListRemove(5, values, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(llIntListRemove(5, values, &count), 0);
}

}  // namespace
