// <Font>, <DefaultText>, <Text> and <TextField>: markup fonts found by key,
// glyph parsing, rich and positioned texts, sharing, text fields with their
// fonts, flags and outlines.
#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "engine/input_limits.h"
#include "movie/font/font.h"
#include "movie/text/text.h"
#include "movie/text/text_field.h"
#include "markup/mml_media_input.h"
#include "markup/text_tag_fonts.h"
#include "tag_test_support.h"

namespace {

// A markup font with the glyphs space, A and B (and a square outline for A).
const char16_t* kMine =
    u"<Font font='Mine' ascent='800' descent='200'>"
    u"<Glyph unicode='32' advance='250'/>"
    u"<Glyph unicode='65' advance='600'><LineClear/><FillColor color='#000000'/>"
    u"<Rect pos='0,-500' size='500,500'/></Glyph>"
    u"<Glyph char='B' advance='500'/>"
    u"<Kerning unicode1='65' unicode2='66' delta='-100'/>"
    u"</Font>";

class TextTags : public TagTest {
protected:
    TextClass* PlacedText(uint32_t index) { return Placed<TextClass>(index, OBJECT_TEXT); }
    TextFieldClass* PlacedField(uint32_t index) { return Placed<TextFieldClass>(index, OBJECT_TEXTFIELD); }

    FontClass* FontNamed(const char16_t* name, int32_t style = 0)
    {
        ObjectKey key;
        FontClass::MakeKey(&key, name, style, -1);
        MovieObjectClass* object = dictionary.FindObjectByKey(&key);
        return object && object->kind == OBJECT_FONT ? static_cast<FontClass*>(object) : nullptr;
    }

    // "x:code/advance ..." of a text's glyph runs and its heights.
    static std::string Glyphs(const TextClass* text)
    {
        std::string out;
        int32_t x = 0;
        for (uint32_t i = 0; i < text->CommandCount(); ++i) {
            const TextCommand& c = text->CommandAt(i);
            if (c.type == TextCommand::MOVE) {
                x = c.x;
                out += "M" + std::to_string(c.x) + "," + std::to_string(c.y) + " ";
            } else if (c.type == TextCommand::HEIGHT) {
                out += "H" + std::to_string(c.height) + " ";
            } else if (c.type == TextCommand::TEXT) {
                for (uint32_t g = 0; g < c.count; ++g) {
                    out += std::string(1, char(c.Codes()[g])) + "@" + std::to_string(x) + " ";
                    x += c.advances[g];
                }
            }
        }
        return out;
    }
};

}  // namespace

TEST_F(TextTags, MarkupFontIsFoundByKey)
{
    ASSERT_EQ(Parse(std::u16string(kMine) + u"<Text font='Mine, Helvetica' size='51.2'>AB A</Text>"), 1);
    EXPECT_TRUE(Messages().empty());
    FontClass* font = FontNamed(u"Mine");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GlyphCount(), 3u);
    EXPECT_EQ(font->info.ascent, 800);
    const GlyphRecord* a = font->FindGlyph('A', 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->advance, 600);
    EXPECT_EQ(a->bounds.xmin, 0);
    EXPECT_EQ(a->bounds.xmax, 500);
    EXPECT_EQ(a->bounds.ymin, -500);
    EXPECT_EQ(a->bounds.ymax, 0);
    int32_t kern = 0;
    EXPECT_EQ(font->GetKerning('A', 'B', &kern), 1);
    EXPECT_EQ(kern, -100);

    TextClass* text = PlacedText(0);
    ASSERT_NE(text, nullptr);
    // Size 51.2 units = 1024 twips: advances in font units, A kerned with B.
    EXPECT_EQ(Glyphs(text), "H1024 M0,800 A@0 B@500 M1250,800 A@1250 ");
    EXPECT_EQ(text->CommandAt(0).font, font);
}

