// Shape records, curve conversion and morph shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/morph_shape.h"
#include "movie/shape.h"
#include "swf/flash_writer.h"
#include "tests/swf/swf_test_util.h"

using swftest::BitReader;
using swftest::Bytes;
using swftest::CountLines;
using swftest::DecodeShape;
using swftest::Hex;
using swftest::Ready;
using swftest::SplitTags;

namespace {

// The decoded pieces of a shape tag: its code, its character id, the style summary that SkipStyles
// returns and the record listing from DecodeShape. ok stays false unless the tag was written, was
// the only tag, decoded cleanly and was consumed to its last byte.
struct ShapeTag {
    uint32_t code = 0;
    uint32_t id = 0;
    std::string styles;
    std::string records;
    bool ok = false;
};

// Writes the shape and decodes its one tag.
ShapeTag Define(ShapeClass& shape)
{
    ShapeTag out;
    FlashWriterClass w;
    Ready(w);
    // A failed DefineShape returns out with ok false and code 0, so the caller's ASSERT on ok
    // fails rather than reading garbage.
    if (!w.DefineShape(1, &shape)) return out;
    std::vector<swftest::Tag> tags = SplitTags(Bytes(w));
    if (tags.size() != 1) return out;
    out.code = tags[0].code;
    // Only DefineShape3 carries an alpha byte in its colors, so the style and record decoders must
    // be told which layout to expect.
    const bool alpha = out.code == SWF_DEFINE_SHAPE3;
    BitReader r(tags[0].body);
    out.id = r.U16();
    // The bounds RECT starts and ends on a byte boundary: a 5-bit field width n, then four n-bit
    // values. In ExactBytesOfASmallShape the first byte 0x30 gives n = 6, so 5 + 24 = 29 bits,
    // which align to four bytes.
    r.Align();
    int n = int(r.U(5));
    r.U(4 * n);
    r.Align();
    out.styles = swftest::SkipStyles(r, alpha);
    out.records = DecodeShape(r, alpha, &out.ok);
    // Byte() is the read position after the end record. It must equal the body size, so trailing
    // bytes or a decoder that overran both count as failure.
    out.ok = out.ok && r.Byte() == tags[0].body.size();
    return out;
}

// Converts one cubic from its start point; the decoded edges.
std::string Convert(const CubicCurve& c, int* edges)
{
    FlashWriterClass w;
    Ready(w);
    // The pen is placed at the cubic's start so that the edges CubicToQuadratic writes are deltas
    // from that point, the same as inside a shape.
    w.SetPen(int32_t(c.x[0]), int32_t(c.y[0]));
    w.BeginBits();
    w.WriteBits(0, 8);  // NumFillBits, NumLineBits for the decoder
    *edges = w.CubicToQuadratic(c);
    // Six zero bits: a non-edge type bit followed by five zero flags, which is the end-of-shape
    // record DecodeShape stops at.
    w.WriteBits(0, 6);
    // Pads the last partial byte, so that Bytes(w) holds every record bit.
    w.FlushBits();
    std::vector<uint8_t> b = Bytes(w);
    BitReader r(b);
    return DecodeShape(r, false);
}

CubicCurve QuarterCircle(double radius)
{
    // The cubic runs from (radius, 0) to (0, radius). Its control points lie on the tangent lines
    // x = radius and y = radius, at the usual 0.5523 fraction that approximates a circle, so those
    // tangents meet at (radius, radius).
    const double k = 0.5523 * radius;
    return CubicCurve{{radius, radius, k, 0.0}, {0.0, k, radius, radius}};
}

}  // namespace

TEST(SwfShape, RectangleWithBothStyles)
{
    ShapeClass shape;
    shape.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
    shape.SetLineStyle(0x0000ff, 20, 0);
    shape.Rectangle(0, 0, 200, 100, 1);
    ShapeTag t = Define(shape);
    ASSERT_TRUE(t.ok) << t.records;
    // The colors here have no translucent alpha, so the writer picks DefineShape2.
    // AlphaMakesDefineShape3AndGradientsAndBitmaps shows the DefineShape3 case.
    EXPECT_EQ(t.code, SWF_DEFINE_SHAPE2);
    EXPECT_EQ(t.styles, "fills=1 lines=1");
    EXPECT_EQ(t.records, "S f0=1 l=1\nH 200\nV 100\nH -200\nV -100\nE");
}

