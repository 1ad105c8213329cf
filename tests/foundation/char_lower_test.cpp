// One-character case folding: Windows-1252 bytes and UTF-16 units.
#include "foundation/char_lower.h"

#include <gtest/gtest.h>

#include "foundation/string_functions.h"

namespace {

struct ByteCase {
    unsigned char in;
    unsigned char out;
};

TEST(CharLowerA, FoldsWindows1252Letters)
{
    // Besides A-Z, the Windows-1252 capitals fold. 0x8A, 0x8C, 0x8E and 0x9F map to partners
    // outside the Latin-1 order. 0xD7 and 0xDF stay, and so do the bytes 0x80, 0x81, 0x8D and
    // 0xB5.
    const ByteCase cases[] = {
        {'A', 'a'},   {'Z', 'z'},   {'a', 'a'},   {'@', '@'},   {'[', '['},   {'0', '0'},   {0x00, 0x00}, {0xC0, 0xE0},
        {0xC9, 0xE9}, {0xDE, 0xFE}, {0xD7, 0xD7}, {0xDF, 0xDF}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF},
        {0x80, 0x80}, {0x81, 0x81}, {0x8D, 0x8D}, {0x9A, 0x9A}, {0xFF, 0xFF}, {0xB5, 0xB5},
    };
    for (const ByteCase& c : cases) EXPECT_EQ(c.out, CharLowerA(c.in)) << "byte 0x" << std::hex << int(c.in);
}

struct UnitCase {
    char16_t in;
    char16_t out;
};

TEST(CharLowerW, SimpleMappingsOfTheBasicPlane)
{
    // Simple one-to-one mappings only. U+0130 becomes plain 'i', U+212A becomes 'k', U+2126
    // becomes small omega, and U+0178 becomes U+00FF. Surrogate units, kana, U+0000 and U+FFFF
    // stay.
    const UnitCase cases[] = {
        {u'A', u'a'},     {u'z', u'z'},     {0x00C0, 0x00E0}, {0x00DE, 0x00FE}, {0x00D7, 0x00D7}, {0x00DF, 0x00DF},
        {0x0178, 0x00FF}, {0x0130, u'i'},   {0x0391, 0x03B1}, {0x03A3, 0x03C3}, {0x0410, 0x0430}, {0x0401, 0x0451},
        {0x1E00, 0x1E01}, {0x2160, 0x2170}, {0x24B6, 0x24D0}, {0x212A, u'k'},   {0x2126, 0x03C9}, {0xFF21, 0xFF41},
        {0x3042, 0x3042}, {0xD800, 0xD800}, {0xDFFF, 0xDFFF}, {0xFFFF, 0xFFFF}, {0x0000, 0x0000}, {0x0049, 0x0069},
    };
    for (const UnitCase& c : cases) EXPECT_EQ(c.out, CharLowerW(c.in)) << "unit U+" << std::hex << int(c.in);
}

TEST(CharLowerW, LoweringTwiceChangesNothing)
{
    // Covers every unit of the basic plane, so no lowered result may have a mapping of its own.
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        const char16_t once = CharLowerW(static_cast<char16_t>(c));
        ASSERT_EQ(once, CharLowerW(once)) << "unit U+" << std::hex << c;
    }
}

TEST(CharLowerA, AgreesWithTheWideTableOnLatin1Letters)
{
    // Bytes 0xA0-0xFF are the same characters in both tables.
    for (unsigned b = 0xA0; b <= 0xFF; ++b) {
        const char16_t wide = CharLowerW(static_cast<char16_t>(b));
        // Only results that fit in a byte are compared.
        if (wide <= 0xFF) {
            EXPECT_EQ(wide, CharLowerA(static_cast<unsigned char>(b))) << "byte 0x" << std::hex << b;
        }
    }
}

// The string functions lower ASCII inline, without the tables: every unit
// and byte must come out as the tables have it.
TEST(CharLower, InlineFormsAgreeWithTheTables)
{
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        // Every unit and every byte is compared, so the inline ASCII path and the tables must
        // agree everywhere, not just on letters.
        ASSERT_EQ(CharLowerW(static_cast<char16_t>(c)), llCharLowerW(static_cast<char16_t>(c)))
            << "unit U+" << std::hex << c;
    }
    for (unsigned b = 0; b <= 0xFF; ++b) {
        // llCharLowerA takes and returns char, so the byte is cast in and out to compare as
        // unsigned.
        ASSERT_EQ(CharLowerA(static_cast<unsigned char>(b)),
                  static_cast<unsigned char>(llCharLowerA(static_cast<char>(b))))
            << "byte 0x" << std::hex << b;
    }
}

}  // namespace