// A text's face is the first of a list of faces, trimmed, of at most 63
// characters as written: the markup font's own, or one a message names.
TEST_F(TextTags, TheFaceIsTheFirstOfItsListTrimmed)
{
    const std::u16string blanks(59, u' ');
    const struct {
        std::u16string written;
        std::string face;
    } cases[] = {
        {u"Mine", "Mine"},
        {u" \tMine ", "Mine"},
        {u"Mine,Other", "Mine"},
        {u"  Mine , Other", "Mine"},
        {u"Mine" + blanks + u"x", "Mine"},  // the 64th character is past the face
        {u"Mine" + blanks.substr(1) + u"x", "Mine" + std::string(58, ' ') + "x"},
        {blanks + u" Mine", "Min"},
        {u"Nine,Mine", "Nine"},
        {u"Mi ne,", "Mi ne"},
    };
    std::u16string markup = kMine;
    for (const auto& c : cases) markup += u"<Text font='" + c.written + u"'>A</Text>";
    ASSERT_EQ(Parse(markup), 1);
    std::string said;
    for (const LoggedMessage& m : Messages()) said += m.message + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.written.c_str()));
        const bool named = said.find("ont '" + c.face + "'") != std::string::npos;
        EXPECT_EQ(named, c.face != "Mine") << said;
    }
}

TEST_F(TextTags, TheCodePageIsReadAgainOnceItChanges)
{
    // One input keeps what it read of media.flash.codepage while no
    // variable changes: a change between two texts reaches the next font.
    ASSERT_EQ(Parse(std::u16string(kMine) + u"<Font font='Other' ascent='800' descent='200'/>" +
                    u"<Font font='Third' ascent='800' descent='200'/>"),
              1);
    auto input = InputAt<MMLMediaInputClass>(env, dictionary, u"<Text>A</Text>");
    struct Step {
        const char16_t* codepage;  // null: unset
        const char16_t* face;
        bool shiftJis;
    } steps[] = {
        {nullptr, u"Mine", false},  {u"Shift-JIS", u"Mine", true}, {u"ANSI", u"Other", false},
        {u"ANSI", u"Other", false}, {u"sjis", u"Other", true},     {nullptr, u"Third", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(U8(step.face) + " " + (step.codepage ? U8(step.codepage) : "unset"));
        if (step.codepage)
            Set(u"media.flash.codepage", step.codepage);
        else
            env.data.DeleteVar(u"media.flash.codepage");
        int fatal = 1;
        FontClass* font = MMLFindTextFont(*input, step.face, 0, -1, &fatal);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(fatal, 0);
        EXPECT_EQ((font->genericFlags & FONT_FLAG_SHIFT_JIS) != 0, step.shiftJis);
    }
}

TEST_F(TextTags, GlyphErrorsAndEmptyGlyphs)
{
    ASSERT_EQ(Parse(u"<Font font='F'><Glyph unicode='97' advance='100'/><Glyph unicode='70000'/>"
                    u"<Glyph char='b' advance='200'/></Font>"
                    u"<Font><Glyph char='x'/></Font>"
                    u"<Font font='G'><Glyph advance='3'/></Font>"
                    u"<Text font='F' size='51.2'>ab</Text>"),
              1);
    EXPECT_EQ(Codes(), (std::vector<int>{47, 46, 47}));
    FontClass* f = FontNamed(u"F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GlyphCount(), 2u);
    EXPECT_EQ(FontNamed(u"G"), nullptr);
    ASSERT_NE(PlacedText(0), nullptr);
    EXPECT_EQ(Glyphs(PlacedText(0)), "H1024 a@0 b@100 ");
}

// A glyph's "char" beyond U+FFFF (a pair of surrogates) is out of range as
// its "unicode" would be: left out with the error, not kept under the code of
// its first half.
TEST_F(TextTags, GlyphCharactersBeyondTheBasicPlaneAreOutOfRange)
{
    ASSERT_EQ(Parse(u"<Font font='F'><Glyph char='\U0001F600' advance='100'/><Glyph char='\U0001D11E'>"
                    u"<FillColor color='#000000'/><Rect pos='0,0' size='10,10'/></Glyph>"
                    u"<Glyph char='\u00e9' advance='200'/><Glyph char='\xd83d' advance='300'/></Font>"),
              1);
    EXPECT_EQ(Codes(), (std::vector<int>{kFontGlyphCodeCode, kFontGlyphCodeCode}));
    std::vector<std::string> said;
    for (const LoggedMessage& m : Messages()) said.push_back(m.message);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], "Glyph code 128512 is out of range on tag <Font> at line 1");
    FontClass* f = FontNamed(u"F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GlyphCount(), 2u);
    EXPECT_NE(f->FindGlyph(0xe9, 0), nullptr);
    // A half without its other half is a code of its own.
    EXPECT_NE(f->FindGlyph(0xd83d, 0), nullptr);
}

TEST_F(TextTags, FontFromFileWithByteOrderMark)
{
    TempDir dir;
    {
        std::ofstream out(dir.file("font.xml"), std::ios::binary);
        const std::u16string text = u"<Font font='Filed'><Glyph unicode='233' advance='700'/></Font>";
        out.put(char(0xff));
        out.put(char(0xfe));
        for (char16_t c : text) {
            out.put(char(c & 0xff));
            out.put(char(c >> 8));
        }
    }
    std::u16string markup = u"<Font src='" + dir.wide("font.xml") + u"'/><Font src='" + dir.wide("none.xml") + u"'/>";
    ASSERT_EQ(Parse(markup), 1);
    FontClass* font = FontNamed(u"Filed");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->FindGlyph(0xe9, 0), nullptr);
    EXPECT_EQ(Codes(), (std::vector<int>{20}));
}

