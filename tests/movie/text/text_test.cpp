#include "movie/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/mfile.h"
#include "foundation/numbers.h"
#include "movie/font/font.h"
#include "tests/movie/dump_capture.h"
#include "tests/movie/text/text_test_font.h"

using texttest::FillFont;
using texttest::FillLatin;

namespace {

std::vector<int32_t> Types(const TextClass& text)
{
    std::vector<int32_t> types;
    for (uint32_t i = 0; i < text.CommandCount(); ++i) types.push_back(text.CommandAt(i).type);
    return types;
}

// A text with a font of its own, so that the font's output tables hold the
// glyphs the text marked: the font 7 at 1024 twips already set.
struct LatinText {
    FontClass font;
    TextClass text;
    LatinText()
    {
        FillLatin(&font, u"Latin");
        font.codePage = FONT_CODEPAGE_UNICODE;
        text.SetFont(7, &font);
        text.SetHeight(1024);
    }
};

}  // namespace

TEST(TextClassTest, StateCommandsAppendOnlyChanges)
{
    TextClass text;
    EXPECT_EQ(text.kind, OBJECT_TEXT);
    EXPECT_EQ(text.height, 16);
    EXPECT_EQ(text.SetColor(0, 1), 0);  // already the current colour
    EXPECT_EQ(text.CommandCount(), 0u);
    EXPECT_EQ(text.hasAlpha, 1);

    TextClass opaque;
    EXPECT_EQ(opaque.SetColor(0, 0), 1);
    ASSERT_EQ(opaque.CommandCount(), 1u);
    EXPECT_EQ(opaque.CommandAt(0).color, 0xff000000u);
    EXPECT_EQ(opaque.hasAlpha, 0);
    EXPECT_EQ(opaque.SetColor(0x123456, 0), 1);
    EXPECT_EQ(opaque.SetColor(0xff123456, 0), 0);

    FontClass font;
    EXPECT_EQ(opaque.SetFont(3, &font), 1);
    EXPECT_EQ(opaque.SetFont(3, &font), 0);
    EXPECT_EQ(opaque.SetHeight(16), 1);  // a height command even when unchanged
    EXPECT_EQ(opaque.MoveTo(0, 0), 0);
    EXPECT_EQ(opaque.SetX(10), 1);
    EXPECT_EQ(opaque.SetY(20), 1);
    opaque.SetPen(5, 5);
    EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 3, 0, 0}), Types(opaque));
    EXPECT_EQ(opaque.penX, 5);

    opaque.Reset();
    EXPECT_EQ(opaque.CommandCount(), 0u);
    EXPECT_EQ(opaque.lastFont, -1);
    EXPECT_EQ(opaque.SetFont(3, &font), 1);  // no FONT command after a reset
}

TEST(TextClassTest, GlyphRunAdvancesKerningAndBounds)
{
    FontClass font;
    FillFont(&font, u"Squares", {{'A', 600, 512}, {'V', 600, 512}, {'x', 1024, 0}});
    ASSERT_EQ(font.AddKerning('A', 'V', -100), 1);

    TextClass text;
    EXPECT_EQ(text.AddString(u"A", 1), 0);  // no font yet
    text.SetFont(1, &font);
    text.SetHeight(240);
    EXPECT_EQ(text.AddString(u"", 1), 1);
    EXPECT_EQ(text.CommandCount(), 2u);
    text.MoveTo(100, 1000);
    ASSERT_EQ(text.AddString(u"AVA", 1), 1);
    const TextCommand& run = text.CommandAt(3);
    ASSERT_EQ(run.type, TextCommand::TEXT);
    ASSERT_EQ(run.count, 3u);
    // (600 - 100) * 240 / 1024 = 117.19 -> 117; 600 * 240 / 1024 = 140.6 -> 141.
    EXPECT_EQ(run.advances[0], 117);
    EXPECT_EQ(run.advances[1], 141);
    EXPECT_EQ(run.advances[2], 141);
    EXPECT_EQ(text.penX, 100 + 117 + 141 + 141);
    // Squares of 512 units at 240 twips: 120 twips.
    EXPECT_EQ(text.bounds.xmin, 100);
    EXPECT_EQ(text.bounds.xmax, 100 + 117 + 141 + 120);
    EXPECT_EQ(text.bounds.ymin, 1000 - 120);
    EXPECT_EQ(text.bounds.ymax, 1000);
    EXPECT_TRUE(font.IsGlyphUsed(uint32_t(font.FindGlyphIndex('A', 0))));
    EXPECT_FALSE(font.IsGlyphUsed(uint32_t(font.FindGlyphIndex('x', 0))));

    // Given advances are taken as they are.
    const int32_t given[] = {7, 9};
    ASSERT_EQ(text.AddGlyphs(u"xA", given, 1), 1);
    EXPECT_EQ(text.CommandAt(4).advances[0], 7);
    EXPECT_EQ(text.CommandAt(4).advances[1], 9);
    // A counted run ends where it is told: no kerning with the character
    // after it.
    ASSERT_EQ(text.AddGlyphs(u"AVA", 1, nullptr, 1), 1);
    ASSERT_EQ(text.CommandAt(5).count, 1u);
    EXPECT_EQ(text.CommandAt(5).advances[0], 141);
    EXPECT_EQ(text.AddGlyphs(u"AVA", 0, nullptr, 1), 1);
    EXPECT_EQ(text.CommandCount(), 6u);

    // A character without a glyph (and no default glyph) fails and leaves
    // the commands as they were.
    uint32_t before = text.CommandCount();
    EXPECT_EQ(text.AddString(u"AQ", 1), 0);
    EXPECT_EQ(text.CommandCount(), before);
}

