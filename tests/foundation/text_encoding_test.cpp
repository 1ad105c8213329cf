// Conversions between wide text and Windows-1252, UTF-8 and Shift-JIS.
#include "foundation/text_encoding.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/memory.h"

namespace {

// Tests the routines that convert UTF-16 text to and from Windows-1252, UTF-8 and Shift-JIS:
// single-character mappings, buffer conversions that stop at a byte size, heap duplicates released
// with llMemFree, and round trips over every 16-bit unit. The two hex helpers turn bytes or units
// into space-separated hex cells, so failures print readable values and expected bytes can be
// compared as text. Every buffer size passed to a converter is in bytes and includes the
// terminator, even for wide buffers. The counts the converters return are bytes written without
// the terminator, or -1 when not even the terminator fits.
std::string hex(const std::string& bytes)
{
    std::string out;
    // Four bytes hold two hex digits, the space and the terminator, so snprintf never cuts a cell.
    char cell[4];
    for (unsigned char b : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", b);
        out += cell;
    }
    return out;
}

std::string hex(const std::u16string& units)
{
    std::string out;
    // Eight bytes hold four hex digits, the space and the terminator.
    char cell[8];
    for (char16_t u : units) {
        std::snprintf(cell, sizeof cell, "%04X ", static_cast<unsigned>(u));
        out += cell;
    }
    return out;
}

// ------------------------------------------------------------ Windows-1252

TEST(CP1252, SingleCharacters)
{
    // Units with no byte, such as 0x3042 or 0x0141, come out as the '?' passed in. 0x0081 and
    // 0x009D still encode to themselves, although the table below decodes those bytes to the
    // replacement.
    const struct {
        char16_t c;
        unsigned char byte;
    } to[] = {
        {0x20AC, 0x80}, {0x0081, 0x81}, {0x009D, 0x9D}, {0x00E9, 0xE9}, {0x0152, 0x8C}, {0x2122, 0x99},
        {0x0178, 0x9F}, {0x3042, '?'},  {0x0141, '?'},  {u'A', 'A'},    {0x00FF, 0xFF}, {0x0000, 0x00},
    };
    for (const auto& c : to)
        EXPECT_EQ(c.byte, static_cast<unsigned char>(llCharToCP1252(c.c, '?'))) << std::hex << int(c.c);

    const struct {
        unsigned char byte;
        char16_t c;
    } from[] = {
        {0x80, 0x20AC}, {0x81, u'_'},   {0x8D, u'_'},   {0x8F, u'_'},   {0x90, u'_'},   {0x9D, u'_'},
        {0x41, u'A'},   {0xE9, 0x00E9}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0x8A, 0x0160},
    };
    for (const auto& c : from) EXPECT_EQ(c.c, llCharFromCP1252(c.byte, u'_')) << std::hex << int(c.byte);
}

TEST(CP1252, EveryDefinedByteRoundTrips)
{
    int defined = 0;
    // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D decode to the replacement 0 and are skipped, which
    // leaves 255 - 5 defined bytes, each of which must encode back to itself.
    for (unsigned b = 1; b <= 0xFF; ++b) {
        const char16_t c = llCharFromCP1252(static_cast<unsigned char>(b), 0);
        if (!c) continue;
        ++defined;
        EXPECT_EQ(b, static_cast<unsigned char>(llCharToCP1252(c, '?'))) << std::hex << b;
    }
    EXPECT_EQ(255 - 5, defined);
}

