// The lines a long word is broken into: for a table of words, widths, sizes,
// letter spacings, alignments and text areas, the glyph runs of the static
// text (glyph count and pen position of each), the glyphs the font marks as
// used and a checksum of every text command are those the layout has always
// given. A word is measured and marked once however many lines it fills.
#include "movie/text/text_composition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "foundation/hashes.h"
#include "foundation/xml_reader.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/text/text.h"
#include "tests/movie/text/text_test_font.h"

namespace {

using texttest::AddSquare;

// Letters of different advances with three kerning pairs; '#' is not in
// the font, so the blank (the default character) stands in for it.
void FillKerned(FontClass* font)
{
    font->SetInfo(u"Kerned", 0, -1, 800, 200, 0, 32);
    AddSquare(font, {32, 250, 0});
    for (uint16_t c = 'a'; c <= 'z'; ++c) AddSquare(font, {c, 500, 400});
    AddSquare(font, {'A', 600, 500});
    AddSquare(font, {'V', 550, 500});
    AddSquare(font, {'W', 900, 600});
    AddSquare(font, {'i', 200, 150});
    AddSquare(font, {'m', 800, 450});
    font->AddKerning('A', 'V', -120);
    font->AddKerning('V', 'A', -80);
    font->AddKerning('W', 'i', -40);
}

// n characters of a pattern that holds every kerning pair and a character
// the font lacks.
std::u16string Word(int n, const std::u16string& pattern = u"AVAWimx#VAmi")
{
    std::u16string word;
    for (int i = 0; i < n; ++i) word += pattern[size_t(i) % pattern.size()];
    return word;
}

struct LongWordCase {
    const char* name;
    const char16_t* before;  // markup before the word
    int length;              // of the word
    const char16_t* after;   // markup after it
    int32_t width;           // of the single area; -1: two areas (see Lay)
    int32_t size;
    int32_t spacing;
    int32_t align;
    const char* expected;  // Signature of the layout
};

// Runs "count@x,y", then the marked codes and the checksum of the commands.
std::string Signature(const TextClass& text, const FontClass& font)
{
    std::string s;
    uint32_t crc = 0;
    int32_t x = 0;
    int32_t y = 0;
    for (uint32_t i = 0; i < text.CommandCount(); ++i) {
        const TextCommand& c = text.CommandAt(i);
        crc = llCRC32Value(crc, uint32_t(c.type));
        switch (c.type) {
        case TextCommand::MOVE:
            x = c.x;
            y = c.y;
            crc = llCRC32Value(llCRC32Value(crc, uint32_t(c.x)), uint32_t(c.y));
            break;
        case TextCommand::COLOR: crc = llCRC32Value(crc, c.color); break;
        case TextCommand::HEIGHT: crc = llCRC32Value(crc, uint32_t(c.height)); break;
        case TextCommand::FONT: crc = llCRC32Value(crc, c.fontId); break;
        case TextCommand::TEXT:
            s += std::to_string(c.count) + "@" + std::to_string(x) + "," + std::to_string(y) + " ";
            for (uint32_t g = 0; g < c.count; ++g) {
                crc = llCRC32Value(llCRC32Value(crc, c.Codes()[g]), uint32_t(c.advances[g]));
                x += c.advances[g];
            }
            break;
        default: break;
        }
    }
    s += "marks=";
    for (uint32_t i = 0; i < font.GlyphCount(); ++i)
        if (font.IsGlyphUsed(i)) s += char(font.GlyphAt(i).code);
    char tail[16];
    std::snprintf(tail, sizeof tail, " %08x", crc);
    return s + tail;
}

// A dictionary holding the kerned font, on which markup is laid out.
class Layouts {
public:
    Layouts()
    {
        font = new FontClass();
        FillKerned(font);
        int32_t id = -1;
        if (dict.Add(font, 0, &id, nullptr, nullptr, 1, nullptr) != DICT_ADDED) font = nullptr;
    }