// Glyph boxes at the ends of the 32-bit range: each side scaled in single
// precision and truncated as llTruncToInt32 truncates (held at the range's
// ends), then moved with wrapping, for heights that scale up, keep and
// scale down.
TEST(TextClassTest, GlyphBoxesAtTheEndsOfTheRange)
{
    const Rect boxes[] = {
        {INT32_MIN, INT32_MAX, -2147483520, 2147483520},  // 2^31 - 128: a float below 2^31
        {-(1 << 24), (1 << 24) - 1, -(1 << 24) - 1, 1 << 24},
    };
    ShapeClass shape;
    shape.MoveTo(0, 0);
    shape.LineTo(10, 10);
    for (const Rect& wide : boxes) {
        for (const int32_t height : {1, 1024, 65535}) {
            for (const int32_t pen : {0, 1000, -1000}) {
                FontClass font;
                font.SetInfo(u"Wide", 0, -1, 800, 200, 0, 32);
                ASSERT_GE(font.AddGlyph(u'w', 100, &wide, &shape, 0, shape.CommandCount()), 0);
                TextClass text;
                text.SetFont(1, &font);
                text.SetHeight(height);
                text.MoveTo(pen, pen);
                ASSERT_EQ(text.AddString(u"w", 1), 1);
                const float scale = float(height) / 1024.0f;
                auto place = [scale, pen](int32_t value) {
                    return int32_t(uint32_t(llTruncToInt32(double(float(value) * scale))) + uint32_t(pen));
                };
                Rect expected = {kBoundsEmptyMin, kBoundsEmptyMax, kBoundsEmptyMin, kBoundsEmptyMax};
                llRectAddPoint(&expected, place(wide.xmin), place(wide.ymin));
                llRectAddPoint(&expected, place(wide.xmax), place(wide.ymax));
                EXPECT_EQ(text.bounds.xmin, expected.xmin) << height << " " << pen;
                EXPECT_EQ(text.bounds.xmax, expected.xmax) << height << " " << pen;
                EXPECT_EQ(text.bounds.ymin, expected.ymin) << height << " " << pen;
                EXPECT_EQ(text.bounds.ymax, expected.ymax) << height << " " << pen;
            }
        }
    }
}

TEST(TextClassTest, AdvanceRoundsHalfUp)
{
    FontClass font;
    FillFont(&font, u"F", {{'a', 600, 0}});
    TextClass text;
    text.SetFont(1, &font);
    text.SetHeight(240);
    ASSERT_EQ(text.AddString(u"a", 1), 1);
    EXPECT_EQ(text.CommandAt(2).advances[0], 141);  // 140.625 rounded
}