TEST(CP1252, BufferConversionsCutAtTheByteSize)
{
    char a[16];
    std::memset(a, '#', sizeof a);
    // Five bytes hold four characters and the terminator, so the result is 4 and a[5] keeps its
    // '#': nothing is written past the size.
    EXPECT_EQ(4, llStrConvertAW(a, u"0123456789", 5, ' '));
    EXPECT_STREQ("0123", a);
    EXPECT_EQ('#', a[5]);
    // With size 0 not even the terminator fits, so the result is -1; size 1 holds only the
    // terminator and gives 0.
    EXPECT_EQ(-1, llStrConvertAW(a, u"x", 0, ' '));
    EXPECT_EQ(0, llStrConvertAW(a, u"x", 1, ' '));
    EXPECT_STREQ("", a);
    // The euro sign becomes 0x80, and the hiragana, which has no byte, becomes the space passed
    // in.
    EXPECT_EQ(3, llStrConvertAW(a, u"\u20AC\u3042e", 16, ' '));
    EXPECT_STREQ("\x80 e", a);

    char16_t w[16];
    // Six bytes are three units: "ab" and the terminator, returned as 4 bytes. A seventh, odd byte
    // adds no room, so the result stays 4.
    EXPECT_EQ(4, llStrConvertWA(w, "abc", 6, u' '));
    EXPECT_EQ(u"ab", std::u16string(w));
    EXPECT_EQ(4, llStrConvertWA(w, "abc", 7, u' '));
    // One byte cannot hold a wide terminator, so the result is -1; two bytes hold only the
    // terminator.
    EXPECT_EQ(-1, llStrConvertWA(w, "abc", 1, u' '));
    EXPECT_EQ(0, llStrConvertWA(w, "abc", 2, u' '));
    EXPECT_EQ(u"", std::u16string(w));
    // 0x81 has no character and turns into '?'; three units give 6 bytes.
    EXPECT_EQ(6, llStrConvertWA(w, "\x80\x81\xE9", 32, u'?'));
    EXPECT_EQ(u"\u20AC?\u00E9", std::u16string(w));
}

TEST(CP1252, DuplicatesReplaceWithASpace)
{
    // The duplicates replace what has no mapping with a space, in both directions, and a null text
    // gives null.
    char* a = llStrDupAW(u"a\u20AC\u3042");
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("a\x80 ", a);
    llMemFree(a);
    char16_t* w = llStrDupWA("a\x81\x80");
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(u"a \u20AC", std::u16string(w));
    llMemFree(w);
    EXPECT_EQ(nullptr, llStrDupAW(nullptr));
}

// ------------------------------------------------------------------ UTF-8

TEST(Utf8, EncodesOneUnitAtATime)
{
    const struct {
        char16_t c;
        const char* bytes;
    } cases[] = {
        {u'A', "\x41"},           {0x00E9, "\xC3\xA9"},     {0x07FF, "\xDF\xBF"},     {0x0800, "\xE0\xA0\x80"},
        {0x3042, "\xE3\x81\x82"}, {0xD800, "\xEF\xBF\xBD"}, {0xDFFF, "\xEF\xBF\xBD"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x007F, "\x7F"},         {0x0080, "\xC2\x80"},
    };
    // Three bytes are enough for any single unit; each surrogate half alone is written as EF BF
    // BD.
    for (const auto& c : cases) {
        char out[3];
        const int n = llCharToU8(c.c, out);
        EXPECT_EQ(std::string(c.bytes), std::string(out, n)) << std::hex << int(c.c);
    }
}

TEST(Utf8, EncodingWritesOnlyWholeCharacters)
{
    char out[8];
    std::memset(out, '#', sizeof out);
    // Three bytes cannot hold the three bytes of U+3042 and a terminator, so the whole character
    // is dropped and 0 is returned.
    EXPECT_EQ(0, llStrConvertU8W(out, u"\u3042", 3));
    EXPECT_STREQ("", out);
    EXPECT_EQ(3, llStrConvertU8W(out, u"\u3042", 4));
    EXPECT_STREQ("\xE3\x81\x82", out);
    // 'a' takes one byte and U+00E9 two more; with the terminator that needs 4 of the 3 bytes
    // given, so only "a" is written.
    EXPECT_EQ(1, llStrConvertU8W(out, u"a\u00E9", 3));
    EXPECT_STREQ("a", out);
    EXPECT_EQ(-1, llStrConvertU8W(out, u"a", 0));
    // A surrogate pair is written whole or not at all.
    EXPECT_EQ(1, llStrConvertU8W(out, u"a\xD83D\xDE00", 5));
    EXPECT_STREQ("a", out);
    // 'a', the four bytes of the pair and the terminator need exactly 6 bytes.
    EXPECT_EQ(5, llStrConvertU8W(out, u"a\xD83D\xDE00", 6));
    EXPECT_STREQ("a\xF0\x9F\x98\x80", out);
}

