// The ll string functions: lengths, bounded copies, trimming, searches,
// comparisons, booleans and the number and colour readers.
#include "foundation/string_functions.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/memory.h"

namespace {

// ASCII / Latin-1 test text widened byte by byte.
std::u16string W(const char* s)
{
    std::u16string out;
    // Each byte is read as unsigned char before widening, so 0xE9 becomes U+00E9 rather than a
    // negative value.
    for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

// ---------------------------------------------------------------- lengths

TEST(StringLength, CountsBytesUnitsAndUtf8Characters)
{
    // Lengths are in units: bytes for the A form and char16_t for the W form, and a null pointer
    // counts as 0.
    EXPECT_EQ(3, llStrLenA("abc"));
    EXPECT_EQ(0, llStrLenA(""));
    EXPECT_EQ(0, llStrLenA(nullptr));
    EXPECT_EQ(4, llStrLenW(u"ab\u3042c"));
    EXPECT_EQ(0, llStrLenW(nullptr));
    // "a", U+00E9 (2 bytes), U+3042 (3 bytes): three characters.
    EXPECT_EQ(3, llStrLenU8("a\xC3\xA9\xE3\x81\x82"));
    EXPECT_EQ(0, llStrLenU8(""));
}

// ----------------------------------------------------------------- copies

TEST(StringCopy, WholeCopiesReturnTheirSizes)
{
    char a[8];
    // llStrCopyA returns the bytes used including the terminator (4 for abc), while llStrCopyW
    // returns the destination.
    EXPECT_EQ(4, llStrCopyA(a, "abc"));
    EXPECT_STREQ("abc", a);
    char16_t w[8];
    EXPECT_EQ(w, llStrCopyW(w, u"xyz"));
    EXPECT_EQ(u"xyz", std::u16string(w));
}

struct CopyCase {
    const char* text;
    int size;  // in bytes
    const char* expected;
};

TEST(StringCopy, BoundedCopiesCutSilentlyAtTheByteSize)
{
    // The size counts the terminator, so at most size - 1 bytes are copied: hello into 5 gives
    // hell, and into 1 only the terminator. The result is the copied length without the
    // terminator.
    const CopyCase cases[] = {
        {"hello", 6, "hello"}, {"hello", 5, "hell"}, {"hello", 2, "h"},
        {"hello", 1, ""},      {"", 4, ""},          {"hi", 100, "hi"},
    };
    for (const CopyCase& c : cases) {
        char buffer[16];
        // Filling with '#' first lets the test check that the byte after the terminator is
        // untouched.
        std::memset(buffer, '#', sizeof buffer);
        const int n = llStrCopyNA(buffer, c.text, c.size);
        EXPECT_STREQ(c.expected, buffer) << c.text << " into " << c.size;
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), n);
        EXPECT_EQ('#', buffer[std::strlen(c.expected) + 1]) << "wrote past the terminator";
    }
}

TEST(StringCopy, BoundedWideCopyCountsTwoBytesPerCharacter)
{
    // The size is in bytes and each character takes two, so room is size / 2 - 1 characters: 12
    // bytes hold hello, 11 and 10 hold 4 characters, and 3 and 2 hold none.
    const CopyCase cases[] = {
        {"hello", 12, "hello"}, {"hello", 11, "hell"}, {"hello", 10, "hell"},
        {"hello", 4, "h"},      {"hello", 3, ""},      {"hello", 2, ""},
    };
    for (const CopyCase& c : cases) {
        char16_t buffer[16];
        for (char16_t& u : buffer) u = u'#';
        llStrCopyNW(buffer, W(c.text).c_str(), c.size);
        EXPECT_EQ(W(c.expected), std::u16string(buffer)) << c.text << " into " << c.size;
        EXPECT_EQ(u'#', buffer[std::strlen(c.expected) + 1]) << "wrote past the terminator";
    }
    // A name buffer of 104 bytes keeps at most 51 characters.
    const std::u16string longName(60, u'n');
    char16_t name[52 + 4];
    // 104 bytes are 52 units, one of which is the terminator, so 51 characters are copied and
    // returned.
    EXPECT_EQ(51, llStrCopyNW(name, longName.c_str(), 104));
    EXPECT_EQ(std::u16string(51, u'n'), std::u16string(name));
}

