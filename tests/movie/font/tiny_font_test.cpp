// Cases that need a font of known content: made by our own writer at test
// time (tests/movie/font/tiny_font.h).
#include <gtest/gtest.h>

#include <string>

#include "movie/font/font.h"
#include "movie/font/font_source.h"
#include "movie/font/font_store.h"
#include "movie/shape.h"
#include "tests/movie/font/font_fixture.h"
#include "tests/movie/font/tiny_font.h"

namespace {

using fonttest::TinyFont;
using fonttest::TinyFontWriter;

TinyFont Letters()
{
    TinyFont font;
    // Codes rise (A, T, V, o) as the cmap builder needs; 'A' is a 600-unit square with a 700
    // advance.
    font.glyphs = {{u'A', 700, 600}, {u'T', 600, 500}, {u'V', 650, 600}, {u'o', 550, 400}};
    // Delivered out of order, with a pair twice.
    font.kerning = {{u'V', u'A', -80}, {u'A', u'V', -90}, {u'T', u'o', -120}, {u'A', u'T', -40}, {u'A', u'V', -7}};
    return font;
}

class TinyFonts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Ok()); }
    // Passes nullptr to SystemFontsUseDirectory after every test, since several tests point it at
    // this folder.
    void TearDown() override { SystemFontsUseDirectory(nullptr); }
    // Writes the font into the folder, registers the file with Track and returns the file's full
    // path as UTF-16.
    std::u16string Write(const TinyFont& font, const std::string& name)
    {
        EXPECT_TRUE(TinyFontWriter::Write(font, folder.path + name));
        folder.Track(name);
        return folder.WidePath() + fonttest::Wide(name);
    }
    fonttest::FontFolder folder;
};

TEST_F(TinyFonts, SystemKerningPairsAreSortedWithoutDuplicates)
{
    Write(Letters(), "letters.ttf");
    ASSERT_EQ(SystemFontsUseDirectory(folder.path.c_str()), 1);
    FontInfo info;
    FontSource source;
    ASSERT_EQ(GdiFontOpen(u"Korvanix Tiny", 0, -1, &info, &source, 1), 1);
    EXPECT_EQ(info.ascent, 800);
    EXPECT_EQ(info.descent, 200);
    // Ascent plus descent is 800 + 200 = 1000, which is 24 units short of the 1024-unit em, so the
    // leading comes out as -24.
    EXPECT_EQ(info.leading, -24);
    MVector<KerningPair> pairs(1024, 1024, 1.0f);
    ASSERT_EQ(GdiKerningPairs(&source, &pairs), 1);
    // Sorted by first code, then by second; of the two A-V pairs, the first one given (-90)
    // survives and -7 is dropped.
    const KerningPair expected[] = {{-40, u'A', u'T'}, {-90, u'A', u'V'}, {-120, u'T', u'o'}, {-80, u'V', u'A'}};
    ASSERT_EQ(pairs.count, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pairs[i].first, expected[i].first) << i;
        EXPECT_EQ(pairs[i].second, expected[i].second) << i;
        EXPECT_EQ(pairs[i].amount, expected[i].amount) << i;
    }
    ShapeClass shape;
    shape.force = 1;
    FontSourceGlyph glyph;
    ASSERT_EQ(GdiGlyph(u'A', &glyph, &shape, &source), 1);
    EXPECT_EQ(glyph.advance, 700);
    EXPECT_EQ(glyph.bounds.xmin, 0);
    EXPECT_EQ(glyph.bounds.xmax, 600);
    // The square spans y 0 to 600 in the font but is reported from -600 to 0, with y pointing
    // down.
    EXPECT_EQ(glyph.bounds.ymin, -600);
    EXPECT_EQ(glyph.bounds.ymax, 0);
    // Move, three lines, the closing line recorded although it ends at
    // the start of the contour's walk.
    EXPECT_EQ(glyph.commandCount, 5u);
    GdiFontClose(&source);
}

