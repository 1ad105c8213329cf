/*
 * Tests two formatting families against each other and against fixed expectations. The first
 * family is llStrFormatA/W with its llFormat* output primitives and the MFileClass printf forms.
 * The second is llSPrintfA/W, which follows C library conventions. The table test sends every
 * FormatCase through formatA and formatW, which pass the stored value as the C type the conversion
 * expects. It then checks text, returned count and the byte just past the cap. Both buffer-size
 * arguments are in bytes, so each wide call gets twice the 8-bit size to hold the same number of
 * characters.
 */
#include "foundation/formatter.h"
#include "foundation/mfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Zero-extends each byte into one char16_t, so byte 0xE9 becomes U+00E9; no code page is applied,
// which keeps table texts and expectations comparable only for bytes that both forms treat alike.
std::u16string widen(const std::string& s)
{
    std::u16string w;
    for (unsigned char c : s) {
        w.push_back(char16_t(c));
    }
    return w;
}

// Selects the C type the single variadic argument is passed as; None passes no argument at all.
enum class Arg { None, Int, Uint, Double, Text, Pointer };

// One table row: integer feeds Int, Uint and Pointer rows, real feeds Double rows, and text feeds
// Text rows, where nullptr exercises the null-string output.
struct FormatCase {
    const char* format;
    Arg kind;
    long long integer;
    double real;
    const char* text;
    uint32_t size;  // bytes of the 8-bit buffer (the wide run uses twice as many)
    const char* expected;
};

// Converts the stored long long to exactly the type the conversion reads, since variadic arguments
// carry no type: passing a long long where %d reads an int would misread the argument list.
uint32_t formatA(char* buffer, uint32_t size, const FormatCase& c)
{
    switch (c.kind) {
    case Arg::None: return llStrFormatA(buffer, size, c.format);
    case Arg::Int: return llStrFormatA(buffer, size, c.format, int(c.integer));
    case Arg::Uint: return llStrFormatA(buffer, size, c.format, unsigned(c.integer));
    case Arg::Double: return llStrFormatA(buffer, size, c.format, c.real);
    case Arg::Text: return llStrFormatA(buffer, size, c.format, c.text);
    case Arg::Pointer:
        // Going through intptr_t makes -1 an all-ones pointer, which the %p rows expect to print
        // as "-1".
        return llStrFormatA(buffer, size, c.format, reinterpret_cast<void*>(static_cast<intptr_t>(c.integer)));
    }
    return 0;
}

// The widened format and text are locals that outlive the call, so the char16_t pointers handed
// over stay valid while the formatter reads them.
uint32_t formatW(char16_t* buffer, uint32_t size, const FormatCase& c)
{
    const std::u16string format = widen(c.format);
    const std::u16string text = c.text ? widen(c.text) : std::u16string();
    switch (c.kind) {
    case Arg::None: return llStrFormatW(buffer, size, format.c_str());
    case Arg::Int: return llStrFormatW(buffer, size, format.c_str(), int(c.integer));
    case Arg::Uint: return llStrFormatW(buffer, size, format.c_str(), unsigned(c.integer));
    case Arg::Double: return llStrFormatW(buffer, size, format.c_str(), c.real);
    case Arg::Text:
        // A null text stays a null char16_t pointer, so the wide form's own null handling is what
        // gets tested.
        return llStrFormatW(buffer, size, format.c_str(),
                            c.text ? text.c_str() : static_cast<const char16_t*>(nullptr));
    case Arg::Pointer:
        return llStrFormatW(buffer, size, format.c_str(), reinterpret_cast<void*>(static_cast<intptr_t>(c.integer)));
    }
    return 0;
}

