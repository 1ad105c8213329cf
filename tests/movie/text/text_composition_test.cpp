#include "movie/text/text_composition.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "foundation/xml_reader.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/font/font_store.h"
#include "movie/text/text.h"
#include "movie/text/text_field.h"
#include "tests/installed.h"
#include "tests/movie/text/text_test_font.h"

using texttest::FillLatin;

namespace {

// A dictionary holding the Latin test font "Plain" in the styles 0..3.
class CompositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int32_t style = 0; style < 4; ++style) {
            FontClass* font = new FontClass();
            FillLatin(font, u"Plain", style);
            int32_t id = -1;
            ASSERT_EQ(dict.Add(font, 0, &id, nullptr, nullptr, 1, nullptr), DICT_ADDED);
            fonts[style] = font;
        }
        FontClass* other = new FontClass();
        FillLatin(other, u"Other", 0);
        int32_t id = -1;
        ASSERT_EQ(dict.Add(other, 0, &id, nullptr, nullptr, 1, nullptr), DICT_ADDED);
        otherFont = other;
    }

    TextFormat Format(int32_t size = 1024, int32_t align = 0) const
    {
        TextFormat f = {fonts[0], size, 0xff000000u, align, 0, 0};
        return f;
    }

    // Lays the markup out (the reader on its first element).
    int Layout(const char16_t* markup, TextClass* text, const TextFormat& format, int32_t width, int firstLine = 0,
               int html = 0, Rect* bounds = nullptr)
    {
        if (!reader.SetText(markup)) return -1;
        char16_t name[kXMLNameSize];
        if (!reader.NextChild(name, 1)) return -1;
        Rect area = {0, width, 0, 2147483647};
        return LayoutRichText(&reader, u"/text", text, format, &area, 1, bounds, firstLine, html, 20.0, &dict, &env);
    }

    DictionaryClass dict;
    EnvStoreClass env;
    XMLReaderClass reader;
    FontClass* fonts[4] = {};
    FontClass* otherFont = nullptr;
};

struct Placed {
    int32_t x;
    int32_t y;
    std::string text;
};

// The glyph runs of a text with the pen position each starts at.
std::vector<Placed> Runs(const TextClass& text)
{
    std::vector<Placed> out;
    int32_t x = 0;
    int32_t y = 0;
    for (uint32_t i = 0; i < text.CommandCount(); ++i) {
        const TextCommand& c = text.CommandAt(i);
        if (c.type == TextCommand::MOVE) {
            x = c.x;
            y = c.y;
        } else if (c.type == TextCommand::TEXT) {
            Placed p = {x, y, std::string()};
            for (uint32_t g = 0; g < c.count; ++g) {
                p.text += char(c.Codes()[g]);
                x += c.advances[g];
            }
            out.push_back(p);
        }
    }
    return out;
}

std::string Show(const std::vector<Placed>& runs)
{
    std::string s;
    for (const Placed& p : runs) s += p.text + "@" + std::to_string(p.x) + "," + std::to_string(p.y) + " ";
    return s;
}

std::vector<int32_t> Heights(const TextClass& text)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < text.CommandCount(); ++i)
        if (text.CommandAt(i).type == TextCommand::HEIGHT) out.push_back(text.CommandAt(i).height);
    return out;
}

}  // namespace

TEST(HTMLFontSizeTest, SizesAndHeights)
{
    const int32_t sizes[][2] = {{-2, 10}, {0, 10}, {1, 10}, {2, 14}, {3, 16},
                                {4, 19},  {5, 24}, {6, 32}, {7, 48}, {9, 112}};
    for (const auto& s : sizes) EXPECT_EQ(HTMLFontSizeToHeight(s[0]), s[1]) << s[0];
    const int32_t heights[][2] = {{13, 1}, {14, 2}, {16, 3}, {19, 4}, {24, 5},
                                  {32, 6}, {48, 7}, {79, 7}, {80, 8}, {112, 9}};
    for (const auto& h : heights) EXPECT_EQ(HeightToHTMLFontSize(h[0]), h[1]) << h[0];
}

