#include "foundation/xml_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/data_marks.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "tests/param_names.h"

namespace {

std::string Narrow(const char16_t* text)
{
    std::string s;
    if (!text) return "<null>";
    for (; *text; ++text) {
        if (*text < 0x80) {
            s += static_cast<char>(*text);
        } else {
            char buffer[16];
            snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(*text));
            s += buffer;
        }
    }
    return s;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Both texts as printable strings, so failures show them.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(Narrow(actual), Narrow(expected))

// ------------------------------------------------------------------ walking

struct WalkStep {
    int descend;
    int32_t depthLimit;
    const char16_t* name;  // expected element, null for none
    int32_t depth;         // frames on the stack afterwards
    const char16_t* top;   // current element afterwards (null: no frame)
};

struct WalkCase {
    const char* label;
    const char16_t* document;
    std::vector<WalkStep> steps;
};

const WalkCase kWalkCases[] = {
    {"children then siblings then the end",
     u"<a><b/><c>text</c></a>",
     {{1, -1, u"a", 1, u"a"}, {1, -1, u"b", 2, u"b"}, {0, -1, u"c", 2, u"c"}, {0, -1, nullptr, 0, nullptr}}},
    {"depth limit stops at the parent's closing tag",
     u"<a><b/><c>text</c></a>",
     {{1, -1, u"a", 1, u"a"}, {1, -1, u"b", 2, u"b"}, {0, -1, u"c", 2, u"c"}, {0, 0, nullptr, 1, u"a"}}},
    {"depth limit needs that many frames",
     u"<a><b/></a>",
     {{1, 0, nullptr, 0, nullptr}, {1, -1, u"a", 1, u"a"}, {1, 1, nullptr, 1, u"a"}}},
    {"siblings within a limit skip nested content",
     u"<r><a><x/><y>t</y></a><b/></r><s/>",
     {{1, -1, u"r", 1, u"r"}, {1, 0, u"a", 2, u"a"}, {0, 0, u"b", 2, u"b"}, {0, 0, nullptr, 1, u"r"}}},
    {"deeper limit",
     u"<r><a><x/></a></r>",
     {{1, -1, u"r", 1, u"r"}, {1, -1, u"a", 2, u"a"}, {1, 1, u"x", 3, u"x"}, {0, 1, nullptr, 2, u"a"}}},
    {"descending into an element without children goes on after it",
     u"<a><c></c><d/></a>",
     {{1, -1, u"a", 1, u"a"}, {1, -1, u"c", 2, u"c"}, {1, -1, u"d", 2, u"d"}}},
    {"descend on an empty element gives its sibling",
     u"<a><b/><c/></a>",
     {{1, -1, u"a", 1, u"a"}, {1, -1, u"b", 2, u"b"}, {1, -1, u"c", 2, u"c"}}},
    {"closing names compare without case",
     u"<A><b/></a><c/>",
     {{1, -1, u"A", 1, u"A"}, {1, -1, u"b", 2, u"b"}, {0, -1, u"c", 1, u"c"}}},
    {"a closing tag of another element ends the walk",
     u"<a><b></c></a>",
     {{1, -1, u"a", 1, u"a"}, {1, -1, u"b", 2, u"b"}, {1, -1, nullptr, 2, u"b"}}},
    {"a closing tag with an empty stack ends the walk", u"</x><a/>", {{1, -1, nullptr, 0, nullptr}}},
    {"sibling of an element without closing tag",
     u"<a><b>text",
     {{1, -1, u"a", 1, u"a"}, {1, -1, u"b", 2, u"b"}, {0, -1, nullptr, 2, u"b"}}},
    {"a tag cut by the end is not found", u"<a><b", {{1, -1, u"a", 1, u"a"}, {1, -1, nullptr, 1, u"a"}}},
    {"comments and CDATA are skipped",
     u"<a><!-- <b/> --><![CDATA[<c/>]]><d/></a>",
     {{1, -1, u"a", 1, u"a"}, {1, -1, u"d", 2, u"d"}}},
    {"the XML declaration is an element with content",
     u"<?xml version=\"1.0\"?>\r\n<root/>",
     {{1, -1, u"?xml", 1, u"?xml"}, {1, -1, u"root", 2, u"root"}}},
    {"a declaration has no closing tag, so it has no sibling",
     u"<!DOCTYPE x><root></root>",
     {{1, -1, u"!DOCTYPE", 1, u"!DOCTYPE"}, {0, -1, nullptr, 1, u"!DOCTYPE"}}},
    {"blanks, slash and '>' end a name",
     u"<a\tx='1'><b\n/><c>",
     {{1, -1, u"a", 1, u"a"}, {1, -1, u"b", 2, u"b"}, {0, -1, u"c", 2, u"c"}}},
};

class XMLWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(XMLWalkTest, NextChild)
{
    const WalkCase& c = GetParam();
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(c.document), 1);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const WalkStep& s = c.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        char16_t name[kXMLNameSize] = u"unchanged";
        XMLElementFrame* frame = r.NextChild(name, s.descend, s.depthLimit);
        if (s.name) {
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame, r.Top());
            EXPECT_TEXT(name, s.name);
            EXPECT_TEXT(frame->name, s.name);
        } else {
            EXPECT_EQ(frame, nullptr);
        }
        EXPECT_EQ(r.Depth(), s.depth);
        EXPECT_TEXT(r.GetName(), s.top);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, XMLWalkTest, testing::ValuesIn(kWalkCases), LabelParamName());

TEST(XMLReader, FramesOfTags)
{
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(u"<a><bb/><b x='1'></a>"), 1);
    XMLElementFrame f;
    ASSERT_EQ(r.ScanTag(0, u"B", &f), 1);  // "<bb" does not match the name b
    EXPECT_EQ(f.tagStart, 8);
    EXPECT_EQ(f.tagLength, 9);
    EXPECT_EQ(f.nameEnd, 11);
    EXPECT_EQ(f.content, 1);
    EXPECT_TEXT(f.name, u"b");  // as written in the document

    ASSERT_EQ(r.ScanTag(3, nullptr, &f), 1);
    EXPECT_TEXT(f.name, u"bb");
    EXPECT_EQ(f.content, 0);
    ASSERT_EQ(r.ScanTag(17, nullptr, &f), 1);
    EXPECT_TEXT(f.name, u"/a");
    EXPECT_EQ(f.content, 0);
    EXPECT_EQ(r.ScanTag(18, nullptr, &f), 0);
    EXPECT_EQ(r.ScanTag(1000, nullptr, &f), 0);
    EXPECT_EQ(r.ScanTag(-5, u"a", &f), 1);

    ASSERT_EQ(r.SetText(u"<Textbox/><Text/>"), 1);
    ASSERT_EQ(r.ScanTag(0, u"text", &f), 1);
    EXPECT_EQ(f.tagStart, 10);

    ASSERT_EQ(r.SetText(u"<a x='1'"), 1);
    EXPECT_EQ(r.ScanTag(0, nullptr, &f), 0);  // no '>'
    EXPECT_EQ(r.ScanTag(0, u"a", &f), 0);
}