// Used by the rows whose values have no fixed-point form.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One table for both grammars: every row is run through the 8-bit form and,
// with format, text and expectation widened, through the wide form.
const FormatCase kCases[] = {
    // strings
    {"%s", Arg::Text, 0, 0, "abcdefghij", 8, "abcdefg"},
    {"%5s", Arg::Text, 0, 0, "ab", 64, "   ab"},
    {"%-5s|", Arg::Text, 0, 0, "ab", 64, "ab   |"},
    {"%.1s", Arg::Text, 0, 0, "ab", 64, "a"},
    {"%05s", Arg::Text, 0, 0, "ab", 64, "   ab"},
    {"%s", Arg::Text, 0, 0, nullptr, 64, "<NULL>"},
    {"[%8s]", Arg::Text, 0, 0, nullptr, 64, "[  <NULL>]"},
    {"x%sy", Arg::Text, 0, 0, "", 64, "xy"},
    // integers
    {"%d", Arg::Int, INT_MIN, 0, nullptr, 64, "-2147483648"},
    {"%i", Arg::Int, 42, 0, nullptr, 64, "42"},
    {"%x", Arg::Int, -1, 0, nullptr, 64, "ffffffff"},
    {"%X", Arg::Uint, 0xBEEF, 0, nullptr, 64, "BEEF"},
    {"%#x", Arg::Uint, 255, 0, nullptr, 64, "ff"},
    {"%o", Arg::Uint, 8, 0, nullptr, 64, "10"},
    {"%u", Arg::Int, -1, 0, nullptr, 64, "4294967295"},
    {"%hd", Arg::Int, 65535, 0, nullptr, 64, "-1"},
    {"%hu", Arg::Int, -1, 0, nullptr, 64, "65535"},
    {"%hx", Arg::Int, 0x12345, 0, nullptr, 64, "2345"},
    {"%ld", Arg::Int, 7, 0, nullptr, 64, "7"},
    {"%05d", Arg::Int, -42, 0, nullptr, 64, "-0042"},
    {"%.4u", Arg::Uint, 7, 0, nullptr, 64, "0007"},
    {"%02x", Arg::Uint, 10, 0, nullptr, 64, "0a"},
    {"%+d", Arg::Int, 5, 0, nullptr, 64, "+5"},
    {"% d", Arg::Int, 5, 0, nullptr, 64, " 5"},
    {"%+u", Arg::Uint, 5, 0, nullptr, 64, "5"},
    {"%-4d|", Arg::Int, 7, 0, nullptr, 64, "7   |"},
    {"%-05d|", Arg::Int, 7, 0, nullptr, 64, "00007|"},
    {"%6.3d", Arg::Int, -7, 0, nullptr, 64, "  -007"},
    {"%.0d", Arg::Int, 0, 0, nullptr, 64, "0"},
    // pointers: signed hexadecimal over all 64 bits
    {"%p", Arg::Pointer, -1, 0, nullptr, 64, "-1"},
    {"%p", Arg::Pointer, 0x123456789abcLL, 0, nullptr, 64, "123456789abc"},
    {"%p", Arg::Pointer, 0, 0, nullptr, 64, "0"},
    // floating point: fixed notation, at most nine decimals
    {"%e", Arg::Double, 0, 1234.5, nullptr, 64, "1234.500000"},
    {"%g", Arg::Double, 0, 0.000001234, nullptr, 64, "0.000001"},
    {"%G", Arg::Double, 0, 2.25, nullptr, 64, "2.250000"},
    {"%.12f", Arg::Double, 0, 1.5, nullptr, 64, "1.500000000"},
    {"%.2f", Arg::Double, 0, 3.14159, nullptr, 64, "3.14"},
    {"%07.2f", Arg::Double, 0, -1.5, nullptr, 64, "-001.50"},
    {"%5.1f", Arg::Double, 0, -0.5, nullptr, 64, " -0.5"},
    {"%-7.1f|", Arg::Double, 0, 2.0, nullptr, 64, "2.0    |"},
    {"%-07.1f|", Arg::Double, 0, 2.0, nullptr, 64, "2.0    |"},
    {"%+.1f", Arg::Double, 0, 2.0, nullptr, 64, "+2.0"},
    {"%.0f", Arg::Double, 0, 2.5, nullptr, 64, "3"},
    {"%f", Arg::Double, 0, 0.9999999, nullptr, 64, "1.000000"},
    {"%f", Arg::Double, 0, -0.0, nullptr, 64, "0.000000"},
    {"%.f", Arg::Double, 0, 1.5, nullptr, 64, "1.500000"},
    {"%.3f", Arg::Double, 0, 5000000000.25, nullptr, 64, "5000000000.250"},
    // values with no fixed-point form print fixed texts, padded with spaces
    {"%f", Arg::Double, 0, kNaN, nullptr, 64, "nan"},
    {"%f", Arg::Double, 0, kInf, nullptr, 64, "inf"},
    {"%f", Arg::Double, 0, -kInf, nullptr, 64, "-inf"},
    {"%06f", Arg::Double, 0, kInf, nullptr, 64, "   inf"},
    {"%+f", Arg::Double, 0, kInf, nullptr, 64, "+inf"},
    {"%.9f", Arg::Double, 0, 1e300, nullptr, 64, "huge"},
    {"%.9f", Arg::Double, 0, -1.7976931348623157e308, nullptr, 64, "-huge"},
    {"%f", Arg::Double, 0, 1e300, nullptr, 4, "hug"},
    // characters, escapes and what prints nothing
    {"%c", Arg::Int, 'A' + 0x100, 0, nullptr, 64, "A"},
    {"100%%", Arg::None, 0, 0, nullptr, 64, "100%"},
    {"a%qb", Arg::None, 0, 0, nullptr, 64, "ab"},
    {"a%wqb", Arg::None, 0, 0, nullptr, 64, "ab"},
    {"a%w", Arg::None, 0, 0, nullptr, 64, "a"},
    {"abc%", Arg::None, 0, 0, nullptr, 64, "abc"},
    {"abc%-05.3", Arg::None, 0, 0, nullptr, 64, "abc"},
    // bounds
    {"%d", Arg::Int, 123456, 0, nullptr, 4, "123"},
    {"%s", Arg::Text, 0, 0, "abc", 1, ""},
    {"%1000000d", Arg::Int, 1, 0, nullptr, 16, "               "},
    {"%99999999999999999999d|", Arg::Int, 1, 0, nullptr, 8, "       "},
};