TEST(TextClassTest, PositionedRunsSplitAtNewLines)
{
    FontClass font;
    FillFont(&font, u"F", {{'a', 1024, 0}, {'b', 1024, 0}, {'c', 1024, 0}});
    TextClass text;
    text.SetFont(1, &font);
    text.SetHeight(200);
    int32_t positions[] = {0, 0, 100, 0, 0, 200};
    ASSERT_EQ(text.AddGlyphsAt(u"abc", positions, 1), 1);
    ASSERT_EQ((std::vector<int32_t>{2, 3, 20, 0, 20}), Types(text));
    const TextCommand& first = text.CommandAt(2);
    ASSERT_EQ(first.count, 2u);
    EXPECT_EQ(first.advances[0], 100);
    EXPECT_EQ(first.advances[1], -100);
    EXPECT_EQ(text.CommandAt(3).x, 0);
    EXPECT_EQ(text.CommandAt(3).y, 200);
    ASSERT_EQ(text.CommandAt(4).count, 1u);
    EXPECT_EQ(text.CommandAt(4).advances[0], 200);  // its own glyph advance

    // Follow-on characters continue after the previous glyph, and the
    // positions are written back.
    TextClass follow;
    follow.SetFont(1, &font);
    follow.SetHeight(200);
    int32_t more[] = {50, 60, kTextFollowOn, kTextFollowOn, kTextFollowOn, kTextFollowOn};
    ASSERT_EQ(follow.AddGlyphsAt(u"abc", more, 1), 1);
    EXPECT_EQ(more[2], 250);
    EXPECT_EQ(more[3], 60);
    EXPECT_EQ(more[4], 450);
    ASSERT_EQ((std::vector<int32_t>{2, 3, 0, 20}), Types(follow));
    EXPECT_EQ(follow.CommandAt(2).x, 50);
    EXPECT_EQ(follow.CommandAt(2).y, 60);

    int32_t leading[] = {kTextFollowOn, kTextFollowOn};
    TextClass atOrigin;
    atOrigin.SetFont(1, &font);
    ASSERT_EQ(atOrigin.AddGlyphsAt(u"a", leading, 1), 1);
    EXPECT_EQ(leading[0], 0);
    EXPECT_EQ(leading[1], 0);
}

TEST(TextClassTest, KeyFollowsContentOnly)
{
    FontClass font;
    FillLatin(&font, u"Latin");
    auto make = [&](TextClass* t, const char16_t* s, uint32_t color) {
        t->SetFont(1, &font);
        t->SetHeight(240);
        t->SetColor(color, 0);
        t->AddString(s, 1);
        t->ComputeKey();
    };
    TextClass a, b, c, d;
    make(&a, u"Hello", 0);
    make(&b, u"Hello", 0);
    make(&c, u"Hellp", 0);
    make(&d, u"Hello", 0x10);
    Matrix moved = b.GetMatrix();
    moved.tx = 500;
    ASSERT_EQ(b.SetMatrix(moved), 1);
    b.bounds.xmax += 7;
    EXPECT_EQ(a.key.tag, 5u);
    EXPECT_EQ(a.key.count, 4u);
    EXPECT_EQ(a.key.checksum, b.key.checksum);
    EXPECT_NE(a.key.checksum, c.key.checksum);
    EXPECT_NE(a.key.checksum, d.key.checksum);
}

// A text's matrix is the identity until one is set; setting the identity
// again, or a reset, gives the identity back.
TEST(TextClassTest, MatrixIsTheIdentityUnlessSet)
{
    auto same = [](const Matrix& m, const Matrix& n) {
        return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.tx == n.tx && m.ty == n.ty;
    };
    Matrix identity;
    llMatrixIdentity(&identity);
    const Matrix scaled = {0x20000, 0, 0, 0x8000, 40, -60};
    TextClass text;
    EXPECT_TRUE(same(text.GetMatrix(), identity));
    ASSERT_EQ(text.SetMatrix(scaled), 1);
    EXPECT_TRUE(same(text.GetMatrix(), scaled));
    ASSERT_EQ(text.SetMatrix(identity), 1);
    EXPECT_TRUE(same(text.GetMatrix(), identity));
    ASSERT_EQ(text.SetMatrix(scaled), 1);
    text.Reset();
    EXPECT_TRUE(same(text.GetMatrix(), identity));
    ASSERT_EQ(text.SetMatrix(scaled), 1);  // freed with the text
}

TEST(TextClassTest, PrepareMapsOutputGlyphs)
{
    FontClass font;
    FillLatin(&font, u"Latin");
    font.codePage = FONT_CODEPAGE_UNICODE;
    TextClass text;
    EXPECT_EQ(text.Prepare(), 1);  // nothing to map

    text.SetFont(7, &font);
    text.SetHeight(1024);
    ASSERT_EQ(text.AddString(u"cab", 1), 1);
    ASSERT_EQ(text.Prepare(), 1);
    const TextCommand& run = text.CommandAt(2);
    ASSERT_NE(run.Glyphs(), nullptr);
    // Output glyphs in code order: a, b, c.
    EXPECT_EQ(run.Glyphs()[0], 2u);
    EXPECT_EQ(run.Glyphs()[1], 0u);
    EXPECT_EQ(run.Glyphs()[2], 1u);
    EXPECT_EQ(text.maxGlyphIndex, 2u);
    EXPECT_EQ(text.maxAdvance, 500u);
    EXPECT_EQ(text.prepared, 1);

    MFileClass ids;
    ASSERT_TRUE(ids.mcreate());
    text.SetFont(9, &font);
    text.SetFont(7, &font);
    EXPECT_EQ(text.CollectIds(&ids), 3);
    const int32_t* list = reinterpret_cast<const int32_t*>(ids.mgetstartpointer());
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(list[1], 9);
    EXPECT_EQ(list[2], 7);
}

