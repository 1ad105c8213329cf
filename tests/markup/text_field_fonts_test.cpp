// The fonts of a text field carry the layout block of their DefineFont2
// (ascent, descent, leading and an advance per glyph): a player lays an edit
// text out by those advances. That holds for the field's own font and for
// every font its HTML markup asks for (<b>, <i>, <font face>).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_movie.h"

namespace {

// A markup font in three styles and a second face, each with a space and A.
std::u16string MarkupFont(const char16_t* face, const char16_t* style)
{
    return std::u16string(u"<Font font='") + face + u"' style='" + style +
           u"' ascent='800' descent='200'><Glyph unicode='32' advance='250'/>"
           u"<Glyph unicode='65' advance='600'><LineClear/><FillColor color='#000000'/>"
           u"<Rect pos='0,-500' size='500,500'/></Glyph></Font>";
}

// The name and flags byte of a DefineFont2 body.
struct Font2Head {
    std::string name;
    uint32_t flags = 0;
    uint32_t glyphs = 0;
};

Font2Head ReadHead(const std::vector<uint8_t>& b)
{
    Font2Head h;
    if (b.size() < 5) return h;
    h.flags = b[2];
    const size_t nameEnd = 5 + size_t(b[4]);
    if (nameEnd + 2 > b.size()) return h;
    h.name.assign(b.begin() + 5, b.begin() + long(nameEnd));
    h.glyphs = b[nameEnd] | (b[nameEnd + 1] << 8);
    return h;
}

}  // namespace

using TextFieldFonts = EngineMovie;

TEST_F(TextFieldFonts, EveryFontOfTheFieldCarriesItsLayout)
{
    const std::u16string fonts = MarkupFont(u"Mine", u"regular") + MarkupFont(u"Mine", u"bold") +
                                 MarkupFont(u"Mine", u"italic") + MarkupFont(u"Other", u"regular");
    struct Case {
        const char16_t* field;  // the field's flags and text
        size_t fonts;           // DefineFont2 tags the movie holds
    };
    const Case cases[] = {
        {u"flags='html'>A <b>A</b>", 2},
        {u"flags='html'>A <i>A</i>", 2},
        {u"flags='html'>A <font face='Other'>A</font>", 2},
        {u"flags='html'><b>A</b> <font face='Other'>A</font> <i>A</i>", 4},
        {u">A A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field, c.field + std::char_traits<char16_t>::length(c.field)));
        TearDown();
        SetUp();
        const std::vector<uint8_t> movie =
            Render(u"<mml>" + fonts + u"<TextField font='Mine' fontsize='12' outlines='all' size='100,20' " + c.field +
                   u"</TextField></mml>");
        ASSERT_GT(movie.size(), 8u);
        size_t seen = 0;
        for (const swftest::Tag& tag : Tags(movie)) {
            if (tag.code != 48) continue;
            const Font2Head head = ReadHead(tag.body);
            SCOPED_TRACE(head.name + " flags " + std::to_string(head.flags));
            ++seen;
            EXPECT_GT(head.glyphs, 0u);
            EXPECT_EQ(head.flags & 0x80, 0x80u);  // has layout
        }
        EXPECT_EQ(seen, c.fonts);
    }
}