// Each buffer is prefilled with '#', so an unterminated result or any write at index c.size shows
// up; c.size is at most 64, inside the 80-element arrays.
TEST(FormatterTable, EightBitAndWideFormsAgree)
{
    for (const FormatCase& c : kCases) {
        // Labels every failure inside the loop with the row's format.
        SCOPED_TRACE(std::string("format \"") + c.format + "\"");
        const std::string expected = c.expected;

        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        // Passes the row's size rather than sizeof buffer, so "%s" of "abcdefghij" with size 8
        // keeps 7 characters plus the terminator and returns 7.
        const uint32_t n = formatA(buffer, c.size, c);
        EXPECT_EQ(std::string(buffer), expected);
        // The returned count is the number of characters stored, without the terminator.
        EXPECT_EQ(n, expected.size());
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";

        char16_t wide[80];
        for (char16_t& w : wide) {
            w = u'#';
        }
        // c.size * 2 bytes is c.size characters, so the wide cap matches the 8-bit cap and the
        // same index is checked for overrun.
        const uint32_t nw = formatW(wide, c.size * 2, c);
        EXPECT_EQ(std::u16string(wide), widen(expected));
        EXPECT_EQ(nw, expected.size());
        EXPECT_EQ(wide[c.size], u'#') << "wrote past the wide buffer";
    }
}

// With no buffer the formatter still counts what would fit under the cap: 8 bytes give 7
// characters, 8 wide bytes are 4 characters and give 3, and size 0 gives 0.
TEST(FormatterBounds, NullBufferCountsWithTheSameCap)
{
    EXPECT_EQ(llStrFormatA(nullptr, 8, "%s", "abcdefghij"), 7u);
    EXPECT_EQ(llStrFormatA(nullptr, 100, "%s-%d", "abcdefghij", 12), 13u);
    EXPECT_EQ(llStrFormatW(nullptr, 8, u"%s", u"abcdefghij"), 3u);
    EXPECT_EQ(llStrFormatA(nullptr, 0, "abc"), 0u);
}

// 104 bytes are 52 characters: 51 of text plus the terminator.
TEST(FormatterBounds, WideSizeIsInBytes)
{
    std::u16string text(200, u'x');
    char16_t buffer[60];
    EXPECT_EQ(llStrFormatW(buffer, 104, u"%s", text.c_str()), 51u);
    EXPECT_EQ(std::u16string(buffer).size(), 51u);
    // An odd size keeps only whole characters.
    EXPECT_EQ(llStrFormatW(buffer, 7, u"%s", text.c_str()), 2u);
    // 7 bytes hold 3 whole characters, so two are text and the third is the terminator.
    EXPECT_EQ(buffer[2], 0);
}