TEST_F(TextTags, IdenticalTextsShareOneCharacter)
{
    ASSERT_EQ(Parse(std::u16string(kMine) + u"<Text font='Mine' pos='0,0'>A</Text><Text font='Mine' pos='5,5'>A</Text>"
                                            u"<Text font='Mine'>B</Text>"),
              1);
    TextClass* first = PlacedText(0);
    TextClass* second = PlacedText(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(PlacedText(2), first);
}

// Texts in a row that ask for the same font, another one, and the first
// again (a font found once is remembered for the next text): every text
// uses the font its own request names.
TEST_F(TextTags, EachTextUsesTheFontItAsksFor)
{
    const char16_t* yours = u"<Font font='Yours'><Glyph char='A' advance='300'/><Glyph char='B' advance='300'/></Font>";
    const char* faces[] = {"Mine", "Mine", "Yours", "Mine", "Yours", "Yours", "mine"};
    std::u16string markup = std::u16string(kMine) + yours;
    int i = 0;
    for (const char* face : faces) {
        const std::string text = "<Text font='" + std::string(face) + "' pos='" + std::to_string(i * 7) + ",0'>" +
                                 (i % 2 ? "A" : "B") + "</Text>";
        markup += std::u16string(text.begin(), text.end());
        ++i;
    }
    ASSERT_EQ(Parse(markup), 1);
    EXPECT_TRUE(Messages().empty());
    FontClass* mine = FontNamed(u"Mine");
    FontClass* theirs = FontNamed(u"Yours");
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    for (uint32_t t = 0; t < sizeof faces / sizeof faces[0]; ++t) {
        const TextClass* text = PlacedText(t);
        ASSERT_NE(text, nullptr) << t;
        int32_t fontId = -1;
        for (uint32_t c = 0; c < text->CommandCount(); ++c)
            if (text->CommandAt(c).type == TextCommand::FONT) fontId = int32_t(text->CommandAt(c).fontId);
        const FontClass* expected = faces[t][0] == 'Y' ? theirs : mine;
        EXPECT_EQ(fontId, expected->id) << t << " " << faces[t];
    }
}

TEST_F(TextTags, PositionsHtmlSizesAndDefaults)
{
    ASSERT_EQ(Parse(std::u16string(kMine) + u"<Text font='Mine' size='51.2' charpos='0,0;10,0'>ABA</Text>"
                                            u"<Text font='Mine' flags='html base' fontsize='3'>A</Text>"
                                            u"<DefaultText font='Mine' size='25.6' color='#ff0000'/><Text>B</Text>"),
              1);
    EXPECT_TRUE(Messages().empty());
    // The third character follows the second (kerning is not applied to
    // positioned characters).
    EXPECT_EQ(Glyphs(PlacedText(0)), "H1024 A@0 B@200 A@700 ");
    EXPECT_EQ(Glyphs(PlacedText(1)), "H320 A@0 ");
    TextClass* defaults = PlacedText(2);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(Glyphs(defaults), "H512 M0,400 B@0 ");
    EXPECT_EQ(defaults->color, 0xffff0000u);
}

TEST_F(TextTags, HeightsStayInTheRangeOfTheMovie)
{
    // Sizes that compute to zero or less give the smallest height (1 twip),
    // sizes above 65535 twips the largest; never a 16-bit wrap-around. Each
    // markup with the glyphs of the text it places (null: a text laid out
    // at 1 twip has no width, so nothing is placed).
    const std::pair<const char16_t*, const char*> texts[] = {
        {u"<Text font='Mine' size='12'>A<font size='-100'>A</font>B</Text>", "H240 M0,187 A@0 H1 A@140 H240 B@140 "},
        {u"<Text font='Mine' size='12'>A<font size='0'>A</font></Text>", "H240 M0,187 A@0 H1 A@140 "},
        {u"<Text font='Mine' size='-12'>A</Text>", nullptr},
        {u"<Text font='Mine' size='12' width='10000'>A<font size='+4000'>B</font></Text>",
         "H240 M0,51199 A@0 H65535 B@140 "},
        {u"<Text font='Mine' size='-12' charpos='0,0'>A</Text>", "H1 A@0 "},
    };
    ASSERT_EQ(Parse(kMine), 1);
    for (const auto& [markup, glyphs] : texts) {
        const uint32_t before = Root()->records.count;
        ASSERT_EQ(Parse(markup), 1);
        EXPECT_TRUE(Messages().empty());
        if (!glyphs) {
            EXPECT_EQ(Root()->records.count, before) << U8(markup);
            continue;
        }
        TextClass* text = PlacedText(before);
        ASSERT_NE(text, nullptr) << U8(markup);
        EXPECT_EQ(Glyphs(text), glyphs) << U8(markup);
    }
    // Text fields: the font size and the height held.
    const std::pair<const char16_t*, int32_t> fields[] = {{u"-5", 1}, {u"0", 1}, {u"4000", 65535}, {u"12", 240}};
    for (const auto& [size, height] : fields) {
        ASSERT_EQ(Parse(u"<TextField font='Mine' fontsize='" + std::u16string(size) + u"'>A</TextField>"), 1);
        TextFieldClass* field = PlacedField(uint32_t(Root()->records.count - 1));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->fontHeight, height) << U8(size);
    }
}