// Runs of every length keep their codes and advances when the text is
// prepared (a long run's room for its glyph indices is made then).
TEST(TextClassTest, PrepareKeepsRunsOfEveryLength)
{
    for (const int length : {1, 2, 63, 64, 65, 1000}) {
        LatinText latin;
        TextClass& text = latin.text;
        std::u16string word;
        for (int i = 0; i < length; ++i) word += char16_t(u'a' + i % 3);
        ASSERT_EQ(text.AddString(word.c_str(), 1), 1) << length;
        ASSERT_EQ(text.Prepare(), 1) << length;
        const TextCommand& run = text.CommandAt(text.CommandCount() - 1);
        ASSERT_EQ(run.type, TextCommand::TEXT) << length;
        ASSERT_EQ(run.count, uint32_t(length));
        for (int i = 0; i < length; ++i) {
            ASSERT_EQ(run.Codes()[i], word[size_t(i)]) << length << " at " << i;
            ASSERT_EQ(run.advances[i], 500) << length << " at " << i;
            // Output glyphs in code order: a, b, c.
            ASSERT_EQ(run.Glyphs()[i], uint32_t(i % 3)) << length << " at " << i;
        }
    }
    // Runs before and past the text's first 256 characters.
    LatinText latin;
    TextClass& text = latin.text;
    for (int r = 0; r < 5; ++r) {
        text.MoveTo(0, 1000 * (r + 1));
        ASSERT_EQ(text.AddString(std::u16string(100, r % 2 ? u'b' : u'a').c_str(), 1), 1);
    }
    ASSERT_EQ(text.Prepare(), 1);
    int runs = 0;
    for (uint32_t i = 0; i < text.CommandCount(); ++i) {
        const TextCommand& run = text.CommandAt(i);
        if (run.type != TextCommand::TEXT) continue;
        const char16_t code = runs++ % 2 ? u'b' : u'a';
        ASSERT_EQ(run.count, 100u);
        for (uint32_t g = 0; g < run.count; ++g) {
            ASSERT_EQ(run.Codes()[g], code) << runs << " at " << g;
            ASSERT_EQ(run.Glyphs()[g], code == u'a' ? 0u : 1u) << runs << " at " << g;
        }
    }
    EXPECT_EQ(runs, 5);
}

TEST(TextClassTest, PrepareFailsForUnmarkedOrFontlessRuns)
{
    FontClass font;
    FillLatin(&font, u"Latin");
    TextClass text;
    text.SetFont(1, nullptr);
    EXPECT_EQ(text.AddString(u"a", 1), 0);  // a null font cannot take glyphs
    text.SetFont(2, &font);
    ASSERT_EQ(text.AddString(u"a", 1), 1);
    text.SetFont(1, nullptr);
    text.SetFont(2, &font);
    EXPECT_EQ(text.Prepare(), 1);

    // A run whose font lost its tables' glyph (a font of another text).
    FontClass other;
    FillLatin(&other, u"Other");
    TextClass broken;
    broken.SetFont(3, &font);
    ASSERT_EQ(broken.AddString(u"z", 1), 1);
    broken.commands[0].font = &other;  // 'z' is not used in this font
    EXPECT_EQ(broken.Prepare(), -1);
}