// A zero-byte buffer is not touched; a one-character buffer receives only the terminator and
// returns 0.
TEST(FormatterBounds, TinyBuffersAreLeftAloneOrOnlyTerminated)
{
    char a[2] = {'#', '#'};
    EXPECT_EQ(llStrFormatA(a, 0, "abc"), 0u);
    EXPECT_EQ(a[0], '#');
    EXPECT_EQ(llStrFormatA(a, 1, "abc"), 0u);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], '#');

    char16_t w[2] = {u'#', u'#'};
    // One byte is less than one wide character, so nothing is written; three bytes hold one
    // character, which becomes the terminator.
    EXPECT_EQ(llStrFormatW(w, 1, u"abc"), 0u);
    EXPECT_EQ(w[0], u'#');
    EXPECT_EQ(llStrFormatW(w, 3, u"abc"), 0u);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], u'#');
}

TEST(FormatterConversions, PercentNStoresNothing)
{
    int stored = 12345;
    short small = 77;
    char buffer[32];
    // %n and %hn still consume their pointer arguments, so the following %d receives 9; the stored
    // text "abcd9" has 5 characters.
    EXPECT_EQ(llStrFormatA(buffer, sizeof buffer, "ab%ncd%hn%d", &stored, &small, 9), 5u);
    EXPECT_STREQ(buffer, "abcd9");
    EXPECT_EQ(stored, 12345);
    EXPECT_EQ(small, 77);

    char16_t wide[32];
    EXPECT_EQ(llStrFormatW(wide, sizeof wide, u"ab%n%d", &stored, 3), 3u);
    EXPECT_EQ(std::u16string(wide), u"ab3");
    EXPECT_EQ(stored, 12345);
}

// A '*' reads an int argument before the value it applies to.
TEST(FormatterConversions, StarTakesWidthAndPrecisionArguments)
{
    char buffer[32];
    llStrFormatA(buffer, sizeof buffer, "[%*d]", 4, 7);
    EXPECT_STREQ(buffer, "[   7]");
    // A negative width from '*' means left justification with its absolute value.
    llStrFormatA(buffer, sizeof buffer, "[%*d]", -4, 7);
    EXPECT_STREQ(buffer, "[7   ]");
    llStrFormatA(buffer, sizeof buffer, "[%.*s]", 2, "abcdef");
    EXPECT_STREQ(buffer, "[ab]");
    // A negative precision counts as none, so %f falls back to six decimals.
    llStrFormatA(buffer, sizeof buffer, "[%.*f]", -3, 1.25);
    EXPECT_STREQ(buffer, "[1.250000]");
    // INT_MIN as width is left justified and runs to the 32-byte cap: "[1" plus 29 spaces is 31
    // characters and the terminator.
    llStrFormatA(buffer, sizeof buffer, "[%*d]", INT_MIN, 1);
    EXPECT_EQ(std::string(buffer), "[1" + std::string(29, ' '));  // cut at the buffer's end
}

TEST(FormatterConversions, PrecisionNeverReadsPastItsText)
{
    const char unterminated[3] = {'a', 'b', 'c'};
    char buffer[8];
    // The precision limits how far %s reads, so a 3-byte array with no terminator is read only as
    // far as its three bytes.
    llStrFormatA(buffer, sizeof buffer, "%.3s", unterminated);
    EXPECT_STREQ(buffer, "abc");
}

TEST(FormatterConversions, MixedWidthText)
{
    char buffer[32];
    // 8-bit grammar: %ls writes the low byte of each wide character.
    llStrFormatA(buffer, sizeof buffer, "%ls|%hs|%s", u"A\u20ACz", "b", "c");
    // U+20AC reduced to its low byte gives 0xAC.
    EXPECT_STREQ(buffer,
                 "A\xAC"
                 "z|b|c");

    // Wide grammar: %hs and %c widen 8-bit text as Windows-1252.
    char16_t wide[32];
    // In Windows-1252 byte 0x80 maps to U+20AC, 0xE9 keeps its value, and 0x81, which has no
    // mapping there, stays U+0081.
    llStrFormatW(wide, sizeof wide, u"%hs|%ls|%s|%c", "x\x80\xE9\x81", u"y", u"z", 0x80);
    EXPECT_EQ(std::u16string(wide), u"x\u20AC\u00E9\u0081|y|z|\u20AC");
    llStrFormatW(wide, sizeof wide, u"%hs", static_cast<const char*>(nullptr));
    EXPECT_EQ(std::u16string(wide), u"<NULL>");
}

