/*
 * Tests the file-backed font source on the Vera fonts. FontFileOpen fills FontInfo and a
 * FontSource, and FontFileGlyph appends a glyph's outline commands to a ShapeClass and reports
 * their range, bounds and advance. FontFileClose releases the face and library. Fixture tests skip
 * when the fonts aren't installed. Other tests cover the synthetic style matrices and advance
 * factor, and Type1MetricsPath, which swaps a Type 1 font's extension for its metrics file's.
 */
#include <gtest/gtest.h>

#include <string>

#include "movie/font/font_source.h"
#include "movie/font/type1_metrics_path.h"
#include "movie/shape.h"
#include "tests/movie/font/font_fixture.h"

namespace {

class VeraFile : public ::testing::Test {
protected:
    // Every test of this fixture is skipped when ttf-bitstream-vera is not installed.
    void SetUp() override { REQUIRE_VERA(); }
    std::u16string Path(const char* file) { return fonttest::Wide(fonttest::Vera(file)); }
};

TEST_F(VeraFile, OpenReportsFamilyAndMetricsInEmUnits)
{
    FontInfo info;
    FontSource source;
    ASSERT_EQ(FontFileOpen(u"Vera", Path("Vera.ttf").c_str(), 0, 0, -1, &info, &source), 1);
    EXPECT_EQ(source.kind, FONT_SOURCE_FILE);
    EXPECT_EQ(source.synthetic, 0);
    EXPECT_EQ(std::u16string(info.faceName), u"Bitstream Vera Sans");
    EXPECT_EQ(std::u16string(info.requestedName), u"Vera");
    // ascender 1901, descender -483, 2048 units per em.
    EXPECT_EQ(info.ascent, 950);
    EXPECT_EQ(info.descent, 241);
    EXPECT_EQ(info.leading, 168);
    EXPECT_EQ(info.defaultChar, 32);
    EXPECT_EQ(info.charset, -1);
    FontFileClose(&source);
    EXPECT_EQ(source.face, nullptr);
    EXPECT_EQ(source.library, nullptr);
    FontFileClose(&source);  // twice is harmless
}

TEST_F(VeraFile, SyntheticStyleOnlyForRegularFaces)
{
    struct Case {
        const char* file;
        int32_t style;
        int32_t synthetic;
    } cases[] = {
        {"Vera.ttf", 1, 1}, {"Vera.ttf", 2, 2}, {"Vera.ttf", 3, 3}, {"VeraBd.ttf", 3, 0}, {"VeraBd.ttf", 0, 0},
    };
    // The regular Vera.ttf takes the requested style as its synthetic style, while VeraBd.ttf gets
    // none even for 3. info.style still echoes the request in both cases.
    for (const Case& c : cases) {
        FontInfo info;
        FontSource source;
        ASSERT_EQ(FontFileOpen(u"x", Path(c.file).c_str(), 0, c.style, -1, &info, &source), 1);
        EXPECT_EQ(source.synthetic, c.synthetic) << c.file << " " << c.style;
        EXPECT_EQ(info.style, c.style);
        FontFileClose(&source);
    }
}

TEST_F(VeraFile, OpenFailsForMissingFilesAndFaces)
{
    FontInfo info;
    FontSource source;
    // A missing file fails with the library left null, and face index 5 in a real file fails with
    // the face left null.
    EXPECT_EQ(FontFileOpen(u"x", u"/nonexistent/font.ttf", 0, 0, -1, &info, &source), 0);
    EXPECT_EQ(source.library, nullptr);
    EXPECT_EQ(FontFileOpen(u"x", Path("Vera.ttf").c_str(), 5, 0, -1, &info, &source), 0);
    EXPECT_EQ(source.face, nullptr);
}

TEST_F(VeraFile, GlyphOutlinesAreInEmUnitsWithYDown)
{
    FontInfo info;
    FontSource source;
    ASSERT_EQ(FontFileOpen(u"x", Path("Vera.ttf").c_str(), 0, 0, -1, &info, &source), 1);
    ShapeClass shape;
    shape.force = 1;
    FontSourceGlyph glyph;
    ASSERT_EQ(FontFileGlyph(u'A', &glyph, &shape, &source), 1);
    EXPECT_EQ(glyph.code, u'A');
    EXPECT_EQ(glyph.advance, 701);
    // The shape starts empty, so the glyph's commands begin at 0 and make up the whole shape.
    EXPECT_EQ(glyph.firstCommand, 0u);
    EXPECT_EQ(glyph.commandCount, shape.CommandCount());
    EXPECT_EQ(shape.CommandAt(0).type, ShapeCommand::MOVE);
    // The capital stands on the baseline and reaches up (negative y).
    EXPECT_EQ(glyph.bounds.ymax, 0);
    EXPECT_LT(glyph.bounds.ymin, -700);
    EXPECT_GE(glyph.bounds.xmin, 0);
    EXPECT_LE(glyph.bounds.xmax, 701);

    FontSourceGlyph space;
    uint32_t before = shape.CommandCount();
    ASSERT_EQ(FontFileGlyph(u' ', &space, &shape, &source), 1);
    EXPECT_EQ(space.commandCount, 0u);
    // A glyph with no outline still reports its range at the current end of the shape, so glyph
    // ranges stay contiguous.
    EXPECT_EQ(space.firstCommand, before);
    EXPECT_EQ(space.bounds.xmin, 0);
    EXPECT_EQ(space.bounds.ymax, 0);
    // A character the font lacks returns 0; kerning for a pair that includes it also returns 0.
    EXPECT_EQ(FontFileGlyph(0x4E00, &space, &shape, &source), 0);

    int32_t advance = 0;
    ASSERT_EQ(FontFileGlyphAdvance(u'A', &advance, &source), 1);
    EXPECT_EQ(advance, 701);
    int32_t amount = 0;
    ASSERT_EQ(FontFileKerning(&source, u'A', u'V', &amount), 1);
    EXPECT_EQ(amount, -65);
    EXPECT_EQ(FontFileKerning(&source, u'A', 0x4E00, &amount), 0);
    FontFileClose(&source);
}

TEST_F(VeraFile, SyntheticItalicBoundsFollowTheShearedOutline)
{
    FontInfo info;
    FontSource source;
    ASSERT_EQ(FontFileOpen(u"x", Path("Vera.ttf").c_str(), 0, 2, -1, &info, &source), 1);
    ShapeClass shape;
    shape.force = 1;
    FontSourceGlyph glyph;
    ASSERT_EQ(FontFileGlyph(u'l', &glyph, &shape, &source), 1);
    Rect measured;
    // The reported bounds must equal those measured over the glyph's own commands, so they are
    // taken after the shear.
    shape.CommandBounds(glyph.firstCommand, glyph.commandCount, &measured);
    EXPECT_EQ(glyph.bounds.xmin, measured.xmin);
    EXPECT_EQ(glyph.bounds.xmax, measured.xmax);
    EXPECT_EQ(glyph.bounds.ymin, measured.ymin);
    EXPECT_EQ(glyph.bounds.ymax, measured.ymax);
    // The top of the stem leans right: y is negative there, so x grows.
    EXPECT_GT(glyph.bounds.xmax - glyph.bounds.xmin, 150);
    FontFileClose(&source);

    // Synthetic bold: the advance factor applies to a bare advance too.
    ASSERT_EQ(FontFileOpen(u"x", Path("Vera.ttf").c_str(), 0, 1, -1, &info, &source), 1);
    int32_t advance = 0;
    ASSERT_EQ(FontFileGlyphAdvance(u'A', &advance, &source), 1);
    // With the bold factor, 701 times 1.3 is 911.3, which becomes 911.
    EXPECT_EQ(advance, 911);
    FontFileClose(&source);
}

TEST(SyntheticStyle, MatricesAndAdvanceFactor)
{
    FloatMatrix m;
    FontSyntheticMatrix(1, &m);
    EXPECT_EQ(m.a, 1.5f);
    EXPECT_EQ(m.c, 0.0f);
    FontSyntheticMatrix(2, &m);
    EXPECT_EQ(m.a, 1.0f);
    EXPECT_EQ(m.c, -0.258819f);
    FontSyntheticMatrix(3, &m);
    EXPECT_EQ(m.a, 1.5f);
    // Style 3 combines both: c is 1.5 times the style 2 shear, since 1.5 × -0.258819 ≈ -0.388229.
    EXPECT_EQ(m.c, -0.388229f);
    EXPECT_EQ(FontSyntheticAdvance(0, 1000), 1000);
    EXPECT_EQ(FontSyntheticAdvance(2, 1000), 1000);
    EXPECT_EQ(FontSyntheticAdvance(1, 1000), 1300);
    EXPECT_EQ(FontSyntheticAdvance(1, 701), 911);
    // 7 times 1.3 is 9.1, which rounds down to 9.
    EXPECT_EQ(FontSyntheticAdvance(3, 7), 9);
}

TEST(Type1Metrics, ExtensionChangesKeepTheLetterCase)
{
    struct Case {
        const char16_t* path;
        char16_t kind;
        const char16_t* result;
    } cases[] = {
        {u"/f/Font.PFB", u'a', u"/f/Font.AFM"},         {u"/f/Font.PFB", u'p', u"/f/Font.PFM"},
        {u"/f/font.pfa", u'a', u"/f/font.afm"},         {u"/f/x.pfb/y.PfB", u'a', u"/f/x.pfb/y.AfM"},
        {u"/f/both.pfa.pfb", u'p', u"/f/both.pfa.pfm"},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        // Only the last path component's extension changes, and each replacing letter keeps the
        // case of the letter it replaces: PfB becomes AfM.
        ASSERT_EQ(Type1MetricsPath(c.path, c.kind, out, 64), 1);
        EXPECT_EQ(std::u16string(out), std::u16string(c.result));
    }
    char16_t out[64];
    // A non-Type 1 extension fails, and so does an output buffer of 4 units, which is too short
    // for the path.
    EXPECT_EQ(Type1MetricsPath(u"/f/font.ttf", u'a', out, 64), 0);
    EXPECT_EQ(Type1MetricsPath(u"/f/font.pfb", u'a', out, 4), 0);
}

}  // namespace