// Characters a text's font lacks are drawn as the font's default character
// (a blank): one warning per text names the first five, each once, and the
// font; a text its font holds whole gets none.
TEST_F(TextTags, CharactersTheFontLacksAreNamedOncePerText)
{
    struct Case {
        const char16_t* markup;
        const char* warning;  // "" none
    };
    const Case cases[] = {
        {u"<Text font='Mine'>AB A</Text>", ""},
        {u"<Text font='Mine'>ACA C</Text>",
         "<Text> holds characters that the font 'Mine' lacks: 'C' (U+0043) (shown as blanks)"},
        {u"<Text font='Mine'>A CDEFGHC</Text>",
         "<Text> holds characters that the font 'Mine' lacks: 'C' (U+0043), 'D' (U+0044), 'E' (U+0045), "
         "'F' (U+0046), 'G' (U+0047), ... (shown as blanks)"},
        // Positioned characters; a pair of surrogates is one character, a
        // control character is named by its code.
        {u"<Text font='Mine' charpos='0,0;10,0;20,0'>A\U0001F600</Text>",
         "<Text> holds characters that the font 'Mine' lacks: '\U0001F600' (U+1F600) (shown as blanks)"},
        {u"<Text font='Mine' charpos='0,0;10,0'>A&#1;</Text>",
         "<Text> holds characters that the font 'Mine' lacks: U+0001 (shown as blanks)"},
        // Inline fonts: one warning for the whole text.
        {u"<Text font='Mine'>A<font face='Mine' style='bold'>B</font>\u00e9</Text>", nullptr},
        // An edit text with embedded outlines: its listed characters and its text.
        {u"<TextField font='Mine' size='100,20' outlines='AZ'>AB</TextField>",
         "<TextField> holds characters that the font 'Mine' lacks: 'Z' (U+005A) (shown as blanks)"},
        {u"<TextField font='Mine' size='100,20' outlines='all'>AB</TextField>", ""},
        {u"<TextField font='Mine' size='100,20'>AXB</TextField>", ""},  // the player's device font
    };
    for (const Case& c : cases) {
        const std::u16string markup = c.markup;
        SCOPED_TRACE(U8(markup));
        env.Clear();
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(Parse(std::u16string(kMine) + markup), 1);
        std::vector<std::string> said;
        for (const LoggedMessage& m : Messages())
            if (m.code == kMissingGlyphsCode) said.push_back(m.message);
        if (!c.warning) {
            EXPECT_EQ(said.size(), 1u);
            continue;
        }
        const std::vector<std::string> expected =
            c.warning[0] ? std::vector<std::string>{std::string(c.warning) + " at line 1"} : std::vector<std::string>{};
        EXPECT_EQ(said, expected);
    }
}