TEST(FormatterConversions, FormatIsNotConsumedPastAFullBuffer)
{
    // Once the buffer is full nothing more is stored; the result is what fits.
    char buffer[6];
    // "abc" takes three of the five text slots, the int gets only "12" before the sixth byte is
    // kept for the terminator, and the %f adds nothing.
    EXPECT_EQ(llStrFormatA(buffer, sizeof buffer, "%s%d%f", "abc", 12345, 1.0), 5u);
    EXPECT_STREQ(buffer, "abc12");
}

// Packs the variadic arguments into a va_list so the llStrVFormatA entry point is exercised;
// va_end must follow va_start before returning.
uint32_t viaList(char* buffer, uint32_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t n = llStrVFormatA(buffer, size, format, args);
    va_end(args);
    return n;
}

// The same wrapper for llStrVFormatW.
uint32_t viaListW(char16_t* buffer, uint32_t size, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t n = llStrVFormatW(buffer, size, format, args);
    va_end(args);
    return n;
}

TEST(FormatterConversions, ArgumentListForms)
{
    char buffer[64];
    // The empty %hs contributes nothing, so "[ei] In a.mml" is 13 characters.
    EXPECT_EQ(viaList(buffer, sizeof buffer, "[%hs%hs%hs] In %ls", "e", "", "i", u"a.mml"), 13u);
    EXPECT_STREQ(buffer, "[ei] In a.mml");
    char16_t wide[64];
    viaListW(wide, sizeof wide, u"%ls at line %i", u"Bad tag", 12);
    EXPECT_EQ(std::u16string(wide), u"Bad tag at line 12");
}

// An appending output like the MFileClass forms: no cap, no terminator.
int appendByte(llFormatOutput* out, char16_t c)
{
    // Stores only the low byte of each character and advances the count itself, so out.count
    // reflects only what this callback reports.
    static_cast<std::string*>(out->target)->push_back(char(c & 0xFF));
    out->count += 1;
    return 1;
}

// The "log:" prefix is kept and no terminator is appended, because the primitives write only
// through the callback.
TEST(FormatterOutputs, CustomOutputAppendsWithoutTerminator)
{
    std::string text = "log:";
    llFormatOutput out;
    llFormatOutputInit(&out, appendByte, &text);
    // Width 4, left justified: "ab  ".
    llFormatStrA(&out, "ab", 4, LL_FORMAT_NO_PRECISION, LL_FORMAT_LEFT);
    // 255 in base 16, zero-filled to width 4, upper case: "00FF".
    llFormatIntA(&out, 255, 16, 4, LL_FORMAT_NO_PRECISION, LL_FORMAT_UNSIGNED | LL_FORMAT_ZERO | LL_FORMAT_UPPER);
    // Width 0 and precision 2: 0.125 becomes "0.13".
    llFormatFloatA(&out, 0.125, 0, 2, 0);
    EXPECT_EQ(text, "log:ab  00FF0.13");
    // 4 + 4 + 4 characters; the prefix was never counted.
    EXPECT_EQ(out.count, 12u);
}

TEST(FormatterOutputs, MemoryFileFormsAppendWithoutTerminator)
{
    MFileClass file(16, 16, 1.0f);
    ASSERT_NE(file.mcreate(), nullptr);
    int stored = 3;
    // "%05.1f" of 2.25 gives "002.3", so "x=002.3;" is 8 bytes; %n stores nothing.
    EXPECT_EQ(file.mprintf("%s=%05.1f%n;", "x", 2.25, &stored), 8u);
    EXPECT_EQ(stored, 3);
    // The file size grows by exactly the returned count, with no terminator appended.
    EXPECT_EQ(file.size, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.mgetstartpointer()), file.size), "x=002.3;");
    // A long line grows the file; the wide form counts 2 bytes per character.
    EXPECT_EQ(file.mwprintf(u"%hs%40d", "w", 1), 82u);
    // "w" plus a 40-wide "1" is 41 characters, 82 bytes, bringing the size to 8 + 82.
    EXPECT_EQ(file.size, 90u);
    // The wide text starts right after the 8 bytes from mprintf; right justification puts the '1'
    // at the last of the 41 positions, index 40.
    const char16_t* wide = reinterpret_cast<const char16_t*>(file.mgetstartpointer() + 8);
    EXPECT_EQ(wide[0], u'w');
    EXPECT_EQ(wide[40], u'1');
}