TEST(StringCopy, WholeCutNeverEndsInHalfASurrogatePair)
{
    // "a" then U+1F600 (a pair) then "b".
    const char16_t text[] = {u'a', 0xD83D, 0xDE00, u'b', 0};
    // Sizes are in bytes. 6 bytes leave room for two characters, but the second would be the high
    // half of the pair, so the cut goes back to before it.
    struct {
        int size;
        std::u16string expected;
    } cases[] = {
        {10, text},                    // all fits
        {8, std::u16string(text, 3)},  // the pair fits, "b" does not
        {6, u"a"},                     // only the first half would fit
        {4, u"a"},
        {2, u""},
    };
    for (const auto& c : cases) {
        char16_t buffer[8];
        // The return value is the number of units copied, which equals the expected length.
        EXPECT_EQ(int(c.expected.size()), llStrCopyWholeNW(buffer, text, c.size)) << c.size;
        EXPECT_EQ(c.expected, std::u16string(buffer)) << c.size;
    }
    // A lone high surrogate at the very end is copied as it is (nothing was cut).
    const char16_t lone[] = {u'a', 0xD83D, 0};
    char16_t buffer[8];
    // With 6 bytes both units fit, so the lone surrogate is not a cut and is kept.
    EXPECT_EQ(2, llStrCopyWholeNW(buffer, lone, 6));
}

TEST(StringCopy, SizeTooSmallForTheTerminatorWritesNothing)
{
    // Size 0 for the 8-bit copy and 1 byte for the wide copy leave no room for a terminator, so 0
    // is returned and the buffers keep their old contents.
    char a[2] = {'#', '#'};
    EXPECT_EQ(0, llStrCopyNA(a, "x", 0));
    EXPECT_EQ('#', a[0]);
    char16_t w[2] = {u'#', u'#'};
    EXPECT_EQ(0, llStrCopyNW(w, u"x", 1));
    EXPECT_EQ(u'#', w[0]);
}

struct CatCase {
    const char* start;
    const char* text;
    int size;  // of the whole destination, in bytes
    const char* expected;
};

TEST(StringCat, BoundedAppendsFitTheWholeDestination)
{
    // The size is that of the whole buffer in bytes, so appending stops once the total length
    // reaches size - 1; the return is the new total length.
    const CatCase cases[] = {
        {"abc", "defg", 4, "abc"},  // length is size - 1: nothing appended
        {"abc", "defg", 5, "abcd"}, {"abc", "defg", 6, "abcde"}, {"abc", "defg", 20, "abcdefg"}, {"", "xy", 2, "x"},
    };
    for (const CatCase& c : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.start);
        const int n = llStrCatNA(buffer, c.text, c.size);
        EXPECT_STREQ(c.expected, buffer) << c.start << "+" << c.text << " in " << c.size;
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), n);
        EXPECT_EQ('#', buffer[std::strlen(c.expected) + 1]);
    }
    // For the wide append the limit is size / 2 - 1 characters in total: 8 or 9 bytes hold 3, and
    // 10 hold 4.
    const CatCase wideCases[] = {
        {"abc", "defg", 8, "abc"}, {"abc", "defg", 9, "abc"}, {"abc", "defg", 10, "abcd"},
        {"ab", "cdef", 8, "abc"},  {"", "xyz", 40, "xyz"},
    };
    for (const CatCase& c : wideCases) {
        char16_t buffer[32];
        for (char16_t& u : buffer) u = u'#';
        llStrCopyW(buffer, W(c.start).c_str());
        llStrCatNW(buffer, W(c.text).c_str(), c.size);
        EXPECT_EQ(W(c.expected), std::u16string(buffer)) << c.start << "+" << c.text << " in " << c.size;
        EXPECT_EQ(u'#', buffer[std::strlen(c.expected) + 1]);
    }
}

TEST(StringCat, DestinationWithoutTerminatorInItsSizeIsLeftAlone)
{
    char a[4] = {'a', 'b', 'c', 'd'};
    // -1 is returned when no terminator is found within the size, since there is no end to append
    // at, and the buffer is not written.
    EXPECT_EQ(-1, llStrCatNA(a, "x", 4));
    EXPECT_EQ('d', a[3]);
    char16_t w[2] = {u'a', u'b'};
    EXPECT_EQ(-1, llStrCatNW(w, u"x", 4));
    EXPECT_EQ(u'b', w[1]);
}

TEST(StringCat, UnboundedAppends)
{
    char a[16] = "ab";
    // The 8-bit append returns the destination. Neither unbounded form takes a size, so the
    // buffers here are made large enough.
    EXPECT_EQ(a, llStrCatA(a, "cd"));
    EXPECT_STREQ("abcd", a);
    char16_t w[16] = u"ab";
    llStrCatW(w, u"\u3042");
    EXPECT_EQ(u"ab\u3042", std::u16string(w));
}