TEST(SwfShape, ExactBytesOfASmallShape)
{
    ShapeClass shape;
    shape.SetSolidFill(0xff112233, SHAPE_SIDE_LEFT, 0);
    shape.Rectangle(0, 0, 20, 20, 1);
    FlashWriterClass w;
    Ready(w);
    // Header 96 05 is 0x0596: code 0x596 >> 6 = 22 (DefineShape2) and a short length of 22 bytes.
    // The fill writes 00 11 22 33, dropping the 0xff alpha, and 0x10 holds the 4-bit counts 1 and
    // 0.
    ASSERT_EQ(w.DefineShape(7, &shape), 1);
    // DefineShape2, id 7, bounds (0 20 0 20), one solid fill, no lines,
    // NumFillBits 1 / NumLineBits 0, style record f0=1, four short edges, end.
    EXPECT_EQ(Hex(Bytes(w)), "96 05 07 00 30 0a 00 a0 01 00 11 22 33 00 10 0b a0 a6 8a 9a 16 68 d8 00");
}

TEST(SwfShape, MoveToThePenWritesNoRecord)
{
    ShapeClass shape;
    shape.force = 1;
    // The writer's pen starts at 0,0, so this move lands where the pen already stands and yields
    // no style record.
    shape.MoveTo(0, 0);
    shape.LineTo(100, 0);
    ShapeTag t = Define(shape);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.records, "H 100\nE");
}

TEST(SwfShape, LastMoveOfARunIsTheTarget)
{
    ShapeClass shape;
    shape.force = 1;
    shape.MoveTo(100, 100);
    // Moves are collapsed to the last one before an edge. Here that target equals the pen, so no
    // move is written at all, while the later pair writes only (90,10).
    shape.MoveTo(0, 0);  // back at the pen: the edge starts at 0,0
    shape.LineTo(50, 0);
    shape.MoveTo(80, 80);
    shape.MoveTo(90, 10);
    shape.LineTo(90, 20);
    ShapeTag t = Define(shape);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.records, "H 50\nS m=(90,10)\nV 10\nE");
}

TEST(SwfShape, LineToThePenWritesNothing)
{
    ShapeClass shape;
    shape.force = 1;
    shape.LineTo(10, 0);
    shape.LineTo(10, 0);
    // A curve whose control and anchor both sit on the pen has zero length, like the repeated
    // LineTo, and is dropped.
    shape.CurveTo(10, 0, 10, 0);
    ShapeTag t = Define(shape);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.records, "H 10\nE");
}

TEST(SwfShape, EdgesBeyondSeventeenBitsAreSplit)
{
    ShapeClass shape;
    shape.MoveTo(-65535, -65535);
    // The full span is 65534 - (-65535) = 131069. It is written as two edges of 65534 and 65535,
    // each within the ±65535 a 17-bit field holds here.
    shape.LineTo(65534, 65534);
    shape.LineTo(65534, -65535);
    // The control delta (-131069, 0) and anchor delta (0, 131069) are too wide, so the curve is
    // halved. The two pieces' x deltas sum to -65535 - 32767 - 32767 + 0 = -131069.
    shape.CurveTo(-65535, -65535, -65535, 65534);
    ShapeTag t = Define(shape);
    ASSERT_TRUE(t.ok) << t.records;
    EXPECT_EQ(t.records,
              "S m=(-65535,-65535)\nG 65534 65534\nG 65535 65535\nV -65535\nV -65534\n"
              "C -65535 0 -32767 32767\nC -32767 32767 0 65535\nE");
}

