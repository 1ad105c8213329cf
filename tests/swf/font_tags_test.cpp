#include <gtest/gtest.h>

#include "movie/font/font.h"
#include "movie/shape.h"
#include "swf/flash_writer.h"
#include "swf/text_tag_encoders.h"
#include "tests/swf/swf_test_util.h"
#include "tests/movie/text/text_test_font.h"

using swftest::Body;
using swftest::Bytes;
using swftest::Hex;
using swftest::Ready;

TEST(DefineFont2Test, MarkupFontBytes)
{
    FontClass font;
    texttest::FillFont(&font, u"M", {{'A', 600, 4}, {'B', 600, 4}});
    font.MarkGlyph('A', 0);
    font.codePage = FONT_CODEPAGE_ANSI;
    FlashWriterClass w;
    Ready(w, 5);
    ASSERT_EQ(DefineFont2(&w, 1, &font), 1);
    uint32_t code = 0;
    EXPECT_EQ(Hex(Body(w, &code)),
              "01 00 10 00 01 4d 01 00 "           // id, ANSI, language, name "M", one glyph
              "04 00 0f 00 "                       // glyph offset, CodeTableOffset
              "10 14 81 9c 84 c9 4c 8c c9 c0 00 "  // the square: select fill 1, move, 4 edges, end
              "41");                               // code table
    EXPECT_EQ(code, 48u);
}

TEST(DefineFont2Test, FlagsCodesAndLayout)
{
    FontClass font;
    texttest::FillFont(&font, u"Lay", {{'a', 700, 4}, {0xe9, 800, 0}}, FONT_STYLE_BOLD | FONT_STYLE_ITALIC);
    font.AddKerning('a', 0xe9, -50);
    font.MarkAll();
    font.codePage = FONT_CODEPAGE_UNICODE;
    font.genericFlags = FONT_FLAG_NEEDS_LAYOUT;
    FlashWriterClass w;
    Ready(w, 6);
    ASSERT_EQ(DefineFont2(&w, 70000, &font), 1);
    std::vector<uint8_t> b = Body(w);
    ASSERT_GT(b.size(), 10u);
    EXPECT_EQ(b[0] | (b[1] << 8), 65000);        // ids are capped
    EXPECT_EQ(b[2], 0x80 | 0x20 | 0x02 | 0x01);  // layout, Unicode, no wide codes, italic, bold
    // Layout block at the end: ascent, descent, leading, two advances, two
    // empty rects, no kerning.
    std::vector<uint8_t> tail(b.end() - 16, b.end());
    EXPECT_EQ(Hex(tail), "20 03 c8 00 00 00 bc 02 20 03 08 00 08 00 00 00");
    // The one-byte code table stands right before it.
    EXPECT_EQ(b[b.size() - 18], 'a');
    EXPECT_EQ(b[b.size() - 17], 0xe9);

    // A code above 255 gives two-byte codes.
    FontClass wide;
    texttest::FillFont(&wide, u"W", {{0x4e00, 1024, 0}});
    wide.MarkAll();
    wide.codePage = FONT_CODEPAGE_UNICODE;
    FlashWriterClass w2;
    Ready(w2, 6);
    ASSERT_EQ(DefineFont2(&w2, 2, &wide), 1);
    std::vector<uint8_t> b2 = Body(w2);
    EXPECT_EQ(b2[2], 0x20 | 0x04);
    EXPECT_EQ(Hex(std::vector<uint8_t>(b2.end() - 2, b2.end())), "00 4e");
}

TEST(DefineFont2Test, EmptyFont)
{
    FontClass font;
    font.SetInfo(u"E", 0, -1, 800, 200, 0, 32);
    font.codePage = FONT_CODEPAGE_ANSI;
    font.genericFlags = FONT_FLAG_NEEDS_LAYOUT;
    FlashWriterClass w;
    Ready(w, 5);
    ASSERT_EQ(DefineFont2(&w, 3, &font), 1);
    EXPECT_EQ(Hex(Body(w)), "03 00 10 00 01 45 00 00 02 00");
}

TEST(DefineFont2Test, LargeOutlinesUseWideOffsets)
{
    FontClass font;
    font.SetInfo(u"Big", 0, -1, 800, 200, 0, 32);
    for (uint16_t code = 'a'; code < 'a' + 10; ++code) {
        ShapeClass shape;
        shape.MoveTo(0, 0);
        for (int i = 0; i < 1000; ++i) {
            shape.LineTo(1000, 1000);
            shape.LineTo(0, 0);
        }
        ASSERT_GE(font.AddGlyph(code, 500, nullptr, &shape, 0, shape.CommandCount()), 0);
    }
    font.MarkAll();
    font.codePage = FONT_CODEPAGE_ANSI;
    FlashWriterClass w;
    Ready(w, 5);
    ASSERT_EQ(DefineFont2(&w, 1, &font), 1);
    std::vector<uint8_t> b = Body(w);
    ASSERT_GT(b.size(), 70000u);
    EXPECT_EQ(b[2], 0x10 | 0x08);
    const size_t table = 2 + 1 + 1 + 1 + 3 + 2;
    swftest::BitReader r(b, table);
    uint32_t first = r.U32();
    EXPECT_EQ(first, 44u);  // ten 32-bit offsets and CodeTableOffset
    uint32_t second = r.U32();
    EXPECT_GT(second, first + 7000);
    r.bit = (table + 40) * 8;
    uint32_t codeTable = r.U32();
    EXPECT_EQ(table + codeTable + 10, b.size());  // then the ten code bytes
}

TEST(FontCodePageTest, ByVersionAndFlag)
{
    FontClass font;
    EXPECT_EQ(FontCodePageFor(&font, 6), FONT_CODEPAGE_UNICODE);
    EXPECT_EQ(FontCodePageFor(&font, 5), FONT_CODEPAGE_ANSI);
    font.genericFlags = FONT_FLAG_SHIFT_JIS;
    EXPECT_EQ(FontCodePageFor(&font, 5), FONT_CODEPAGE_SHIFT_JIS);
    EXPECT_EQ(FontCodePageFor(&font, 7), FONT_CODEPAGE_UNICODE);
}

TEST(DefineFont2Test, TablesFollowTheMovieVersion)
{
    // Tables built for Unicode are built again for an ANSI movie: U+0152
    // becomes 0x8C, between 'a' and U+00E9.
    FontClass font;
    texttest::FillFont(&font, u"V", {{0x152, 600, 0}, {0xe9, 600, 0}, {'a', 600, 0}});
    font.MarkAll();
    ASSERT_GE(font.BuildOutputTables(0), 0);  // code page 0 after Clear
    FlashWriterClass w;
    Ready(w, 5);
    ASSERT_EQ(DefineFont2(&w, 1, &font), 1);
    EXPECT_EQ(font.codePage, FONT_CODEPAGE_ANSI);
    std::vector<uint8_t> b = Body(w);
    EXPECT_EQ(b[2], 0x10);
    EXPECT_EQ(Hex(std::vector<uint8_t>(b.end() - 3, b.end())), "61 8c e9");
}