TEST(StringDup, CopiesComeFromTheAllocator)
{
    // Copies come from the library allocator and are freed with llMemFree; a null source gives
    // null.
    char* a = llStrDupA("copy me");
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("copy me", a);
    llMemFree(a);
    char16_t* w = llStrDupW(u"wide \u00E9");
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(u"wide \u00E9", std::u16string(w));
    llMemFree(w);
    EXPECT_EQ(nullptr, llStrDupA(nullptr));
}

// ------------------------------------------------------- trimming and case

struct TrimCase {
    const char* in;
    const char* out;
};

TEST(StringTrim, RemovesCodesUpTo32AtBothEnds)
{
    // Every code from 1 to 32 is trimmed at both ends, control characters included. 0xA0 stays
    // because the byte is compared unsigned and so is above 32.
    const TrimCase cases[] = {
        {"  a b \t\n", "a b"},      {"", ""}, {"   ", ""}, {"x", "x"}, {"\x01x\x20", "x"}, {"\r\nx y", "x y"},
        {"\xA0x\xA0", "\xA0x\xA0"},  // bytes above 0x7F are compared unsigned
    };
    for (const TrimCase& c : cases) {
        char a[32];
        std::strcpy(a, c.in);
        // The trimmed text is read through the returned pointer; the wide form runs on the same
        // input widened.
        EXPECT_STREQ(c.out, llStrTrimA(a)) << '"' << c.in << '"';
        std::u16string w = W(c.in);
        EXPECT_EQ(W(c.out), std::u16string(llStrTrimW(&w[0]))) << '"' << c.in << '"';
    }
}

TEST(StringTrim, TrimCharsRemovesBraceRuns)
{
    // Only leading copies of the first character and trailing copies of the second are removed, so
    // }x{ is unchanged and the inner } of {a}b} is kept.
    const TrimCase cases[] = {
        {"{{x}}", "x"}, {"{{{", ""}, {"}}}", ""}, {"{x", "x"}, {"x}}", "x"}, {"}x{", "}x{"}, {"{a}b}", "a}b"}, {"", ""},
    };
    for (const TrimCase& c : cases) {
        std::u16string w = W(c.in);
        EXPECT_EQ(W(c.out), std::u16string(llStrTrimCharsW(&w[0], u'{', u'}'))) << c.in;
    }
}

TEST(StringTrim, SkipBlanks)
{
    // llStrSkipBlanksW returns a pointer to the first character above 32, or to the terminator.
    EXPECT_EQ(u"ab ", std::u16string(llStrSkipBlanksW(u" \t\nab ")));
    EXPECT_EQ(u"", std::u16string(llStrSkipBlanksW(u"   ")));

    const char* a = "  \xA0x";
    // The cursor forms advance the pointer they are given, and 0x1F is skipped as a blank just
    // like a space.
    llSkipBlanksA(&a);
    EXPECT_EQ('\xA0', *a);  // stops at a byte of 0x80 or above
    const char16_t* w =
        u" \x1F"
        u"5";
    llSkipBlanksW(&w);
    EXPECT_EQ(u'5', *w);
}

TEST(StringCase, LowersOneCharacterAtATime)
{
    // Lowering works in place on Latin-1 and Greek capitals as well as ASCII and returns the same
    // text; llCharLowerA maps 0xC9 to 0xE9.
    std::u16string w = u"\u00C0B\u00C7\u0391Z";
    EXPECT_EQ(u"\u00E0b\u00E7\u03B1z", std::u16string(llStrLowerW(&w[0])));
    EXPECT_EQ('a', llCharLowerA('A'));
    EXPECT_EQ('\xE9', llCharLowerA('\xC9'));
    EXPECT_EQ(u'\u0101', llCharLowerW(u'\u0100'));
}

// ---------------------------------------------------------------- searches

TEST(StringSearch, ExactAndInsensitivePatterns)
{
    const char16_t* text = u"Hello World";
    // An empty pattern gives null in the case-insensitive searches, but the text itself in
    // llStrStrW.
    EXPECT_EQ(text + 6, llStrStrInsensitiveW(text, u"WORLD"));
    EXPECT_EQ(text + 0, llStrStrInsensitiveW(text, u"hello"));
    EXPECT_EQ(nullptr, llStrStrInsensitiveW(text, u""));
    EXPECT_EQ(nullptr, llStrStrInsensitiveW(text, u"worlds"));
    EXPECT_EQ(nullptr, llStrStrW(text, u"world"));
    EXPECT_EQ(text + 6, llStrStrW(text, u"World"));
    EXPECT_EQ(text, llStrStrW(text, u""));

    const char* a = "abcABCabc";
    EXPECT_EQ(a + 1, llStrStrInsensitiveA(a, "BC"));
    EXPECT_EQ(a + 1, llStrStrA(a, "bc"));
    EXPECT_EQ(nullptr, llStrStrInsensitiveA(a, ""));
    // The R form finds the last match: BC at 7 rather than 1, and abc at 6. An empty pattern,
    // empty text or a pattern longer than the text gives null.
    EXPECT_EQ(a + 7, llStrRStrInsensitiveA(a, "BC"));
    EXPECT_EQ(a + 6, llStrRStrInsensitiveA(a, "abc"));
    EXPECT_EQ(nullptr, llStrRStrInsensitiveA(a, ""));
    EXPECT_EQ(nullptr, llStrRStrInsensitiveA("", "a"));
    EXPECT_EQ(nullptr, llStrRStrInsensitiveA(a, "abcd"));
    // Windows-1252 letters fold too.
    const char* latin = "caf\xC9";
    EXPECT_EQ(latin, llStrStrInsensitiveA(latin, "CAF\xE9"));
}