// A tag's length is where its first '>' stands, whatever the length of its
// attributes; a tag the document's end (or a zero) cuts before a '>' is none.
TEST(XMLReader, TagsEndAtTheirFirstClose)
{
    for (int32_t run = 0; run <= 40; ++run) {
        SCOPED_TRACE(run);
        const std::u16string tag = u"<a v='" + std::u16string(size_t(run), u'x') + u"'>";
        for (const char16_t* after : {u"", u"<b>", u"x>"}) {
            XMLReaderClass r;
            const std::u16string text = u"xy" + tag + after;
            ASSERT_EQ(r.SetText(text.c_str()), 1);
            for (const char16_t* name : {u"a", static_cast<const char16_t*>(nullptr)}) {
                XMLElementFrame f;
                ASSERT_EQ(r.ScanTag(0, name, &f), 1);
                EXPECT_EQ(f.tagStart, 2);
                EXPECT_EQ(f.tagLength, int32_t(tag.size()));
            }
        }
        XMLReaderClass cut;
        const std::u16string open = tag.substr(0, tag.size() - 1);
        ASSERT_EQ(cut.SetText(open.c_str()), 1);
        XMLElementFrame f;
        EXPECT_EQ(cut.ScanTag(0, u"a", &f), 0);
        const std::u16string zero = open + std::u16string(1, u'\0') + u">";
        ASSERT_EQ(cut.SetText(zero.c_str(), int32_t(zero.size())), 1);
        EXPECT_EQ(cut.ScanTag(0, nullptr, &f), 0);
    }
}

TEST(XMLReader, FindChild)
{
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(u"<root><Textbox id='1'/><text id='2' kind='Big'>t</text>"
                        u"<group><TEXT id='3' kind='big'/></group></root>"),
              1);
    struct Case {
        const char16_t* name;
        const char16_t* attribute;
        const char16_t* value;
        int caseInsensitive;
        const char16_t* found;  // name of the element found, null for none
        const char16_t* id;     // its id attribute, null for none
    } cases[] = {
        {u"text", nullptr, nullptr, 0, u"text", u"2"},     {u"TEXTBOX", nullptr, nullptr, 0, u"Textbox", u"1"},
        {u"text", u"kind", u"big", 0, u"TEXT", u"3"},      {u"text", u"kind", u"BIG", 1, u"text", u"2"},
        {u"text", u"kind", u"small", 1, nullptr, nullptr}, {u"textbox", u"kind", nullptr, 0, nullptr, nullptr},
        {u"textbox", u"id", nullptr, 0, u"Textbox", u"1"}, {u"Group", nullptr, nullptr, 0, u"group", nullptr},
        {u"tex", nullptr, nullptr, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        r.Reset();
        XMLElementFrame* f = r.FindChild(c.name, c.attribute, c.value, c.caseInsensitive, -1);
        EXPECT_TEXT(f ? f->name : nullptr, c.found);
        EXPECT_TEXT(r.GetAttribute(u"id"), c.id);
    }

    // Repeated calls go on in document order.
    r.Reset();
    ASSERT_NE(r.FindChild(u"text", nullptr, nullptr, 0, -1), nullptr);
    ASSERT_NE(r.FindChild(u"text", nullptr, nullptr, 0, -1), nullptr);
    EXPECT_TEXT(r.GetAttribute(u"id"), u"3");
    EXPECT_EQ(r.FindChild(u"text", nullptr, nullptr, 0, -1), nullptr);

    // Within a subtree.
    r.Reset();
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    ASSERT_NE(r.FindChild(u"group", nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(r.Depth(), 2);
    ASSERT_NE(r.FindChild(u"text", nullptr, nullptr, 0, 1), nullptr);
    EXPECT_TEXT(r.GetAttribute(u"id"), u"3");
    EXPECT_EQ(r.FindChild(u"text", nullptr, nullptr, 0, 1), nullptr);
}

TEST(XMLReader, FindCloseCountsNesting)
{
    XMLReaderClass r;
    const std::u16string doc = u"<a><a/><a>x<b>y</b></a><!-- </a> --><c></c></a><z/>";
    ASSERT_EQ(r.SetText(doc.c_str()), 1);
    XMLElementFrame* a = r.NextChild(nullptr, 1);
    ASSERT_NE(a, nullptr);
    XMLElementFrame f = *a;
    ASSERT_EQ(r.FindClose(&f), 1);
    EXPECT_EQ(f.tagStart, static_cast<int32_t>(doc.find(u"</a><z/>")));
    EXPECT_TEXT(f.name, u"/a");

    // Names are not compared: the first closing tag at level 1 answers.
    ASSERT_EQ(r.SetText(u"<a><b></c></a>"), 1);
    f = *r.NextChild(nullptr, 1);
    ASSERT_EQ(r.FindClose(&f), 1);
    EXPECT_EQ(f.tagStart, 10);

    ASSERT_EQ(r.SetText(u"<a><b></b>"), 1);
    f = *r.NextChild(nullptr, 1);
    EXPECT_EQ(r.FindClose(&f), 0);
}

TEST(XMLReader, FindNext)
{
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(u"<a><b k='1'/><c><B k='2'/></c></a>"), 1);
    char16_t name[kXMLNameSize];
    const char16_t* all[] = {u"a", u"b", u"c", u"B", u"/c", u"/a"};
    for (const char16_t* expected : all) {
        ASSERT_NE(r.FindNext(name, nullptr), nullptr);
        EXPECT_TEXT(name, expected);
        EXPECT_EQ(r.Depth(), 1);  // the found frame replaces the current one
    }
    EXPECT_EQ(r.FindNext(name, nullptr), nullptr);

    r.Reset();
    ASSERT_NE(r.FindNext(name, u"b"), nullptr);
    EXPECT_TEXT(r.GetAttribute(u"k"), u"1");
    ASSERT_NE(r.FindNext(nullptr, u"b"), nullptr);
    EXPECT_TEXT(r.GetAttribute(u"k"), u"2");
    EXPECT_EQ(r.FindNext(nullptr, u"b"), nullptr);

    r.Reset();
    ASSERT_NE(r.FindNext(name, u"b", u"k", u"2"), nullptr);
    EXPECT_TEXT(name, u"B");
    r.Reset();
    EXPECT_EQ(r.FindNext(name, u"b", u"k", u"3"), nullptr);

    // From a nested position, also outside the current element.
    r.Reset();
    r.NextChild(nullptr, 1);
    r.NextChild(nullptr, 1);  // b
    ASSERT_EQ(r.Depth(), 2);
    ASSERT_NE(r.FindNext(name, u"c"), nullptr);
    EXPECT_EQ(r.Depth(), 2);
    EXPECT_EQ(r.FindNext(name, u"a"), nullptr);
}

TEST(XMLReader, UngetTagFindsTheSameTagAgain)
{
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(u"<a><b/><c/></a>"), 1);
    EXPECT_EQ(r.UngetTag(), 0);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    const XMLElementFrame before = *r.Top();
    ASSERT_EQ(r.UngetTag(), 1);
    EXPECT_EQ(r.Top()->tagStart, before.tagStart - 1);
    EXPECT_EQ(r.Top()->tagLength, 0);
    EXPECT_EQ(r.Top()->nameEnd, before.tagStart - 1);
    EXPECT_EQ(r.GetAttribute(u"x"), nullptr);

    char16_t name[kXMLNameSize];
    ASSERT_NE(r.NextChild(name, 0), nullptr);
    EXPECT_TEXT(name, u"b");
    EXPECT_EQ(r.Top()->tagStart, before.tagStart);
    ASSERT_NE(r.FindNext(name, nullptr), nullptr);
    EXPECT_TEXT(name, u"c");
    ASSERT_EQ(r.UngetTag(), 1);
    ASSERT_NE(r.FindNext(name, nullptr), nullptr);
    EXPECT_TEXT(name, u"c");

    // At the document's start.
    r.Reset();
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    ASSERT_EQ(r.UngetTag(), 1);
    ASSERT_NE(r.FindNext(name, nullptr), nullptr);
    EXPECT_TEXT(name, u"a");
}

