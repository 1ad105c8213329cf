/*
 * Tests escaping wide text into XML entities and decoding entity references back, in wide,
 * eight-bit and numeric-only forms. Helpers size the output for the worst case, check the
 * terminator and trim strings to the returned length; the tables pin down which references decode
 * and which are left as written.
 */
#include "foundation/xml_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/memory.h"

namespace {

std::u16string Escape(const std::u16string& text)
{
    // Six units per input unit covers the longest replacement, such as &quot;, plus one for the
    // terminator; the '#' fill makes a missing terminator visible.
    std::u16string out(text.size() * 6 + 1, u'#');
    size_t n = llXMLEscapeW(text.c_str(), &out[0]);
    // The returned count excludes the terminator, which must sit right after it.
    EXPECT_EQ(out[n], 0);
    out.resize(n);
    return out;
}

std::u16string Unescape(std::u16string text)
{
    // Decodes in place and returns the new length, used to cut the string.
    size_t n = llXMLUnescapeW(&text[0]);
    text.resize(n);
    return text;
}

// Printable form of wide text for failure messages.
std::string Show(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
        }
    }
    return out;
}

std::string UnescapeA(std::string text)
{
    size_t n = llXMLUnescapeA(&text[0]);
    text.resize(n);
    return text;
}

TEST(XmlEscapeTest, EscapesMarkupAndControlCharacters)
{
    EXPECT_EQ(Escape(u"a<b>&\"c'd"), u"a&lt;b&gt;&amp;&quot;c&apos;d");
    EXPECT_EQ(Escape(u"\t"), u"&#x09;");
    EXPECT_EQ(Escape(u"\x1f\n"), u"&#x1f;&#x0a;");
    EXPECT_EQ(Escape(u"plain \u00E9 text"), u"plain \u00E9 text");
    EXPECT_EQ(Escape(u""), u"");
}

TEST(XmlEscapeTest, WorstCaseFitsSixCharactersEach)
{
    std::u16string worst(50, u'"');
    // Fifty quotes escape to six units each, 300 in all.
    EXPECT_EQ(Escape(worst).size(), 300u);
    char16_t* dup = llXMLEscapeDupW(u"<\x01>");
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(std::u16string(dup), u"&lt;&#x01;&gt;");
    // The duplicate is allocated by the library and goes back through llMemFree.
    llMemFree(dup);
}

struct UnescapeCase {
    const char16_t* in;
    const char16_t* out;
};

TEST(XmlUnescapeTest, DecodesWellFormedReferences)
{
    const UnescapeCase cases[] = {
        {u"&eacute;", u"\u00E9"},
        {u"&amp;&lt;&gt;&quot;&apos;", u"&<>\"'"},
        {u"&nbsp;&deg;", u"\u00A0\u00B0"},
        {u"&Agrave;&Ouml;&Oslash;&THORN;&szlig;&oslash;&yuml;", u"\u00C0\u00D6\u00D8\u00DE\u00DF\u00F8\u00FF"},
        {u"&#65;&#066;&#99999;", u"AB&#99999;"},  // above U+FFFF: left as written
        {u"&#x41;&#X042;&#x20AC;", u"AB\u20AC"},
        {u"&amp;lt;", u"&lt;"},  // a decoded '&' starts nothing
        {u"x&#59;y", u"x;y"},
        {u"&#123456;", u"&#123456;"},            // more than five digits
        {u"&#x1;&#x12345;", u"&#x1;&#x12345;"},  // one or five hex digits
    };
    for (const UnescapeCase& c : cases) EXPECT_EQ(Unescape(c.in), c.out) << Show(c.in);
}

TEST(XmlUnescapeTest, LeavesMalformedReferencesAlone)
{
    const char16_t* kept[] = {
        u"&times;",                           // not among the names
        u"&eacute",                           // no ';'
        u"&EACUTE;",                          // names are case-sensitive
        u"&#;",      u"&#x;",     u"&#12a;",  // no digits, or a non-digit inside
        u"&#1a;",    u"&#xZZ;",   u"&#x4G;",  // only digits count
        u"&#0;",     u"&#00000;", u"&#x00;",  // the value 0 would end the text
        u"& amp;",   u"&",        u"a & b",  u"&&amp", u"&verylongname;",
    };
    for (const char16_t* text : kept) EXPECT_EQ(Unescape(text), text) << Show(text);
}

TEST(XmlUnescapeTest, EightBitFormKeepsTheLowByte)
{
    // The literal is split so the hex escape \xE9 does not swallow the following AB as more hex
    // digits.
    EXPECT_EQ(UnescapeA("&eacute;&#65;&#x42;&amp;"),
              "\xE9"
              "AB&");
    EXPECT_EQ(UnescapeA("&#321;"), "A");                             // 0x141: low byte 0x41
    EXPECT_EQ(UnescapeA("&#256;&#x100;&#0;"), "&#256;&#x100;&#0;");  // low byte 0
    EXPECT_EQ(UnescapeA("&times;&lt"), "&times;&lt");
}

TEST(XmlUnescapeTest, NumericFormKeepsNamedEntities)
{
    std::u16string text = u"&amp;&#65;&eacute;&#x42;";
    // The numeric-only form decodes &#...; references and leaves named ones, &amp; included.
    size_t n = llXMLUnescapeNumericW(&text[0]);
    text.resize(n);
    EXPECT_EQ(text, u"&amp;A&eacute;B");
}

TEST(XmlUnescapeTest, RoundTripsEscapedText)
{
    std::u16string original = u"<a href=\"x&y\">it's \t\x01</a>";
    // Escaping then unescaping gives back the original, control characters included.
    EXPECT_EQ(Unescape(Escape(original)), original);
}

}  // namespace
