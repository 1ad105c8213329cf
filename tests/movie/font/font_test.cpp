/*
 * Exercises FontClass both on glyphs added by hand and on glyphs fetched through a FontStore
 * opened over a folder of Vera font files. Hand-built fonts call SetInfo first, then AddGlyph and
 * AddKerning, and the tests check how MeasureString scales, kerns and floors each step. MarkGlyph,
 * MarkString and measuring with marking set the used flags. BuildOutputTables then turns the
 * marked glyphs into output tables sorted by the code page's output code, with a code map that
 * FindOutputGlyph searches. Store-backed fonts begin with only the default character and fetch
 * further glyphs and kerning pairs on demand.
 */
#include "movie/font/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/hashes.h"
#include "movie/font/font_store.h"
#include "tests/movie/dump_capture.h"
#include "tests/movie/font/font_fixture.h"

namespace {

// An outline font with square glyphs of the given codes.
void AddSquare(FontClass& font, uint32_t code, int32_t advance, int32_t size)
{
    ShapeClass shape;
    // With force set, the closing LineTo back to the start is kept as a command, so each square
    // has five commands, as the tests below check.
    shape.force = 1;
    shape.MoveTo(0, 0);
    shape.LineTo(size, 0);
    shape.LineTo(size, -size);
    shape.LineTo(0, -size);
    shape.LineTo(0, 0);
    // Bounds follow the outline: x from 0 to size, y from -size to 0.
    ASSERT_GE(font.AddGlyph(code, advance, nullptr, &shape, 0, shape.CommandCount()), 0);
}

TEST(FontClassOutlines, AddGlyphTakesCopiesAndReplaces)
{
    FontClass font;
    ASSERT_EQ(font.SetInfo(u"Boxes", 0, -1, 900, 200, 100, 32), 1);
    EXPECT_EQ(font.kind, OBJECT_FONT);
    // No store has been given, so the font has no store handle.
    EXPECT_EQ(font.Handle(), -1);
    EXPECT_EQ(std::u16string(font.info.faceName), u"Boxes");

    // Without a store the advance to be asked for is 600.
    ASSERT_EQ(font.AddGlyph(u'A', kFontAdvanceFromStore, nullptr, nullptr, 0, 0), 0);
    // A glyph added without a shape has no commands and empty bounds.
    EXPECT_EQ(font.GlyphAt(0).advance, kFontDefaultAdvance);
    EXPECT_EQ(font.GlyphAt(0).commandCount, 0u);
    EXPECT_EQ(font.GlyphAt(0).bounds.xmax, 0);

    // Adding an existing code replaces its outline, and the list still holds one glyph. Because
    // the advance asks the store again and there is no store, the 600 already held stays.
    AddSquare(font, u'A', kFontAdvanceFromStore, 100);
    ASSERT_EQ(font.GlyphCount(), 1u);
    const GlyphRecord& a = font.GlyphAt(0);
    EXPECT_EQ(a.advance, kFontDefaultAdvance);  // kept
    EXPECT_EQ(a.commandCount, 5u);
    EXPECT_EQ(a.firstCommand, 0u);
    EXPECT_EQ(a.bounds.xmin, 0);
    EXPECT_EQ(a.bounds.xmax, 100);
    EXPECT_EQ(a.bounds.ymin, -100);
    EXPECT_EQ(a.bounds.ymax, 0);

    // The replacement's commands are appended after the first square's five, so firstCommand moves
    // to 5.
    AddSquare(font, u'A', 700, 50);
    ASSERT_EQ(font.GlyphCount(), 1u);
    EXPECT_EQ(font.GlyphAt(0).advance, 700);
    EXPECT_EQ(font.GlyphAt(0).firstCommand, 5u);
    EXPECT_EQ(font.GlyphAt(0).bounds.xmax, 50);

    // One code above 255 is enough to set wideCodes.
    AddSquare(font, 0x4E00, 1024, 10);
    EXPECT_EQ(font.wideCodes, 1);
    // Codes past 16 bits are refused with -1 and the glyph count does not change.
    EXPECT_EQ(font.AddGlyph(0x10000, 1, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(font.GlyphCount(), 2u);
    // Adding a glyph does not mark it used.
    EXPECT_FALSE(font.IsGlyphUsed(0));
}

TEST(FontClassOutlines, KerningEntersOnceAndCountsInMeasures)
{
    FontClass font;
    font.SetInfo(u"Boxes", 0, -1, 900, 200, 100, 32);
    AddSquare(font, u'A', 700, 100);
    AddSquare(font, u'V', 650, 100);
    AddSquare(font, u' ', 300, 0);
    // A new pair returns 1. A repeated pair returns 0 and keeps the first amount, -100.
    EXPECT_EQ(font.AddKerning(u'A', u'V', -100), 1);
    EXPECT_EQ(font.AddKerning(u'A', u'V', -5), 0);
    int32_t amount = 0;
    ASSERT_EQ(font.GetKerning(u'A', u'V', &amount), 1);
    EXPECT_EQ(amount, -100);
    // Pairs are ordered: (V, A) is a different pair and is not present.
    EXPECT_EQ(font.GetKerning(u'V', u'A', &amount), 0);

    // Size 2048 twips: two twips per unit. A's step includes the kerning.
    int32_t advances[4] = {0, 0, 0, 0};
    int32_t width = -1;
    EXPECT_EQ(font.MeasureString(u"AVA", 2048, 0, 0, 100000, advances, &width), 3);
    // Trace: A is (700 - 100) * 2 = 1200, V is 650 * 2 = 1300, and the last A has no pair after
    // it, so 700 * 2 = 1400. The total is 3900.
    EXPECT_EQ(advances[0], 1200);
    EXPECT_EQ(advances[1], 1300);
    EXPECT_EQ(advances[2], 1400);
    EXPECT_EQ(width, 3900);
    // Letter spacing; each step floored on its own (700 * 1000 / 1024).
    EXPECT_EQ(font.MeasureString(u"AA", 1000, 0, 5, 100000, advances, &width), 2);
    // 700 * 1000 / 1024 is 683.59, floored to 683, plus the spacing 5 gives 688. Two of them give
    // 1376.
    EXPECT_EQ(advances[0], 688);
    EXPECT_EQ(width, 1376);
    // The room ends the measure.
    EXPECT_EQ(font.MeasureString(u"AVA", 2048, 0, 0, 2600, advances, &width), 2);
    // 1200 + 1300 = 2500 fits in 2600. Adding the next 1400 would exceed it, so two characters are
    // measured.
    EXPECT_EQ(width, 2500);
    // The first step of 1200 already exceeds a room of 1000, so nothing fits. Advances may be
    // null.
    EXPECT_EQ(font.MeasureString(u"AVA", 2048, 0, 0, 1000, nullptr, &width), 0);
    EXPECT_EQ(width, 0);
    // Missing glyphs: -1, or the default character with fallback.
    EXPECT_EQ(font.MeasureString(u"AxA", 1024, 0, 0, 100000, nullptr, &width), -1);
    EXPECT_EQ(font.MeasureString(u"AxA", 1024, 1, 0, 100000, advances, &width), 3);
    // With fallback, 'x' takes the default character 32, the blank, whose 300 units at size 1024
    // stay 300.
    EXPECT_EQ(advances[1], 300);
}

TEST(FontClassOutlines, AnsiTablesSortByOutputCode)
{
    FontClass font;
    font.SetInfo(u"Latin", 0, -1, 900, 200, 100, 32);
    AddSquare(font, 0x00E9, 500, 10);
    AddSquare(font, 0x0152, 500, 10);
    AddSquare(font, u'A', 500, 10);  // not used
    // The code page is set directly before the tables are built.
    font.codePage = FONT_CODEPAGE_ANSI;
    ASSERT_GE(font.MarkGlyph(0x00E9, 0), 0);
    ASSERT_GE(font.MarkGlyph(0x0152, 0), 0);
    // Only the two marked glyphs enter the output tables; the unmarked 'A' does not.
    EXPECT_EQ(font.BuildOutputTables(1), 2);
    ASSERT_EQ(font.OutputGlyphCount(), 2u);
    // In Windows-1252, 0x0152 is output as byte 0x8C. That sorts before 0xE9, so it becomes output
    // glyph 0 even though it follows 0x00E9 in the glyph list.
    EXPECT_EQ(font.OutputGlyphAt(0).code, 0x8C);
    EXPECT_EQ(font.GlyphAt(font.OutputGlyphAt(0).glyph).code, 0x0152);
    EXPECT_EQ(font.OutputGlyphAt(1).code, 0xE9);
    ASSERT_EQ(font.codeMap.count, 2u);
    // The code map stays sorted by source code and points into the output table.
    EXPECT_EQ(font.codeMap[0].code, 0x00E9);
    EXPECT_EQ(font.codeMap[0].outputGlyph, 1u);
    EXPECT_EQ(font.codeMap[1].code, 0x0152);
    EXPECT_EQ(font.codeMap[1].outputGlyph, 0u);
    EXPECT_EQ(font.FindOutputGlyph(0x0152, 0), 0);
    EXPECT_EQ(font.FindOutputGlyph(u'A', 0), -1);
    EXPECT_EQ(font.wideOutputCodes, 0);
    // Built once: later calls return 1 at once.
    EXPECT_EQ(font.BuildOutputTables(0), 1);
    EXPECT_EQ(font.OutputCode(0x4E00), 32u);  // the default character's byte
}

// Code maps of every size up to 20 (codes two apart from below 256 or across
// it, the default character among them or not): every code below, between,
// on and past them finds what a scan of the map finds, and the fallback the
// default's glyph; a glyph marked later is found once a change of code page
// has the tables built again (in Windows-1252 order, codes past 255 sorted
// among the others by their stand-in byte).
TEST(FontClassOutlines, OutputGlyphOfEveryCodeAgainstAScan)
{
    // Starting at 'B' keeps every code below 256. Starting at 240 makes larger sizes cross 256.
    for (const uint32_t first : {uint32_t('B'), 240u}) {
        for (uint32_t size = 0; size <= 20; ++size) {
            FontClass font;
            // The default character is first + 4, which is in the map only when size is at least
            // 3.
            font.SetInfo(u"Steps", 0, -1, 900, 200, 100, int32_t(first + 4));
            for (uint32_t i = 0; i < size; ++i) {
                AddSquare(font, first + 2 * i, 500, 10);
                ASSERT_GE(font.MarkGlyph(first + 2 * i, 0), 0);
            }
            AddSquare(font, first + 2 * size, 500, 10);  // marked below
            // The extra glyph is unmarked, so the code map holds exactly size entries.
            ASSERT_GE(font.BuildOutputTables(0), 0);
            ASSERT_EQ(font.codeMap.count, size);
            // A linear search of the code map serves as the reference for FindOutputGlyph.
            auto scan = [&font](uint32_t code) {
                for (uint32_t m = 0; m < font.codeMap.count; ++m)
                    if (font.codeMap[m].code == code) return int32_t(font.codeMap[m].outputGlyph);
                return int32_t(-1);
            };
            auto expectScan = [&](const char* when) {
                // The codes run from 0 past the last mapped code and include the odd codes between
                // mapped ones.
                for (uint32_t code = 0; code < first + 2 * size + 3; ++code) {
                    EXPECT_EQ(font.FindOutputGlyph(code, 0), scan(code)) << when << size << " " << code;
                    // With fallback, an unmapped code must give the default's entry, or -1 when
                    // the default is not mapped.
                    const int32_t expected = scan(code) >= 0 ? scan(code) : scan(first + 4);
                    EXPECT_EQ(font.FindOutputGlyph(code, 1), expected) << when << size << " " << code;
                }
                EXPECT_EQ(font.FindOutputGlyph(0x10000 + first, 0), -1);
            };
            expectScan("built ");
            ASSERT_GE(font.MarkGlyph(first + 2 * size, 0), 0);
            // SetCodePage lets the next BuildOutputTables rebuild, unlike the plain second call
            // earlier that returned at once, so the newly marked glyph enters the map.
            font.SetCodePage(FONT_CODEPAGE_ANSI);
            ASSERT_GE(font.BuildOutputTables(0), 0);
            ASSERT_EQ(font.codeMap.count, size + 1);
            EXPECT_GE(font.FindOutputGlyph(first + 2 * size, 0), 0);
            expectScan("built again ");
        }
    }
}

TEST(FontClassOutlines, UnicodeAndShiftJisOutputCodes)
{
    FontClass font;
    font.SetInfo(u"Wide", 0, -1, 900, 200, 100, 32);
    AddSquare(font, u'A', 500, 10);
    AddSquare(font, 0x3042, 1024, 10);
    ASSERT_GE(font.MarkGlyph(u'A', 0), 0);
    // Only 'A' is marked, so no output code is wide even though the font holds a wide glyph.
    EXPECT_EQ(font.Prepare(), 1);
    EXPECT_EQ(font.wideOutputCodes, 0);
    EXPECT_EQ(font.wideCodes, 1);

    // Clearing tablesBuilt by hand forces the next build to run again.
    font.tablesBuilt = 0;
    ASSERT_GE(font.MarkGlyph(0x3042, 0), 0);
    EXPECT_EQ(font.BuildOutputTables(0), 2);
    EXPECT_EQ(font.wideOutputCodes, 1);
    // Outside Shift-JIS, 0x3042 is output unchanged, which sets wideOutputCodes.
    EXPECT_EQ(font.OutputGlyphAt(1).code, 0x3042);

    font.tablesBuilt = 0;
    font.codePage = FONT_CODEPAGE_SHIFT_JIS;
    EXPECT_EQ(font.BuildOutputTables(0), 2);
    EXPECT_EQ(font.OutputGlyphAt(0).code, 0x41);
    // Shift-JIS maps 'A' to 0x41 and 0x3042 to the two-byte code 0x82A0.
    EXPECT_EQ(font.OutputGlyphAt(1).code, 0x82A0);
    EXPECT_EQ(font.FindOutputGlyph(0x3042, 0), 1);
    EXPECT_EQ(font.FindOutputGlyph(0x3043, 1), -1);  // no default glyph used
}

// A measure that marks marks every character, those past the room too, and
// fails for a missing one anywhere; one that does not stops at the room.
TEST(FontClassOutlines, MeasuringMarksTheWholeText)
{
    FontClass font;
    font.SetInfo(u"Boxes", 0, -1, 900, 200, 100, 32);
    AddSquare(font, u'A', 700, 10);
    AddSquare(font, u'B', 700, 10);
    AddSquare(font, 0x4e00, 1024, 10);
    int32_t advances[4] = {0, 0, 0, 0};
    int32_t width = -1;
    // At size 1024, A's 700 fits in 800 and B's further 700 does not. With the last argument 0,
    // nothing is marked.
    EXPECT_EQ(font.MeasureString(u"AB一", 1024, 0, 0, 800, advances, &width, 0), 1);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(font.IsGlyphUsed(i)) << i;
    // With marking on, the measure still stops at one character, but all three glyphs are marked.
    EXPECT_EQ(font.MeasureString(u"AB一", 1024, 0, 0, 800, advances, &width, 1), 1);
    EXPECT_EQ(width, 700);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(font.IsGlyphUsed(i)) << i;
    // A character without a glyph past the room.
    EXPECT_EQ(font.MeasureString(u"ABx", 1024, 0, 0, 800, advances, &width, 0), 1);
    // The missing 'x' lies past the room, yet the marking measure fails on it.
    EXPECT_EQ(font.MeasureString(u"ABx", 1024, 0, 0, 800, advances, &width, 1), -1);
    // An empty text measures zero characters and sets the width to 0.
    EXPECT_EQ(font.MeasureString(u"", 1024, 0, 0, 800, advances, &width, 1), 0);
    EXPECT_EQ(width, 0);
}

// Each step is floor(advance * size / 1024) held in the 32-bit range, as the
// double product gives it, for negative advances and kerning, sizes at and
// past 2^20 and the ends of the range.
TEST(FontClassOutlines, StepsFloorTheProductAtEverySize)
{
    FontClass font;
    font.SetInfo(u"Boxes", 0, -1, 900, 200, 100, 32);
    // (INT32_MIN itself asks the store for the advance.)
    const int32_t wide[] = {700, -7, INT32_MAX, INT32_MIN + 1};
    const char16_t codes[] = {u'a', u'b', 0x100, 0x101};
    for (int g = 0; g < 4; ++g) ASSERT_GE(font.AddGlyph(codes[g], wide[g], nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(font.AddKerning(u'b', u'a', -1000), 1);
    const int32_t sizes[] = {
        0, 1, 20, 240, 1023, 65535, 1 << 20, (1 << 20) + 1, -(1 << 20), -(1 << 20) - 1, INT32_MAX, INT32_MIN, 3000000};
    const char16_t* texts[] = {u"a", u"ba", u"Ā", u"ā", u"Āa"};
    // Expected units per text. For "ba", b's -7 plus the (b, a) kerning of -1000 gives -1007. The
    // texts starting at 0x100 and 0x101 carry their extreme advances, with no kerning.
    const int64_t units[] = {700, -7 - 1000, INT32_MAX, INT32_MIN + 1, INT32_MAX};
    for (int32_t size : sizes) {
        for (int t = 0; t < 5; ++t) {
            // Reference result. For example, size 1 << 20 is a factor of 1024, so 700 gives
            // 716800, while INT32_MAX at that size is clamped to INT32_MAX below.
            double scaled = std::floor(double(units[t]) * (double(size) / 1024.0));
            if (scaled > 2147483647.0) scaled = 2147483647.0;
            if (scaled < -2147483648.0) scaled = -2147483648.0;
            int32_t advances[2] = {0, 0};
            int32_t width = 0;
            // A room of INT32_MAX lets at least the first step be measured at every size.
            ASSERT_GE(font.MeasureString(texts[t], size, 0, 0, INT32_MAX, advances, &width), 1) << size << " " << t;
            EXPECT_EQ(advances[0], int32_t(scaled)) << size << " " << t;
        }
    }
}

TEST(FontClassOutlines, MarksLatinAllAndStrings)
{
    FontClass font;
    font.SetInfo(u"Boxes", 0, -1, 900, 200, 100, 32);
    AddSquare(font, u' ', 300, 0);
    AddSquare(font, u'A', 700, 10);
    AddSquare(font, u'B', 700, 10);
    // Both characters of "A A" have glyphs, so the call returns 1 and marks the blank (index 0)
    // and 'A' (index 1), but not 'B'.
    EXPECT_EQ(font.MarkString(u"A A", 0), 1);
    EXPECT_TRUE(font.IsGlyphUsed(0));
    EXPECT_TRUE(font.IsGlyphUsed(1));
    EXPECT_FALSE(font.IsGlyphUsed(2));
    // 'C' has no glyph, so without fallback the call returns 0.
    EXPECT_EQ(font.MarkString(u"AC", 0), 0);
    EXPECT_EQ(font.MarkString(u"AC", 1), 1);  // the blank stands in
    EXPECT_EQ(font.MarkLatin(), 1);
    EXPECT_EQ(font.MarkAll(), 3);
    EXPECT_TRUE(font.IsGlyphUsed(2));
    Rect bounds;
    ASSERT_EQ(font.GetGlyphBounds(u'A', 0, &bounds), 1);
    EXPECT_EQ(bounds.xmax, 10);
    EXPECT_EQ(font.GetGlyphBounds(u'Z', 0, &bounds), 0);
    // With fallback, a missing code gives the default character's glyph.
    EXPECT_EQ(font.FindGlyph(u'Z', 1)->code, u' ');
    EXPECT_EQ(font.FindGlyphIndex(u'Z', 0), -1);
}

TEST(FontClassOutlines, KeysShareFontsByNameStyleAndCharset)
{
    FontClass font;
    font.SetInfo(u"Arial", 1, 0, 900, 200, 100, 32);
    ASSERT_EQ(font.ComputeKey(), 1);
    ObjectKey key;
    // Names compare without case, so "ARIAL" gives the same key as the font's "Arial".
    FontClass::MakeKey(&key, u"ARIAL", 1, 0);
    EXPECT_EQ(key.tag, 4u);
    EXPECT_EQ(key.count, 0u);
    EXPECT_EQ(key.checksum, font.key.checksum);
    // The checksum chains CRC32 from 0xFFFFFFFF over the case-insensitive name hash, then the
    // style, then the charset.
    uint32_t crc = llCRC32Value(llCRC32Value(llCRC32Value(0xFFFFFFFFu, llHashStrInsensitiveW(u"arial")), 1), 0);
    EXPECT_EQ(key.checksum, crc);
    ObjectKey other;
    // A different style alone changes the checksum.
    FontClass::MakeKey(&other, u"Arial", 0, 0);
    EXPECT_NE(other.checksum, key.checksum);
    // A different charset alone changes the checksum.
    FontClass::MakeKey(&other, u"Arial", 1, -1);
    EXPECT_NE(other.checksum, key.checksum);
}

TEST(FontClassOutlines, DumpDescribesFlagsAndGlyphs)
{
    FontClass font;
    font.SetInfo(u"Boxes", 3, -1, 900, 200, 100, 32);
    AddSquare(font, u'A', 700, 10);
    font.MarkGlyph(u'A', 0);
    font.genericFlags = FONT_FLAG_SHIFT_JIS | FONT_FLAG_NEEDS_LAYOUT;
    std::string text = CaptureDump([&](FILE* stream) { font.Dump(stream, 1); });
    // Style 3 prints as Bold-Italic, and the handle -1 prints as unsigned 4294967295. Bounds print
    // as xmin, ymin, xmax, ymax.
    EXPECT_EQ(text,
              "  Font handle=4294967295 name=\"Boxes\" Bold-Italic compactCodePage=0   Shift-JIS CodePage "
              "alias=(NULL) ==================\n"
              "  numGlyphs=1\n"
              "  GenericFlags=Shift_JIS,NeedsLayout,\n"
              "0. code=65/&#x41; (A) shapePos=0 shapeSize=5 advance=700 bounds=(0 -10 10 0)\n");
}

TEST(FontStyleWords, StyleBitsFromText)
{
    // Words match without case: bold is bit 1 and italic is bit 2, so both give 3. Null gives 0.
    EXPECT_EQ(llFontStyleFromStringW(u"ITALIC, Bold"), 3);
    EXPECT_EQ(llFontStyleFromStringW(u"italic"), 2);
    EXPECT_EQ(llFontStyleFromStringW(u"bold"), 1);
    EXPECT_EQ(llFontStyleFromStringW(u"regular"), 0);
    EXPECT_EQ(llFontStyleFromStringW(nullptr), 0);
}

// Fonts opened on a store of font files.
class FontOnStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_VERA();
        ASSERT_TRUE(folder.Add(fonttest::Vera("Vera.ttf"), "Vera.ttf"));
        // The store searches its font files and falls back to default families.
        store.sourceFlags = FONT_SOURCE_FONT_FILES | FONT_SOURCE_DEFAULT_FAMILIES;
        ASSERT_EQ(store.SetFontDirectory(folder.WidePath().c_str()), 1);
        // With a null name, slot 0 is given a face from the available fonts; Vera Sans is the only
        // one here.
        ASSERT_EQ(store.SetDefaultFamily(0, nullptr), 1);
    }
    fonttest::FontFolder folder;
    FontStore store;
};

TEST_F(FontOnStore, OpenLoadsTheDefaultGlyphAndFetchesOnDemand)
{
    FontClass font(&store);
    // Helvetica is not in the folder, so the default family stands in while the requested name is
    // kept.
    ASSERT_EQ(font.Open(u"Helvetica", 1, -1, 1), 1);
    EXPECT_EQ(std::u16string(font.info.requestedName), u"Helvetica");
    EXPECT_EQ(std::u16string(font.info.faceName), u"Bitstream Vera Sans");
    EXPECT_GE(font.Handle(), 0);
    // Opening loads only the default character's glyph, and unmarked.
    ASSERT_EQ(font.GlyphCount(), 1u);  // the blank
    EXPECT_EQ(font.GlyphAt(0).code, u' ');
    EXPECT_FALSE(font.IsGlyphUsed(0));

    ASSERT_EQ(font.MarkString(u"AV", 0), 1);
    // Marking fetches the missing 'A' and 'V' from the store.
    EXPECT_EQ(font.GlyphCount(), 3u);
    int32_t amount = 0;
    ASSERT_EQ(font.GetKerning(u'A', u'V', &amount), 1);
    EXPECT_EQ(font.KerningCount(), 1u);
    // Synthetic bold: 701 * 1.3 floored.
    int32_t advances[2];
    int32_t width = 0;
    EXPECT_EQ(font.MeasureString(u"AV", 1024, 0, 0, 100000, advances, &width), 2);
    // Bold was asked for, but the folder holds only the regular face, so the advance is made bold
    // synthetically and then kerned.
    EXPECT_EQ(advances[0], 911 + amount);
    // A glyph added without an advance asks the store.
    ASSERT_GE(font.AddGlyph(u'W', kFontAdvanceFromStore, nullptr, nullptr, 0, 0), 0);
    EXPECT_GT(font.FindGlyph(u'W', 0)->advance, 1000);

    // This font is the entry's only user.
    EXPECT_EQ(store.EntryAt(uint32_t(font.Handle()))->useCount, 1);
    int32_t handle = font.Handle();
    font.Clear();
    EXPECT_EQ(font.Handle(), -1);
    EXPECT_EQ(font.GlyphCount(), 0u);
    // Clear releases the store entry, dropping its use count back to 0.
    EXPECT_EQ(store.EntryAt(uint32_t(handle))->useCount, 0);
}

TEST_F(FontOnStore, OpenFailsWhenNothingStandsIn)
{
    FontStore bare;
    // This store has no font directory and no default families, so neither open can succeed.
    bare.sourceFlags = FONT_SOURCE_FONT_FILES;
    FontClass font(&bare);
    EXPECT_EQ(font.Open(u"Helvetica", 0, -1, 1), 0);
    EXPECT_EQ(font.Handle(), -1);
    EXPECT_EQ(font.Open(u"Bitstream Vera Sans", 0, 1000, 1), 0);
}

TEST(FontPrivateStore, AFontWithoutStoreMakesItsOwn)
{
    REQUIRE_VERA();
    fonttest::FontFolder folder;
    ASSERT_TRUE(folder.Add(fonttest::Vera("Vera.ttf"), "Vera.ttf"));
    // The system-font layer now sees only this folder.
    ASSERT_EQ(SystemFontsUseDirectory(folder.path.c_str()), 1);
    {
        FontClass font;
        ASSERT_EQ(font.Open(u"Bitstream Vera Sans", 0, -1, 1), 1);
        ASSERT_NE(font.Store(), nullptr);
        // A FontClass opened without a store creates its own and owns it.
        EXPECT_EQ(font.ownsStore, 1);
        EXPECT_EQ(font.Store()->sourceFlags, FONT_SOURCE_SYSTEM_FONTS | FONT_SOURCE_DEFAULT_FAMILIES);
        EXPECT_EQ(font.MarkString(u"Hi", 0), 1);
    }
    // This resets the system fonts to their default location for later tests, after the font's
    // scope has ended.
    SystemFontsUseDirectory(nullptr);
}

}  // namespace

namespace {

// Glyphs found again after others were inserted before them (their indices
// move) and after the list was cleared and refilled in another order.
TEST(FontClassOutlines, GlyphsFoundAgainAfterTheListChanges)
{
    FontClass font;
    ASSERT_EQ(font.SetInfo(u"Boxes", 0, -1, 900, 200, 100, 32), 1);
    AddSquare(font, u'm', 500, 10);
    AddSquare(font, u'z', 520, 10);
    AddSquare(font, 0xff, 540, 10);
    AddSquare(font, 0x100, 550, 10);
    ASSERT_NE(font.FindGlyph(u'z', 0), nullptr);
    ASSERT_EQ(font.FindGlyphIndex(u'z', 0), 1);
    // MarkGlyph returns the glyph's index in the code-sorted list.
    ASSERT_EQ(font.MarkGlyph(0xff, 0), 2);
    // 'A' and 'B' sort before every earlier code, so they shift the indices of those glyphs.
    AddSquare(font, u'A', 600, 10);
    AddSquare(font, u'B', 610, 10);
    const struct {
        char16_t code;
        int32_t advance;
    } cases[] = {{u'A', 600}, {u'B', 610}, {u'm', 500}, {u'z', 520}, {0xff, 540}, {0x100, 550}};
    for (const auto& c : cases) {
        const GlyphRecord* glyph = font.FindGlyph(c.code, 0);
        ASSERT_NE(glyph, nullptr) << int(c.code);
        EXPECT_EQ(glyph->code, c.code);
        EXPECT_EQ(glyph->advance, c.advance) << int(c.code);
        // GetGlyph finds the same record as FindGlyph.
        EXPECT_EQ(font.GetGlyph(c.code, 0), glyph);
        // The mark goes to the glyph where it lies now.
        const int32_t index = font.MarkGlyph(c.code, 0);
        ASSERT_GE(index, 0);
        // The index returned by MarkGlyph names the glyph's current position.
        EXPECT_EQ(&font.GlyphAt(uint32_t(index)), glyph);
    }
    for (uint32_t i = 0; i < font.GlyphCount(); ++i) EXPECT_TRUE(font.IsGlyphUsed(i)) << i;
    EXPECT_EQ(font.FindGlyph(u'q', 0), nullptr);
    font.Clear();
    ASSERT_EQ(font.SetInfo(u"Boxes", 0, -1, 900, 200, 100, 32), 1);
    // Clear empties the glyph list; SetInfo alone does not refill it.
    EXPECT_EQ(font.FindGlyph(u'z', 0), nullptr);
    AddSquare(font, u'z', 530, 10);
    ASSERT_NE(font.FindGlyph(u'z', 0), nullptr);
    EXPECT_EQ(font.FindGlyph(u'z', 0)->advance, 530);
}

}  // namespace