TEST(XMLReader, PushPopSwap)
{
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(u"<a><b/></a>"), 1);
    EXPECT_EQ(r.Top(), nullptr);
    EXPECT_EQ(r.Push(), 0);
    EXPECT_EQ(r.Pop(), 0);
    EXPECT_EQ(r.SwapTop(), 0);

    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_EQ(r.SwapTop(), 0);
    ASSERT_EQ(r.Push(), 1);  // a saved
    EXPECT_EQ(r.Depth(), 2);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);  // b
    EXPECT_EQ(r.Depth(), 3);
    ASSERT_EQ(r.SwapTop(), 1);
    EXPECT_TEXT(r.GetName(), u"a");
    XMLElementFrame out;
    ASSERT_EQ(r.PopFrame(&out), 1);
    EXPECT_TEXT(out.name, u"a");
    EXPECT_TEXT(r.GetName(), u"b");
    EXPECT_EQ(r.Pop(), 1);
    EXPECT_EQ(r.Pop(), 1);
    EXPECT_EQ(r.Pop(), 0);

    // An explicit frame, and a frame of the stack itself.
    ASSERT_EQ(r.Push(&out), 1);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(r.Push(r.Top()), 1);  // grows the store
    EXPECT_EQ(r.Depth(), 301);
    EXPECT_TEXT(r.GetName(), u"a");
    r.Reset();
    EXPECT_EQ(r.Depth(), 0);
    EXPECT_EQ(r.HasContent(), 0);
    EXPECT_EQ(r.GetLineNumber(), -1);
    EXPECT_EQ(r.GetName(), nullptr);
}

// --------------------------------------------------------------- attributes

struct AttributeCase {
    const char16_t* document;  // its first element is asked
    const char16_t* attribute;
    const char16_t* expected;  // null: absent
};

const AttributeCase kAttributeCases[] = {
    {u"<e xname=\"1\" name=\"2\"/>", u"name", u"2"},
    {u"<e width=100/>", u"width", u"100"},
    {u"<e width=100>", u"width", u"100"},
    {u"<e a='x' b=\"y\"/>", u"b", u"y"},
    {u"<e A = \"v\"/>", u"a", u"v"},
    {u"<e\tv=\"tab\"/>", u"v", u"tab"},
    {u"<e v = 'x' />", u"v", u"x"},
    {u"<e v='it\"s'/>", u"v", u"it\"s"},
    {u"<e v=\"\"/>", u"v", u""},
    // A '>' inside quotes ends the tag, yet the quoted value runs on.
    {u"<e v=\"a>b\"/>", u"v", u"a>b"},
    // A bare value stops at an unescaped '>' only.
    {u"<e v=x\\>y/>", u"v", u"x\\>y"},
    {u"<e v=a/b/>", u"v", u"a/b"},
    {u"<e v=\"unterminated/>", u"v", u"unterminated/>"},
    // Found only after a blank and before '='.
    {u"<e data-name=\"3\"/>", u"name", nullptr},
    {u"<e name2=\"x\"/>", u"name", nullptr},
    {u"<e name/>", u"name", nullptr},
    {u"<e/>", u"v", nullptr},
    {u"<e>v=\"1\"</e>", u"v", nullptr},
    {u"<e v=\"1\"/>", u"", nullptr},
    // Names are told apart by their lowered first characters first: names
    // whose first characters differ by 64 ('!' and 'a'), a first letter
    // outside ASCII in either case, a name that shares only its first letter.
    {u"<e !x=1 ax=2/>", u"ax", u"2"},
    {u"<e !x=1 ax=2/>", u"!x", u"1"},
    {u"<e !x=1/>", u"ax", nullptr},
    {u"<e Ax=1/>", u"aX", u"1"},
    {u"<e \u00C9t\u00E9=1/>", u"\u00E9t\u00C9", u"1"},
    {u"<e \u00E9=1/>", u"\u00C9", u"1"},
    {u"<e \u00C9=1/>", u"\u0089", nullptr},
    {u"<e size=1 spacing=2/>", u"scale", nullptr},
    {u"<e size=1 spacing=2/>", u"spacing", u"2"},
    // A name that does not stand after a blank matches no first character.
    {u"<e a='1'b=2/>", u"b", nullptr},
    // A name inside another attribute's value is text of that value, with
    // either quote, whatever it looks like.
    {u"<e title=\"a name=b\" name=\"c\"/>", u"name", u"c"},
    {u"<e title=\"a name=b\"/>", u"name", nullptr},
    {u"<e t='x name=\"y\"' name='z'/>", u"name", u"z"},
    {u"<e t=\"x=' name='y\" name=w/>", u"name", u"w"},
    {u"<e t = \"name=1\" n\tame=2 name = 3/>", u"name", u"3"},
    // The walk goes on after a name without a value, or a '=' without a name.
    {u"<e flag name=1/>", u"name", u"1"},
    {u"<e =\"name=1\" name=2/>", u"name", u"2"},
    // A quoted value that runs past the tag's '>' hides what follows it.
    {u"<e t=\"a>b name=1\"/>", u"name", nullptr},
    // Decoding: entities once, CDATA verbatim, comments dropped.
    {u"<e v=\"&amp;lt;\"/>", u"v", u"&lt;"},
    {u"<e v=\"&amp;amp;\"/>", u"v", u"&amp;"},
    {u"<e v=\"a<!-- c -->b\"/>", u"v", u"ab"},
    {u"<e v=\"&lt;!-- x --&gt;\"/>", u"v", u"<!-- x -->"},
    {u"<e v=\"<![CDATA[&amp;]]>\"/>", u"v", u"&amp;"},
    {u"<e v=\"<![CDATA[a]]>&amp;<!--c-->&lt;\"/>", u"v", u"a&<"},
    {u"<e v=\"<![CDATA[&amp;\"/>", u"v", u"<![CDATA[&"},
    {u"<e v=\"&eacute;&#65;&#x42;\"/>", u"v", u"\u00E9AB"},
};

class XMLAttributeTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(XMLAttributeTest, GetAttribute)
{
    const AttributeCase& c = GetParam();
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(c.document), 1);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_TEXT(r.GetAttribute(c.attribute), c.expected);
    int32_t start = -1;
    int32_t end = -1;
    EXPECT_EQ(r.FindAttribute(r.Top(), c.attribute, &start, &end), c.expected ? 1 : 0);
}

// Named by position and document, which alone may repeat.
INSTANTIATE_TEST_SUITE_P(Table, XMLAttributeTest, testing::ValuesIn(kAttributeCases),
                         [](const testing::TestParamInfo<AttributeCase>& info) {
                             return std::to_string(info.index) + "_" + ParamName(info.param.document);
                         });

TEST(XMLReader, FindAttributeLocatesTheValueInPlace)
{
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(u"<e v=\"abc\" w=x/>"), 1);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    int32_t start = 0;
    int32_t end = 0;
    ASSERT_EQ(r.FindAttribute(r.Top(), u"V", &start, &end), 1);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 9);
    ASSERT_EQ(r.FindAttribute(r.Top(), u"w", &start, &end), 1);
    EXPECT_EQ(start, 13);
    EXPECT_EQ(end, 14);
    EXPECT_EQ(r.FindAttribute(nullptr, u"w", &start, &end), 0);
}

// The attributes of the last tag asked about are kept: asking about
// another tag, a tag of more attributes than are kept, or a new document at
// the same offsets answers from that tag, never from the one before.
TEST(XMLReader, AttributesOfEachTagWhateverWasAskedBefore)
{
    XMLReaderClass r;
    std::u16string many = u"<m";
    // a0="a" ... A39="n": each value the letter of its place.
    auto name = [](int i) {
        const std::string digits = std::to_string(i);
        return std::u16string(i % 2 ? u"A" : u"a") + std::u16string(digits.begin(), digits.end());
    };
    for (int i = 0; i < 40; ++i) many += u" " + name(i) + u"=\"" + std::u16string(1, char16_t(u'a' + i % 26)) + u"\"";
    many += u"/>";
    const std::u16string text = u"<e v=\"1\" w=\"2\"/><f w=\"3\"/>" + many;
    ASSERT_EQ(r.SetText(text.c_str()), 1);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    const XMLElementFrame e = *r.Top();
    ASSERT_NE(r.NextChild(nullptr, 0), nullptr);
    const XMLElementFrame f = *r.Top();
    ASSERT_NE(r.NextChild(nullptr, 0), nullptr);
    const XMLElementFrame m = *r.Top();
    struct Ask {
        const XMLElementFrame* frame;
        const char16_t* name;
        int found;
        int32_t length;  // of the value
    } asks[] = {
        {&e, u"w", 1, 1},   {&f, u"v", 0, 0},   {&f, u"W", 1, 1},   {&e, u"v", 1, 1},
        {&m, u"A0", 1, 1},  {&m, u"a40", 0, 0}, {&m, u"a31", 1, 1}, {&e, u"w", 1, 1},
        {&m, u"a39", 1, 1}, {&m, u"b", 0, 0},   {&m, u"A3", 1, 1},  {&f, u"w", 1, 1},
    };
    for (const Ask& ask : asks) {
        int32_t start = -1, end = -1;
        EXPECT_EQ(r.FindAttribute(ask.frame, ask.name, &start, &end), ask.found) << ParamName(ask.name);
        if (ask.found) {
            EXPECT_EQ(end - start, ask.length);
        }
    }
    // The 33rd to 40th attributes of <m> (past what is kept) and their values.
    for (int i = 0; i < 40; ++i) {
        int32_t start = -1, end = -1;
        ASSERT_EQ(r.FindAttribute(&m, name(i).c_str(), &start, &end), 1) << i;
        EXPECT_EQ(r.GetDocument()[start], char16_t(u'a' + i % 26)) << i;
    }
    // A new document whose tag lies at the same offsets.
    ASSERT_EQ(r.SetText(u"<e x=\"4\" y=\"5\"/>"), 1);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_EQ(r.FindAttribute(r.Top(), u"v", nullptr, nullptr), 0);
    EXPECT_TEXT(r.GetAttribute(u"x"), u"4");
}

TEST(XMLReader, TrimmedAnd8BitValues)
{
    XMLReaderClass r;
    // c comes last: the '>' of its "]]>" ends the tag.
    ASSERT_EQ(r.SetText(u"<e v=\" \tx y \" u=\"\u20AC\u0141&eacute;\" k=\"&lt;!--k--&gt;\""
                        u" p=\" &amp; \" c=\"<![CDATA[&amp;]]>\"/>"),
              1);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_TEXT(r.GetAttributeTrim(u"v"), u"x y");
    EXPECT_EQ(r.GetAttributeTrim(u"none"), nullptr);

    EXPECT_STREQ(r.GetAttributeA(u"u"), "\x80 \xE9");
    EXPECT_STREQ(r.GetAttributeA(u"c"), "&amp;");
    EXPECT_STREQ(r.GetAttributeA(u"k"), "<!--k-->");
    EXPECT_STREQ(r.GetAttributeTrimA(u"p"), "&");
    EXPECT_STREQ(r.GetAttributeA(u"v"), " \tx y ");
    EXPECT_EQ(r.GetAttributeA(u"none"), nullptr);
    EXPECT_EQ(r.GetAttributeTrimA(u"none"), nullptr);

    // A value larger than the scratch's first block.
    std::u16string big = u"<e v=\"" + std::u16string(20000, u'x') + u"&amp;\"/>";
    ASSERT_EQ(r.SetText(big.c_str()), 1);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_EQ(std::u16string(r.GetAttribute(u"v")), std::u16string(20000, u'x') + u"&");
    EXPECT_EQ(std::string(r.GetAttributeA(u"v")), std::string(20000, 'x') + "&");
}