TEST(SwfShape, StylesAndPalettes)
{
    ShapeClass shape;
    // 300 fills exceed the one-byte count, which forces the extended count form checked below.
    for (int i = 0; i < 300; ++i) shape.AddSolidFill(0x010101u * uint32_t(i), 0);
    shape.SelectFill(299, SHAPE_SIDE_RIGHT);
    shape.Rectangle(0, 0, 10, 10, 1);
    shape.NewPalette();
    shape.SwitchPalette(1);
    shape.SetSolidFill(0x00ff00, SHAPE_SIDE_LEFT, 0);
    shape.Rectangle(20, 20, 30, 30, 1);
    ShapeTag t = Define(shape);
    ASSERT_TRUE(t.ok) << t.records;
    EXPECT_EQ(t.styles, "fills=300 lines=0");
    // SelectFill(299) is written as f1=300 because record indices are 1-based, with 0 meaning
    // none. After the switch, f1=0 clears the stale selection of 300, which the one-fill palette
    // cannot hold.
    EXPECT_EQ(t.records,
              "S f1=300\nH 10\nV 10\nH -10\nV -10\n"
              "N fills=1 lines=0\nS m=(20,20) f0=1 f1=0\nH 10\nV 10\nH -10\nV -10\nE");

    FlashWriterClass w;
    Ready(w);
    // UsePalette(0) makes WriteFillStyles write the first palette. Only its 3-byte count is
    // checked: 0xff as the escape, then 300 as 2c 01 little-endian.
    shape.UsePalette(0);
    ASSERT_EQ(w.WriteFillStyles(&shape, 0), 1);
    std::vector<uint8_t> styles = Bytes(w);
    styles.resize(3);
    EXPECT_EQ(Hex(styles), "ff 2c 01");
}

