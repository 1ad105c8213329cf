#include <gtest/gtest.h>

#include "foundation/numbers.h"
#include "movie/font/font.h"
#include "swf/flash_writer.h"
#include "swf/text_tag_encoders.h"
#include "movie/text/text.h"
#include "movie/text/text_field.h"
#include "tests/swf/swf_test_util.h"
#include "tests/movie/text/text_test_font.h"

using swftest::Body;
using swftest::Bytes;
using swftest::Hex;
using swftest::Ready;

namespace {

// The bytes of a RECT and a MATRIX as the writer makes them.
std::string RectHex(const Rect& r)
{
    FlashWriterClass w;
    Ready(w);
    w.WriteRect(r);
    return Hex(Bytes(w));
}

std::string MatrixHex(const Matrix& m)
{
    FlashWriterClass w;
    Ready(w);
    w.WriteMatrix(&m);
    return Hex(Bytes(w));
}

class TextTagTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        texttest::FillFont(&font, u"M", {{'A', 512, 512}, {'b', 0, 0}});
        font.codePage = FONT_CODEPAGE_ANSI;
    }
    FontClass font;
};

}  // namespace

TEST_F(TextTagTest, MarkupTextBytes)
{
    TextClass text;
    text.SetFont(1, &font);
    text.SetHeight(1024);
    text.SetColor(0xff0000, 0);
    text.MoveTo(0, 800);
    ASSERT_EQ(text.AddString(u"AA", 1), 1);
    ASSERT_EQ(text.Prepare(), 1);
    FlashWriterClass w;
    Ready(w, 5);
    ASSERT_EQ(DefineText(&w, 2, &text), 1);
    uint32_t code = 0;
    Matrix identity;
    llMatrixIdentity(&identity);
    EXPECT_EQ(Hex(Body(w, &code)), "02 00 " + RectHex({-1, 1025, 287, 801}) + " " + MatrixHex(identity) +
                                       " 00 0b "                         // GlyphBits 0, AdvanceBits 11
                                       "8e 01 00 ff 00 00 20 03 00 04 "  // font 1, red, y 800, height 1024
                                       "02 40 08 00 "                    // two glyphs of advance 512
                                       "00");
    EXPECT_EQ(code, 11u);

    // A colour with its own alpha makes DefineText2 with RGBA colours.
    TextClass alpha;
    alpha.SetFont(1, &font);
    alpha.SetHeight(1024);
    alpha.SetColor(0x80ff0000, 1);
    ASSERT_EQ(alpha.AddString(u"A", 1), 1);
    ASSERT_EQ(alpha.Prepare(), 1);
    FlashWriterClass w2;
    Ready(w2, 5);
    ASSERT_EQ(DefineText(&w2, 2, &alpha), 1);
    std::vector<uint8_t> b = Body(w2, &code);
    EXPECT_EQ(code, 33u);
    std::string hex = Hex(b);
    EXPECT_NE(hex.find("8c 01 00 ff 00 00 80 00 04 01"), std::string::npos) << hex;
}

TEST_F(TextTagTest, LongRunsAndConsecutiveRuns)
{
    std::u16string many(300, u'b');
    std::vector<int32_t> zero(300, 0);
    TextClass text;
    text.SetFont(1, &font);
    text.SetHeight(200);  // the writer's start height: HEIGHT still counts
    ASSERT_EQ(text.AddGlyphs(many.c_str(), zero.data(), 1), 1);
    ASSERT_EQ(text.Prepare(), 1);
    FlashWriterClass w;
    Ready(w, 5);
    ASSERT_EQ(DefineText(&w, 1, &text), 1);
    std::vector<uint8_t> b = Body(w);
    // The bounds are the pen point only: all 0, not grown.
    std::string expect = "01 00 " + RectHex({0, 0, 0, 0});
    ASSERT_EQ(Hex(b).substr(0, expect.size()), expect);
    // GlyphBits 0, AdvanceBits 1; style record; then 127 + 127 + 46 glyphs.
    std::string records = "00 01 88 01 00 c8 00 7f";
    for (int i = 0; i < 16; ++i) records += " 00";
    records += " 80 7f";
    for (int i = 0; i < 16; ++i) records += " 00";
    records += " 80 2e 00 00 00 00 00 00 00";
    EXPECT_NE(Hex(b).find(records), std::string::npos) << Hex(b);
    EXPECT_EQ(b.back(), 0);

    // (The first text built the font's output tables: a second font.)
    FontClass second;
    texttest::FillFont(&second, u"M", {{'A', 512, 512}});
    second.codePage = FONT_CODEPAGE_ANSI;
    TextClass two;
    two.SetFont(1, &second);
    two.SetHeight(1024);
    ASSERT_EQ(two.AddString(u"A", 1), 1);
    // An empty glyph run in between is left out: its count byte would end
    // the records.
    TextCommand empty = {};
    empty.type = TextCommand::TEXT;
    ASSERT_GE(two.commands.madd(empty), 0);
    ASSERT_EQ(two.AddString(u"A", 1), 1);
    ASSERT_EQ(two.Prepare(), 1);
    FlashWriterClass w2;
    Ready(w2, 5);
    ASSERT_EQ(DefineText(&w2, 1, &two), 1);
    std::string hex = Hex(Body(w2));
    // ..., one glyph, 0x81 with x = 512, one glyph, end.
    EXPECT_EQ(hex.substr(hex.size() - 29), "01 40 00 81 00 02 01 40 00 00") << hex;
}