// A trimmed value is the value with its units 0-32 taken off both ends
// after it is decoded: also where decoding makes or removes blanks and
// where a data mark stands among the blanks.
TEST(XMLReader, TrimmedValuesAreTheDecodedValuesTrimmed)
{
    const std::u16string open(1, kDataMarkOpen), close(1, kDataMarkClose);
    const std::u16string values[] = {
        u"",
        u" ",
        u" \t\r\n",
        u"x",
        u" x ",
        u"\t12\n",
        u"&#32;x&#32;",
        u" &amp; ",
        u"&#9;&lt;&gt;",
        u" " + open + u" a " + close + u" ",
        open + close,
        u"\x1f\x01a\x7f ",
        u" \u00a0x\u3000 ",
    };
    for (const std::u16string& value : values) {
        SCOPED_TRACE(Narrow(value.c_str()));
        for (const char16_t* quote : {u"\"", u"'"}) {
            const std::u16string text = u"<e a=" + std::u16string(quote) + value + quote + u"/>";
            XMLReaderClass r;
            ASSERT_EQ(r.SetText(text.c_str()), 1);
            ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
            ASSERT_NE(r.GetAttribute(u"a"), nullptr);
            const std::u16string whole = r.GetAttribute(u"a");
            std::u16string trimmed = whole;
            llStrTrimW(&trimmed[0]);
            trimmed.resize(std::char_traits<char16_t>::length(trimmed.c_str()));
            EXPECT_EQ(std::u16string(r.GetAttributeTrim(u"a")), trimmed);
            const XMLTagAttributes& index = r.AttributesOf(*r.Top());
            ASSERT_EQ(index.Count(), 1);
            EXPECT_EQ(std::u16string(r.AttributeValue(index[0], 1)), trimmed);
            EXPECT_EQ(std::u16string(r.AttributeValue(index[0], 0)), whole);
        }
    }
}

// A value holding an entity or a data mark at any offset, of any length
// around the blocks the reader looks at at once, is decoded and stripped;
// one of plain units is the units as written. The tag ends the document,
// so that a value's last units stand next to its end.
TEST(XMLReader, ValuesOfEveryLengthAreDecodedWhereverTheirMarkupStands)
{
    const std::u16string marked[][2] = {
        {u"&amp;", u"&"},
        {std::u16string(1, kDataMarkOpen), u""},
        {std::u16string(1, kDataMarkClose), u""},
        {u"&lt;", u"<"},
    };
    for (int32_t length = 0; length <= 20; ++length) {
        for (int32_t at = 0; at <= length; ++at) {
            for (const auto& mark : marked) {
                SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(at) + ": " + Narrow(mark[0].c_str()));
                const std::u16string plain(size_t(length), u'x');
                const std::u16string value = plain.substr(0, size_t(at)) + mark[0] + plain.substr(size_t(at));
                const std::u16string text = u"<e a='" + value + u"' b='" + plain + u"'/>";
                XMLReaderClass r;
                ASSERT_EQ(r.SetText(text.c_str()), 1);
                ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
                EXPECT_EQ(std::u16string(r.GetAttribute(u"a")),
                          plain.substr(0, size_t(at)) + mark[1] + plain.substr(size_t(at)));
                EXPECT_EQ(std::u16string(r.GetAttribute(u"b")), plain);
            }
        }
    }
}

// -------------------------------------------------------------------- texts

TEST(XMLReader, TextGetters)
{
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(u"<t>one<t>two</t>three</t>"
                        u"<p>a &amp; <![CDATA[<b>&amp;]]> c<!-- z --></p>"
                        u"<q>x</qq></q>"),
              1);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_TEXT(r.GetText(0), u"one<t>two");  // no nesting count
    EXPECT_TEXT(r.GetInnerText(0), u"one<t>two</t>three");
    EXPECT_TEXT(r.GetLeadingText(0), u"one");
    EXPECT_TEXT(r.GetAttribute(nullptr), u"one");

    ASSERT_NE(r.FindNext(nullptr, u"p"), nullptr);
    EXPECT_TEXT(r.GetText(0), u"a &amp; <![CDATA[<b>&amp;]]> c<!-- z -->");
    EXPECT_TEXT(r.GetText(1), u"a & <b>&amp; c");
    EXPECT_TEXT(r.GetInnerText(1), u"a & <b>&amp; c");
    EXPECT_TEXT(r.GetLeadingText(1), u"a & <b>&amp; c");
    EXPECT_TEXT(r.GetAttribute(nullptr), u"a & <b>&amp; c");
    EXPECT_TEXT(r.GetAttributeTrim(nullptr), u"a & <b>&amp; c");

    ASSERT_NE(r.FindNext(nullptr, u"q"), nullptr);
    EXPECT_TEXT(r.GetText(0), u"x</qq>");  // "</qq" is not the closing tag of q

    ASSERT_EQ(r.SetText(u"<e/>after<f>text"), 1);
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_EQ(r.GetText(1), nullptr);
    EXPECT_EQ(r.GetInnerText(1), nullptr);
    EXPECT_EQ(r.GetAttribute(nullptr), nullptr);
    EXPECT_TEXT(r.GetLeadingText(1), u"after");
    ASSERT_NE(r.NextChild(nullptr, 0), nullptr);
    EXPECT_EQ(r.GetText(1), nullptr);
    EXPECT_EQ(r.GetInnerText(1), nullptr);
    EXPECT_TEXT(r.GetLeadingText(1), u"text");  // to the document's end
    EXPECT_TEXT(r.GetAttribute(nullptr), u"text");

    r.Reset();
    EXPECT_EQ(r.GetLeadingText(1), nullptr);
    EXPECT_EQ(r.GetAttribute(u"x"), nullptr);
}

// ------------------------------------------------------------- line numbers

