/*
 * Checks that llReadU32BE reads four bytes most significant first at any offset, odd offsets
 * included, keeping the top bit.
 */
#include "foundation/byte_order.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteOrderTest, ReadU32BigEndianAtAnyAlignment)
{
    const unsigned char bytes[] = {0x00, 0x12, 0x34, 0x56, 0x78, 0xFF, 0x80, 0x00, 0x01};
    EXPECT_EQ(llReadU32BE(bytes + 1), 0x12345678u);
    EXPECT_EQ(llReadU32BE(bytes + 5), 0xFF800001u);
    EXPECT_EQ(llReadU32BE(bytes), 0x00123456u);
}

}  // namespace
