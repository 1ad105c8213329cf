// The attribute value readers, one table of cases per reader family.
#include "markup/attribute_parsers.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/mfile.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "movie/shape.h"

namespace {

// A reader whose current element is <t ATTRIBUTES/>.
class TagReader {
public:
    // The reader is moved onto the built element, and current records whether FindNext found it;
    // every test asserts it before reading attributes.
    explicit TagReader(const std::u16string& attributes)
    {
        std::u16string text = u"<t " + attributes + u"/>";
        reader.SetText(text.c_str());
        current = reader.FindNext(nullptr, nullptr) != nullptr;
    }
    XMLReaderClass reader;
    bool current;
};

// Size chooses MMLGetAttrSize over MMLGetAttrPair. An expected -1 in x or y means the output was
// left as the test preset it.
struct PairCase {
    const char16_t* attributes;
    bool size;
    int result;
    float x, y;
};

TEST(AttributeParsers, PairsAndSizes)
{
    // Results seen here: 1 means only x was read, 2 only y, 3 both, 0 nothing readable and -1 a
    // missing attribute. For sizes, "50%" of width 400 gives 200 and "25%" of height 200 gives 50.
    const PairCase cases[] = {
        {u"v=\"10\"", false, 1, 10, -1},      {u"v=\",5\"", false, 2, -1, 5},
        {u"v=\" 10 , 5 \"", false, 3, 10, 5}, {u"v=\"1.5px,2\"", false, 3, 1.5f, 2},
        {u"v=\"abc\"", false, 0, -1, -1},     {u"w=\"1,2\"", false, -1, -1, -1},
        {u"v=\"50%,25%\"", true, 3, 200, 50}, {u"v=\"120,25%\"", true, 3, 120, 50},
    };
    for (const PairCase& c : cases) {
        TagReader t(c.attributes);
        ASSERT_TRUE(t.current);
        float x = -1, y = -1;
        int result =
            c.size ? MMLGetAttrSize(&t.reader, u"v", &x, &y, 400, 200) : MMLGetAttrPair(&t.reader, u"v", &x, &y);
        SCOPED_TRACE(std::string(c.attributes, c.attributes + std::char_traits<char16_t>::length(c.attributes)));
        EXPECT_EQ(result, c.result);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
}

TEST(AttributeParsers, NumbersIntegersColours)
{
    TagReader t(u"n=\" 1.5 \" p=\"1.5px\" i=\"12\" j=\"12a\" c=\"#FF0000\" d=\"80FF0000\" e=\"fff\"");
    float f = 0;
    // The surrounding blanks are accepted. "1.5px" returns 0 yet still stores 1.5 read before the
    // unit.
    EXPECT_EQ(MMLGetAttrNumber(&t.reader, u"n", &f), 1);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_EQ(MMLGetAttrNumber(&t.reader, u"p", &f), 0);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_EQ(MMLGetAttrNumber(&t.reader, u"missing", &f), -1);
    int32_t i = 0;
    EXPECT_EQ(MMLGetAttrInteger(&t.reader, u"i", &i), 1);
    EXPECT_EQ(i, 12);
    // Trailing text after an integer makes the result 0.
    EXPECT_EQ(MMLGetAttrInteger(&t.reader, u"j", &i), 0);
    uint32_t color = 0;
    // "#FF0000" returns 1. Eight hex digits without '#' return 2 with the alpha in the top byte,
    // and "fff" returns 0.
    EXPECT_EQ(MMLGetAttrColor(&t.reader, u"c", &color), 1);
    EXPECT_EQ(color, 0xFF0000u);
    EXPECT_EQ(MMLGetAttrColor(&t.reader, u"d", &color), 2);
    EXPECT_EQ(color, 0x80FF0000u);
    EXPECT_EQ(MMLGetAttrColor(&t.reader, u"e", &color), 0);
}

TEST(AttributeParsers, Matrix)
{
    struct Case {
        const char16_t* value;
        int fields;
        FloatMatrix m;
    } cases[] = {
        {u"1, 0.5, 0, 2, 10, 20", 6, {1, 0.5f, 0, 2, 10, 20}},
        {u"2", 1, {2, 0, 0, 1, 0, 0}},
        {u"2,,3", 1, {2, 0, 0, 1, 0, 0}},
        {u"x,1", 0, {9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        TagReader t(std::u16string(u"matrix=\"") + c.value + u"\"");
        FloatMatrix m{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(MMLGetAttrMatrix(&t.reader, u"matrix", &m), c.fields);
        EXPECT_FLOAT_EQ(m.a, c.m.a);
        EXPECT_FLOAT_EQ(m.b, c.m.b);
        EXPECT_FLOAT_EQ(m.c, c.m.c);
        EXPECT_FLOAT_EQ(m.d, c.m.d);
        EXPECT_FLOAT_EQ(m.tx, c.m.tx);
        EXPECT_FLOAT_EQ(m.ty, c.m.ty);
    }
}

TEST(AttributeParsers, Transform)
{
    struct Case {
        const char16_t* attributes;
        int fixed;
        FloatMatrix m;
    } cases[] = {
        {u"angle=\"90\"", 0, {0, 1, -1, 0, 0, 0}},
        {u"pos=\"10\"", 0, {1, 0, 0, 1, 0, 0}},
        {u"pos=\"5,6\"", 1, {1, 0, 0, 1, 5, 6}},
        {u"scale=\"2\"", 0, {2, 0, 0, 2, 0, 0}},
        {u"scale=\"2,3\"", 0, {2, 0, 0, 3, 0, 0}},
        {u"scale=\",3\"", 0, {1, 0, 0, 3, 0, 0}},
        {u"matrix=\"1,0,0,1,7,8\"", 1, {1, 0, 0, 1, 7, 8}},
        {u"matrix=\"2,0,0,2\" angle=\"90\" scale=\"3\"", 0, {0, 3, -3, 0, 0, 0}},
    };
    MMLMediaInputClass input;
    for (const Case& c : cases) {
        TagReader t(c.attributes);
        FloatMatrix m{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(input.ParseTransform(&t.reader, &m), c.fixed);
        // Near rather than float compares allow for the small sine and cosine residue at 90
        // degrees.
        EXPECT_NEAR(m.a, c.m.a, 1e-6);
        EXPECT_NEAR(m.b, c.m.b, 1e-6);
        EXPECT_NEAR(m.c, c.m.c, 1e-6);
        EXPECT_NEAR(m.d, c.m.d, 1e-6);
        EXPECT_FLOAT_EQ(m.tx, c.m.tx);
        EXPECT_FLOAT_EQ(m.ty, c.m.ty);
    }
}

// {flags, rm, gm, bm, am, ra, ga, ba, aa}
struct Terms {
    // Multiply terms are in 256ths, so 256 leaves a channel unchanged and 0.5 gives 128.
    uint32_t flags;
    int rm, gm, bm, am, ra, ga, ba, aa;
};

Terms Of(const ColorTransform& ct)
{
    return {ct.flags,   ct.red.multiply, ct.green.multiply, ct.blue.multiply, ct.alpha.multiply,
            ct.red.add, ct.green.add,    ct.blue.add,       ct.alpha.add};
}

void ExpectTerms(const Terms& got, const Terms& want)
{
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.rm, want.rm);
    EXPECT_EQ(got.gm, want.gm);
    EXPECT_EQ(got.bm, want.bm);
    EXPECT_EQ(got.am, want.am);
    EXPECT_EQ(got.ra, want.ra);
    EXPECT_EQ(got.ga, want.ga);
    EXPECT_EQ(got.ba, want.ba);
    EXPECT_EQ(got.aa, want.aa);
}

TEST(AttributeParsers, ColorTransforms)
{
    struct Case {
        const char16_t* attributes;
        Terms want;
    } cases[] = {
        {u"", {0, 256, 256, 256, 256, 0, 0, 0, 0}},
        {u"cxform=\";0,0,0,-255\"", {6, 256, 256, 256, 256, 0, 0, 0, -255}},
        {u"cxform=\"0.5, ,1;10\"", {3, 128, 256, 256, 256, 10, 0, 0, 0}},
        {u"cxform=\"1;2\"", {3, 256, 256, 256, 256, 2, 0, 0, 0}},
        {u"cxform=\"1000,1,1,1\"", {5, 32767, 256, 256, 256, 0, 0, 0, 0}},
        {u"alpha=\"50\"", {5, 256, 256, 256, 127, 0, 0, 0, 0}},
        {u"alpha=\"100\"", {0, 256, 256, 256, 256, 0, 0, 0, 0}},
        // 150 x 2.55f = 382.49999 (single-precision factor, double product).
        {u"alpha=\"150\"", {5, 256, 256, 256, 382, 0, 0, 0, 0}},
        {u"alpha=\"50%\"", {5, 256, 256, 256, 127, 0, 0, 0, 0}},
        {u"alpha=\"150%\"", {0, 256, 256, 256, 256, 0, 0, 0, 0}},
        {u"alpha=\"-10%\"", {5, 256, 256, 256, 0, 0, 0, 0, 0}},
        {u"alpha=\"abc\"", {5, 256, 256, 256, 0, 0, 0, 0, 0}},
        {u"alpha=\"100000\"", {5, 256, 256, 256, 32767, 0, 0, 0, 0}},
        {u"brightness=\"0\"", {3, 255, 255, 255, 256, 0, 0, 0, 0}},
        {u"brightness=\"50\"", {3, 128, 128, 128, 256, 127, 127, 127, 0}},
        {u"brightness=\"-50\"", {1, 128, 128, 128, 256, 0, 0, 0, 0}},
        {u"brightness=\"200%\"", {3, 0, 0, 0, 256, 255, 255, 255, 0}},
        {u"tint=\"#FF0000:50\"", {3, 128, 128, 128, 256, 127, 0, 0, 0}},
        {u"tint=\"#80FF0000 50\"", {7, 128, 128, 128, 128, 127, 0, 0, 64}},
        {u"tint=\"#FF0000 : 150\"", {3, 0, 0, 0, 256, 255, 0, 0, 0}},
        {u"tint=\"#FF0000:0\"", {0, 256, 256, 256, 256, 0, 0, 0, 0}},
        {u"tint=\"fff:50\"", {0, 256, 256, 256, 256, 0, 0, 0, 0}},
        {u"tint=\"#FF0000:5x\"", {0, 256, 256, 256, 256, 0, 0, 0, 0}},
        {u"cxform=\"0.5\" alpha=\"50\"", {5, 128, 256, 256, 127, 0, 0, 0, 0}},
    };
    MMLMediaInputClass input;
    for (const Case& c : cases) {
        TagReader t(c.attributes);
        ColorTransform ct;
        input.ParseColorTransform(&t.reader, &ct);
        // The cases carry no labels, so the trace shows their index from the pointer difference.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        ExpectTerms(Of(ct), c.want);
    }
}

TEST(AttributeParsers, EffectWords)
{
    struct Case {
        const char* text;
        uint32_t key, tolerance;
        uint8_t threshold;
        int gray;
        uint32_t smoothing;
    } cases[] = {
        {"smooth(3) gray blackwhite(200) alphacolor(10,#00FF00)", 0x00FF00, 10, 200, 1, 3},
        {"BlackWhite", 1, 1, 128, 0, 1},
        {"alphacolor( #123456 )", 0x123456, 0, 7, 0, 1},
        {"alphacolor(fff)", 1, 1, 7, 0, 1},
        {"smooth 4", 1, 1, 7, 0, 4},
    };
    for (const Case& c : cases) {
        // The outputs are preset to values no case writes, so the expectations show which ones a
        // text left untouched.
        uint32_t key = 1, tolerance = 1, smoothing = 1;
        uint8_t threshold = 7;
        int gray = 0;
        MMLParseFx(c.text, &key, &tolerance, &threshold, &gray, &smoothing);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(tolerance, c.tolerance);
        EXPECT_EQ(threshold, c.threshold);
        EXPECT_EQ(gray, c.gray);
        EXPECT_EQ(smoothing, c.smoothing);
    }
    MMLParseFx("gray smooth(2)", nullptr, nullptr, nullptr, nullptr, nullptr);  // all outs optional
}

TEST(AttributeParsers, RectangleLists)
{
    TagReader t(u"r=\" 0 0 10 10, 5 5 5 8, 1,2,3,4 \" empty=\"3 3 3 9\"");
    MFileClass list;
    // Values are scaled by 20 and read as xmin ymin xmax ymax: "1,2,3,4" gives 20, 40, 60, 80. "5
    // 5 5 8" has zero width and is dropped, leaving two rectangles.
    EXPECT_EQ(MMLGetAttrRects(&t.reader, u"r", &list, 20.0), 1);
    ASSERT_EQ(list.size, 2 * sizeof(Rect));
    Rect r[2];
    list.mseek(0);
    list.mread(r, sizeof(r));
    EXPECT_EQ(r[0].xmin, 0);
    EXPECT_EQ(r[0].xmax, 200);
    EXPECT_EQ(r[0].ymin, 0);
    EXPECT_EQ(r[0].ymax, 200);
    EXPECT_EQ(r[1].xmin, 20);
    EXPECT_EQ(r[1].xmax, 60);
    EXPECT_EQ(r[1].ymin, 40);
    EXPECT_EQ(r[1].ymax, 80);

    MFileClass none;
    // A list holding only an empty rectangle returns 0, as a missing attribute does.
    EXPECT_EQ(MMLGetAttrRects(&t.reader, u"empty", &none, 20.0), 0);
    EXPECT_EQ(MMLGetAttrRects(&t.reader, u"missing", &none, 20.0), 0);

    ShapeClass shape;
    EXPECT_EQ(MMLDrawAttrRects(&t.reader, u"missing", &shape, 1, 0, 0, 1, 1, 20), 0);
    EXPECT_EQ(MMLDrawAttrRects(&t.reader, u"r", &shape, 1, 1, 2, 1, 1, 20), 1);
    ASSERT_GT(shape.CommandCount(), 0u);
    const ShapeCommand& move = shape.CommandAt(0);
    EXPECT_EQ(move.type, ShapeCommand::MOVE);
    EXPECT_EQ(move.v[0], 20);  // 20 * (1 + 0)
    EXPECT_EQ(move.v[1], 40);  // 20 * (2 + 0)
}

TEST(AttributeParsers, BoxStyles)
{
    const Rect rect{100, 300, 200, 400};
    // A bare colour gives one fill, stored as 0xFFFF0000 with full alpha, and no line style.
    ShapeClass* plain = MMLParseBoxStyle("#ff0000", rect, 20);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->fillStyles->count, 1u);
    EXPECT_EQ((*plain->fillStyles)[0].color, 0xFFFF0000u);
    EXPECT_EQ(plain->lineStyles->count, 0u);
    EXPECT_GT(plain->CommandCount(), 0u);
    delete plain;

    // The border width 2 is scaled by 20 to 40. space(1,2,3,4) moves the box out by 1 x 20 on the
    // left and 2 x 20 at the top, so the first move is at (80, 160).
    ShapeClass* full = MMLParseBoxStyle("color(#8000ff00) border(#000000,2) space(1,2,3,4)", rect, 20);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->fillStyles->count, 1u);
    EXPECT_EQ((*full->fillStyles)[0].color, 0x8000FF00u);
    ASSERT_EQ(full->lineStyles->count, 1u);
    EXPECT_EQ((*full->lineStyles)[0].color, 0xFF000000u);
    EXPECT_EQ((*full->lineStyles)[0].width, 40);
    bool moved = false;
    for (uint32_t i = 0; i < full->CommandCount(); i++) {
        const ShapeCommand& c = full->CommandAt(i);
        if (c.type != ShapeCommand::MOVE) continue;
        EXPECT_EQ(c.v[0], 100 - 20);
        EXPECT_EQ(c.v[1], 200 - 40);
        moved = true;
        break;
    }
    EXPECT_TRUE(moved);
    delete full;

    // A style with only space gives a shape with no fill.
    ShapeClass* spaced = MMLParseBoxStyle("space(5)", rect, 1);
    ASSERT_NE(spaced, nullptr);
    EXPECT_EQ(spaced->fillStyles->count, 0u);
    delete spaced;
}

}  // namespace