// Lines asked for in any order, as messages do, agree with a count from the
// start (the reader goes on from its last count when it can).
TEST(XMLReader, LineNumbersInAnyOrder)
{
    const std::u16string text = u"a\r\nb\n\r\r\rc\n\n\r\nd\re\r\n\n<x/>\r";
    auto naive = [&](int32_t offset) {
        int32_t lines = 0;
        for (int32_t i = 0; i < offset; ++i) {
            const char16_t c = text[size_t(i)];
            if (c != u'\r' && c != u'\n') continue;
            ++lines;
            const char16_t pair = c == u'\r' ? u'\n' : u'\r';
            if (i + 1 < offset && text[size_t(i) + 1] == pair) ++i;
        }
        return lines;
    };
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(text.c_str()), 1);
    const int32_t length = int32_t(text.size());
    std::vector<int32_t> offsets;
    for (int32_t i = 1; i < length; ++i) offsets.push_back(i);      // forwards
    for (int32_t i = length - 1; i > 0; --i) offsets.push_back(i);  // backwards
    for (int32_t i = 1; i < length; i += 3) offsets.push_back(i);   // jumps
    // Every step back, short or long, and forth again.
    for (int32_t far = 1; far < length; ++far) {
        for (int32_t near = 1; near <= far; ++near) {
            offsets.push_back(far);
            offsets.push_back(near);
        }
    }
    for (int32_t offset : offsets) EXPECT_EQ(r.CountLines(offset), naive(offset)) << offset;
    // A new document starts counting afresh.
    ASSERT_EQ(r.SetText(u"\n<x/>"), 1);
    EXPECT_EQ(r.CountLines(1), 1);
}

// A search that found nothing is remembered, and later searches further on
// are answered from it; the last search that found a tag is remembered too,
// and the same search answered from it. Both must answer as a fresh reader
// does, also around comments, CDATA sections and attribute values that look
// like them.
TEST(XMLReader, RememberedMissesAnswerAsFreshSearches)
{
    const char16_t* documents[] = {
        u"<a><b><text>x<text>y<text>z",
        u"<a x='<!--'>1</a><text>2<!-- </text> -->3<text>4</text>5<![CDATA[</text>]]>6<text>",
        u"<t><!-- open </t> never closed <t>",
        u"<p><![CDATA[ <q> ]]><q><!----><q/><!-- --></p><q",
        u"<Text><!----><Text><!----><Text><!----></TEXT>",
    };
    const char16_t* names[] = {u"/text", u"text", u"/t", u"q", u"/p", u"/a"};
    for (const char16_t* document : documents) {
        SCOPED_TRACE(Narrow(document));
        XMLReaderClass warm;
        ASSERT_EQ(warm.SetText(document), 1);
        const int32_t length = warm.GetLength();
        for (int pass = 0; pass < 2; ++pass) {
            for (const char16_t* name : names) {
                for (int32_t offset = 0; offset <= length; ++offset) {
                    XMLReaderClass fresh;
                    ASSERT_EQ(fresh.SetText(document), 1);
                    XMLElementFrame a{}, b{};
                    const int found = fresh.ScanTag(offset, name, &a);
                    // The same search again, from a reader that may
                    // remember it.
                    for (int again = 0; again < 2; ++again) {
                        ASSERT_EQ(warm.ScanTag(offset, name, &b), found) << Narrow(name) << " from " << offset;
                        if (!found) continue;
                        EXPECT_EQ(a.tagStart, b.tagStart) << Narrow(name) << " from " << offset;
                        EXPECT_EQ(a.tagLength, b.tagLength) << Narrow(name) << " from " << offset;
                        EXPECT_EQ(a.nameEnd, b.nameEnd) << Narrow(name) << " from " << offset;
                        EXPECT_EQ(a.content, b.content) << Narrow(name) << " from " << offset;
                        EXPECT_EQ(Narrow(a.name), Narrow(b.name)) << Narrow(name) << " from " << offset;
                    }
                }
            }
        }
    }
}

// What a reader remembers of its searches is of its document: another
// document, also one of the same length in the same place, is searched.
TEST(XMLReader, SearchesOfAnotherDocumentAreSearchedAgain)
{
    XMLReaderClass r;
    XMLElementFrame f{};
    ASSERT_EQ(r.SetText(u"<a>x</b>yy</b>"), 1);
    ASSERT_EQ(r.ScanTag(3, u"/b", &f), 1);
    EXPECT_EQ(f.tagStart, 4);
    ASSERT_EQ(r.SetText(u"<a>xy</b>y</b>"), 1);
    ASSERT_EQ(r.ScanTag(3, u"/b", &f), 1);
    EXPECT_EQ(f.tagStart, 5);
    ASSERT_EQ(r.ScanTag(3, u"/B", &f), 1);
    EXPECT_EQ(f.tagStart, 5);
    EXPECT_EQ(r.ScanTag(3, u"/bb", &f), 0);
    ASSERT_EQ(r.ScanTag(6, u"/b", &f), 1);
    EXPECT_EQ(f.tagStart, 10);
    char16_t* adopted = static_cast<char16_t*>(llMemAlloc(15 * sizeof(char16_t)));
    ASSERT_NE(adopted, nullptr);
    std::memcpy(adopted, u"<a>xyz</b></b>", 15 * sizeof(char16_t));
    ASSERT_EQ(r.AdoptText(adopted, 14), 1);
    ASSERT_EQ(r.ScanTag(6, u"/b", &f), 1);
    EXPECT_EQ(f.tagStart, 6);
    r.FreeText();
    EXPECT_EQ(r.ScanTag(6, u"/b", &f), 0);
}

TEST(XMLReader, LineNumbers)
{
    struct Case {
        const char16_t* document;
        int32_t line;
    } cases[] = {
        {u"<x/>", 0},     {u"a\r\nb\r\n<x/>", 2}, {u"\n\n<x/>", 2},   {u"\r\r<x/>", 2},
        {u"\n\r<x/>", 1}, {u"\r\n\r\n<x/>", 2},   {u"\n\r\n<x/>", 2}, {u"<a>\r\n <b/>\r<c/>\n\r\n\r<x/>", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.document));
        XMLReaderClass r;
        ASSERT_EQ(r.SetText(c.document), 1);
        ASSERT_NE(r.FindNext(nullptr, u"x"), nullptr);
        EXPECT_EQ(r.GetLineNumber(), c.line);
        EXPECT_EQ(r.CountLines(r.Top()->tagStart), c.line);
        EXPECT_EQ(r.CountLines(r.GetLength()), 0);  // at or beyond the end
        EXPECT_EQ(r.CountLines(1 << 30), 0);
    }
}

