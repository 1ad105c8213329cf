/*
 * Checks the CRC-32 routines against published check values and against zlib's crc32. It tests the
 * one-value and many-value forms for equal chaining, and the case-folding hashes over 8-bit and
 * UTF-16 text. It also covers the lowercase name hash, whose second argument reduces the result to
 * a bucket and whose zero value keeps the full hash.
 */
#include "foundation/hashes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// zlib's crc32 started from 0 is the reference standard CRC-32; the tests show llCRC32 with state
// 0xFFFFFFFF yields the same values.
uint32_t ZlibCrc(const void* bytes, size_t n) { return uint32_t(crc32(0, static_cast<const Bytef*>(bytes), uInt(n))); }

struct CrcCase {
    const char* text;
    uint32_t state;
    uint32_t expected;
};

// With empty input the result is the state's complement, so 0xFFFFFFFF yields 0.
TEST(Crc32Test, KnownValues)
{
    const CrcCase cases[] = {
        {"", 0xFFFFFFFFu, 0x00000000u},
        {"", 0x12345678u, 0xEDCBA987u},  // empty input: the state's complement
        {"abc", 0xFFFFFFFFu, 0x352441C2u},
        {"123456789", 0xFFFFFFFFu, 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0xFFFFFFFFu, 0x414FA339u},
    };
    for (const CrcCase& c : cases)
        EXPECT_EQ(llCRC32(c.state, c.text, strlen(c.text)), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(llCRC32(0xFFFFFFFFu, nullptr, 0), 0u);
}

TEST(Crc32Test, MatchesZlibOnAllByteValues)
{
    unsigned char bytes[1000];
    // The pattern i * 7 + (i >> 3) reaches every byte value, with neighbours that vary across the
    // buffer.
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + (i >> 3));
    for (size_t n : {size_t(1), size_t(3), size_t(255), sizeof bytes})
        EXPECT_EQ(llCRC32(0xFFFFFFFFu, bytes, n), ZlibCrc(bytes, n)) << n;
}

TEST(Crc32Test, ValueIsLittleEndianBytesAndChainsComplement)
{
    // The same 32-bit value laid out least-significant byte first.
    const unsigned char le[4] = {0x78, 0x56, 0x34, 0x12};
    uint32_t first = llCRC32Value(0xFFFFFFFFu, 0x12345678u);
    EXPECT_EQ(first, ZlibCrc(le, 4));
    // Each step complements, so a chain differs from the CRC of all the bytes.
    uint32_t second = llCRC32Value(first, 0x12345678u);
    // Feeding one result back as the next state equals a fresh llCRC32 from that state over the
    // same four bytes.
    EXPECT_EQ(second, llCRC32(first, le, 4));
    const unsigned char both[8] = {0x78, 0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
    EXPECT_NE(second, ZlibCrc(both, 8));
}

TEST(Crc32Test, ValuesInOneCallEqualTheChainOfSingleValues)
{
    std::vector<uint32_t> values(1000);
    uint32_t x = 0x9E3779B9u;
    // A linear congruential sequence gives varied values; entries 1 and 2 are forced to the
    // all-zero and all-ones edge cases.
    for (uint32_t& v : values) v = (x = x * 1664525u + 1013904223u);
    values[1] = 0;
    values[2] = 0xFFFFFFFFu;
    for (uint32_t state : {0xFFFFFFFFu, 0u, 0x12345678u}) {
        // Lengths from 0 to 9 and around 256 compare the bulk call with one call per value for
        // each of the three states.
        for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(6), size_t(7),
                         size_t(8), size_t(9), size_t(255), size_t(256), size_t(257), values.size()}) {
            uint32_t chain = state;
            for (size_t i = 0; i < n; ++i) chain = llCRC32Value(chain, values[i]);
            EXPECT_EQ(llCRC32Values(state, values.data(), n), chain) << n << " values from " << state;
        }
    }
    // Unlike llCRC32, which returns the state's complement on empty input, this returns the state
    // unchanged.
    EXPECT_EQ(llCRC32Values(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST(HashStrInsensitiveTest, LowersBeforeHashing)
{
    // The hash of "ABC" equals the CRC-32 of "abc" given earlier, so the text is lowered before
    // hashing.
    EXPECT_EQ(llHashStrInsensitiveA("ABC"), 0x352441C2u);
    EXPECT_EQ(llHashStrInsensitiveA("aBc"), llHashStrInsensitiveA("abc"));
    const unsigned char lowered[] = {0xE9, 'a'};  // Windows-1252 E-acute lowered
    EXPECT_EQ(llHashStrInsensitiveA("\xC9"
                                    "A"),
              ZlibCrc(lowered, 2));
    // A null string hashes to 0, the same as an empty one.
    EXPECT_EQ(llHashStrInsensitiveA(nullptr), 0u);

    const unsigned char utf16[] = {'a', 0, 'b', 0, 'c', 0};
    // The wide form hashes the lowered text as little-endian UTF-16 bytes.
    EXPECT_EQ(llHashStrInsensitiveW(u"AbC"), ZlibCrc(utf16, sizeof utf16));
    EXPECT_EQ(llHashStrInsensitiveW(u"\u00DCn\u00EFcode"), 0x9ED0B8C6u);
    EXPECT_EQ(llHashStrInsensitiveW(u"\u00DCN\u00CFCODE"), 0x9ED0B8C6u);
    EXPECT_EQ(llHashStrInsensitiveW(u""), 0u);
}

struct NameHashCase {
    const char16_t* name;
    uint32_t full;
    uint32_t mod513;
    uint32_t mod97;
};

// The full hash of "a" is 0x101; 0x101 % 513 is 257 and 257 % 97 is 63, so each bucket is the full
// hash modulo the second argument.
TEST(NameHashTest, KnownValues)
{
    const NameHashCase cases[] = {
        {u"", 0x0u, 0, 0},
        {u"a", 0x101u, 257, 63},
        {u"media.width", 0x267DD9B8u, 102, 79},
        {u"System.Version", 0xE544C382u, 85, 37},
        {u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0xF7BC54A6u, 76, 8},
    };
    for (const NameHashCase& c : cases) {
        std::u16string name(c.name);
        EXPECT_EQ(llHashStrLowercaseW(c.name, 0), c.full);
        EXPECT_EQ(llHashStrLowercaseW(c.name, 513), c.mod513);
        EXPECT_EQ(llHashStrLowercaseW(c.name, 97), c.mod97);
        // The counted form over the whole text agrees with the terminated form.
        EXPECT_EQ(llHashStrLowercaseNW(name.data(), name.size(), 513), c.mod513);
    }
}

TEST(NameHashTest, CaseDoesNotChangeTheBucket)
{
    EXPECT_EQ(llHashStrLowercaseW(u"MEDIA.Width", 513), llHashStrLowercaseW(u"media.width", 513));
    EXPECT_EQ(llHashStrLowercaseW(u"\u00C9t\u00C9", 31), llHashStrLowercaseW(u"\u00E9t\u00E9", 31));
    // The length enters the hash: a prefix of a text hashes differently.
    EXPECT_NE(llHashStrLowercaseNW(u"abcd", 3, 0), llHashStrLowercaseW(u"abcd", 0));
    // The counted form reads only the first three characters, so it hashes exactly like "abc".
    EXPECT_EQ(llHashStrLowercaseNW(u"abcd", 3, 0), llHashStrLowercaseW(u"abc", 0));
}

}  // namespace