// Unlike the llStrFormat table, here %e is exponent notation and %.16g keeps significant digits;
// %p is compared against std::snprintf instead of a fixed text.
TEST(FormatterRuntime, NumbersAsTheCLibraryPrintsThem)
{
    char buffer[64];
    EXPECT_EQ(llSPrintfA(buffer, sizeof buffer, "%.16g", 3.141592653589793), 17u);
    EXPECT_STREQ(buffer, "3.141592653589793");
    llSPrintfA(buffer, sizeof buffer, "%.4u%.2u|%e|%lld|%zu", 2026u, 7u, 1234.5, -5LL, size_t(9));
    EXPECT_STREQ(buffer, "202607|1.234500e+03|-5|9");

    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7f0012345678ULL));
    char expected[64];
    std::snprintf(expected, sizeof expected, "%p", p);
    llSPrintfA(buffer, sizeof buffer, "%p", p);
    EXPECT_STREQ(buffer, expected);
}

TEST(FormatterRuntime, BoundedAndPercentNStoresNothing)
{
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // The cap of 6 keeps 5 characters plus the terminator, and buffer[6] stays '#'.
    EXPECT_EQ(llSPrintfA(buffer, 6, "%s", "abcdefghij"), 5u);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(buffer[6], '#');
    // Where llStrFormat prints "huge", this form prints the leading digits of 1e300, cut at the
    // cap.
    EXPECT_EQ(llSPrintfA(buffer, 6, "%f", 1e300), 5u);
    EXPECT_STREQ(buffer, "10000");

    int stored = 99;
    char wide[16];
    // %n consumes its pointer and stores nothing; "abcd" is 4 characters.
    EXPECT_EQ(llSPrintfA(wide, sizeof wide, "ab%ncd", &stored), 4u);
    EXPECT_EQ(stored, 99);
    // Unlike llStrFormatA, which counts when given no buffer, this returns 0.
    EXPECT_EQ(llSPrintfA(nullptr, 10, "abc"), 0u);
}

TEST(FormatterRuntime, WideConventions)
{
    char16_t buffer[64];
    // In this form %s reads char16_t text and %hs reads 8-bit text; "%-3c" left-justifies the
    // character in 3 columns.
    llSPrintfW(buffer, sizeof buffer, u"%s=%hs;%.16g;%5d;%-3c|", u"math.pi", "x", 3.141592653589793, 42, u'q');
    EXPECT_EQ(std::u16string(buffer), u"math.pi=x;3.141592653589793;   42;q  |");
    // Size in bytes: 10 bytes keep 4 characters.
    EXPECT_EQ(llSPrintfW(buffer, 10, u"%ls", u"abcdefgh"), 4u);
    // 10 bytes hold 5 characters: 4 of text and the terminator.
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    int stored = 5;
    llSPrintfW(buffer, sizeof buffer, u"%n%s", &stored, static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(stored, 5);
    // A null wide %s prints "(null)" here, not the "<NULL>" of llStrFormat.
    EXPECT_EQ(std::u16string(buffer), u"(null)");
}

TEST(FormatterRuntime, LongNumbersAreCutNotOverrun)
{
    char16_t buffer[700];
    // 1e308 has 309 integer digits; 700 characters, 1400 bytes, leave room for them, the point and
    // the two decimals.
    const uint32_t n = llSPrintfW(buffer, sizeof buffer, u"%.2f", 1e308);
    EXPECT_EQ(n, 312u);  // 309 digits, '.', two decimals
    EXPECT_EQ(buffer[0], u'1');
    EXPECT_EQ(buffer[311], u'0');
    // Width 600 puts the '1' at index 599, the literal '|' at 600 and the terminator at 601.
    EXPECT_EQ(llSPrintfW(buffer, sizeof buffer, u"%600d|", 1), 601u);
    EXPECT_EQ(buffer[599], u'1');
    EXPECT_EQ(buffer[600], u'|');
    EXPECT_EQ(buffer[601], 0);
    char small[16];
    // The same width into 16 bytes is cut to 15 characters instead of overrunning.
    EXPECT_EQ(llSPrintfA(small, sizeof small, "%600d", 1), 15u);
}

}  // namespace