TEST(StringSearch, Characters)
{
    const char16_t* path = u"a/b/c";
    // Searching for the terminator character gives null rather than a pointer to the end.
    EXPECT_EQ(path + 1, llStrChrW(path, u'/'));
    EXPECT_EQ(path + 3, llStrRChrW(path, u'/'));
    EXPECT_EQ(nullptr, llStrChrW(path, 0));
    EXPECT_EQ(nullptr, llStrRChrW(u"", u'/'));
    EXPECT_EQ(nullptr, llStrRChrW(path, u'x'));
    const char* a = "key=value";
    EXPECT_EQ(a + 3, llStrChrA(a, '='));
    EXPECT_EQ(nullptr, llStrChrA(a, 0));
    EXPECT_EQ(nullptr, llStrChrA(a, '#'));
}

TEST(StringSearch, UnescapedCharacter)
{
    // A backslash makes the next character literal, so the comma at index 2 is skipped and the one
    // at index 4 is found.
    const char16_t* escapedFirst = u"a\\,b,c";
    EXPECT_EQ(escapedFirst + 4, llStrChrUnescapedW(escapedFirst, u','));
    const char16_t* leading = u",x";
    EXPECT_EQ(leading, llStrChrUnescapedW(leading, u','));
    EXPECT_EQ(nullptr, llStrChrUnescapedW(u"a\\,b", u','));
    EXPECT_EQ(nullptr, llStrChrUnescapedW(u"", u','));
}

TEST(StringSearch, ReplaceCharacters)
{
    std::u16string w = u"a.b.c";
    // Both forms replace every occurrence in place and return how many were replaced.
    EXPECT_EQ(2, llStrReplaceCharW(&w[0], u'.', u'/'));
    EXPECT_EQ(u"a/b/c", w);
    char a[] = "a\\b\\c";
    EXPECT_EQ(2, llStrReplaceCharA(a, '\\', '/'));
    EXPECT_STREQ("a/b/c", a);
}

// ------------------------------------------------------------- comparisons

struct CompareCase {
    const char* a;
    const char* b;
    int exact;        // llStrCmpA / W
    int insensitive;  // llStrCmpInsensitiveA / W
    int prefix;       // llStrCmpPrefixA / W (a starts with b)
    int prefixInsensitive;
};

TEST(StringCompare, EqualityAndPrefixes)
{
    // Each row holds the exact, insensitive, prefix and insensitive prefix results, with 1 for a
    // match. The empty string is a prefix of anything, and a shorter a never matches a longer b.
    const CompareCase cases[] = {
        {"abc", "abc", 1, 1, 1, 1},
        {"abc", "ABC", 0, 1, 0, 1},
        {"abc", "ab", 0, 0, 1, 1},
        {"ab", "abc", 0, 0, 0, 0},
        {"", "", 1, 1, 1, 1},
        {"abc", "", 0, 0, 1, 1},
        {"HTTP://host", "http://", 0, 0, 0, 1},
        {"\xC0\x8A", "\xE0\x9A", 0, 1, 0, 1},  // Windows-1252 letters
        {"abc", "abd", 0, 0, 0, 0},
        // One ends where the other goes on, in either order and any case.
        {"", "a", 0, 0, 0, 0},
        {"aBc", "AbCd", 0, 0, 0, 0},
        {"AbCd", "aBc", 0, 0, 0, 1},
        {"a", "A", 0, 1, 0, 1},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(c.exact, llStrCmpA(c.a, c.b)) << c.a << " / " << c.b;
        EXPECT_EQ(c.insensitive, llStrCmpInsensitiveA(c.a, c.b)) << c.a << " / " << c.b;
        EXPECT_EQ(c.prefix, llStrCmpPrefixA(c.a, c.b)) << c.a << " / " << c.b;
        EXPECT_EQ(c.prefixInsensitive, llStrCmpPrefixInsensitiveA(c.a, c.b)) << c.a << " / " << c.b;
        // The widened rows are checked only for the exact and prefix results, because widening
        // 0x8A and 0x9A gives units that the wide folding does not pair.
        const std::u16string a = W(c.a), b = W(c.b);
        EXPECT_EQ(c.exact, llStrCmpW(a.c_str(), b.c_str())) << c.a << " / " << c.b;
        EXPECT_EQ(c.prefix, llStrCmpPrefixW(a.c_str(), b.c_str())) << c.a << " / " << c.b;
    }
    // The wide forms fold through the Unicode table (U+008A is no letter).
    EXPECT_EQ(1, llStrCmpInsensitiveW(u"\u00C0\u0391BC", u"\u00E0\u03B1bc"));
    // Insensitive equality still needs equal lengths, while the prefix form only needs a to start
    // with b.
    EXPECT_EQ(0, llStrCmpInsensitiveW(u"ABC", u"abcd"));
    EXPECT_EQ(1, llStrCmpPrefixInsensitiveW(u"Time.Now", u"time."));
    EXPECT_EQ(0, llStrCmpPrefixInsensitiveW(u"tim", u"time."));
}

