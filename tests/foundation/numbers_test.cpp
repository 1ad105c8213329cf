/*
 * Checks the numeric helpers against fixed tables: rounding that sends exact halves toward
 * positive infinity, the thin math wrappers, conversion to int32 that saturates at the type's
 * limits and maps NaN to 0, the number of bits needed to hold an unsigned value, and the larger
 * magnitude of two signed values returned as unsigned. Each table row is run in a loop, and its
 * input is streamed into the failure message so a failing row names itself.
 */
#include "foundation/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NumbersTest, RoundHalvesUp)
{
    // Halves go up rather than away from zero: -2.5 gives -2 and -0.5 gives 0, while -0.51 still
    // gives -1.
    const struct {
        double in;
        double out;
    } cases[] = {{2.5, 3}, {-2.5, -2}, {-0.5, 0}, {0.49, 0}, {-0.51, -1}, {1e10 + 0.5, 1e10 + 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(llRound(c.in), c.out) << c.in;
        // The float form is tried only for inputs below 1e6, because 1e10 + 0.5 cannot be held
        // exactly in a float and would not round to the listed result.
        if (std::fabs(c.in) < 1e6) {
            EXPECT_EQ(llRoundF(float(c.in)), float(c.out)) << c.in;
        }
    }
    EXPECT_EQ(llFloor(-1.5), -2.0);
    EXPECT_EQ(llFloorF(1.5f), 1.0f);
}

TEST(NumbersTest, MathWrappers)
{
    EXPECT_DOUBLE_EQ(llFmod(7.5, 2), 1.5);
    EXPECT_DOUBLE_EQ(llSqrt(2.25), 1.5);
    EXPECT_DOUBLE_EQ(llPow(2, 10), 1024);
    EXPECT_DOUBLE_EQ(llCos(0), 1);
    EXPECT_NEAR(llSin(std::acos(-1.0) / 2), 1, 1e-15);
    EXPECT_NEAR(llTan(std::atan(1.0)), 1, 1e-15);
    EXPECT_NEAR(llAcos(0) * 2, std::acos(-1.0), 1e-15);
    EXPECT_NEAR(llAsin(1) * 2, std::acos(-1.0), 1e-15);
    EXPECT_NEAR(llAtan(1) * 4, std::acos(-1.0), 1e-15);
}

TEST(NumbersTest, TruncationSaturatesInsteadOfOverflowing)
{
    const struct {
        double in;
        int32_t out;
    } cases[] = {
        {1.9, 1},
        {-1.9, -1},
        {2147483646.9, 2147483646},
        {3e9, INT32_MAX},
        {-3e9, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MAX},
        {-std::numeric_limits<double>::infinity(), INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(llTruncToInt32(c.in), c.out) << c.in;
    // Rounding to int32 follows the same half-up rule (-2.5 gives -2) and saturates like
    // truncation, so 1e20 gives INT32_MAX.
    EXPECT_EQ(llRoundToInt32(-2.5), -2);
    EXPECT_EQ(llRoundToInt32(1e20), INT32_MAX);
}

TEST(NumbersTest, BitsNeeded)
{
    // Zero needs no bits; otherwise the count is the position of the highest set bit plus one, so
    // 256 = 2^8 needs 9.
    const struct {
        uint32_t value;
        int bits;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {0x7FFFFFFF, 31}, {0x80000000u, 32}, {0xFFFFFFFFu, 32}};
    for (const auto& c : cases) EXPECT_EQ(llBitsNeeded(c.value), c.bits) << c.value;
}

TEST(NumbersTest, MaxAbs)
{
    EXPECT_EQ(llMaxAbs(-300, 200), 300u);
    EXPECT_EQ(llMaxAbs(100, 200), 200u);
    // The magnitude of INT32_MIN is 2^31, which fits only because the result is unsigned.
    EXPECT_EQ(llMaxAbs(INT32_MIN, 0), 0x80000000u);
    EXPECT_EQ(llMaxAbs(0, 0), 0u);
}

}  // namespace