TEST(LayoutLineSpanTest, AreasAndGaps)
{
    const Rect areas[] = {{100, 500, 0, 1000}, {50, 300, 500, 1500}, {200, 400, 3000, 4000}};
    int32_t y = 600, x = -1, width = -1;
    LayoutFindLineSpan(areas, 3, &y, &x, &width);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(width, 450);
    y = 2000;
    LayoutFindLineSpan(areas, 3, &y, &x, &width);
    EXPECT_EQ(y, 3000);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(width, 200);
    y = 5000;
    LayoutFindLineSpan(areas, 3, &y, &x, &width);
    EXPECT_EQ(y, 5000);  // nothing below: unchanged
    EXPECT_EQ(x, 200);
    x = 7;
    LayoutFindLineSpan(nullptr, 0, &y, &x, &width);
    EXPECT_EQ(x, 7);
}

TEST_F(CompositionTest, WordsWrapAndLinesStack)
{
    TextClass text;
    ASSERT_EQ(Layout(u"<text>Hello World</text>", &text, Format(), 3000), 1);
    EXPECT_EQ(Show(Runs(text)), "Hello@0,800 World@0,1800 ");
    // Each line sets font, height and colour; the unchanged ones append nothing.
    EXPECT_EQ(Heights(text), (std::vector<int32_t>{1024, 1024}));
    EXPECT_EQ(text.CommandAt(0).type, TextCommand::FONT);
    EXPECT_EQ(text.CommandAt(0).fontId, uint32_t(fonts[0]->id));
}

TEST_F(CompositionTest, LongWordsSplitAndBlanksCollapse)
{
    TextClass text;
    ASSERT_EQ(Layout(u"<text>   ABCDEFGHIJ  xy</text>", &text, Format(), 2000), 1);
    EXPECT_EQ(Show(Runs(text)), "ABCD@0,800 EFGH@0,1800 IJ@0,2800 xy@0,3800 ");

    // A zero-wide area still places one character per line, with its real
    // advance.
    TextClass narrow;
    ASSERT_EQ(Layout(u"<text>ab</text>", &narrow, Format(), 0), 1);
    EXPECT_EQ(Show(Runs(narrow)), "a@0,800 b@0,1800 ");
    ASSERT_EQ(narrow.CommandAt(4).type, TextCommand::TEXT);
    EXPECT_EQ(narrow.CommandAt(4).advances[0], 500);
}

// Texts of a few words and of many (past the runs and characters a short
// text keeps in its list), plain and with inline formats, place every word
// after the one before.
TEST_F(CompositionTest, EveryWordOfLongTextsIsPlaced)
{
    for (const int words : {1, 3, 4, 5, 10, 11, 12, 70, 600}) {
        for (const bool tagged : {false, true}) {
            std::u16string markup = u"<text>";
            std::string expected;
            int32_t x = 0;
            for (int w = 0; w < words; ++w) {
                std::u16string word;
                for (int i = 0; i <= w % 9; ++i) word += char16_t(u'a' + (w + i) % 26);
                if (w) markup += u' ';
                markup += tagged && w % 3 == 1 ? u"<b>" + word + u"</b>" : word;
                expected += std::string(word.begin(), word.end()) + "@" + std::to_string(x) + ",800 ";
                x += 500 * int32_t(word.size()) + 250;
            }
            markup += u"</text>";
            TextClass text;
            ASSERT_EQ(Layout(markup.c_str(), &text, Format(), INT32_MAX), 1) << words;
            EXPECT_EQ(Show(Runs(text)), expected) << words << (tagged ? " tagged" : "");
        }
    }
}