TEST(Utf8, SurrogatePairsAreOneCharacter)
{
    // The text, its bytes, and what the bytes decode into again.
    const struct {
        std::u16string text;
        const char* bytes;
        std::u16string back;
    } cases[] = {
        {u"\xD83D\xDE00", "F0 9F 98 80 ", u"\xD83D\xDE00"},        // U+1F600
        {u"\xD800\xDC00", "F0 90 80 80 ", u"\xD800\xDC00"},        // U+10000
        {u"\xDBFF\xDFFF", "F4 8F BF BF ", u"\xDBFF\xDFFF"},        // U+10FFFF
        {u"x\xD83Dy", "78 EF BF BD 79 ", u"x\xFFFDy"},             // a high half alone
        {u"\xDE00\xD83D", "EF BF BD EF BF BD ", u"\xFFFD\xFFFD"},  // halves in the wrong order
        {u"\xD83D", "EF BF BD ", u"\xFFFD"},                       // a high half at the end
        {u"\xD83D\xD83D\xDE00", "EF BF BD F0 9F 98 80 ", u"\xFFFD\xD83D\xDE00"},
    };
    // Each case is encoded, checked as hex and decoded again; halves without their partner become
    // U+FFFD on the way out, so U+FFFD is what comes back.
    for (const auto& c : cases) {
        char* bytes = llStrDupU8W(c.text.c_str());
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(c.bytes, hex(std::string(bytes)));
        char16_t* back = llStrDupWU8(bytes);
        ASSERT_NE(nullptr, back);
        EXPECT_TRUE(c.back == std::u16string(back)) << c.bytes;
        llMemFree(back);
        llMemFree(bytes);
    }
    int units = 0;
    char out[4];
    // The last argument reports the units taken: 2 for a whole pair, 1 for a high half not
    // followed by a low half, which is written as the 3 bytes of U+FFFD.
    EXPECT_EQ(4, llCharsToU8(u"\xD83D\xDE00", out, &units));
    EXPECT_EQ(2, units);
    EXPECT_EQ(3, llCharsToU8(u"\xD83Dx", out, &units));
    EXPECT_EQ(1, units);
    EXPECT_EQ(1, llCharsToU8(u"a", out, &units));
    EXPECT_EQ(1, units);
}

struct DecodeCase {
    const char* bytes;
    std::u16string text;
};