// Players keep the selected style indices across a new-styles record; after a
// palette switch nothing is selected, so a selection left from before the switch
// is written as none before the next edge (an index past the new arrays makes a
// player fail), and only then.
TEST(SwfShape, PaletteSwitchLeavesNoStaleSelection)
{
    // Each case builds a shape through its own function and gives the exact record listing
    // expected from Define.
    struct Case {
        const char* name;
        void (*build)(ShapeClass&);
        const char* records;
    };
    const Case cases[] = {
        {"one fill, new palette",
         [](ShapeClass& s) {
             s.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
             s.Rectangle(0, 0, 10, 10, 1);
             s.NewPalette();
             s.SetSolidFill(0x00ff00, SHAPE_SIDE_RIGHT, 0);
             s.Rectangle(20, 20, 30, 30, 1);
         },
         "S f0=1\nH 10\nV 10\nH -10\nV -10\n"
         "N fills=1 lines=0\nS m=(20,20) f0=0 f1=1\nH 10\nV 10\nH -10\nV -10\nE"},
        {"second fill, both sides and a line, back to palette 0",
         [](ShapeClass& s) {
             s.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
             s.Rectangle(0, 0, 10, 10, 1);
             s.NewPalette();
             s.SetSolidFill(0x110101, SHAPE_SIDE_LEFT, 0);
             s.SetSolidFill(0x120202, SHAPE_SIDE_RIGHT, 0);
             s.SetLineStyle(0x0000ff, 20, 0);
             s.Rectangle(20, 0, 30, 10, 1);
             s.SwitchPalette(0);
             s.Rectangle(1, 20, 5, 25, 1);
         },
         "S f0=1\nH 10\nV 10\nH -10\nV -10\n"
         "N fills=2 lines=1\nS m=(20,0) f0=1 f1=2 l=1\nH 10\nV 10\nH -10\nV -10\n"
         "N fills=1 lines=0\nS m=(1,20) f0=0 f1=0 l=0\nH 4\nV 5\nH -4\nV -5\nE"},
        {"the run after the switch selects every side itself",
         [](ShapeClass& s) {
             s.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
             s.Rectangle(0, 0, 10, 10, 1);
             s.NewPalette();
             s.SetSolidFill(0x00ff00, SHAPE_SIDE_LEFT, 0);
             s.Rectangle(20, 20, 30, 30, 1);
         },
         "S f0=1\nH 10\nV 10\nH -10\nV -10\n"
         "N fills=1 lines=0\nS m=(20,20) f0=1\nH 10\nV 10\nH -10\nV -10\nE"},
        {"an edge straight after the switch",
         [](ShapeClass& s) {
             s.SetSolidFill(0xff0000, SHAPE_SIDE_RIGHT, 0);
             s.Rectangle(0, 0, 10, 10, 1);
             s.NewPalette();
             s.AddSolidFill(0x00ff00, 0);
             // The new fill is added but never selected, so the edge straight after the switch
             // needs its own f1=0 to drop the right fill from the old palette.
             s.LineTo(10, 0);
         },
         "S f1=1\nH 10\nV 10\nH -10\nV -10\n"
         "N fills=1 lines=0\nS f1=0\nH 10\nE"},
        {"nothing selected before the switch",
         [](ShapeClass& s) {
             s.Rectangle(0, 0, 10, 10, 1);
             s.NewPalette();
             s.SetSolidFill(0x00ff00, SHAPE_SIDE_LEFT, 0);
             s.Rectangle(20, 20, 30, 30, 1);
         },
         "H 10\nV 10\nH -10\nV -10\n"
         "N fills=1 lines=0\nS m=(20,20) f0=1\nH 10\nV 10\nH -10\nV -10\nE"},
        {"cleared before the switch",
         [](ShapeClass& s) {
             s.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
             s.Rectangle(0, 0, 10, 10, 1);
             // ClearFill already writes f0=0 before the switch, so after the switch the move
             // record needs no reset of its own.
             s.ClearFill(SHAPE_SIDE_LEFT);
             s.NewPalette();
             s.Rectangle(20, 20, 30, 30, 1);
         },
         "S f0=1\nH 10\nV 10\nH -10\nV -10\nS f0=0\n"
         "N fills=0 lines=0\nS m=(20,20)\nH 10\nV 10\nH -10\nV -10\nE"},
        {"two switches with no edge between them",
         [](ShapeClass& s) {
             s.SetLineStyle(0x0000ff, 20, 0);
             s.Rectangle(0, 0, 10, 10, 1);
             s.NewPalette();
             // Both new-styles records are written even though no edge lies between them. The line
             // left selected before them is reset with l=0 once an edge follows.
             s.SwitchPalette(0);
             s.Rectangle(20, 20, 30, 30, 1);
         },
         "S l=1\nH 10\nV 10\nH -10\nV -10\n"
         "N fills=0 lines=0\nN fills=0 lines=1\nS m=(20,20) l=0\nH 10\nV 10\nH -10\nV -10\nE"},
        {"a switch as the last command",
         [](ShapeClass& s) {
             s.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
             s.Rectangle(0, 0, 10, 10, 1);
             // The new-styles record is written even with no edge after it, just before the end
             // record.
             s.NewPalette();
         },
         "S f0=1\nH 10\nV 10\nH -10\nV -10\nN fills=0 lines=0\nE"},
    };
    // A fresh ShapeClass per case, so no selection or palette state carries from one case to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeClass shape;
        c.build(shape);
        ShapeTag t = Define(shape);
        ASSERT_TRUE(t.ok) << t.records;
        EXPECT_EQ(t.records, c.records);
    }
}

TEST(SwfShape, AlphaMakesDefineShape3AndGradientsAndBitmaps)
{
    ShapeClass shape;
    // The 0x80 alpha on the first stop is what calls for RGBA colors and so for DefineShape3.
    GradientStop stops[2] = {{0x80ff0000, 0}, {0xff0000ff, 255}};
    Matrix m;
    llMatrixIdentity(&m);
    shape.SetGradientFill(FillStyle::RADIAL, 2, stops, &m, SHAPE_SIDE_LEFT, 1);
    // The gradient and the clipped bitmap fill are counted as two fill styles, one for each side.
    shape.SetBitmapFill(FillStyle::CLIPPED, 4, &m, SHAPE_SIDE_RIGHT);
    shape.Rectangle(0, 0, 10, 10, 1);
    ShapeTag t = Define(shape);
    ASSERT_TRUE(t.ok) << t.records;
    EXPECT_EQ(t.code, SWF_DEFINE_SHAPE3);
    EXPECT_EQ(t.styles, "fills=2 lines=0");
}

TEST(SwfShape, EmptyShapeCannotBeDefined)
{
    ShapeClass shape;
    FlashWriterClass w;
    Ready(w);
    EXPECT_EQ(w.DefineShape(1, &shape), 0);
    // Position 0 shows that a refused shape leaves no partial tag header behind in the writer.
    EXPECT_EQ(w.Position(), 0u);
}