    // The signature of the markup's layout (the font's marks cleared first),
    // or why there is none.
    std::string Lay(const std::u16string& markup, int32_t width, int32_t size, int32_t spacing, int32_t align)
    {
        if (!font) return "no font";
        for (uint32_t i = 0; i < font->marks.count; ++i) font->marks[i] = 0;
        XMLReaderClass reader;
        if (!reader.SetText(markup.c_str())) return "no reader";
        char16_t name[kXMLNameSize];
        if (!reader.NextChild(name, 1)) return "no element";
        // Two areas: a narrow one above a wider one with a gap between.
        Rect areas[2] = {{0, 2500, 0, 3000}, {700, 4100, 4000, 2147483647}};
        Rect single = {0, width, 0, 2147483647};
        const Rect* area = width < 0 ? areas : &single;
        TextFormat format = {font, size, 0xff000000u, align, spacing, 30};
        TextClass text;
        if (LayoutRichText(&reader, u"/text", &text, format, area, width < 0 ? 2 : 1, nullptr, 0, 0, 20.0, &dict,
                           &env) != 1)
            return "failed";
        return Signature(text, *font);
    }

private:
    DictionaryClass dict;
    EnvStoreClass env;
    FontClass* font = nullptr;
};

std::u16string Markup(const LongWordCase& c)
{
    return u"<text>" + std::u16string(c.before) + Word(c.length) + c.after + u"</text>";
}

const LongWordCase kCases[] = {
    {"FitsWhole", u"", 12, u"", 100000, 1024, 0, 0, "12@0,800 marks= AVWimx 120483d7"},
    {"OneLetter", u"", 1, u"", 300, 1024, 0, 0, "1@0,800 marks=A 199c4ab4"},
    {"TwoLettersNoRoom", u"", 2, u"", 0, 1024, 0, 0, "1@0,800 1@0,1830 marks=AV ecd25bc9"},
    {"NarrowerThanOneLetter", u"", 7, u"", 100, 1024, 0, 0,
     "1@0,800 1@0,1830 1@0,2860 1@0,3890 1@0,4920 1@0,5950 1@0,6980 marks=AVWimx 8ec4ef12"},
    {"SplitAtKerning", u"", 30, u"", 2600, 1024, 0, 0,
     "4@0,800 5@0,1830 5@0,2860 4@0,3890 4@0,4920 5@0,5950 3@0,6980 marks= AVWimx c402440b"},
    {"SplitOnExactWidth", u"", 24, u"", 1580, 1024, 0, 0,
     "3@0,800 2@0,1830 3@0,2860 2@0,3890 3@0,4920 2@0,5950 2@0,6980 3@0,8010 2@0,9040 "
     "2@0,10070 marks= AVWimx 9ef7533d"},
    {"SmallSize", u"", 40, u"", 1000, 333, 0, 0,
     "5@0,260 5@0,615 5@0,970 6@0,1325 5@0,1680 5@0,2035 6@0,2390 3@0,2745 marks= AVWimx "
     "81fba72c"},
    {"LetterSpacing", u"", 25, u"", 3000, 700, 45, 0, "7@0,546 7@0,1258 7@0,1970 4@0,2682 marks= AVWimx 04bcedf8"},
    {"NegativeSpacing", u"", 25, u"", 2000, 1024, -90, 0,
     "3@0,800 4@0,1830 5@0,2860 3@0,3890 4@0,4920 5@0,5950 1@0,6980 marks= AVWimx 20b7ab78"},
    {"AfterWords", u"ab Vi ", 30, u"", 2600, 1024, 0, 0,
     "2@0,800 2@1250,800 4@0,1830 5@0,2860 5@0,3890 4@0,4920 4@0,5950 5@0,6980 3@0,8010 marks= "
     "AVWabimx d3a8f342"},
    {"WordsAfter", u"", 19, u" ab  mi A", 2600, 1024, 0, 0,
     "4@0,800 5@0,1830 5@0,2860 4@0,3890 1@0,4920 2@750,4920 2@0,5950 1@1250,5950 marks= "
     "AVWabimx c126b998"},
    {"RightAligned", u"x ", 17, u"", 2600, 1024, 0, TEXT_ALIGN_RIGHT,
     "1@2100,800 4@190,1830 5@380,2860 5@50,3890 3@940,4920 marks= AVWimx 2c3e33ab"},
    {"Centered", u"", 17, u"  ", 2600, 1024, 0, TEXT_ALIGN_CENTER,
     "4@95,800 5@190,1830 5@25,2860 3@470,3890 marks= AVWimx e913835c"},
    {"Justified", u"m m ", 20, u" ii", 2600, 1024, 0, TEXT_ALIGN_JUSTIFY,
     "1@0,800 1@1800,800 4@0,1830 5@0,2860 5@0,3890 4@0,4920 2@0,5950 2@2200,5950 marks= "
     "AVWimx 2ba888de"},
    {"TwoAreas", u"", 36, u"", -1, 1024, 0, 0,
     "4@0,800 5@0,1830 4@0,2860 5@700,4800 7@700,5830 5@700,6860 6@700,7890 marks= AVWimx "
     "2a9f69fe"},
    {"AfterBreak", u"mm<br/>", 14, u"<br/>ii", 2000, 1024, 0, 0,
     "2@0,800 3@0,1830 3@0,2860 4@0,3890 3@0,4920 1@0,5950 2@0,6980 marks= AVWimx 1b51f296"},
    {"Preformatted", u"<pre>  ", 20, u"  a</pre>", 3000, 1024, 0, 0,
     "6@0,800 6@0,1830 5@0,2860 6@0,3890 2@0,4920 marks= AVWaimx 88ea7f12"},
    {"SizeChangeInside", u"<font size='10'>", 20, u"</font>mm", 3000, 1024, 0, 0,
     "20@0,156 2@0,1025 marks= AVWimx e83bea2b"},
};

void PrintTo(const LongWordCase& c, std::ostream* out) { *out << c.name; }

class LongWordLayoutTest : public ::testing::TestWithParam<LongWordCase> {};

TEST_P(LongWordLayoutTest, GivesTheSameLines)
{
    const LongWordCase& c = GetParam();
    Layouts layouts;
    EXPECT_EQ(layouts.Lay(Markup(c), c.width, c.size, c.spacing, c.align), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongWordLayoutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LongWordCase>& info) {
                             return std::string(info.param.name);
                         });

// A sweep over word lengths, widths, sizes, spacings and the words before:
// the checksum of all signatures.
TEST(LongWordLayoutSweepTest, EveryBreakStaysWhereItWas)
{
    const int32_t widths[] = {0, 1, 300, 499, 500, 1200, 2600, 7000, -1};
    const int32_t sizes[] = {1024, 20};
    const int32_t spacings[] = {0, -30};
    const char16_t* befores[] = {u"", u"Av ", u"W  W "};
    Layouts layouts;
    uint32_t crc = 0;
    int count = 0;
    for (int length = 1; length <= 130; length += (length < 24 ? 1 : 23))
        for (int32_t width : widths)
            for (int32_t size : sizes)
                for (int32_t spacing : spacings)
                    for (const char16_t* before : befores) {
                        const std::u16string markup = u"<text>" + std::u16string(before) + Word(length) + u" mi</text>";
                        const std::string s = layouts.Lay(markup, width, size, spacing, 0);
                        crc = llCRC32(crc, s.data(), s.size());
                        ++count;
                    }
    EXPECT_EQ(count, 3024);
    EXPECT_EQ(crc, 453763713u);
}

}  // namespace