TEST_F(TextTagTest, NothingForEmptyTexts)
{
    TextClass text;
    FlashWriterClass w;
    Ready(w, 5);
    EXPECT_EQ(DefineText(&w, 1, &text), 1);
    text.SetFont(1, &font);
    EXPECT_EQ(DefineText(&w, 1, &text), 1);  // commands, but empty bounds
    EXPECT_EQ(w.Position(), 0u);

    // An unprepared text cannot be written.
    ASSERT_EQ(text.AddString(u"A", 1), 1);
    EXPECT_EQ(DefineText(&w, 1, &text), 0);
    EXPECT_EQ(w.Position(), 0u);
}

TEST_F(TextTagTest, LargeBoundsAreScaled)
{
    TextClass text;
    text.SetFont(1, &font);
    text.SetHeight(1024);
    text.MoveTo(40000, 1000);
    ASSERT_EQ(text.AddString(u"A", 1), 1);
    ASSERT_EQ(text.Prepare(), 1);
    FlashWriterClass w;
    Ready(w, 5);
    ASSERT_EQ(DefineText(&w, 1, &text), 1);
    std::vector<uint8_t> b = Body(w);

    const double s = double(llTextFitScale(&text.bounds, -32767, 32767));
    ASSERT_LT(s * 40512, 32767.5);
    auto scaled = [&](int32_t v) { return int32_t(llFloor(s * v)); };
    swftest::BitReader r(b, 2);
    // Bounds unscaled, grown by one twip.
    int n = int(r.U(5));
    EXPECT_EQ(r.S(n), 39999);
    EXPECT_EQ(r.S(n), 40513);
    EXPECT_EQ(r.S(n), 487);
    EXPECT_EQ(r.S(n), 1001);
    r.Align();
    // The matrix scales back up.
    ASSERT_EQ(r.U(1), 1u);
    n = int(r.U(5));
    EXPECT_EQ(r.S(n), int32_t(65536.0 / s));
    EXPECT_EQ(r.S(n), int32_t(65536.0 / s));
    EXPECT_EQ(r.U(1), 0u);
    n = int(r.U(5));
    r.U(n);
    r.U(n);
    r.Align();
    EXPECT_EQ(r.U8(), 0u);  // GlyphBits
    int advanceBits = int(r.U8());
    EXPECT_EQ(advanceBits, llBitsNeeded(uint32_t(scaled(512) + 1)) + 1);
    EXPECT_EQ(r.U8(), 0x8bu);  // font, height, x, y
    EXPECT_EQ(r.U16(), 1u);
    EXPECT_EQ(int32_t(r.U16()), scaled(40000));
    EXPECT_EQ(int32_t(r.U16()), scaled(1000));
    EXPECT_EQ(int32_t(r.U16()), scaled(1024));
    EXPECT_EQ(r.U8(), 1u);
    EXPECT_EQ(r.S(advanceBits), scaled(512));
}

TEST_F(TextTagTest, EditTextBytes)
{
    TextFieldClass field;
    field.bounds = {0, 2000, 0, 400};
    field.SetFont(3, 240);
    field.SetColor(0x112233, 0);
    field.SetMaxLength(10);
    field.SetLayout(2, 20, 30, 40, -50);
    field.SetVariableName("v");
    field.SetText(u"\u00e9");
    field.flags |= TEXTFIELD_WAS_STATIC | TEXTFIELD_BORDER;
    FlashWriterClass w;
    Ready(w, 5);
    ASSERT_EQ(DefineEditText(&w, 4, &field, &font), 1);  // ANSI
    uint32_t code = 0;
    std::string head = "04 00 " + RectHex({0, 2000, 0, 400}) + " 87 28 03 00 f0 00 11 22 33 ff 0a 00 " +
                       "02 14 00 1e 00 28 00 ce ff 76 00 ";
    EXPECT_EQ(Hex(Body(w, &code)), head + "e9 00");
    EXPECT_EQ(code, 37u);

    FlashWriterClass w2;
    Ready(w2, 6);
    ASSERT_EQ(DefineEditText(&w2, 4, &field, nullptr), 1);  // UTF-8
    EXPECT_EQ(Hex(Body(w2)), head + "c3 a9 00");

    FontClass jis;
    texttest::FillFont(&jis, u"J", {{0x65e5, 1024, 0}});
    jis.codePage = FONT_CODEPAGE_SHIFT_JIS;
    field.SetText(u"\u65e5A");
    field.SetVariableName(nullptr);
    FlashWriterClass w3;
    Ready(w3, 5);
    ASSERT_EQ(DefineEditText(&w3, 4, &field, &jis), 1);
    std::string hex = Hex(Body(w3));
    EXPECT_EQ(hex.substr(hex.size() - 14), "00 93 fa 41 00");  // empty name, then Shift-JIS
}

TEST_F(TextTagTest, HeightsAreHeldInTheirField)
{
    // Heights beyond the 16-bit field are held at its ends, never cut to
    // their low bits (the setters keep heights in range; the writer still
    // guards the field).
    struct Case {
        int32_t height;
        const char* field;
    } cases[] = {{70000, "ff ff"}, {-5, "00 00"}, {240, "f0 00"}};
    for (const Case& c : cases) {
        TextFieldClass field;
        field.bounds = {0, 2000, 0, 400};
        field.SetFont(3, 240);
        field.fontHeight = c.height;
        FlashWriterClass w;
        Ready(w, 6);
        ASSERT_EQ(DefineEditText(&w, 4, &field, nullptr), 1);
        const std::string body = Hex(Body(w));
        const std::string head = "04 00 " + RectHex({0, 2000, 0, 400}) + " 01 00 03 00 ";
        EXPECT_EQ(body.substr(0, head.size() + 5), head + c.field) << c.height;
    }
    TextClass text;
    text.SetFont(1, &font);
    text.SetHeight(-100);
    EXPECT_EQ(text.height, 1);
    text.SetHeight(1 << 20);
    EXPECT_EQ(text.height, 65535);
}
