/*
 * Checks the raw byte helpers the foundation layer builds on: comparison, forward copy,
 * overlapping move, fill, and the allocator family. It pays particular attention to zero lengths
 * and null pointers.
 */
#include "foundation/memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MemoryTest, EqualComparesExactlyTheGivenBytes)
{
    const char a[] = "abcdef", b[] = "abcxef";
    EXPECT_EQ(llMemEqual(a, b, 0), 1);
    // With a length of zero nothing is read, so two null pointers compare equal.
    EXPECT_EQ(llMemEqual(nullptr, nullptr, 0), 1);
    EXPECT_EQ(llMemEqual(a, b, 3), 1);
    EXPECT_EQ(llMemEqual(a, b, 4), 0);
}

TEST(MemoryTest, CopyIsSafeWithTheDestinationBelowTheSource)
{
    char text[] = "0123456789";
    // The destination lies below the source, and the call returns the destination.
    EXPECT_EQ(llMemCopy(text, text + 3, 7), text);
    EXPECT_STREQ(text, "3456789789");
    EXPECT_EQ(llMemCopy(nullptr, nullptr, 0), nullptr);
}

TEST(MemoryTest, MoveHandlesEitherOverlap)
{
    char text[] = "0123456789";
    llMemMove(text + 2, text, 6);
    // Moving 6 bytes up by two puts "012345" at offset 2, overwriting "67" while "89" remain.
    EXPECT_STREQ(text, "0101234589");
    llMemMove(text, text + 2, 6);
    EXPECT_STREQ(text, "0123454589");
}

TEST(MemoryTest, SetFillsWithTheLowByte)
{
    unsigned char bytes[7] = {};
    // Only the low byte of 0x1A5 is used, and bytes[6] stays zero to show the fill stops at the
    // count.
    EXPECT_EQ(llMemSet(bytes, 0x1A5, 6), bytes);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[i], 0xA5);
    EXPECT_EQ(bytes[6], 0);
}

TEST(MemoryTest, AllocZeroDupAndReallocKeepContent)
{
    unsigned char* zero = static_cast<unsigned char*>(llMemAllocZero(33));
    ASSERT_NE(zero, nullptr);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(zero[i], 0);
    llMemFree(zero);

    char* copy = static_cast<char*>(llMemDup("hello", 6));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "hello");
    char* bigger = static_cast<char*>(llMemRealloc(copy, 4096));
    ASSERT_NE(bigger, nullptr);
    EXPECT_STREQ(bigger, "hello");
    llMemFree(bigger);

    // A duplicate of zero bytes still yields a block that llMemFree accepts, and llMemFree also
    // accepts nullptr.
    void* empty = llMemDup(nullptr, 0);
    EXPECT_NE(empty, nullptr);
    llMemFree(empty);
    llMemFree(nullptr);
}