TEST(StringCompare, WideAgainstEightBit)
{
    // Compares a wide string with an 8-bit one, folding both sides; unequal lengths never match,
    // and two empty strings do.
    EXPECT_EQ(1, llStrCmpInsensitiveWA(u"\u00C0Bc",
                                       "\xE0"
                                       "bC"));
    EXPECT_EQ(0, llStrCmpInsensitiveWA(u"abc", "ab"));
    EXPECT_EQ(0, llStrCmpInsensitiveWA(u"ab", "abc"));
    EXPECT_EQ(1, llStrCmpInsensitiveWA(u"", ""));
    // Only the low byte of the lowered wide character takes part.
    EXPECT_EQ(1, llStrCmpInsensitiveWA(u"\u0162", "c"));
}

TEST(StringCompare, Orderings)
{
    // The 8-bit order returns exactly -1, 0 or 1 and compares bytes as unsigned, so 0xE9 sorts
    // after z and a prefix sorts first. The wide form only promises the sign.
    EXPECT_EQ(-1, llStrOrderA("a", "b"));
    EXPECT_EQ(1, llStrOrderA("b", "a"));
    EXPECT_EQ(0, llStrOrderA("same", "same"));
    EXPECT_EQ(-1, llStrOrderA("ab", "abc"));
    EXPECT_EQ(1, llStrOrderA("\xE9", "z"));  // unsigned bytes
    EXPECT_LT(llStrOrderW(u"a", u"b"), 0);
    EXPECT_GT(llStrOrderW(u"\uFFFF", u"a"), 0);
    EXPECT_EQ(0, llStrOrderW(u"x", u"x"));
    EXPECT_LT(llStrOrderW(u"x", u"xy"), 0);
}

// --------------------------------------------------------- words, numbers

TEST(StringBool, FirstCharacterDecides)
{
    // Leading blanks are skipped and the first character decides: Y, y, T and 1 give 1; F, n, N
    // and 0 give 0. Anything else, empty or blank text included, gives the default passed in, here
    // 7.
    const struct {
        const char16_t* text;
        int expected;
    } cases[] = {
        {u"  Yes", 1}, {u"maybe", 7}, {u"", 7},      {u"0", 0},   {u"False", 0}, {u"no", 0},
        {u"1", 1},     {u"T", 1},     {u"\tyes", 1}, {u"off", 7}, {u"   ", 7},   {u"N", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, llStrBoolW(c.text, 7)) << '"' << std::string(c.text, c.text + llStrLenW(c.text)) << '"';
}

TEST(StringIntToStr, DigitsInAnyRadix)
{
    char a[40];
    // The return is the number of characters written. The 8-bit form prints 4294967295 in full, as
    // unsigned, and radix 36 uses digits up to z.
    EXPECT_EQ(2, llIntToStrA(255, a, 16));
    EXPECT_STREQ("ff", a);
    EXPECT_EQ(1, llIntToStrA(0, a, 10));
    EXPECT_STREQ("0", a);
    EXPECT_EQ(10, llIntToStrA(4294967295u, a, 10));
    EXPECT_STREQ("4294967295", a);
    EXPECT_EQ(3, llIntToStrA(5, a, 2));
    EXPECT_STREQ("101", a);
    EXPECT_EQ(2, llIntToStrA(35 * 36 + 35, a, 36));
    EXPECT_STREQ("zz", a);

    char16_t w[40];
    // The wide form is signed: the minus sign is counted in the returned length, INT_MIN prints as
    // -2147483648, and -255 in hex prints as -ff.
    EXPECT_EQ(3, llIntToStrW(-42, w, 10));
    EXPECT_EQ(u"-42", std::u16string(w));
    EXPECT_EQ(11, llIntToStrW(INT_MIN, w, 10));
    EXPECT_EQ(u"-2147483648", std::u16string(w));
    EXPECT_EQ(3, llIntToStrW(-255, w, 16));
    EXPECT_EQ(u"-ff", std::u16string(w));
    EXPECT_EQ(1, llIntToStrW(0, w, 10));
    EXPECT_EQ(u"0", std::u16string(w));
}

TEST(StringHex, DigitValues)
{
    // Digits and letters get their base-36 values, both cases alike; every other character,
    // non-ASCII included, gives 16.
    const struct {
        int c;
        int value;
    } cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'A', 10}, {'f', 15}, {'F', 15},    {'g', 16},
        {'z', 35}, {'Z', 35}, {'@', 16}, {'/', 16}, {':', 16}, {'\xE9', 16}, {0x141, 16},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, llHexDigitValue(c.c)) << c.c;
    // Two hex digits make one byte, high digit first, with case ignored.
    EXPECT_EQ(0x41, llHexByteValue('4', '1'));
    EXPECT_EQ(0xFF, llHexByteValue('f', 'F'));
    EXPECT_EQ(0x0A, llHexByteValue('0', 'a'));
}