TEST_F(CompositionTest, AlignmentAndJustification)
{
    TextClass right;
    ASSERT_EQ(Layout(u"<text>Hi   </text>", &right, Format(1024, TEXT_ALIGN_RIGHT), 3000), 1);
    EXPECT_EQ(Show(Runs(right)), "Hi@2000,800 ");

    TextClass center;
    ASSERT_EQ(Layout(u"<text>Hi</text>", &center, Format(1024, TEXT_ALIGN_CENTER), 3001), 1);
    EXPECT_EQ(Show(Runs(center)), "Hi@1000,800 ");

    TextClass justified;
    ASSERT_EQ(Layout(u"<text>aa bb cc</text>", &justified, Format(1024, TEXT_ALIGN_JUSTIFY), 4000), 1);
    EXPECT_EQ(Show(Runs(justified)), "aa@0,800 bb@1500,800 cc@3000,800 ");

    // A paragraph's last line, ended by its break, is laid out left.
    TextClass paragraph;
    ASSERT_EQ(Layout(u"<text><p align='justify'>aa bb</p>cc</text>", &paragraph, Format(), 4000), 1);
    EXPECT_EQ(Show(Runs(paragraph)), "aa@0,800 bb@1250,800 cc@0,1800 ");
}

TEST_F(CompositionTest, PreformattedKeepsBlanksAndLines)
{
    TextClass text;
    ASSERT_EQ(Layout(u"<text><pre>  a\r\n b\n\nc</pre></text>", &text, Format(1024, TEXT_ALIGN_JUSTIFY), 9000), 1);
    EXPECT_EQ(Show(Runs(text)), "  a@0,800  b@0,1800 c@0,3800 ");
}

TEST_F(CompositionTest, FirstLineFlagPutsBaselineAtZero)
{
    TextClass text;
    Rect bounds;
    ASSERT_EQ(Layout(u"<text>ab<br/>c</text>", &text, Format(), 9000, 1, 0, &bounds), 1);
    EXPECT_EQ(Show(Runs(text)), "ab@0,0 c@0,1000 ");
    // Squares of 400 units on the baselines.
    EXPECT_EQ(bounds.xmin, 0);
    EXPECT_EQ(bounds.xmax, 900);
    EXPECT_EQ(bounds.ymin, -400);
    EXPECT_EQ(bounds.ymax, 1000);

    // Measuring only (no text character) gives the same bounds.
    Rect measured;
    ASSERT_EQ(Layout(u"<text>ab<br/>c</text>", nullptr, Format(), 9000, 1, 0, &measured), 1);
    EXPECT_EQ(measured.xmax, 900);
    EXPECT_EQ(measured.ymax, 1000);
}

