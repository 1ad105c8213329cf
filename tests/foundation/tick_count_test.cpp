/*
 * Checks that llTickCount readings never step back, counting a wrap past zero as a forward step.
 */
#include "foundation/tick_count.h"

#include <gtest/gtest.h>

namespace {

TEST(TickCountTest, NeverRunsBackwards)
{
    uint32_t previous = llTickCount();
    for (int i = 0; i < 1000; ++i) {
        uint32_t now = llTickCount();
        EXPECT_LT(uint32_t(now - previous), 0x80000000u);  // by unsigned difference
        previous = now;
    }
}

}  // namespace