TEST(Utf8, DecodingRepairsBadSequences)
{
    // A sequence cut by the end of the text vanishes, while one cut by another byte becomes U+FFFD
    // and the other byte is read on its own. Surrogate units encoded in three bytes decode as they
    // are, and each byte of a five-byte form gives its own U+FFFD.
    const DecodeCase cases[] = {
        {"a\xC3\xA9", u"a\u00E9"},
        {"\xE3\x81\x82", u"\u3042"},
        {"\xED\xA0\x80", u"\xD800"},  // surrogate units survive
        {"ab\xE3\x81", u"ab"},        // cut by the end of the text
        {"ab\xC3", u"ab"},
        {"\xF0\x9F\x98", u""},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // U+1F600 as a surrogate pair
        {"\xF0\x9F\x98\x80x", u"\xD83D\xDE00x"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},  // U+10FFFF
        {"\xF4\x90\x80\x80", u"\xFFFD"},        // above U+10FFFF
        {"\xC0\xAF", u"\xFFFD"},                // overlong '/'
        {"\xC1\xBF", u"\xFFFD"},
        {"\xE0\x80\xAF", u"\xFFFD"},
        {"\xF0\x8F\xBF\xBF", u"\xFFFD"},
        {"\x80x", u"\xFFFDx"},  // stray continuation bytes
        {"\xBF\xBF", u"\xFFFD\xFFFD"},
        {"\xC3x", u"\xFFFDx"},  // lead byte without continuation
        {"\xE3\x81x", u"\xFFFDx"},
        {"\xE3<\x81\x82", u"\xFFFD<\xFFFD\xFFFD"},
        {"\xF8\x88\x80\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"\xFF", u"\xFFFD"},
        {"", u""},
    };
    for (const DecodeCase& c : cases) {
        char16_t out[32];
        // sizeof out is 64 bytes, so every case fits; the result is 2 bytes per unit and
        // llStrLenWU8 counts the same units.
        const int n = llStrConvertWU8(out, c.bytes, sizeof out);
        EXPECT_EQ(hex(c.text), hex(std::u16string(out))) << hex(std::string(c.bytes));
        EXPECT_EQ(static_cast<int>(2 * c.text.size()), n) << hex(std::string(c.bytes));
        EXPECT_EQ(static_cast<int>(c.text.size()), llStrLenWU8(c.bytes)) << hex(std::string(c.bytes));
        char16_t* dup = llStrDupWU8(c.bytes);
        ASSERT_NE(nullptr, dup);
        EXPECT_EQ(hex(c.text), hex(std::u16string(dup))) << hex(std::string(c.bytes));
        llMemFree(dup);
    }
}

TEST(Utf8, DecodingNeverSplitsAPairOrOverrunsTheBuffer)
{
    char16_t out[4] = {u'#', u'#', u'#', u'#'};
    // Four bytes are two units: the pair and a terminator would need three, so only the terminator
    // is written and out[1] is left alone.
    EXPECT_EQ(0, llStrConvertWU8(out, "\xF0\x9F\x98\x80", 4));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(u'#', out[1]);
    EXPECT_EQ(4, llStrConvertWU8(out, "\xF0\x9F\x98\x80", 6));
    EXPECT_EQ(u"\xD83D\xDE00", std::u16string(out));
    // Five bytes give two whole units, 'a' and the terminator; the odd byte does not make room for
    // the pair.
    EXPECT_EQ(2, llStrConvertWU8(out, "a\xF0\x9F\x98\x80", 5));
    EXPECT_EQ(u"a", std::u16string(out));
    EXPECT_EQ(-1, llStrConvertWU8(out, "a", 1));

    // Stray bytes decode to more units than llStrLenU8 counts: the duplicate
    // holds them all.
    char16_t* dup = llStrDupWU8("\x80\x80\x80\x80");
    ASSERT_NE(nullptr, dup);
    EXPECT_EQ(u"\xFFFD\xFFFD\xFFFD\xFFFD", std::u16string(dup));
    llMemFree(dup);
}

TEST(Utf8, EveryUnitRoundTrips)
{
    // Every unit in order: the surrogates are halves without their other
    // half (U+FFFD), but for U+DBFF U+DC00, which meet as a pair.
    std::u16string all, expected;
    for (unsigned c = 1; c <= 0xFFFF; ++c) {
        all += static_cast<char16_t>(c);
        const bool lone = c >= 0xD800 && c <= 0xDFFF && c != 0xDBFF && c != 0xDC00;
        expected += lone ? char16_t(0xFFFD) : static_cast<char16_t>(c);
    }
    // c starts at 1, so the terminator is the only zero and the whole text is converted.
    char* bytes = llStrDupU8W(all.c_str());
    ASSERT_NE(nullptr, bytes);
    char16_t* back = llStrDupWU8(bytes);
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(expected == std::u16string(back));
    llMemFree(back);
    llMemFree(bytes);
}

// -------------------------------------------------------------- Shift-JIS

const char16_t kRepl = 0x30FB;  // any marker character

// consumed is how many bytes llCharFromSJIS must report reading; c is the unit it must store.
struct SjisDecodeCase {
    const char* bytes;
    int consumed;
    char16_t c;
};

TEST(ShiftJis, DecodesOneCharacter)
{
    const SjisDecodeCase cases[] = {
        {"\x82\xA0", 2, 0x3042}, {"\xB1", 1, 0xFF71},     {"\xA1", 1, 0xFF61},     {"\xDF", 1, 0xFF9F},
        {"\x81\x20", 1, kRepl},  {"\x81", 1, kRepl},      {"\xF0\x40", 2, kRepl},  {"\x5C", 1, 0x5C},
        {"\x7E", 1, 0x7E},       {"\x80", 1, kRepl},      {"\xA0", 1, kRepl},      {"\xFD", 1, kRepl},
        {"\x81\x7F", 2, kRepl},  {"\x87\x90", 2, 0x2252}, {"\x81\xE0", 2, 0x2252}, {"\xFA\x4A", 2, 0x2160},
        {"\x87\x54", 2, 0x2160}, {"\xF3\x40", 2, 0xE5CD}, {"\xF3\x7E", 2, 0xEAAB}, {"\xF3\x7F", 2, 0xEAAB},
        {"\xF3\xFD", 2, 0xEAF9}, {"\xF4\x94", 2, kRepl},  {"\xF5\x40", 2, kRepl},  {"\xF8\x9F", 2, 0xE63E},
        {"\xF8\x9E", 2, kRepl},  {"\xF9\xFC", 2, 0xE757}, {"\xFC\x4B", 2, 0x9ED1}, {"\xFC\x4C", 2, kRepl},
        {"\x9F\xFD", 2, kRepl},  {"\xEA\xA4", 2, 0x7199}, {"\xEA\xA5", 2, kRepl},  {"\xED\x40", 2, 0x7E8A},
        {"\x81\x40", 2, 0x3000}, {"\x81\x8F", 2, 0xFFE5}, {"\x88\x9F", 2, 0x4E9C}, {"\xF7\xD2", 2, 0xEAFB},
        {"\x00", 1, 0},
    };
    // Trail bytes out of range are judged by position: 0x81 before 0x20 or the terminator takes
    // one byte, so the decoder never reads past the end, while 0x81 0x7F takes both bytes and
    // still yields the replacement.
    for (const SjisDecodeCase& c : cases) {
        char16_t out = 0;
        EXPECT_EQ(c.consumed, llCharFromSJIS(c.bytes, &out, kRepl)) << hex(std::string(c.bytes));
        EXPECT_EQ(c.c, out) << hex(std::string(c.bytes));
    }
}

TEST(ShiftJis, EncodesWithFixedChoices)
{
    // 0xFFFE is the code returned for units with no code; codes below 0x100 stand for one byte, so
    // 0x5C keeps its code while U+00A5 has none.
    const struct {
        char16_t c;
        uint16_t code;
    } cases[] = {
        {0x3042, 0x82A0}, {0xFF71, 0x00B1}, {0x00E9, 0xFFFE}, {0x0141, 0xFFFE}, {0x00D7, 0x817E}, {0x00A7, 0x8198},
        {0x00F7, 0x8180}, {0x2252, 0x8790}, {0x2160, 0xFA4A}, {0xEAAB, 0xF37E}, {0xEB7A, 0xF47E}, {0xEB88, 0xF48D},
        {0xEB89, 0xFFFE}, {0x005C, 0x005C}, {0x00A5, 0xFFFE}, {0x0041, 0x0041}, {0xFFE5, 0x818F}, {0x9FA1, 0xFFFE},
        {0xE5E0, 0xFFFE}, {0xEAFB, 0xF7D2}, {0xFF9F, 0x00DF}, {0xFF60, 0xFFFE}, {0xE000, 0xFFFE}, {0x3000, 0x8140},
        {0xE659, 0xF8BA}, {0xD800, 0xFFFE}, {0x0000, 0x0000},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, llCharToSJISCode(c.c, 0xFFFE)) << std::hex << int(c.c);

    // llCharToSJIS returns the bytes written, and the replacement is itself a code: 0x20 writes
    // one byte, 0x8148 writes two.
    char out[2];
    EXPECT_EQ(2, llCharToSJIS(0x3042, out, 0x20));
    EXPECT_EQ("82 A0 ", hex(std::string(out, 2)));
    EXPECT_EQ(1, llCharToSJIS(u'A', out, 0x20));
    EXPECT_EQ('A', out[0]);
    EXPECT_EQ(1, llCharToSJIS(0x00E9, out, 0x20));
    EXPECT_EQ(' ', out[0]);
    EXPECT_EQ(2, llCharToSJIS(0x00E9, out, 0x8148));
    EXPECT_EQ("81 48 ", hex(std::string(out, 2)));
}

// Bytes of a code as a terminated text.
std::string codeBytes(uint16_t code)
{
    std::string s;
    // Codes from 0x100 up are a lead byte then a trail byte; c_str of the result supplies the
    // terminator that llCharFromSJIS reads up to.
    if (code >= 0x100) s += static_cast<char>(code >> 8);
    s += static_cast<char>(code & 0xFF);
    return s;
}

TEST(ShiftJis, EveryEncodedCharacterDecodesBack)
{
    // 0xFFFF marks units without a code; every other code must have a trail byte other than 0x7F
    // and below 0xFD, and must decode to the same unit from exactly its own bytes.
    int encodable = 0;
    for (unsigned c = 1; c <= 0xFFFF; ++c) {
        const uint16_t code = llCharToSJISCode(static_cast<char16_t>(c), 0xFFFF);
        if (code == 0xFFFF) continue;
        ++encodable;
        const unsigned trail = code & 0xFF;
        ASSERT_FALSE(code >= 0x100 && (trail == 0x7F || trail >= 0xFD)) << std::hex << c;
        const std::string bytes = codeBytes(code);
        char16_t back = 0;
        ASSERT_EQ(static_cast<int>(bytes.size()), llCharFromSJIS(bytes.c_str(), &back, 0xFFFF)) << std::hex << c;
        ASSERT_EQ(c, back) << std::hex << c;
    }
    EXPECT_GT(encodable, 7000);
}

TEST(ShiftJis, EncodingPicksTheHighestCodeOfACharacter)
{
    // Leads 0xA0 to 0xDF are skipped as they are read as single bytes, and trail 0x7F is skipped
    // too.
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
            char16_t c = 0;
            llCharFromSJIS(bytes, &c, 0xFFFF);
            // Byte pairs that decode to the marker are skipped, as are units 0xEB89 to 0xEB8E.
            if (c == 0xFFFF || (c >= 0xEB89 && c <= 0xEB8E)) continue;
            const uint16_t code = llCharToSJISCode(c, 0xFFFF);
            ASSERT_NE(0xFFFF, code) << std::hex << lead << trail;
            // Where several codes decode to one unit, encoding picks the highest: 87 90 and 81 E0
            // both decode to U+2252, and U+2252 encodes to 0x8790; likewise U+2160 encodes to
            // 0xFA4A and not 0x8754.
            ASSERT_GE(code, lead * 256 + trail) << std::hex << lead << trail;
        }
    }
}