// The first commands and the blocks of the first short runs lie in the text
// object; later ones in blocks of their own. Texts of one, a few and many
// words hold what was added, prepared, after a reset and a failed run too.
TEST(TextClassTest, WordsInTheObjectAndBeyondIt)
{
    // From a reset: font, height and colour, then a move and a run a word.
    auto fill = [](TextClass& text, FontClass* font, int words) {
        text.Reset();
        text.SetFont(7, font);
        text.SetHeight(1024);
        text.SetColor(0x102030, 0);
        for (int w = 0; w < words; ++w) {
            text.MoveTo(4000 * w, 1000);  // past the longest word before
            // Words of 1 to 5 letters: "a", "bc", "cab", ...
            std::u16string word;
            for (int i = 0; i <= w % 5; ++i) word += char16_t(u'a' + (w + i) % 3);
            if (text.AddString(word.c_str(), 1) != 1) return false;
        }
        return true;
    };
    auto check = [](const TextClass& text, int words) {
        ASSERT_EQ(text.CommandCount(), uint32_t(3 + 2 * words));
        for (int w = 0; w < words; ++w) {
            const TextCommand& move = text.CommandAt(uint32_t(3 + 2 * w));
            ASSERT_EQ(move.type, TextCommand::MOVE) << w;
            ASSERT_EQ(move.x, 4000 * w) << w;
            const TextCommand& run = text.CommandAt(uint32_t(4 + 2 * w));
            ASSERT_EQ(run.type, TextCommand::TEXT) << w;
            ASSERT_EQ(run.count, uint32_t(w % 5 + 1)) << w;
            ASSERT_NE(run.Glyphs(), nullptr) << w;
            for (uint32_t i = 0; i < run.count; ++i) {
                const int letter = (w + int(i)) % 3;
                ASSERT_EQ(run.Codes()[i], char16_t(u'a' + letter)) << w << " at " << i;
                ASSERT_EQ(run.advances[i], 500) << w << " at " << i;
                ASSERT_EQ(run.Glyphs()[i], uint32_t(letter)) << w << " at " << i;
            }
        }
    };
    for (const int words : {1, 2, 3, 8, 40}) {
        LatinText fresh;
        ASSERT_TRUE(fill(fresh.text, &fresh.font, words)) << words;
        ASSERT_EQ(fresh.text.Prepare(), 1) << words;
        check(fresh.text, words);
        fresh.text.ComputeKey();

        // The same words after a reset of a text that held more, and after a
        // run that failed (a character without a glyph, no fallback).
        LatinText reused;
        ASSERT_TRUE(fill(reused.text, &reused.font, 50));
        ASSERT_TRUE(fill(reused.text, &reused.font, words)) << words;
        EXPECT_EQ(reused.text.AddString(u"a\u00ff", 0), 0) << words;
        ASSERT_EQ(reused.text.Prepare(), 1) << words;
        check(reused.text, words);
        reused.text.ComputeKey();
        EXPECT_EQ(reused.text.key.checksum, fresh.text.key.checksum) << words;
        EXPECT_EQ(reused.text.key.count, fresh.text.key.count) << words;
    }
}

// A text keeps the characters its font lacks until it is reset.
TEST(TextClassTest, MissingCharactersUntilReset)
{
    FontClass font;
    FillLatin(&font, u"Latin");
    TextClass text;
    text.SetFont(1, &font);
    ASSERT_EQ(text.AddString(u"ab", 1), 1);
    EXPECT_EQ(text.missing.Count(), 0u);
    ASSERT_EQ(text.AddString(u"a\u00ffb", 1), 1);
    const MissingGlyphs& missing = text.missing;
    EXPECT_EQ(missing.Count(), 1u);
    EXPECT_EQ(std::u16string(missing.Face()), u"Latin");
    text.Reset();
    EXPECT_EQ(text.missing.Count(), 0u);
    EXPECT_EQ(std::u16string(text.missing.Get().Face()), u"");
}

TEST(TextClassTest, DumpListsCommands)
{
    FontClass font;
    FillFont(&font, u"Dumpy", {{'a', 1024, 0}, {0x4e00, 1024, 0}});
    TextClass text;
    text.SetFont(4, &font);
    text.SetHeight(100);
    text.SetColor(0x00ff00, 0);
    text.MoveTo(5, 6);
    ASSERT_EQ(text.AddString(u"a\u4e00", 1), 1);
    text.SetFont(5, nullptr);
    std::string dump = CaptureDump([&](FILE* f) { text.Dump(f, 1); });
    EXPECT_EQ(dump,
              "  Text numCommand=6 bounds=(5,6 - 105,6)\n"
              "    0 FONT id=4 font=\"Dumpy\"\n"
              "    1 HEIGHT 100\n"
              "    2 COLOR ff00ff00\n"
              "    3 MOVE 5,6\n"
              "    4 TEXT len=2\n"
              "      a&#x4e00;\n"
              "      text.glyph is NULL\n"
              "      100,100,\n"
              "    5 FONT id=5 font=(NULL font)\n");
}

TEST(TextClassTest, FitScale)
{
    Rect wide = {0, 65536, -10, 10};
    EXPECT_FLOAT_EQ(llTextFitScale(&wide, -32768, 32767), 0.5f);
    Rect negative = {-131072, 0, 0, 0};
    EXPECT_FLOAT_EQ(llTextFitScale(&negative, -32768, 32767), 0.25f);
    Rect huge = {0, 2000000000, 0, 0};
    EXPECT_FLOAT_EQ(llTextFitScale(&huge, -32768, 32767), 0.001f);
    Rect zero = {0, 0, 0, 0};
    EXPECT_FLOAT_EQ(llTextFitScale(&zero, -32768, 32767), 1.0f);
}