TEST(SwfCurves, CubicConversions)
{
    int edges = 0;
    // Control points on the chord: one straight edge.
    EXPECT_EQ(Convert(CubicCurve{{0, 100, 200, 300}, {0, 0, 0, 0}}, &edges), "H 300\nE");
    EXPECT_EQ(edges, 1);
    // A curve that stays near its start: nothing, or a line to the end.
    EXPECT_EQ(Convert(CubicCurve{{5, 5.5, 6, 5.2}, {5, 5, 5, 5.1}}, &edges), "E");
    EXPECT_EQ(edges, 0);
    // Radius 40: one quadratic through the corner of the tangents (40, 40).
    EXPECT_EQ(Convert(QuarterCircle(40), &edges), "C 0 40 -40 0\nE");
    EXPECT_EQ(edges, 1);
    // Radius 50: beyond the tolerance, two halves.
    std::string two = Convert(QuarterCircle(50), &edges);
    EXPECT_EQ(edges, 2);
    EXPECT_EQ(CountLines(two, 'C'), 2u) << two;
    // Radius 2000: several curves, ending exactly at the end point.
    std::string many = Convert(QuarterCircle(2000), &edges);
    EXPECT_GT(edges, 2);
    // Every record except the end is one of these edge kinds, so their total must equal the count
    // that CubicToQuadratic returned.
    EXPECT_EQ(CountLines(many, 'C') + CountLines(many, 'G') + CountLines(many, 'H') + CountLines(many, 'V'),
              size_t(edges));
}