// Whole-text readers: one table runs through the 8-bit and the wide forms.
struct IntCase {
    const char* text;
    int ok;
    long long value;
};

TEST(StringToInt, TenDigitRuleAndEndOfNumber)
{
    // Ten digits are read only when the first is 0 or 1, so 1999999999 is the largest accepted
    // magnitude and 2147483647 is refused. Leading zeros count toward the ten, so eleven digits
    // fail even for the value 1. After the digits only the end, a space or a tab may follow, and a
    // bare sign reads as 0.
    const IntCase cases[] = {
        {"1999999999", 1, 1999999999},
        {"2000000000", 0, 0},
        {"2147483647", 0, 0},
        {"-1999999999", 1, -1999999999},
        {"-2000000000", 0, 0},
        {"0000000001", 1, 1},
        {"00000000001", 0, 0},
        {"12 ", 1, 12},
        {"12\t", 1, 12},
        {"12a", 0, 0},
        {" 5", 1, 0},
        {"", 0, 0},
        {"+7", 1, 7},
        {"-", 1, 0},
        {"x", 0, 0},
        {"123456789", 1, 123456789},
        {"1.5", 0, 0},
    };
    for (const IntCase& c : cases) {
        // The output starts at 12345 so the test can see that a failed read leaves it unchanged.
        int a = 12345;
        EXPECT_EQ(c.ok, llStrToIntA(c.text, &a)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok ? c.value : 12345, a) << '"' << c.text << '"';
        int w = 12345;
        EXPECT_EQ(c.ok, llStrToIntW(W(c.text).c_str(), &w)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok ? c.value : 12345, w) << '"' << c.text << '"';
    }
}

TEST(StringToUInt, TenthDigitOnlyBelowFour)
{
    // A tenth digit is taken only when the first is below 4, so 3999999999 is the largest accepted
    // value. A minus sign is refused, and text after a space is ignored.
    const IntCase cases[] = {
        {"3999999999", 1, 3999999999LL},
        {"4000000000", 0, 0},
        {"4294967295", 0, 0},
        {"+5", 1, 5},
        {"-1", 0, 0},
        {"0", 1, 0},
        {"42 rest", 1, 42},
        {"", 0, 0},
    };
    for (const IntCase& c : cases) {
        unsigned a = 777;
        EXPECT_EQ(c.ok, llStrToUIntA(c.text, &a)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok ? c.value : 777, a) << '"' << c.text << '"';
        unsigned w = 777;
        EXPECT_EQ(c.ok, llStrToUIntW(W(c.text).c_str(), &w)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok ? c.value : 777, w) << '"' << c.text << '"';
    }
}

struct DoubleCase {
    const char* text;
    int ok;
    // Expected result of llStrToDoubleStrictW and llStrIsNumberW; ok is the expected result of the
    // loose readers.
    int strict;
    double value;
};