// The text is the element's content: a tag that runs on over the element's
// closing tag (a '<' that starts no tag, whose '>' is the closing tag's) ends
// it there, and never takes in what follows the element.
TEST_F(CompositionTest, ATextEndsAtItsClosingTag)
{
    const struct {
        const char16_t* markup;
        const char* runs;
    } cases[] = {
        {u"<text>a</text><text>b</text>", "a@0,800 "},
        {u"<text>a < b</text><text>c</text>", "a@0,800 "},
        {u"<text>a <b c</text><text>d</text>", "a@0,800 "},
        {u"<text>a <br</text>\n<text>d</text>e", "a@0,800 "},
        // A tag that ends inside the content is read as always.
        {u"<text>a < b > c</text><text>d</text>", "a@0,800 c@1000,800 "},
        {u"<text>a <b>b</b></text><text>c</text>", "a@0,800 b@750,800 "},
        // Never closed: the rest of the document is its content.
        {u"<text>a < b> c <text>d", "a@0,800 c@1000,800 d@1750,800 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.runs));
        TextClass text;
        ASSERT_EQ(Layout(c.markup, &text, Format(), 99999), 1);
        EXPECT_EQ(Show(Runs(text)), c.runs);
        // The reader is back on the element.
        EXPECT_EQ(reader.Top()->tagStart, 0);
    }
}

TEST_F(CompositionTest, InlineFormats)
{
    TextClass text;
    ASSERT_EQ(Layout(u"<text>a<b>b<i>c</i></b><font size='3' color='#00ff00'>d</font>"
                     u"<font size='+1'>e</font><font face='Other, Sans'>f</font></text>",
                     &text, Format(320), 99999, 1, 1),
              1);
    std::vector<uint32_t> fontIds;
    std::vector<uint32_t> colors;
    for (uint32_t i = 0; i < text.CommandCount(); ++i) {
        const TextCommand& c = text.CommandAt(i);
        if (c.type == TextCommand::FONT) fontIds.push_back(c.fontId);
        if (c.type == TextCommand::COLOR) colors.push_back(c.color);
    }
    EXPECT_EQ(fontIds,
              (std::vector<uint32_t>{uint32_t(fonts[0]->id), uint32_t(fonts[1]->id), uint32_t(fonts[3]->id),
                                     uint32_t(fonts[1]->id), uint32_t(fonts[0]->id), uint32_t(otherFont->id)}));
    EXPECT_EQ(colors, (std::vector<uint32_t>{0xff000000u, 0xff00ff00u, 0xff000000u}));
    // HTML size 3 is 16 pixels; +1 from there is size 4, 19 pixels.
    EXPECT_EQ(Heights(text), (std::vector<int32_t>{320, 380, 320}));  // size 3 = 320 appends nothing
    EXPECT_EQ(Show(Runs(text)).substr(0, 4), "a@0,");
}

TEST_F(CompositionTest, CollectHTMLFontsWholeTagNames)
{
    TextFieldClass field;
    field.SetFont(uint32_t(fonts[0]->id), 240);
    ASSERT_EQ(CollectHTMLFonts(&field,
                               const_cast<char16_t*>(u"<br><B>x</b><blockquote>"
                                                     u"<i>y<font face=\"Other\">z</font></i>"),
                               1, fonts[0], &dict, &env),
              1);
    // The base font, bold (the base face with style 1), italic, then Other
    // with the italic style, which the dictionary lacks.
    ASSERT_GE(field.FontCount(), 3u);
    EXPECT_EQ(field.FontAt(0), uint32_t(fonts[0]->id));
    EXPECT_EQ(field.FontAt(1), uint32_t(fonts[1]->id));
    EXPECT_EQ(field.FontAt(2), uint32_t(fonts[2]->id));
    EXPECT_EQ(field.flags & TEXTFIELD_HAS_TEXT, TEXTFIELD_HAS_TEXT);
    EXPECT_EQ(std::u16string(field.text).substr(0, 4), u"<br>");

    // A closing tag pops only its own kind: after </font> the bold of the
    // outer <b> still holds, so the <i> inside is bold-italic.
    TextFieldClass nested;
    ASSERT_EQ(CollectHTMLFonts(&nested, const_cast<char16_t*>(u"<b>a</font><i>b</i></b>"), 1, fonts[0], &dict, &env),
              1);
    ASSERT_EQ(nested.FontCount(), 2u);
    EXPECT_EQ(nested.FontAt(0), uint32_t(fonts[1]->id));
    EXPECT_EQ(nested.FontAt(1), uint32_t(fonts[3]->id));
}

TEST(FindOrCreateFontTest, MissingFaceWarnsOnceAndIsShared)
{
    FontStore* store = new FontStore();
    store->sourceFlags = FONT_SOURCE_SYSTEM_FONTS | FONT_SOURCE_DEFAULT_FAMILIES;
    const int found = store->SetDefaultFamily(0, nullptr);
    if (!found) FontStore::Unshare(store);
    REQUIRE_INSTALLED(found, "ttf-bitstream-vera (a face of the first default family)");
    DictionaryClass dict;
    EnvStoreClass env;
    env.fontstore = store;
    FontClass* first = FindOrCreateFont(u"No Such Face Anywhere", 0, -1, &dict, &env);
    ASSERT_NE(first, nullptr);
    FontClass* second = FindOrCreateFont(u"no such face anywhere", 0, -1, &dict, &env);
    EXPECT_EQ(first, second);
    int warnings = 0;
    for (uint32_t i = 0; i < env.GetLogCount(); ++i)
        if (env.GetLogRecordAt(i)->code == kTextFontWarningCode) ++warnings;
    EXPECT_EQ(warnings, 1);

    // Device-font names never warn.
    ASSERT_NE(FindOrCreateFont(u"_sans", 0, -1, &dict, &env), nullptr);
    warnings = 0;
    for (uint32_t i = 0; i < env.GetLogCount(); ++i)
        if (env.GetLogRecordAt(i)->code == kTextFontWarningCode) ++warnings;
    EXPECT_EQ(warnings, 1);
    dict.Clear();
    env.fontstore = nullptr;
    FontStore::Unshare(store);
}