// A tag turned back for the next walk is still the current element, and a
// message about it names its line, not the line before it.
TEST(XMLReader, TurnedBackTagKeepsItsLine)
{
    struct Case {
        const char16_t* document;
        int32_t line;
    } cases[] = {
        {u"<x/>", 0},         {u"\n<x/>", 1},       {u"<a/>\r\n<x/>", 1},
        {u"<a/>\n\r<x/>", 1}, {u"a\r\rb\n<x/>", 3}, {u"<a/> <x/>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.document));
        XMLReaderClass r;
        ASSERT_EQ(r.SetText(c.document), 1);
        ASSERT_NE(r.FindNext(nullptr, u"x"), nullptr);
        ASSERT_EQ(r.UngetTag(), 1);
        EXPECT_EQ(r.GetLineNumber(), c.line);
        char16_t name[kXMLNameSize];
        ASSERT_NE(r.FindNext(name, nullptr), nullptr);
        EXPECT_TEXT(name, u"x");
        EXPECT_EQ(r.GetLineNumber(), c.line);
    }
}

// -------------------------------------------------------------------- names

TEST(XMLReader, LongNamesAreCutAt47)
{
    const std::u16string n50(50, u'n');
    const std::u16string n47(47, u'n');
    const std::u16string n48(48, u'm');
    const std::u16string doc =
        u"<" + n50 + u" a='1'><b/></" + n50 + u"><c/><" + n48 + u">x</" + n48 + u"><" + n47 + u">y</" + n47 + u">";
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(doc.c_str()), 1);
    char16_t name[kXMLNameSize];
    ASSERT_NE(r.NextChild(name, 1), nullptr);
    EXPECT_EQ(std::u16string(name), n47);
    EXPECT_EQ(std::u16string(r.GetName()), n47);
    EXPECT_TEXT(r.GetAttribute(u"a"), u"1");
    ASSERT_NE(r.NextChild(name, 1), nullptr);
    EXPECT_TEXT(name, u"b");
    // The closing tag of the long element still closes it.
    ASSERT_NE(r.NextChild(name, 0), nullptr);
    EXPECT_TEXT(name, u"c");
    EXPECT_EQ(r.Depth(), 1);
    ASSERT_NE(r.NextChild(name, 0), nullptr);
    EXPECT_EQ(std::u16string(name), std::u16string(47, u'm'));
    ASSERT_NE(r.NextChild(name, 0), nullptr);
    EXPECT_EQ(std::u16string(name), n47);
    EXPECT_TEXT(r.GetText(1), u"y");  // a 47-character name finds its closing tag
    EXPECT_EQ(r.NextChild(name, 0), nullptr);

    r.Reset();
    ASSERT_NE(r.FindChild(n50.c_str(), nullptr, nullptr, 0, -1), nullptr);
    EXPECT_EQ(r.Top()->tagStart, 0);
}

// ------------------------------------------------------------------ loading

TEST(XMLReader, Loading)
{
    XMLReaderClass r;
    EXPECT_EQ(r.GetDocument(), nullptr);
    EXPECT_EQ(r.NextChild(nullptr, 1), nullptr);
    EXPECT_EQ(r.GetDocumentCopy(), nullptr);

    ASSERT_EQ(r.SetText(u"<a/><b/>", 4), 1);
    EXPECT_EQ(r.GetLength(), 4);
    EXPECT_TEXT(r.GetDocument(), u"<a/>");
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_EQ(r.NextChild(nullptr, 1), nullptr);

    // A new text empties the stack; the text may come from the old document.
    ASSERT_EQ(r.SetText(r.GetDocument() + 1), 1);
    EXPECT_EQ(r.Depth(), 0);
    EXPECT_TEXT(r.GetDocument(), u"a/>");
    char16_t* copy = r.GetDocumentCopy();
    EXPECT_TEXT(copy, u"a/>");
    EXPECT_NE(copy, r.GetDocument());

    ASSERT_EQ(r.SetTextA("<e v=\"\x80\x81\xE9\"/>\0<f/>", 17), 1);
    EXPECT_EQ(r.GetLength(), 12);  // conversion stops at the zero byte
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_TEXT(r.GetAttribute(u"v"), u"\u20AC \u00E9");
    ASSERT_EQ(r.SetTextA("<a/><b/>", 4), 1);
    EXPECT_TEXT(r.GetDocument(), u"<a/>");

    EXPECT_EQ(r.SetText(nullptr), 0);
    EXPECT_EQ(r.GetDocument(), nullptr);
    EXPECT_EQ(r.SetTextA(nullptr), 0);
    r.FreeText();
    EXPECT_EQ(r.GetDocument(), nullptr);
    EXPECT_EQ(r.GetLength(), 0);
}

TEST(XMLReader, AdoptedTextIsReadInPlaceAndFreedByTheReader)
{
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(u"<old/>"), 1);
    const std::u16string text = u"<a x='1'/><b/>";
    char16_t* block = static_cast<char16_t*>(llMemAlloc((text.size() + 1) * 2));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, text.c_str(), (text.size() + 1) * 2);
    ASSERT_EQ(r.AdoptText(block, int32_t(text.size())), 1);
    EXPECT_EQ(r.GetDocument(), block);  // no copy
    EXPECT_EQ(r.GetLength(), int32_t(text.size()));
    ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
    EXPECT_TEXT(r.GetAttribute(u"x"), u"1");

    // A refused block is freed all the same (the sanitizer reports a leak
    // otherwise), and the reader is left empty.
    char16_t* refused = static_cast<char16_t*>(llMemAlloc(2));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(r.AdoptText(refused, -1), 0);
    EXPECT_EQ(r.GetDocument(), nullptr);
    EXPECT_EQ(r.AdoptText(nullptr, 0), 0);
}

TEST(XMLReader, LoadFile)
{
    const std::string path = testing::TempDir() + "xml_reader_" + std::to_string(getpid()) + ".xml";
    const std::u16string wpath = Wide(path);
    struct Case {
        std::string bytes;
        const char16_t* value;
    } cases[] = {
        {"\xEF\xBB\xBF<e v=\"\xC3\xA9\"/>", u"\u00E9"},                               // UTF-8 with its mark
        {std::string("\xFF\xFE<\0e\0 \0v\0=\0'\0\x42\x30'\0/\0>\0", 22), u"\u3042"},  // UTF-16 LE
        {"<e v=\"\x80\"/>", u"\u0080"},                                               // bytes widened as Latin-1
    };
    for (const Case& c : cases) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        fclose(f);
        XMLReaderClass r;
        ASSERT_EQ(r.LoadFile(wpath.c_str()), 1);
        ASSERT_NE(r.NextChild(nullptr, 1), nullptr);
        EXPECT_TEXT(r.GetAttribute(u"v"), c.value);
    }
    remove(path.c_str());
    XMLReaderClass r;
    ASSERT_EQ(r.SetText(u"<a/>"), 1);
    EXPECT_EQ(r.LoadFile(wpath.c_str()), 0);
    EXPECT_EQ(r.GetDocument(), nullptr);
    EXPECT_EQ(r.LoadFile(nullptr), 0);
}