TEST(StringToDouble, DigitsPointAndExponent)
{
    // The loose readers accept a bare sign or point as 0 and a trailing blank. They fail on two
    // points, a dangling exponent, other trailing characters and exponents that leave the double
    // range, as in 1e400 and 1e-400. The strict form also refuses the trailing blank.
    const DoubleCase cases[] = {
        {"1.5e3", 1, 1, 1500.0},  {"1e400", 0, 0, 0},
        {"1e-400", 0, 0, 0},      {"2.5.1", 0, 0, 0},
        {"-", 1, 1, 0.0},         {".", 1, 1, 0.0},
        {"-2.25", 1, 1, -2.25},   {"1E-2", 1, 1, 0.01},
        {"0.1", 1, 1, 0.1},       {".5", 1, 1, 0.5},
        {"5.", 1, 1, 5.0},        {"1e308", 1, 1, 1e308},
        {"3 ", 1, 0, 3.0},        {"3x", 0, 0, 0},
        {"1e", 0, 0, 0},          {"", 0, 0, 0},
        {"+4", 1, 1, 4.0},        {"1.0000000001", 1, 1, 1.0000000001},
        {"12.5e+1", 1, 1, 125.0},
    };
    for (const DoubleCase& c : cases) {
        const std::u16string text = W(c.text);
        double d = -99.0;
        EXPECT_EQ(c.ok, llStrToDoubleW(text.c_str(), &d)) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(c.ok ? c.value : -99.0, d) << '"' << c.text << '"';
        double s = -99.0;
        EXPECT_EQ(c.strict, llStrToDoubleStrictW(text.c_str(), &s)) << '"' << c.text << '"';
        // llStrIsNumberW agrees with the strict reader on every row.
        EXPECT_EQ(c.strict, llStrIsNumberW(text.c_str())) << '"' << c.text << '"';
        float f = -99.0f;
        EXPECT_EQ(c.ok, llStrToFloatA(c.text, &f)) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_FLOAT_EQ(static_cast<float>(c.value), f) << '"' << c.text << '"';
        }
        float fw = -99.0f;
        EXPECT_EQ(c.ok, llStrToFloatW(text.c_str(), &fw)) << '"' << c.text << '"';
    }
}

TEST(StringToDouble, HugeValuesStayInfiniteNotNaN)
{
    // Beyond float's range the float readers give infinity.
    float f = 0;
    // A value that is valid as a double but beyond float range is accepted and stored as an
    // infinity of the same sign.
    EXPECT_EQ(1, llStrToFloatW(u"1e300", &f));
    EXPECT_TRUE(std::isinf(f));
    EXPECT_EQ(1, llStrToFloatA("-1e300", &f));
    EXPECT_TRUE(std::isinf(f) && f < 0);
    // Hundreds of digits overflow the double: still infinity, never NaN.
    const std::u16string digits = std::u16string(400, u'9') + u".5";
    double d = 0;
    EXPECT_EQ(1, llStrToDoubleW(digits.c_str(), &d));
    EXPECT_TRUE(std::isinf(d));
    // 400 zeros after the point take the value below the double range; it reads as 0 and still
    // succeeds.
    const std::u16string fraction = u"0." + std::u16string(400, u'0') + u"1";
    EXPECT_EQ(1, llStrToDoubleW(fraction.c_str(), &d));
    EXPECT_EQ(0.0, d);
}

TEST(StringToHex, AtMostEightDigits)
{
    // An optional 0x or 0X prefix is skipped and at most eight digits are taken, so nine digits
    // fail. A prefix with no digits gives 0, and a trailing space ends the number.
    const IntCase cases[] = {
        {"0x1F", 1, 31},     {"ff", 1, 255}, {"FFFFFFFF", 1, 0xFFFFFFFFLL},
        {"123456789", 0, 0}, {"1g", 0, 0},   {"0X10 ", 1, 16},
        {"", 0, 0},          {"0x", 1, 0},
    };
    for (const IntCase& c : cases) {
        unsigned v = 777;
        EXPECT_EQ(c.ok, llStrToHexW(W(c.text).c_str(), &v)) << '"' << c.text << '"';
        EXPECT_EQ(c.ok ? c.value : 777, v) << '"' << c.text << '"';
    }
    // A wide character is a digit only by its whole value, not its low byte.
    unsigned v = 777;
    EXPECT_EQ(0, llStrToHexW(u"1\u0130", &v));
    EXPECT_EQ(777u, v);
}

struct ColorCase {
    const char* text;
    int result;
    unsigned value;
};

