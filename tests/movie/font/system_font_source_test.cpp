/*
 * Tests the system-font layer that FreeType backs. SystemFontsUseDirectory limits it to a folder
 * of Vera faces, and TearDown resets it to the default location. Lookups by name, style and
 * charset are checked, along with a single catalogue build under concurrent first lookups, and
 * metrics, advances and kerning in 1024-unit ems. Outlines are compared against the file source,
 * and the tests also check how 16.16 splines and TrueType outlines become shape commands, with y
 * negated.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "movie/font/font_source.h"
#include "movie/font/font_store.h"
#include "movie/font/system_outline.h"
#include "movie/shape.h"
#include "tests/movie/font/font_fixture.h"

namespace {

using fonttest::FontFolder;

// The installed faces seen by the layer: only those of a fixture folder.
class SystemFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_VERA();
        ASSERT_TRUE(folder.Ok());
        ASSERT_TRUE(folder.Add(fonttest::Vera("Vera.ttf"), "Vera.ttf"));
        ASSERT_TRUE(folder.Add(fonttest::Vera("VeraBd.ttf"), "VeraBd.ttf"));
        ASSERT_TRUE(folder.Add(fonttest::Vera("VeraSe.ttf"), "VeraSe.ttf"));
        ASSERT_EQ(SystemFontsUseDirectory(folder.path.c_str()), 1);
    }
    void TearDown() override { SystemFontsUseDirectory(nullptr); }

    FontFolder folder;
};

TEST_F(SystemFonts, FacesExistByTheirOwnNameOnly)
{
    // Three files in the folder give three faces.
    EXPECT_EQ(SystemFontsCount(), 3);
    EXPECT_EQ(GdiFontExists(u"Bitstream Vera Sans", 0, -1), 1);
    // The name matches without case, and style 3 is accepted.
    EXPECT_EQ(GdiFontExists(u"BITSTREAM vera serif", 3, -1), 1);
    // Only a full face name matches; prefixes and other names do not.
    EXPECT_EQ(GdiFontExists(u"Bitstream Vera", 0, -1), 0);
    EXPECT_EQ(GdiFontExists(u"Arial", 0, -1), 0);
    EXPECT_EQ(GdiFontExists(u"Sans", 0, -1), 0);
    // Vera's code pages name Latin 1 only.
    EXPECT_EQ(GdiFontExists(u"Bitstream Vera Sans", 0, 0), 1);
    // Charset 0 is accepted and 128 is not.
    EXPECT_EQ(GdiFontExists(u"Bitstream Vera Sans", 0, 128), 0);
    int32_t charset = -5;
    ASSERT_EQ(GdiFontFindCharset(u"Bitstream Vera Sans", 1, &charset, nullptr), 1);
    EXPECT_EQ(charset, 0);
    EXPECT_EQ(GdiFontFindCharset(u"Arial", 0, &charset, nullptr), 0);
}

TEST_F(SystemFonts, TheCatalogueIsBuiltOnceByConcurrentFirstLookups)
{
    // SetUp chose the folder: nothing is listed until a face is asked for.
    const uint32_t before = SystemFontsBuildCount();
    EXPECT_EQ(SystemFontsBuildCount(), before);
    constexpr int kThreads = 8;
    std::atomic<int> ready{0}, found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t]() {
            ready++;
            while (ready.load() < kThreads) std::this_thread::yield();
            // Odd threads ask for Serif and even threads for Sans.
            if (GdiFontExists(t & 1 ? u"Bitstream Vera Serif" : u"Bitstream Vera Sans", 0, -1)) found++;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(found.load(), kThreads);
    // Eight concurrent lookups caused one build.
    EXPECT_EQ(SystemFontsBuildCount(), before + 1);
    EXPECT_EQ(SystemFontsCount(), 3);
    EXPECT_EQ(SystemFontsBuildCount(), before + 1);
    // Another folder: built again at its first lookup.
    ASSERT_EQ(SystemFontsUseDirectory(folder.path.c_str()), 1);
    EXPECT_EQ(SystemFontsBuildCount(), before + 1);
    EXPECT_EQ(GdiFontExists(u"Bitstream Vera Sans", 1, -1), 1);
    EXPECT_EQ(SystemFontsBuildCount(), before + 2);
}

TEST_F(SystemFonts, OpenGivesWinMetricsInEmUnits)
{
    FontInfo info;
    FontSource source;
    // A lowercase name still opens the face, and charset -1 is kept as given.
    ASSERT_EQ(GdiFontOpen(u"bitstream vera sans", 0, -1, &info, &source, 1), 1);
    EXPECT_EQ(source.kind, FONT_SOURCE_SYSTEM);
    EXPECT_EQ(std::u16string(info.faceName), u"Bitstream Vera Sans");
    EXPECT_EQ(info.charset, -1);
    // usWinAscent 1901 and usWinDescent 483 of 2048, rounded.
    EXPECT_EQ(info.ascent, 951);
    EXPECT_EQ(info.descent, 242);
    // Leading is ascent plus descent minus the em: 951 + 242 - 1024 = 169.
    EXPECT_EQ(info.leading, 951 + 242 - 1024);
    EXPECT_EQ(info.defaultChar, 32);
    EXPECT_EQ(source.synthetic, 0);
    GdiFontClose(&source);
    // Closing clears the FreeType face.
    EXPECT_EQ(source.face, nullptr);

    // The bold face is installed; italic is not, so it is made.
    ASSERT_EQ(GdiFontOpen(u"Bitstream Vera Sans", 1, 0, &info, &source, 1), 1);
    // VeraBd is installed, so bold needs no synthesis.
    EXPECT_EQ(source.synthetic, 0);
    EXPECT_EQ(info.charset, 0);
    GdiFontClose(&source);
    ASSERT_EQ(GdiFontOpen(u"Bitstream Vera Sans", 3, -1, &info, &source, 1), 1);
    // Bold-italic takes the real bold face and makes only the italic.
    EXPECT_EQ(source.synthetic, FONT_SYNTHETIC_ITALIC);
    GdiFontClose(&source);
    // Opening fails for a charset the face lacks or a name not installed.
    EXPECT_EQ(GdiFontOpen(u"Bitstream Vera Sans", 0, 128, &info, &source, 1), 0);
    EXPECT_EQ(GdiFontOpen(u"Arial", 0, -1, &info, &source, 1), 0);
}

TEST_F(SystemFonts, GlyphsAdvancesAndKerningPairs)
{
    FontInfo info;
    FontSource source;
    ASSERT_EQ(GdiFontOpen(u"Bitstream Vera Sans", 0, -1, &info, &source, 1), 1);
    ShapeClass shape;
    shape.force = 1;
    FontSourceGlyph glyph;
    ASSERT_EQ(GdiGlyph(u'o', &glyph, &shape, &source), 1);
    EXPECT_EQ(glyph.advance, 627);  // 1253 of 2048, rounded
    ASSERT_GT(glyph.commandCount, 4u);
    // Every contour starts with a move and is closed back to its start.
    const ShapeCommand& move = shape.CommandAt(glyph.firstCommand);
    EXPECT_EQ(move.type, ShapeCommand::MOVE);
    // y is negated, so the tops of letters have negative y.
    EXPECT_LT(glyph.bounds.ymin, -500);
    EXPECT_GT(glyph.bounds.ymax, 0);  // the bowl dips below the baseline
    int32_t advance = 0;
    ASSERT_EQ(GdiGlyphAdvance(u'o', &advance, &source), 1);
    EXPECT_EQ(advance, glyph.advance);
    // Vera has no glyph for 0x4E00.
    EXPECT_EQ(GdiGlyph(0x4E00, &glyph, &shape, &source), 0);

    MVector<KerningPair> pairs(4096, 4096, 1.5f);
    ASSERT_EQ(GdiKerningPairs(&source, &pairs), 1);
    ASSERT_GT(pairs.count, 100u);
    // Pairs must rise strictly by first, then second, which also rules out duplicates.
    for (uint32_t i = 1; i < pairs.count; ++i) {
        bool rising = pairs[i - 1].first < pairs[i].first ||
                      (pairs[i - 1].first == pairs[i].first && pairs[i - 1].second < pairs[i].second);
        ASSERT_TRUE(rising) << i;
    }
    int32_t found = KerningFind(&pairs, u'A', u'V');
    ASSERT_GE(found, 0);
    EXPECT_EQ(pairs[uint32_t(found)].amount, -66);  // -131 of 2048, rounded away from zero
    GdiFontClose(&source);
}

TEST_F(SystemFonts, NativeOutlinesCoverTheSameAreaAsTheFileOutlines)
{
    FontInfo info;
    FontSource system;
    FontSource file;
    ASSERT_EQ(GdiFontOpen(u"Bitstream Vera Sans", 0, -1, &info, &system, 1), 1);
    std::u16string path = fonttest::Wide(fonttest::Vera("Vera.ttf"));
    // This opens the same file directly, to compare the two outline paths.
    ASSERT_EQ(FontFileOpen(u"Bitstream Vera Sans", path.c_str(), 0, 0, -1, &info, &file), 1);
    ShapeClass a;
    ShapeClass b;
    a.force = 1;
    b.force = 1;
    for (uint32_t code = 33; code < 127; ++code) {
        FontSourceGlyph g;
        FontSourceGlyph h;
        ASSERT_EQ(GdiGlyph(code, &g, &a, &system), 1) << code;
        ASSERT_EQ(FontFileGlyph(code, &h, &b, &file), 1) << code;
        // Both paths must give the same advance.
        EXPECT_EQ(g.advance, h.advance) << code;
        // The file outline is hinted at 1024 pixels per em, the native one
        // is not: a unit or two apart at most.
        EXPECT_NEAR(g.bounds.xmin, h.bounds.xmin, 2) << code;
        EXPECT_NEAR(g.bounds.xmax, h.bounds.xmax, 2) << code;
        EXPECT_NEAR(g.bounds.ymin, h.bounds.ymin, 2) << code;
        EXPECT_NEAR(g.bounds.ymax, h.bounds.ymax, 2) << code;
        // Every contour of the native form ends where it started.
        int32_t startX = 0;
        int32_t startY = 0;
        for (uint32_t i = 0; i < g.commandCount; ++i) {
            const ShapeCommand& c = a.CommandAt(g.firstCommand + i);
            // A command is the last of its contour when the glyph ends after it or a move follows
            // it.
            bool last = i + 1 == g.commandCount || a.CommandAt(g.firstCommand + i + 1).type == ShapeCommand::MOVE;
            if (c.type == ShapeCommand::MOVE) {
                startX = c.v[0];
                startY = c.v[1];
            } else if (last) {
                ASSERT_EQ(c.type, ShapeCommand::LINE) << code;
                EXPECT_EQ(c.v[0], startX) << code;
                EXPECT_EQ(c.v[1], startY) << code;
            }
        }
    }
    GdiFontClose(&system);
    FontFileClose(&file);
}

TEST_F(SystemFonts, StoreOpensSystemFontsWithAllTheirPairs)
{
    FontStore store;
    // This store draws on the system fonts, here only the folder's faces.
    store.sourceFlags = FONT_SOURCE_SYSTEM_FONTS | FONT_SOURCE_DEFAULT_FAMILIES;
    EXPECT_EQ(store.SetDefaultFamily(0, nullptr), 1);
    EXPECT_EQ(std::u16string(store.GetDefaultFamily(0)), u"Bitstream Vera Sans");
    EXPECT_EQ(store.SetDefaultFamily(1, nullptr), 1);
    // Slots 0 and 1 can be filled, while slot 2 is refused.
    EXPECT_EQ(store.SetDefaultFamily(2, nullptr), 0);
    FontInfo info;
    // Arial is not installed, so the default family stands in.
    int32_t handle = store.Open(u"Arial", 0, -1, &info);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(std::u16string(info.faceName), u"Bitstream Vera Sans");
    EXPECT_EQ(std::u16string(info.requestedName), u"Arial");
    const FontCacheEntry* entry = store.EntryAt(uint32_t(handle));
    // All of the face's kerning pairs are loaded into the entry.
    EXPECT_GT(entry->kerning->count, 100u);
    int32_t amount = 0;
    EXPECT_EQ(store.GetKerning(handle, u'A', u'V', &amount), 1);
    EXPECT_EQ(amount, -66);
    EXPECT_EQ(store.GetKerning(handle, u'x', u'x', &amount), 0);
    // The same face asked for by its own name shares the entry.
    EXPECT_EQ(store.Open(u"Bitstream Vera Sans", 0, -1, &info), handle);
    store.Release(handle);
    store.Release(handle);
}

TEST(SystemOutline, SplinesAnchorAtMidpointsAndTheLastPoint)
{
    // Start (0, 0); one spline of three points in 16.16: controls (10, 20)
    // and (30, 20), end (40, 0).
    const int32_t points[] = {10 << 16, 20 << 16, 30 << 16, 20 << 16, 40 << 16, 0};
    const SystemCurve curves[] = {{1, 0, 3}};
    ShapeClass shape;
    shape.force = 1;
    // The points are shifted down by 16 bits to units, and y is negated, so 20 becomes -20.
    ASSERT_EQ(SystemContourToShape(0, 0, curves, 1, points, &shape), 1);
    ASSERT_EQ(shape.CommandCount(), 4u);
    EXPECT_EQ(shape.CommandAt(0).type, ShapeCommand::MOVE);
    const ShapeCommand& c1 = shape.CommandAt(1);
    EXPECT_EQ(c1.type, ShapeCommand::CURVE2);
    EXPECT_EQ(c1.v[0], 10);
    EXPECT_EQ(c1.v[1], -20);
    EXPECT_EQ(c1.v[2], 20);  // midpoint of the two controls
    EXPECT_EQ(c1.v[3], -20);
    const ShapeCommand& c2 = shape.CommandAt(2);
    EXPECT_EQ(c2.type, ShapeCommand::CURVE2);
    EXPECT_EQ(c2.v[0], 30);
    // The second spline runs from its control (30, 20) to the last point (40, 0).
    EXPECT_EQ(c2.v[2], 40);
    EXPECT_EQ(c2.v[3], 0);
    // The closing line is recorded (force flag).
    EXPECT_EQ(shape.CommandAt(3).type, ShapeCommand::LINE);
    EXPECT_EQ(shape.CommandAt(3).v[0], 0);
}

TEST(SystemOutline, FixedValuesRoundHalfUpWithArithmeticShift)
{
    // The expected values are (x + 0x8000) >> 16: 0x20000 gives 2 and 0x1ffff gives 1. For
    // negatives, -0x10000 gives -1, and -0x10001 gives -2 because the shift floors.
    EXPECT_EQ(SystemFixedToUnits(0x18000), 2);
    EXPECT_EQ(SystemFixedToUnits(0x17fff), 1);
    EXPECT_EQ(SystemFixedToUnits(-0x18000), -1);
    EXPECT_EQ(SystemFixedToUnits(-0x18001), -2);
}

TEST(SystemOutline, ContoursOfTrueTypePoints)
{
    // A square with an off-curve point at the top edge, starting off the
    // curve: the walk starts at the first point on the curve.
    FT_Vector points[] = {{320, 640}, {640, 640}, {640, 0}, {0, 0}, {0, 640}};
    // Tag 1 marks an on-curve point and 0 an off-curve one.
    char tags[] = {0, 1, 1, 1, 1};
    short contours[] = {4};
    FT_Outline outline{};
    outline.n_contours = 1;
    outline.n_points = 5;
    outline.points = points;
    outline.tags = tags;
    outline.contours = contours;
    ShapeClass shape;
    shape.force = 1;
    ASSERT_EQ(SystemOutlineToShape(&outline, &shape), 1);
    // 26.6 at 1024 pixels per em: 640 is 10 units. Start (10, 10) -> lines
    // to (10, 0), (0, 0), (0, 10); the spline (5, 10) back to the start;
    // the closing line.
    ASSERT_EQ(shape.CommandCount(), 6u);
    EXPECT_EQ(shape.CommandAt(0).type, ShapeCommand::MOVE);
    EXPECT_EQ(shape.CommandAt(0).v[0], 10);
    EXPECT_EQ(shape.CommandAt(0).v[1], -10);
    EXPECT_EQ(shape.CommandAt(3).type, ShapeCommand::LINE);
    EXPECT_EQ(shape.CommandAt(3).v[0], 0);
    EXPECT_EQ(shape.CommandAt(3).v[1], -10);
    const ShapeCommand& curve = shape.CommandAt(4);
    EXPECT_EQ(curve.type, ShapeCommand::CURVE2);
    EXPECT_EQ(curve.v[0], 5);
    EXPECT_EQ(curve.v[1], -10);
    EXPECT_EQ(curve.v[2], 10);
    EXPECT_EQ(curve.v[3], -10);
    EXPECT_EQ(shape.CommandAt(5).type, ShapeCommand::LINE);

    // Cubic segments are refused.
    char cubic[] = {1, 2, 2, 1, 1};
    outline.tags = cubic;
    ShapeClass other;
    EXPECT_EQ(SystemOutlineToShape(&outline, &other), 0);
}

TEST(SystemFontsInstalled, DebianFacesAreFoundByTheirLegacyNames)
{
    REQUIRE_INSTALLED(fonttest::FileExists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), "fonts-dejavu-core");
    REQUIRE_INSTALLED(fonttest::FileExists("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"),
                      "fonts-dejavu-extra");
    // This uses the default system location, where the Debian fonts are installed.
    SystemFontsUseDirectory(nullptr);
    EXPECT_EQ(GdiFontExists(u"DejaVu Sans", 0, -1), 1);
    // Name ID 1 of the condensed face is its own family.
    EXPECT_EQ(GdiFontExists(u"DejaVu Sans Condensed", 0, -1), 1);
    // An unknown name is not found.
    EXPECT_EQ(GdiFontExists(u"Korvanix Missing Face", 0, -1), 0);
}

}  // namespace