TEST(ShiftJis, BufferConversions)
{
    char a[8];
    std::memset(a, '#', sizeof a);
    // 'a', two bytes for U+3042 and the terminator need 4 bytes, so with 3 only "a" is written.
    EXPECT_EQ(1, llStrConvertSJISW(a, u"a\u3042", 3, 0x20));
    EXPECT_STREQ("a", a);
    EXPECT_EQ(3, llStrConvertSJISW(a, u"a\u3042", 4, 0x20));
    EXPECT_STREQ("a\x82\xA0", a);
    EXPECT_EQ(-1, llStrConvertSJISW(a, u"a", 0, 0x20));
    // U+00E9 has no code and takes the two-byte replacement 0x8148, and U+FF71 becomes the single
    // byte 0xB1: 3 bytes.
    EXPECT_EQ(3, llStrConvertSJISW(a, u"\u00E9\uFF71", 8, 0x8148));
    EXPECT_STREQ("\x81\x48\xB1", a);

    char16_t w[8];
    // sizeof w is 16 bytes; three units come back as 6.
    EXPECT_EQ(6, llStrConvertWSJIS(w,
                                   "\x82\xA0\xB1"
                                   "a",
                                   sizeof w, kRepl));
    EXPECT_EQ(u"\u3042\uFF71a", std::u16string(w));
    // Four bytes are two units, one character and the terminator, so only U+3042 is written and 2
    // is returned.
    EXPECT_EQ(2, llStrConvertWSJIS(w,
                                   "\x82\xA0\xB1"
                                   "a",
                                   4, kRepl));
    EXPECT_EQ(u"\u3042", std::u16string(w));
    EXPECT_EQ(-1, llStrConvertWSJIS(w, "a", 1, kRepl));
    // A lead byte at the end of the text never reads past the terminator.
    EXPECT_EQ(4, llStrConvertWSJIS(w, "a\x82", sizeof w, kRepl));
    EXPECT_EQ(std::u16string(u"a") + kRepl, std::u16string(w));
}

}  // namespace