TEST(SwfCurves, ShapeCubicEndsAtItsEndPoint)
{
    ShapeClass shape;
    shape.MoveTo(1000, 0);
    // This is the same quarter circle shape as QuarterCircle(1000), with 552 taking the place of
    // 0.5523 * 1000, drawn inside a shape instead of converted alone.
    shape.CubicTo(1000, 552, 552, 1000, 0, 1000);
    shape.LineTo(1000, 0);
    FlashWriterClass w;
    Ready(w);
    ASSERT_EQ(w.DefineShape(1, &shape), 1);
    // The pen after the record list is where the last line ends.
    EXPECT_EQ(w.penX, 1000);
    EXPECT_EQ(w.penY, 0);
    std::vector<swftest::Tag> tags = SplitTags(Bytes(w));
    ASSERT_EQ(tags.size(), 1u);
    BitReader r(tags[0].body);
    r.U16();
    r.Align();
    // The bounds RECT is skipped, exactly as in Define.
    r.U(4 * int(r.U(5)));
    r.Align();
    swftest::SkipStyles(r, false);
    std::string records = DecodeShape(r, false);
    // Sum of the deltas of the cubic's pieces is (-1000, 1000).
    int32_t x = 0, y = 0;
    size_t pos = records.find('\n') + 1;  // after the move record
    while (pos < records.size() && records[pos] != 'E') {
        size_t end = records.find('\n', pos);
        std::string line = records.substr(pos, end - pos);
        int a = 0, b = 0, c = 0, d = 0;
        // A curve record holds the control delta and then the anchor delta, so the net pen motion
        // is their sum.
        if (line[0] == 'C' && std::sscanf(line.c_str(), "C %d %d %d %d", &a, &b, &c, &d) == 4) {
            x += a + c;
            y += b + d;
        } else if (line[0] == 'G' && std::sscanf(line.c_str(), "G %d %d", &a, &b) == 2) {
            x += a;
            y += b;
        } else if (line[0] == 'H') {
            x += std::atoi(line.c_str() + 2);
        } else if (line[0] == 'V') {
            y += std::atoi(line.c_str() + 2);
        }
        pos = end + 1;
    }
    // The cubic moves (-1000, 1000) and the line moves back by (1000, -1000). The total comes to
    // zero only if the curve pieces land exactly on (0, 1000), with no rounding drift.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

namespace {

// offset is the end-edges offset field as the writer stored it. endEdgesAt is the measured
// distance from just after that field to where the end edges begin, so the two must be equal.
struct MorphTag {
    bool written = false;
    std::vector<uint8_t> body;
    std::string startEdges;
    std::string endEdges;
    uint32_t offset = 0;
    size_t endEdgesAt = 0;
};

MorphTag DefineMorph(MorphShapeClass& morph)
{
    MorphTag out;
    FlashWriterClass w;
    Ready(w);
    if (!w.DefineMorphShape(3, &morph)) {
        // A refused morph must also leave the writer empty.
        EXPECT_EQ(w.Position(), 0u);
        return out;
    }
    std::vector<swftest::Tag> tags = SplitTags(Bytes(w));
    if (tags.size() != 1 || tags[0].code != SWF_DEFINE_MORPH_SHAPE) return out;
    out.written = true;
    out.body = tags[0].body;
    BitReader r(out.body);
    r.U16();
    // Two RECTs in turn: the start bounds, then the end bounds.
    for (int k = 0; k < 2; ++k) {
        r.Align();
        r.U(4 * int(r.U(5)));
    }
    out.offset = r.U32();
    const size_t afterOffset = r.Byte();
    // Morph styles: fills and lines.
    uint32_t fills = swftest::StyleCount(r);
    for (uint32_t i = 0; i < fills; ++i) {
        uint32_t type = r.U8();
        // Solid morph fill: start RGBA and end RGBA, 64 bits.
        if (type == 0) {
            r.bit += 64;
        } else if (type == 0x10 || type == 0x12) {
            swftest::SkipMatrix(r);
            swftest::SkipMatrix(r);
            r.bit += r.U8() * 80;
        } else {
            // Any other type is read as a bitmap fill: a 16-bit id and two matrices.
            r.U16();
            swftest::SkipMatrix(r);
            swftest::SkipMatrix(r);
        }
    }
    uint32_t lines = swftest::StyleCount(r);
    // Each morph line style takes 96 bits: two 16-bit widths and two RGBA colors.
    r.bit += lines * 96;
    out.startEdges = DecodeShape(r, true);
    out.endEdgesAt = r.Byte() - afterOffset;
    out.endEdges = DecodeShape(r, true);
    return out;
}

size_t EdgeCount(const std::string& s)
{
    return CountLines(s, 'C') + CountLines(s, 'G') + CountLines(s, 'H') + CountLines(s, 'V');
}

}  // namespace

TEST(SwfMorphShape, EdgesAndOffset)
{
    MorphShapeClass morph;
    morph.startShape.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
    morph.startShape.Rectangle(0, 0, 100, 100, 1);
    morph.endShape.SetSolidFill(0x0000ff, SHAPE_SIDE_LEFT, 0);
    morph.endShape.force = 1;
    morph.endShape.MoveTo(0, 0);
    morph.endShape.LineTo(200, 0);
    // With this zero-length edge, the end shape has four edges like the start. The line from
    // (200,0) to (0,200) appears as the general edge G -200 200.
    morph.endShape.LineTo(200, 0);  // zero length: kept so that edges pair up
    morph.endShape.LineTo(0, 200);
    morph.endShape.LineTo(0, 0);
    MorphTag t = DefineMorph(morph);
    ASSERT_TRUE(t.written);
    EXPECT_EQ(t.offset, t.endEdgesAt);
    EXPECT_EQ(t.startEdges, "S f0=1\nH 100\nV 100\nH -100\nV -100\nE");
    EXPECT_EQ(t.endEdges, "S f0=0\nH 200\nH 0\nG -200 200\nV -200\nE");
}

TEST(SwfMorphShape, CubicsSplitInLockstep)
{
    MorphShapeClass morph;
    morph.startShape.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
    morph.startShape.MoveTo(2000, 0);
    morph.startShape.CubicTo(2000, 1105, 1105, 2000, 0, 2000);
    morph.startShape.LineTo(2000, 0);
    morph.endShape.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
    morph.endShape.MoveTo(2000, 0);
    morph.endShape.LineTo(0, 2000);
    // The start has a cubic then a line, and the end has a line then a cubic. The counts can only
    // match if each straight edge is split to pair with the other shape's curve pieces.
    morph.endShape.CubicTo(500, 1000, 1500, 1000, 2000, 0);
    MorphTag t = DefineMorph(morph);
    ASSERT_TRUE(t.written);
    EXPECT_GT(EdgeCount(t.startEdges), 2u);
    EXPECT_EQ(EdgeCount(t.startEdges), EdgeCount(t.endEdges)) << t.startEdges << "\n--\n" << t.endEdges;
}

TEST(SwfMorphShape, GradientStopsArePaired)
{
    MorphShapeClass morph;
    GradientStop a[3] = {{0xffff0000, 0}, {0xff00ff00, 128}, {0xff0000ff, 255}};
    GradientStop b[3] = {{0xff000000, 10}, {0xff111111, 20}, {0xff222222, 30}};
    Matrix m;
    llMatrixIdentity(&m);
    morph.startShape.SetGradientFill(FillStyle::LINEAR, 3, a, &m, SHAPE_SIDE_LEFT, 0);
    morph.startShape.Rectangle(0, 0, 10, 10, 1);
    morph.endShape.SetGradientFill(FillStyle::LINEAR, 3, b, &m, SHAPE_SIDE_LEFT, 0);
    morph.endShape.Rectangle(0, 0, 20, 20, 1);
    FlashWriterClass w;
    Ready(w);
    ASSERT_EQ(w.WriteMorphStyles(&morph), 1);
    // The listing holds: 01 fills, type 10 (linear), two one-byte identity matrices, then 03
    // stops. Each stop is a start ratio with RGBA, then an end ratio with RGBA; for example 00 ff
    // 00 00 ff followed by 0a 00 00 00 ff. The final 00 is the line style count.
    EXPECT_EQ(Hex(Bytes(w)),
              "01 10 00 00 03 "
              "00 ff 00 00 ff 0a 00 00 00 ff "
              "80 00 ff 00 ff 14 11 11 11 ff "
              "ff 00 00 ff ff 1e 22 22 22 ff 00");
}

TEST(SwfMorphShape, MismatchedPalettesFail)
{
    {  // The end shape has no fill.
        MorphShapeClass morph;
        morph.startShape.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
        morph.startShape.Rectangle(0, 0, 10, 10, 1);
        morph.endShape.Rectangle(0, 0, 20, 20, 1);
        // DefineMorph also checks that nothing was written for each refusal.
        EXPECT_FALSE(DefineMorph(morph).written);
    }
    {  // A solid fill against a gradient.
        MorphShapeClass morph;
        GradientStop s[2] = {{0xffff0000, 0}, {0xff0000ff, 255}};
        Matrix m;
        llMatrixIdentity(&m);
        morph.startShape.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
        morph.startShape.Rectangle(0, 0, 10, 10, 1);
        morph.endShape.SetGradientFill(FillStyle::LINEAR, 2, s, &m, SHAPE_SIDE_LEFT, 0);
        morph.endShape.Rectangle(0, 0, 20, 20, 1);
        EXPECT_FALSE(DefineMorph(morph).written);
    }
    {  // An empty end shape.
        MorphShapeClass morph;
        morph.startShape.Rectangle(0, 0, 10, 10, 1);
        EXPECT_FALSE(DefineMorph(morph).written);
    }
}

TEST(SwfMorphShape, PaletteChangesHaveNoPlaceInAMorph)
{
    MorphShapeClass morph;
    morph.startShape.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
    morph.startShape.Rectangle(0, 0, 10, 10, 1);
    morph.startShape.NewPalette();
    morph.startShape.LineTo(20, 0);
    morph.endShape.SetSolidFill(0x00ff00, SHAPE_SIDE_LEFT, 0);
    morph.endShape.Rectangle(0, 0, 20, 20, 1);
    morph.endShape.LineTo(40, 0);
    MorphTag t = DefineMorph(morph);
    ASSERT_TRUE(t.written);
    // The start shape's new palette yields no new-styles record. Its edge after the palette still
    // pairs with the end shape's extra LineTo.
    EXPECT_EQ(t.startEdges.find('N'), std::string::npos) << t.startEdges;
    EXPECT_EQ(EdgeCount(t.startEdges), EdgeCount(t.endEdges));
}