// ------------------------------------------------------------ text helpers

TEST(XMLTextHelpers, FindTag)
{
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        int expected;  // index, -1 for none
    } cases[] = {
        {u"x<!-- <a> --><a>", u"<a", 13},
        {u"<![CDATA[<a>]]><a>", u"<a", 15},
        {u"<!-- <a>", u"<a", -1},
        {u"<![CDATA[<a>", u"<", -1},
        {u"<!---->x<a>", u"<", 8},
        {u"<!DOCTYPE x><a>", u"<", 0},
        {u"<B>", u"<b", 0},
        {u"<ab>", u"<a", 0},
        {u"</a><a>", u"<a", 4},
        {u"abc", u"<", -1},
        {u"", u"<", -1},
        // A '!' that opens no section nor comment is a tag's first character.
        {u"<!DOCTYPE x><a>", u"<!doctype", 0},
        {u"<!-x><a>", u"<a", 5},
        {u"<![CDAT<a>", u"<a", 7},
        {u"x<!", u"<", 1},
        {u"x<!", u"<a", -1},
        {u"a<", u"<", 1},
        {u"<", u"<a", -1},
        // The pattern's '<' may be left out.
        {u"<b><a>", u"a", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const char16_t* found = llXMLFindTagW(c.text, c.pattern);
        EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.expected);
        // The search bounded by the text's end, after plain text of every
        // length around the blocks it compares at once (the tag in the
        // first block, across two, in the tail after them).
        for (int pad = 0; pad <= 20; ++pad) {
            SCOPED_TRACE(pad);
            const std::u16string text = std::u16string(size_t(pad), u'x') + c.text;
            const char16_t* in = llXMLFindTagInW(text.c_str(), text.c_str() + text.size(), c.pattern);
            EXPECT_EQ(in ? static_cast<int>(in - text.c_str()) : -1, c.expected < 0 ? -1 : c.expected + pad);
        }
    }
    EXPECT_EQ(llXMLFindTagW(static_cast<const char16_t*>(nullptr), u"<"), nullptr);
    EXPECT_EQ(llXMLFindTagInW(nullptr, nullptr, u"<"), nullptr);
    // A zero before the end ends the text; a '<' at the last unit is found.
    const std::u16string cut = std::u16string(u"abcdefghij\0<a>", 14);
    EXPECT_EQ(llXMLFindTagInW(cut.c_str(), cut.c_str() + cut.size(), u"<"), nullptr);
    const std::u16string last = std::u16string(17, u'x') + u"<";
    EXPECT_EQ(llXMLFindTagInW(last.c_str(), last.c_str() + last.size(), u"<"), last.c_str() + 17);
    EXPECT_EQ(llXMLFindTagInW(last.c_str(), last.c_str() + last.size(), u"<a"), nullptr);
}

TEST(XMLTextHelpers, StripAndDecode)
{
    struct Case {
        const char* text;
        const char* stripped;
        const char* decoded;
    } cases[] = {
        {"a<![CDATA[<b>]]>c", "a<b>c", "a<b>c"},
        {"a<!-- x -->b", "ab", "ab"},
        {"<![CDATA[<!-- k -->]]>", "<!-- k -->", "<!-- k -->"},
        {"a<!-- x", "a<!-- x", "a<!-- x"},
        {"a<!--x-->b<![CDATA[c&amp;", "ab<![CDATA[c&amp;", "ab<![CDATA[c&"},
        {"&amp;", "&amp;", "&"},
        {"&lt;!-- x --&gt;", "&lt;!-- x --&gt;", "<!-- x -->"},
        {"<![CDATA[&amp;]]>", "&amp;", "&amp;"},
        {"&amp;<!-- &lt; -->&gt;", "&amp;&gt;", "&>"},
        {"&amp;amp;", "&amp;amp;", "&amp;"},
        {"x<![CDATA[a]]>&#65;", "xa&#65;", "xaA"},
        {"&am<!---->p;", "&amp;", "&amp;"},
        {"<!----><![CDATA[]]>", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::u16string w = Wide(c.text);
        EXPECT_EQ(llXMLStripMarkupW(&w[0]), static_cast<int32_t>(strlen(c.stripped)));
        EXPECT_TEXT(w.c_str(), Wide(c.stripped).c_str());

        std::string a = c.text;
        EXPECT_EQ(llXMLStripMarkupA(&a[0]), static_cast<int32_t>(strlen(c.stripped)));
        EXPECT_STREQ(a.c_str(), c.stripped);

        w = Wide(c.text);
        EXPECT_EQ(llXMLDecodeTextW(&w[0]), static_cast<int32_t>(strlen(c.decoded)));
        EXPECT_TEXT(w.c_str(), Wide(c.decoded).c_str());

        a = c.text;
        EXPECT_EQ(llXMLDecodeTextA(&a[0]), static_cast<int32_t>(strlen(c.decoded)));
        EXPECT_STREQ(a.c_str(), c.decoded);
    }
    EXPECT_EQ(llXMLStripMarkupW(nullptr), 0);
    EXPECT_EQ(llXMLDecodeTextA(nullptr), 0);
}

TEST(XMLTextHelpers, StrStrInsensitiveRange)
{
    const char16_t* text = u"abcABC";
    struct Case {
        const char16_t* pattern;
        int end;
        int expected;
    } cases[] = {
        {u"Bc", 6, 1},  {u"Bc", 1, -1}, {u"Bc", 2, 1},       {u"cab", 6, 2},
        {u"bc", 0, -1}, {u"", 6, -1},   {u"abcabcd", 6, -1}, {u"C", 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern));
        const char16_t* found = llStrStrInsensitiveRangeW(text, c.pattern, text + c.end);
        EXPECT_EQ(found ? static_cast<int>(found - text) : -1, c.expected);
    }
    // A match may run past the end pointer as long as it starts before it.
    const char16_t* t = u"abcd";
    EXPECT_EQ(llStrStrInsensitiveRangeW(t, u"CD", t + 3), t + 2);
    EXPECT_EQ(llStrStrInsensitiveRangeW(t, nullptr, t + 3), nullptr);
}

}  // namespace