// A character that has no glyph, in a font that has none for its default
// character either (a markup font without a blank), cannot be laid out: the
// text is left out, and that is said, laid out in lines or positioned.
TEST_F(TextTags, ATextThatCannotBeLaidOutIsAnError)
{
    const std::u16string font = u"<Font font='Bare'><Glyph char='A' advance='600'/></Font>";
    struct Case {
        const char16_t* text;
        bool made;
    };
    const Case cases[] = {
        {u"<Text font='Bare'>AA</Text>", true},
        {u"<Text font='Bare'>A A</Text>", false},
        {u"<Text font='Bare'>AC</Text>", false},
        {u"<Text font='Bare' width='10'>AAA AC</Text>", false},
        {u"<Text font='Bare' charpos='0,0;10,0;20,0'>A A</Text>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        env.Clear();
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(Parse(font + c.text), 1);
        EXPECT_EQ(PlacedText(0) != nullptr, c.made);
        EXPECT_EQ(Codes(), c.made ? std::vector<int>{} : std::vector<int>{kTextBlockCode});
    }
}

TEST_F(TextTags, DeviceFontNamesNeverWarn)
{
    ASSERT_EQ(Parse(u"<TextField font='_sans' size='100,20'>hello</TextField>"), 1);
    for (int code : Codes()) EXPECT_NE(code, 11);
}

TEST_F(TextTags, HtmlTextFieldEmbedsEveryFont)
{
    std::u16string bold = kMine;
    bold.replace(bold.find(u"font='Mine'"), 11, u"font='Mine' style='bold'");
    ASSERT_EQ(Parse(std::u16string(kMine) + bold +
                    u"<TextField font='Mine' fontsize='12' flags='mult wrap html' outlines='ascii' size='100,20' "
                    u"variable='answer' maxlength='8' leading='3'><b>A</b>&#66;</TextField><Text font='Mine'>A</Text>"),
              1);
    FontClass* plain = FontNamed(u"Mine");
    FontClass* heavy = FontNamed(u"Mine", FONT_STYLE_BOLD);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(heavy, nullptr);
    TextFieldClass* field = PlacedField(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->FontCount(), 2u);
    EXPECT_EQ(field->FontAt(0), uint32_t(plain->id));
    EXPECT_EQ(field->FontAt(1), uint32_t(heavy->id));
    EXPECT_EQ(field->flags, TEXTFIELD_HAS_FONT | TEXTFIELD_HAS_TEXT_COLOR | TEXTFIELD_MULTILINE | TEXTFIELD_WORD_WRAP |
                                TEXTFIELD_HTML | TEXTFIELD_HAS_TEXT | TEXTFIELD_USE_OUTLINES |
                                TEXTFIELD_HAS_MAX_LENGTH | TEXTFIELD_HAS_LAYOUT);
    EXPECT_EQ(std::u16string(field->text), u"<b>A</b>B");
    EXPECT_EQ(std::string(field->variableName), "answer");
    EXPECT_EQ(field->fontHeight, 240);
    EXPECT_EQ(field->leading, 60);
    EXPECT_EQ(field->bounds.xmax, 2000);
    EXPECT_EQ(field->bounds.ymax, 400);
    for (FontClass* f : {plain, heavy}) {
        EXPECT_TRUE(f->IsGlyphUsed(uint32_t(f->FindGlyphIndex('A', 0))));
        EXPECT_TRUE(f->IsGlyphUsed(uint32_t(f->FindGlyphIndex('B', 0))));
        EXPECT_TRUE(f->genericFlags & FONT_FLAG_NEEDS_LAYOUT || f == heavy);
    }
    // The document goes on after the field.
    EXPECT_NE(PlacedText(1), nullptr);
}

TEST_F(TextTags, PlainTextFieldDefaults)
{
    ASSERT_EQ(Parse(std::u16string(kMine) + u"<TextField font='Mine' flags='read pass bord nosel auto' var='v'>"
                                            u"a &amp; b</TextField>"),
              1);
    TextFieldClass* field = PlacedField(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::u16string(field->text), u"a & b");
    EXPECT_EQ(field->flags & 0x7fff, TEXTFIELD_HAS_FONT | TEXTFIELD_HAS_TEXT_COLOR | TEXTFIELD_READ_ONLY |
                                         TEXTFIELD_PASSWORD | TEXTFIELD_BORDER | TEXTFIELD_NO_SELECT |
                                         TEXTFIELD_AUTO_SIZE | TEXTFIELD_HAS_TEXT);
    EXPECT_EQ(std::string(field->variableName), "v");
}