TEST(StringToColor, SixOrEightDigits)
{
    // Returns 1 when six digits are read and 2 when seven or eight are, and the # is optional.
    // Reading stops after eight digits or at the first non-hex character; fewer than six digits
    // return 0 and leave the output alone.
    const ColorCase cases[] = {
        {"#FF0000", 1, 0xFF0000},      {"80FF0000", 2, 0x80FF0000}, {"#FFF", 0, 0}, {"#1234567", 2, 0x01234567},
        {"FF0000zz", 1, 0xFF0000},     {"#00ff00", 1, 0x00FF00},    {"", 0, 0},     {"#", 0, 0},
        {"#123456789", 2, 0x12345678},
    };
    for (const ColorCase& c : cases) {
        unsigned a = 777, w = 777;
        EXPECT_EQ(c.result, llStrToColorA(c.text, &a)) << c.text;
        EXPECT_EQ(c.result, llStrToColorW(W(c.text).c_str(), &w)) << c.text;
        EXPECT_EQ(c.result ? c.value : 777u, a) << c.text;
        EXPECT_EQ(c.result ? c.value : 777u, w) << c.text;
    }
}

TEST(StringToColor, CursorFormStoresEveryValue)
{
    const char16_t* text = u"#abc,rest";
    const char16_t* p = text;
    unsigned v = 777;
    // The cursor form stores whatever digits it read, even when it returns 0, and leaves the
    // pointer after them: #abc stores 0xABC and stops at the comma.
    EXPECT_EQ(0, llParseColorW(&p, &v));
    EXPECT_EQ(0xABCu, v);
    EXPECT_EQ(text + 4, p);
    const char* a = "#aabbccdd)";
    const char* q = a;
    EXPECT_EQ(2, llParseColorA(&q, &v));
    EXPECT_EQ(0xAABBCCDDu, v);
    // The # and eight digits move the cursor 9 characters, onto the closing parenthesis.
    EXPECT_EQ(a + 9, q);
}

// ---------------------------------------------------------- cursor parsers

TEST(StringParse, CursorsStopAtTheFirstCharacterNotTaken)
{
    const char16_t* w = u"123abc";
    // The cursor parsers return what they read and leave the pointer on the first character they
    // did not take.
    EXPECT_EQ(123, llParseIntW(&w));
    EXPECT_EQ(u'a', *w);

    // Ten digits are taken when the number starts with 0 or 1 and nine otherwise, so 2147483647
    // stops before its 7. Leading zeros count toward the limit, and a bare + is consumed and read
    // as 0.
    const struct {
        const char* text;
        long long value;
        int consumed;
    } ints[] = {
        {"12345678901", 1234567890, 10}, {"2147483647", 214748364, 9}, {"-17,", -17, 3}, {"+", 0, 1}, {"x", 0, 0},
        {"0000000000009", 0, 10},
    };
    for (const auto& c : ints) {
        const char* p = c.text;
        EXPECT_EQ(c.value, llParseIntA(&p)) << c.text;
        EXPECT_EQ(c.consumed, p - c.text) << c.text;
    }

    // The unsigned reader takes a tenth digit only when the first is below 4, so 4294967295 stops
    // before its 5.
    const char* u = "3999999999x";
    EXPECT_EQ(3999999999u, llParseUIntA(&u));
    EXPECT_EQ('x', *u);
    const char* big = "4294967295";
    EXPECT_EQ(429496729u, llParseUIntA(&big));
    EXPECT_EQ('5', *big);

    // An exponent that would leave the double range is not taken: the cursor stays on the e and
    // only the mantissa 1 is returned.
    const char16_t* e = u"1e400";
    EXPECT_EQ(1.0, llParseDoubleW(&e));
    EXPECT_EQ(u'e', *e);
    const char16_t* dots = u"2.5.1";
    EXPECT_EQ(2.5, llParseDoubleW(&dots));
    EXPECT_EQ(u'.', *dots);
    const char* neg = "-0.5e1;";
    EXPECT_EQ(-5.0, llParseDoubleA(&neg));
    EXPECT_EQ(';', *neg);
    const char* fl = "0.25 ";
    EXPECT_EQ(0.25f, llParseFloatA(&fl));
    EXPECT_EQ(' ', *fl);

    unsigned v = 1;
    // At most eight hex digits are read after the prefix, so the ninth f is left under the cursor;
    // the return is the digit count.
    const char16_t* h = u"0xfffffffff";
    EXPECT_EQ(8, llParseHexW(&h, &v));
    EXPECT_EQ(0xFFFFFFFFu, v);
    EXPECT_EQ(u'f', *h);
    const char* none = "zz";
    // With no digits the value is set to 0 and the cursor does not move.
    EXPECT_EQ(0, llParseHexA(&none, &v));
    EXPECT_EQ(0u, v);
    EXPECT_EQ('z', *none);
}

TEST(StringParse, NonConstCursorsMoveToo)
{
    // The same functions take non-const cursors, so a writable buffer can be walked without casts.
    char16_t text[] = u"  42";
    char16_t* p = text;
    llSkipBlanksW(&p);
    EXPECT_EQ(42, llParseIntW(&p));
    EXPECT_EQ(0, *p);
}

}  // namespace
