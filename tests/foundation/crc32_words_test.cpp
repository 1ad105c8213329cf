#include "foundation/crc32_words.h"

#include <gtest/gtest.h>

#include "foundation/hashes.h"

namespace {

// The word form must give the byte form's value for every state and value,
// or content keys (and so which characters are shared) would change.
TEST(CRC32WordTest, EqualsTheByteChainStep)
{
    const uint32_t edges[] = {0u,          1u,          0x80u,       0xFFu,       0x100u,      0xFF00u,
                              0x10000u,    0xFF0000u,   0x1000000u,  0xFF000000u, 0x7FFFFFFFu, 0x80000000u,
                              0xFFFFFFFFu, 0x12345678u, 0xEDB88320u, 0xDEADBEEFu};
    for (uint32_t state : edges)
        for (uint32_t value : edges)
            EXPECT_EQ(llCRC32Word(state, value), llCRC32Value(state, value)) << std::hex << state << ' ' << value;
    // Every value of each byte position, under states that differ there too.
    for (int shift = 0; shift < 32; shift += 8)
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t value = b << shift;
            EXPECT_EQ(llCRC32Word(0xFFFFFFFFu, value), llCRC32Value(0xFFFFFFFFu, value)) << std::hex << value;
            EXPECT_EQ(llCRC32Word(value, 0x5A5A5A5Au), llCRC32Value(value, 0x5A5A5A5Au)) << std::hex << value;
        }
}

TEST(CRC32WordTest, ChainsLikeTheByteForm)
{
    uint32_t words = 0xFFFFFFFFu;
    uint32_t bytes = 0xFFFFFFFFu;
    uint32_t value = 2463534242u;
    for (int i = 0; i < 20000; ++i) {
        value ^= value << 13;
        value ^= value >> 17;
        value ^= value << 5;
        words = llCRC32Word(words, value);
        bytes = llCRC32Value(bytes, value);
        ASSERT_EQ(words, bytes) << "step " << i;
    }
}

}  // namespace