TEST_F(TinyFonts, FontWithoutItsDefaultCharacterGetsABlankOne)
{
    Write(Letters(), "letters.ttf");
    FontStore store;
    store.sourceFlags = FONT_SOURCE_FONT_FILES;
    ASSERT_EQ(store.SetFontDirectory(folder.WidePath().c_str()), 1);
    FontClass font(&store);
    ASSERT_EQ(font.Open(u"Korvanix Tiny", 0, -1, 1), 1);
    // Letters has no space glyph, and right after Open the font holds only the blank glyph that
    // was added for it.
    ASSERT_EQ(font.GlyphCount(), 1u);
    EXPECT_EQ(font.GlyphAt(0).code, u' ');
    EXPECT_EQ(font.GlyphAt(0).advance, kFontDefaultAdvance);
    EXPECT_EQ(font.GlyphAt(0).commandCount, 0u);
    EXPECT_FALSE(font.IsGlyphUsed(0));
    // The blank stands in for characters the face lacks.
    int32_t width = 0;
    // 'x' has no glyph in the face; the call returns 3 for the three-character string.
    EXPECT_EQ(font.MeasureString(u"AxA", 1024, 1, 0, 100000, nullptr, &width), 3);
    EXPECT_EQ(width, 700 + kFontDefaultAdvance + 700);
}

TEST_F(TinyFonts, SymbolFontsMapLowCodesIntoThePrivateArea)
{
    TinyFont symbol;
    symbol.family = "Korvanix Symbols";
    symbol.symbol = true;
    // Only the highest code-page bit is set.
    symbol.codePages = 0x80000000u;
    symbol.glyphs = {{0xF041, 800, 700}};
    std::u16string path = Write(symbol, "symbols.ttf");
    FontInfo info;
    FontSource source;
    ASSERT_EQ(FontFileOpen(u"Korvanix Symbols", path.c_str(), 0, 0, -1, &info, &source), 1);
    ShapeClass shape;
    shape.force = 1;
    FontSourceGlyph glyph;
    // Code 0x41 reaches the glyph stored at 0xF041, while 0x42 finds nothing at 0xF042, so that
    // call returns 0.
    ASSERT_EQ(FontFileGlyph(0x41, &glyph, &shape, &source), 1);
    EXPECT_EQ(glyph.advance, 800);
    EXPECT_EQ(glyph.bounds.xmax, 700);
    EXPECT_EQ(FontFileGlyph(0x42, &glyph, &shape, &source), 0);
    FontFileClose(&source);

    // As an installed face it serves the symbol character set only.
    ASSERT_EQ(SystemFontsUseDirectory(folder.path.c_str()), 1);
    // Charset 2 is served, but charset 0 is not.
    EXPECT_EQ(GdiFontExists(u"Korvanix Symbols", 0, 2), 1);
    EXPECT_EQ(GdiFontExists(u"Korvanix Symbols", 0, 0), 0);
    int32_t charset = -1;
    ASSERT_EQ(GdiFontFindCharset(u"Korvanix Symbols", 0, &charset, nullptr), 1);
    EXPECT_EQ(charset, 2);
    ASSERT_EQ(GdiFontOpen(u"Korvanix Symbols", 0, -1, &info, &source, 1), 1);
    EXPECT_EQ(info.charset, -1);
    ASSERT_EQ(GdiGlyph(0x41, &glyph, &shape, &source), 1);
    GdiFontClose(&source);
}

TEST_F(TinyFonts, TwoStylesOfOneFamilyRegisterApart)
{
    TinyFont regular = Letters();
    TinyFont bold = Letters();
    bold.bold = true;
    // A distinct advance shows which of the two files answered.
    bold.glyphs[0].advance = 777;
    Write(regular, "tiny.ttf");
    Write(bold, "tinybd.ttf");
    FontStore store;
    store.sourceFlags = FONT_SOURCE_FONT_FILES;
    ASSERT_EQ(store.SetFontDirectory(folder.WidePath().c_str()), 1);
    FontInfo info;
    // A lowercase family name with style 1 still opens the face.
    int32_t handle = store.Open(u"korvanix tiny", 1, -1, &info);
    ASSERT_GE(handle, 0);
    int32_t advance = 0;
    ASSERT_EQ(store.GetAdvance(handle, u'A', &advance), 1);
    EXPECT_EQ(advance, 777);  // the bold file, no synthetic factor
    EXPECT_EQ(store.EntryAt(uint32_t(handle))->source.synthetic, 0);
    store.Release(handle);
}

}  // namespace
