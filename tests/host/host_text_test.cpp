/*
 * Tests the host's text helpers: whole-number parsing, one-line text for a terminal, URL encoding
 * and field parsing with its counting and limit, reserved page-variable names, what becomes of
 * request fields, and HTML colour names.
 */
#include <gtest/gtest.h>

#include "host/drawing_color.h"
#include "host/host_text.h"
#include "host/page_variables.h"
#include "host/url_encoding.h"

using namespace Korvane;

namespace {

TEST(ConvertToInt32Test, ReadsWholeDecimalIntegers)
{
    // Only cases marked ok have their value checked.
    struct {
        const char16_t* text;
        bool ok;
        int value;
    } cases[] = {
        {u"0", true, 0},
        {u"-12", true, -12},
        {u"+7", true, 7},
        {u" 42 ", true, 42},
        {u"2147483647", true, 2147483647},
        {u"-2147483648", true, INT32_MIN},
        {u"2147483648", false, 0},
        {u"3520.5", false, 0},
        {u"", false, 0},
        {u"1e3", false, 0},
        {u"12abc", false, 0},
        {u"-", false, 0},
    };
    for (const auto& c : cases) {
        // The -99 is checked only on success, so the test leaves open what a failed parse writes.
        int value = -99;
        EXPECT_EQ(c.ok, ConvertToInt32(c.text, &value)) << Utf8FromWide(c.text);
        if (c.ok) {
            EXPECT_EQ(c.value, value);
        }
    }
    int value = 0;
    // A null text is refused, not read as empty.
    EXPECT_FALSE(ConvertToInt32(nullptr, &value));
}

TEST(OneLineTextTest, NothingATerminalActsOnIsLeft)
{
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\x1b[31mb\n", "a\\x1b[31mb"},
        {"csi \xc2\x9b"
         "31m, nel \xc2\x85, \xc2\x80\xc2\x9f",
         "csi \\u009b31m, nel \\u0085, \\u0080\\u009f"},
        {"caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac", "caf\xc3\xa9 \xc2\xa0 \xe2\x82\xac"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneLineText(c.text), c.line) << c.text;
}

TEST(UrlEncodingTest, EncodesLikeTheFramework)
{
    // Space becomes '+', and letters, digits and -_.!*'() are left as they are.
    EXPECT_EQ("x+y", UrlEncode("x y"));
    EXPECT_EQ("a-_.!*'()Z9", UrlEncode("a-_.!*'()Z9"));
    // Escapes use lowercase hex, and UTF-8 text is encoded byte by byte.
    EXPECT_EQ("%26%3d%3f%2f%25", UrlEncode("&=?/%"));
    EXPECT_EQ("%c3%a9", UrlEncode("\xc3\xa9"));
}

TEST(UrlEncodingTest, DecodesFields)
{
    // Splitting on '&' gives six pieces, and the empty one between && is dropped, leaving 5. "c"
    // has no '=', so its value is empty. %41 decodes to A, but the cut-off %2 and the bad %zz are
    // kept as written. The text is split only at the first '=', so e keeps "%zz=".
    auto fields = ParseUrlEncodedFields("a=1&b=x+y&&c&d=%41%2&e=%zz=");
    ASSERT_EQ(5u, fields.size());
    EXPECT_EQ("a", fields[0].first);
    EXPECT_EQ("1", fields[0].second);
    EXPECT_EQ("x y", fields[1].second);
    EXPECT_EQ("c", fields[2].first);
    EXPECT_EQ("", fields[2].second);
    EXPECT_EQ("A%2", fields[3].second);
    EXPECT_EQ("%zz=", fields[4].second);
    EXPECT_EQ("a=1&b=x+y", BuildQuery({{"a", "1"}, {"b", "x y"}}));
}

TEST(UrlEncodingTest, FieldsAreCountedAsSplitAndSplitNoFurtherThanAllowed)
{
    for (const char* text : {"", "&", "&&&", "a", "a&", "&a", "a=1&b=x+y&&c&d=%41%2&e=%zz=", "=&=x&y="}) {
        const size_t count = ParseUrlEncodedFields(text).size();
        EXPECT_EQ(count, CountUrlEncodedFields(text)) << text;
        // At most as many as it holds: all of them; one fewer: none.
        std::vector<std::pair<std::string, std::string>> fields = {{"kept", "1"}};
        // The limit is all or nothing. With the exact count, every field is appended after the one
        // already there. With one fewer, the call fails and leaves the vector as it was, with no
        // partial append.
        EXPECT_TRUE(ParseUrlEncodedFields(text, count, &fields)) << text;
        EXPECT_EQ(count + 1, fields.size()) << text;
        // A count of 0 is skipped because count - 1 would wrap around in size_t.
        if (!count) continue;
        fields.resize(1);
        EXPECT_FALSE(ParseUrlEncodedFields(text, count - 1, &fields)) << text;
        EXPECT_EQ(1u, fields.size()) << text;
    }
}

TEST(PageVariablesTest, ReservedNames)
{
    // The system. and media. prefixes are reserved in any letter case, also behind a leading '{',
    // '&' or space.
    for (const char* name :
         {"system.log", "System.LogTo", "media.width", "MEDIA.x", "{media.width}", "&media.self", " media.query"}) {
        EXPECT_TRUE(IsReservedVariableName(name)) << name;
    }
    // The prefix must start the name and end in its dot, so "my.media.width" and "mediax" are
    // free.
    for (const char* name : {"mediax", "my.media.width", "systemlog", "a", "_media", ""}) {
        EXPECT_FALSE(IsReservedVariableName(name)) << name;
    }
    // A capital I with a dot above folds to 'i' in the engine's names.
    EXPECT_TRUE(
        IsReservedVariableName("med\xC4\xB0"
                               "a.width"));
}

TEST(PageVariablesTest, RequestFieldsArePlainNamesAndText)
{
    // An empty string means no problem; any other text names the problem.
    for (const char* name : {"a", "title", "user.name", "_x9"}) EXPECT_EQ("", RequestFieldProblem(name)) << name;
    // Data-set counts and cells, references, blanks, other letters: refused.
    for (const char* name : {"", "#sales", "sales$price.3", "{a}", "&a", "a b",
                             "na\xC3\xAF"
                             "ve",
                             "media.width",
                             "med\xC4\xB0"
                             "a.width"}) {
        EXPECT_NE("", RequestFieldProblem(name)) << name;
    }
    // What becomes of each: plain names are taken, other names left out (the
    // page still answered), the system's own names refused.
    const struct {
        const char* name;
        FieldFate fate;
    } fates[] = {
        {"name", FieldFate::kTaken},
        {"_media", FieldFate::kTaken},
        {"user.name", FieldFate::kTaken},
        {"$version", FieldFate::kLeftOut},
        {"#sales", FieldFate::kLeftOut},
        {"sales$price.3", FieldFate::kLeftOut},
        {"", FieldFate::kLeftOut},
        {"a b", FieldFate::kLeftOut},
        {"media.width", FieldFate::kRefused},
        {"{System.Log}", FieldFate::kRefused},
        {"system.$x", FieldFate::kRefused},
        {"med\xC4\xB0"
         "a.width",
         FieldFate::kRefused},
    };
    // "$version" is only left out, but "system.$x" is refused despite its '$'. A reserved name is
    // refused even when its shape is otherwise bad.
    for (const auto& c : fates) EXPECT_EQ(RequestFieldFate(c.name), c.fate) << c.name;
    // As sent, between the marks: the expansion escapes it for markup.
    EXPECT_EQ(u"\uFDD0Ann & <Var src=\"x\"/> {b}\uFDD1", RequestFieldValue("Ann & <Var src=\"x\"/> {b}"));
}

TEST(ColorTranslatorTest, FromHtml)
{
    // A parsed colour has alpha FF. The three-digit form doubles each digit, so #123 gives 112233.
    // A five-digit form or an unknown name gives 0, alpha included.
    EXPECT_EQ(0xFFFF0000u, Drawing::ColorTranslator::FromHtml("#ff0000").ToArgb());
    EXPECT_EQ(0xFF112233u, Drawing::ColorTranslator::FromHtml("#123").ToArgb());
    EXPECT_EQ(0xFFFFFFFFu, Drawing::ColorTranslator::FromHtml("White").ToArgb());
    EXPECT_EQ(0u, Drawing::ColorTranslator::FromHtml("#12345").ToArgb());
    EXPECT_EQ(0u, Drawing::ColorTranslator::FromHtml("nocolour").ToArgb());
}

}  // namespace
