/*
 * Checks ShapeClass, which records drawing as a list of commands (moves, lines, quadratic and
 * cubic curves, style selections, palette switches). While recording, it tracks the pen, the
 * bounds, and line and fill style lists for each palette. The helpers at the top turn a command
 * list into types, counts or a point string for comparison. The tests cover how zero-length
 * commands are suppressed, canvas clamping, style lookup and alpha handling, gradient normalising,
 * palettes, the CRC key built by ComputeKey, bitmap id collection, and the rectangle, ellipse, arc
 * and slice primitives built on these commands.
 */
#include "movie/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dump_capture.h"
#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"

namespace {

std::vector<int32_t> Types(const ShapeClass& shape)
{
    std::vector<int32_t> types;
    // The command types, in recorded order.
    for (uint32_t i = 0; i < shape.CommandCount(); ++i) types.push_back(shape.CommandAt(i).type);
    return types;
}

uint32_t CountOf(const ShapeClass& shape, int32_t type)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < shape.CommandCount(); ++i) n += shape.CommandAt(i).type == type;
    return n;
}

std::string Points(const ShapeClass& shape)
{
    std::string out;
    for (uint32_t i = 0; i < shape.CommandCount(); ++i) {
        const ShapeCommand& c = shape.CommandAt(i);
        // Only moves, lines and quadratic curves are printed. CURVE3 and style commands are
        // skipped.
        if (c.type != ShapeCommand::MOVE && c.type != ShapeCommand::LINE && c.type != ShapeCommand::CURVE2) continue;
        int n = c.type == ShapeCommand::CURVE2 ? 4 : 2;
        // A quadratic prints its control point first and then its anchor, four values in all.
        out += c.type == ShapeCommand::MOVE ? "M" : c.type == ShapeCommand::LINE ? "L" : "C";
        for (int k = 0; k < n; ++k) out += " " + std::to_string(c.v[k]);
        out += ";";
    }
    return out;
}

// The angle of a point around a centre, in degrees [0, 360).
double AngleOf(int32_t x, int32_t y)
{
    double a = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 180.0 / 3.14159265358979;
    // atan2 gives (-180, 180]; adding 360 to negatives maps this into [0, 360).
    return a < 0 ? a + 360.0 : a;
}

}  // namespace

TEST(Shape, NewShapeIsEmptyWithOnePalette)
{
    ShapeClass shape;
    EXPECT_EQ(shape.kind, OBJECT_SHAPE);
    // A new shape holds one palette, and no line style or fill on either side is selected (-1).
    EXPECT_EQ(shape.IsEmpty(), 1);
    EXPECT_EQ(shape.CommandCount(), 0u);
    EXPECT_EQ(shape.palettes.count, 1u);
    EXPECT_EQ(shape.lineStyle, -1);
    EXPECT_EQ(shape.fill[0], -1);
    EXPECT_EQ(shape.fill[1], -1);
}

TEST(Shape, SuppressedMovesAndLines)
{
    ShapeClass shape;
    // The pen starts at the origin, so these zero-length calls record nothing yet still return 1.
    EXPECT_EQ(shape.MoveTo(0, 0), 1);  // already there
    EXPECT_EQ(shape.LineTo(0, 0), 1);
    EXPECT_EQ(shape.CurveTo(0, 0, 0, 0), 1);
    EXPECT_EQ(shape.CubicTo(0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(shape.CommandCount(), 0u);
    EXPECT_EQ(shape.IsEmpty(), 1);

    // A quadratic whose control point equals its anchor is stored as a LINE, and the pen moves to
    // that anchor.
    EXPECT_EQ(shape.CurveTo(50, 60, 50, 60), 1);  // control on the anchor: a line
    EXPECT_EQ(Types(shape), std::vector<int32_t>{ShapeCommand::LINE});
    EXPECT_EQ(shape.penX, 50);
    EXPECT_EQ(shape.penY, 60);
    // A cubic that leaves the pen but has controls on it is kept.
    EXPECT_EQ(shape.CubicTo(50, 60, 50, 60, 70, 60), 1);
    EXPECT_EQ(shape.CommandCount(), 2u);
}

TEST(Shape, ForceFlagRecordsZeroLengthCommands)
{
    ShapeClass shape;
    // With force set, zero-length moves and lines are kept. The degenerate quadratic still becomes
    // a LINE, and the cubic stays CURVE3.
    shape.force = 1;
    shape.MoveTo(0, 0);
    shape.LineTo(0, 0);
    shape.CurveTo(0, 0, 0, 0);  // control on the anchor: a zero-length line
    shape.CubicTo(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Types(shape),
              (std::vector<int32_t>{ShapeCommand::MOVE, ShapeCommand::LINE, ShapeCommand::LINE, ShapeCommand::CURVE3}));
}

TEST(Shape, PointsAreClampedToTheCanvas)
{
    ShapeClass shape;
    // Each coordinate, control points included, is clamped to [-65535, 65534].
    shape.MoveTo(70000, -70000);
    shape.LineTo(-70000, 65535);
    shape.CurveTo(INT32_MAX, INT32_MIN, 10, 10);
    EXPECT_EQ(Points(shape), "M 65534 -65535;L -65535 65534;C 65534 -65535 10 10;");
    // SetPen moves without clamping and without a command.
    shape.SetPen(100000, 0);
    EXPECT_EQ(shape.penX, 100000);
    EXPECT_EQ(shape.CommandCount(), 3u);
}

TEST(Shape, BoundsGrowByHalfTheLineWidth)
{
    const struct {
        uint32_t width;  // 0 = no line style
        int32_t half;
    } cases[] = {{0, 0}, {40, 20}, {41, 21}, {1, 1}, {0x1ffff, 0x8000}};
    for (const auto& c : cases) {
        ShapeClass shape;
        if (c.width) {
            ASSERT_GE(shape.SetLineStyle(0xff, c.width, 0), 0);
        }
        shape.MoveTo(100, 200);
        // A move leaves the bounds alone, so the box starts from the line's start at the pen (100,
        // 200).
        EXPECT_EQ(shape.IsEmpty(), 1);  // a move does not touch the bounds
        shape.LineTo(300, 250);
        const Rect* b = shape.GetBounds();
        EXPECT_EQ(b->xmin, 100 - c.half) << c.width;
        EXPECT_EQ(b->xmax, 300 + c.half) << c.width;
        EXPECT_EQ(b->ymin, 200 - c.half) << c.width;
        EXPECT_EQ(b->ymax, 250 + c.half) << c.width;
    }
    // Curve control points count too.
    ShapeClass curve;
    // The control point (50, -80) widens the box even though the curve never reaches it.
    curve.CurveTo(50, -80, 100, 0);
    EXPECT_EQ(curve.GetBounds()->ymin, -80);
    EXPECT_EQ(curve.GetBounds()->xmax, 100);
}

TEST(Shape, LineStylesFindNewestAndApplyAlpha)
{
    ShapeClass shape;
    // AddLineStyle always appends, so two identical styles take indexes 0 and 1. With the alpha
    // flag 0, the stored colour gets alpha ff.
    EXPECT_EQ(shape.AddLineStyle(0x123456, 20, 0), 0);
    EXPECT_EQ(shape.AddLineStyle(0x123456, 20, 0), 1);
    EXPECT_EQ(shape.FindLineStyle(0x00123456, 20, 0), 1);  // newest wins
    EXPECT_EQ((*shape.lineStyles)[0].color, 0xff123456u);
    EXPECT_EQ(shape.hasAlpha, 0);
    // With the alpha flag 1, the 0x80 alpha is kept, so no style matches; a third one is added and
    // hasAlpha is set.
    EXPECT_EQ(shape.FindLineStyle(0x80123456, 20, 1), 2);  // own alpha: another style
    EXPECT_EQ(shape.hasAlpha, 1);
    // 0x10014 cut to 16 bits is 0x14, which is 20, so style 1 matches.
    EXPECT_EQ(shape.FindLineStyle(0x123456, 0x10014, 0), 1);  // widths compared as 16 bits
    // Index 3 lies past the three styles: the call returns -1 and records nothing. A negative
    // index instead records a STYLE_LINE command holding -1.
    EXPECT_EQ(shape.SelectLineStyle(3), -1);
    EXPECT_EQ(shape.CommandCount(), 0u);
    EXPECT_EQ(shape.SelectLineStyle(-5), -1);  // "none", normalised
    ASSERT_EQ(shape.CommandCount(), 1u);
    EXPECT_EQ(shape.CommandAt(0).v[0], -1);
    // SetLineStyle finds style 1 and selects it rather than adding a new one.
    EXPECT_EQ(shape.SetLineStyle(0x123456, 20, 0), 1);
    EXPECT_EQ(shape.lineStyle, 1);
    EXPECT_EQ(shape.ClearLineStyle(), -1);
    EXPECT_EQ(shape.lineStyle, -1);
}

TEST(Shape, FillsFindAddAndSelect)
{
    ShapeClass shape;
    // With the alpha flag 0, both colours become 0xff00ff00, so both sides share fill style 0. The
    // left side is fill[0] and the right side is fill[1].
    EXPECT_EQ(shape.SetSolidFill(0x00ff00, SHAPE_SIDE_LEFT, 0), 0);
    EXPECT_EQ(shape.SetSolidFill(0xff00ff00, SHAPE_SIDE_RIGHT, 0), 0);  // same colour
    EXPECT_EQ(shape.fill[0], 0);
    EXPECT_EQ(shape.fill[1], 0);
    Matrix m{0x10000, 0, 0, 0x10000, 10, 20};
    // A bitmap fill matches on type, id and matrix. A different type, or a translation changed by
    // one, adds styles 2 and 3. AddBitmapFill rejects the SOLID type with -1.
    EXPECT_EQ(shape.SetBitmapFill(FillStyle::CLIPPED, 5, &m, SHAPE_SIDE_LEFT), 1);
    EXPECT_EQ(shape.FindBitmapFill(FillStyle::CLIPPED, 5, &m), 1);
    EXPECT_EQ(shape.FindBitmapFill(FillStyle::TILED, 5, &m), 2);
    m.tx = 11;
    EXPECT_EQ(shape.FindBitmapFill(FillStyle::CLIPPED, 5, &m), 3);
    EXPECT_EQ(shape.AddBitmapFill(FillStyle::SOLID, 5, &m), -1);
    // SelectFill rejects an index past the styles and a side other than left or right.
    EXPECT_EQ(shape.SelectFill(9, SHAPE_SIDE_LEFT), -1);
    EXPECT_EQ(shape.SelectFill(0, 2), -1);
    EXPECT_EQ(shape.ClearFill(SHAPE_SIDE_LEFT), -1);
    EXPECT_EQ(shape.fill[0], -1);
    EXPECT_EQ(shape.hasAlpha, 0);
    // With the flag set to 1, the 0x40 alpha is kept and hasAlpha is set.
    shape.AddSolidFill(0x40000000, 1);
    EXPECT_EQ(shape.hasAlpha, 1);
}

TEST(Shape, GradientStopsAreRebuiltInRisingOrder)
{
    // Each stop is {color, ratio}. Normalising sorts by rising ratio and, for equal ratios, keeps
    // the first stop (0x33 over 0x44). With the alpha flag 0, alpha is forced to ff. The result is
    // three stops.
    const GradientStop unordered[] = {{0x11, 255}, {0x22, 0}, {0x33, 128}, {0x44, 128}};
    GradientStop out[kMaxGradientStops];
    ASSERT_EQ(NormalizeGradientStops(4, unordered, 0, out), 3);
    EXPECT_EQ(out[0].ratio, 0);
    EXPECT_EQ(out[0].color, 0xff000022u);
    EXPECT_EQ(out[1].ratio, 128);
    EXPECT_EQ(out[1].color, 0xff000033u);  // the first 128 kept
    EXPECT_EQ(out[2].ratio, 255);

    GradientStop ten[10];
    for (int i = 0; i < 10; ++i) ten[i] = {static_cast<uint32_t>(0x80000000u + i), static_cast<uint8_t>(i * 10)};
    // Of the ten stops, with ratios 0 to 90, only the first eight are kept, so the last has ratio
    // 70. With the flag set to 1, their alpha stays.
    ASSERT_EQ(NormalizeGradientStops(10, ten, 1, out), 8);
    EXPECT_EQ(out[7].ratio, 70);
    EXPECT_EQ(out[7].color, 0x80000007u);  // own alpha kept

    ShapeClass shape;
    Matrix m{0x8000, 0, 0, 0x8000, 0, 0};
    // The stored style holds the normalised stops. FindGradientFill normalises its input the same
    // way, so the same unordered stops find style 0, while a radial type or the alpha flag gives
    // new styles.
    EXPECT_EQ(shape.SetGradientFill(FillStyle::LINEAR, 4, unordered, &m, SHAPE_SIDE_LEFT, 0), 0);
    EXPECT_EQ((*shape.fillStyles)[0].stopCount, 3);
    EXPECT_EQ(shape.hasGradientAlpha, 0);
    // Found again after normalising; a radial one is another style.
    EXPECT_EQ(shape.FindGradientFill(FillStyle::LINEAR, 4, unordered, &m, 0), 0);
    EXPECT_EQ(shape.FindGradientFill(FillStyle::RADIAL, 4, unordered, &m, 0), 1);
    EXPECT_EQ(shape.FindGradientFill(FillStyle::LINEAR, 4, unordered, &m, 1), 2);
    EXPECT_EQ(shape.hasGradientAlpha, 1);
}

TEST(Shape, PalettesSwitchWithACommand)
{
    ShapeClass shape;
    shape.SetLineStyle(0xff, 20, 0);
    // Switching to the current palette returns 1 and records nothing.
    EXPECT_EQ(shape.SwitchPalette(0), 1);  // current: no command
    EXPECT_EQ(shape.CommandCount(), 1u);
    // NewPalette records a PALETTE command and makes palette 1 current, with empty style lists and
    // no line style selected.
    EXPECT_EQ(shape.NewPalette(), 1);
    EXPECT_EQ(shape.currentPalette, 1u);
    EXPECT_EQ(shape.lineStyle, -1);
    EXPECT_EQ(shape.lineStyles->count, 0u);
    EXPECT_EQ(Types(shape), (std::vector<int32_t>{ShapeCommand::STYLE_LINE, ShapeCommand::PALETTE}));
    // Palette 2 does not exist, so SwitchPalette fails. UsePalette(0) then points the style lists
    // back at palette 0 without recording a command.
    EXPECT_EQ(shape.SwitchPalette(2), 0);
    EXPECT_EQ(shape.UsePalette(0), 1);
    EXPECT_EQ(shape.lineStyles->count, 1u);
    EXPECT_EQ(shape.CommandCount(), 2u);
    // Reset leaves one empty palette and no commands.
    shape.Reset();
    EXPECT_EQ(shape.palettes.count, 1u);
    EXPECT_EQ(shape.CommandCount(), 0u);
    EXPECT_EQ(shape.lineStyles->count, 0u);
}

// A shape's lists start inside the shape and move to heap blocks as they
// grow; every element must survive the moves, and a reset shape must draw
// and key as a new one does.
TEST(Shape, ListsKeepEveryElementAsTheyOutgrowTheirFirstRoom)
{
    // Each style round adds one line style and one solid fill, each with its own colour. Then one
    // move and `edges` lines follow, with y alternating between 0 and 20.
    auto draw = [](ShapeClass& s, int edges, int styles) {
        for (int i = 0; i < styles; ++i) {
            s.SetLineStyle(0x100000u * uint32_t(i + 1), uint32_t(10 + i), 0);
            s.SetSolidFill(0x000100u * uint32_t(i + 1), SHAPE_SIDE_LEFT, 0);
        }
        s.MoveTo(0, 0);
        for (int i = 1; i <= edges; ++i) s.LineTo(i * 20, (i % 2) * 20);
    };
    struct Case {
        int edges;
        int styles;
        int palettes;  // drawn again in each later palette
    };
    const Case cases[] = {{3, 1, 1}, {7, 2, 1}, {8, 1, 1}, {50, 5, 1}, {3, 1, 3}, {40, 6, 2}};
    for (const Case& c : cases) {
        ShapeClass shape;
        draw(shape, c.edges, c.styles);
        for (int p = 1; p < c.palettes; ++p) {
            ASSERT_EQ(shape.NewPalette(), 1);
            draw(shape, c.edges, c.styles);
        }
        const std::string what = std::to_string(c.edges) + " edges, " + std::to_string(c.styles) + " styles, " +
                                 std::to_string(c.palettes) + " palettes";
        ASSERT_EQ(shape.palettes.count, uint32_t(c.palettes)) << what;
        for (uint32_t p = 0; p < shape.palettes.count; ++p) {
            ASSERT_EQ(shape.UsePalette(p), 1) << what;
            ASSERT_EQ(shape.lineStyles->count, uint32_t(c.styles)) << what;
            ASSERT_EQ(shape.fillStyles->count, uint32_t(c.styles)) << what;
            for (int i = 0; i < c.styles; ++i) {
                EXPECT_EQ((*shape.lineStyles)[uint32_t(i)].color, 0xff000000u | (0x100000u * uint32_t(i + 1))) << what;
                EXPECT_EQ((*shape.lineStyles)[uint32_t(i)].width, 10 + i) << what;
                EXPECT_EQ((*shape.fillStyles)[uint32_t(i)].color, 0xff000000u | (0x000100u * uint32_t(i + 1))) << what;
            }
        }
        uint32_t edgesSeen = 0;
        for (uint32_t i = 0; i < shape.CommandCount(); ++i) {
            const ShapeCommand& command = shape.CommandAt(i);
            if (command.type != ShapeCommand::LINE) continue;
            // Each palette repeats the same edges, so the running edge number modulo `edges`, plus
            // one, gives the expected k.
            const int k = int(edgesSeen % uint32_t(c.edges)) + 1;
            EXPECT_EQ(command.v[0], k * 20) << what << ", command " << i;
            EXPECT_EQ(command.v[1], (k % 2) * 20) << what << ", command " << i;
            ++edgesSeen;
        }
        EXPECT_EQ(edgesSeen, uint32_t(c.edges * c.palettes)) << what;

        // Reset, drawn again: the key of a new shape with the same drawing.
        shape.Reset();
        EXPECT_EQ(shape.palettes.count, 1u) << what;
        EXPECT_EQ(shape.lineStyles->count, 0u) << what;
        EXPECT_EQ(shape.fillStyles->count, 0u) << what;
        draw(shape, 4, 1);
        ShapeClass fresh;
        draw(fresh, 4, 1);
        shape.ComputeKey();
        fresh.ComputeKey();
        // Keys are compared on checksum and on word count.
        EXPECT_EQ(shape.key.checksum, fresh.key.checksum) << what;
        EXPECT_EQ(shape.key.count, fresh.key.count) << what;
    }
}

TEST(ShapeKey, ChangesOnlyWithWhatIsWritten)
{
    // Rectangle with direction 1 draws a closed outline with the selected line style and fill.
    auto draw = [](ShapeClass& s, uint32_t color, bool extraStyle) {
        s.SetLineStyle(color, 20, 0);
        if (extraStyle) s.AddLineStyle(0x999999, 5, 0);  // never selected
        s.SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
        s.Rectangle(0, 0, 100, 100, 1);
    };
    ShapeClass a, b, c, d;
    draw(a, 0x00ff00, false);
    draw(b, 0x00ff00, true);
    draw(c, 0x0000ff, false);
    ASSERT_EQ(a.ComputeKey(), 1);
    b.ComputeKey();
    c.ComputeKey();
    EXPECT_EQ(a.key.tag, 2u);
    // key.count equals the number of commands.
    EXPECT_EQ(a.key.count, a.CommandCount());
    EXPECT_EQ(a.key.checksum, b.key.checksum);  // unselected styles do not count
    EXPECT_NE(a.key.checksum, c.key.checksum);  // the selected colour does

    // The same drawing through a second palette reads that palette's styles.
    d.NewPalette();
    draw(d, 0x00ff00, false);
    ShapeClass e;
    e.NewPalette();
    draw(e, 0x0000ff, false);
    d.ComputeKey();
    e.ComputeKey();
    EXPECT_NE(d.key.checksum, e.key.checksum);
    EXPECT_NE(d.key.checksum, a.key.checksum);
    EXPECT_EQ(d.lineStyle, -1);  // the walk leaves no style selected

    // Pinned value: a single edge from the origin.
    ShapeClass line;
    line.LineTo(20, 0);
    line.ComputeKey();
    // The key is the chain of llCRC32Value, one word at a time, seeded with 0xFFFFFFFF, over the
    // command count (1) and then the line's end point (20, 0). The result is compared with no
    // final inversion.
    uint32_t crc = llCRC32Value(0xFFFFFFFFu, 1);
    crc = llCRC32Value(crc, 20);
    crc = llCRC32Value(crc, 0);
    EXPECT_EQ(line.key.checksum, crc);
}

// The key's words are hashed a buffer of 256 at a time: a shape whose words
// fill the buffer and more keys every word, those on either side of each
// refill too. Each case draws `edges` edges (two words each, after the count
// word) and changes one of them.
TEST(ShapeKey, EveryWordCountsPastTheKeyBuffer)
{
    const struct Case {
        int edges;
        int changed;  // the edge whose end moves by one twip
    } cases[] = {{127, 126}, {128, 126}, {128, 127}, {129, 127}, {129, 128},
                 {255, 254}, {256, 255}, {400, 383}, {400, 0}};
    auto draw = [](ShapeClass& s, int edges, int changed) {
        // Each LineTo starts from where the last one ended. The changed edge's x gains one twip.
        for (int i = 0; i < edges; ++i) s.LineTo((i + 1) * 20 + (i == changed ? 1 : 0), (i % 2) * 20);
    };
    for (const Case& c : cases) {
        ShapeClass same1, same2, other;
        draw(same1, c.edges, -1);
        draw(same2, c.edges, -1);
        draw(other, c.edges, c.changed);
        ASSERT_EQ(same1.CommandCount(), uint32_t(c.edges));
        same1.ComputeKey();
        same2.ComputeKey();
        other.ComputeKey();
        EXPECT_EQ(same1.key.checksum, same2.key.checksum) << c.edges << " edges";
        EXPECT_NE(same1.key.checksum, other.key.checksum) << c.edges << " edges, edge " << c.changed << " changed";
        // The chain of the words one by one.
        uint32_t crc = llCRC32Value(0xFFFFFFFFu, uint32_t(c.edges));
        for (int i = 0; i < c.edges; ++i) {
            crc = llCRC32Value(crc, uint32_t((i + 1) * 20 + (i == c.changed ? 1 : 0)));
            crc = llCRC32Value(crc, uint32_t((i % 2) * 20));
        }
        EXPECT_EQ(other.key.checksum, crc) << c.edges << " edges";
    }
}

TEST(ShapeKey, BitmapAndGradientFieldsEnterTheKey)
{
    Matrix m1{0x10000, 0, 0, 0x10000, 0, 0};
    Matrix m2{0x10000, 0, 0, 0x10000, 0, 1};
    ShapeClass a, b, c;
    a.SetBitmapFill(FillStyle::TILED, 4, &m1, SHAPE_SIDE_LEFT);
    b.SetBitmapFill(FillStyle::TILED, 4, &m2, SHAPE_SIDE_LEFT);
    c.SetBitmapFill(FillStyle::CLIPPED, 4, &m1, SHAPE_SIDE_LEFT);
    a.ComputeKey();
    b.ComputeKey();
    c.ComputeKey();
    // Both the matrix translation and the bitmap type enter the key.
    EXPECT_NE(a.key.checksum, b.key.checksum);
    EXPECT_NE(a.key.checksum, c.key.checksum);
}

TEST(ShapeIds, BitmapFillsOfEveryPalette)
{
    ShapeClass shape;
    // A null matrix is accepted for a bitmap fill.
    shape.AddBitmapFill(FillStyle::TILED, 7, nullptr);
    shape.AddBitmapFill(FillStyle::CLIPPED, kNoBitmapId, nullptr);
    shape.AddSolidFill(0, 0);
    shape.NewPalette();
    shape.AddBitmapFill(FillStyle::CLIPPED, 7, nullptr);
    shape.AddBitmapFill(FillStyle::CLIPPED, 9, nullptr);
    MFileClass list(64);
    // Bitmap fills from every palette are listed in order, keeping the duplicate 7. The fill with
    // kNoBitmapId and the solid fill are left out.
    ASSERT_EQ(shape.CollectIds(&list), 3);
    int32_t ids[3];
    // The ids are written as int32 words.
    llMemCopy(ids, list.mgetstartpointer(), sizeof(ids));
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 7);
    EXPECT_EQ(ids[2], 9);
}

TEST(ShapePrimitives, RectangleDirections)
{
    ShapeClass cw;
    // Direction 1 runs along the top edge first and direction 0 runs down first. Both start with a
    // MOVE and end back at the first corner.
    cw.Rectangle(10, 20, 30, 40, 1);
    EXPECT_EQ(Points(cw), "M 10 20;L 30 20;L 30 40;L 10 40;L 10 20;");
    ShapeClass ccw;
    ccw.Rectangle(10, 20, 30, 40, 0);
    EXPECT_EQ(Points(ccw), "M 10 20;L 10 40;L 30 40;L 30 20;L 10 20;");
    ShapeClass rel;
    rel.SetPen(5, 5);
    // RectangleRelative starts at the pen without a MOVE, and its sizes are offsets from the pen.
    rel.RectangleRelative(10, 20, 1);
    EXPECT_EQ(Points(rel), "L 15 5;L 15 25;L 5 25;L 5 5;");
    rel.RectangleRelative(10, 20, 0);
    EXPECT_EQ(rel.CommandCount(), 8u);
    // The second rectangle starts at (5, 5) again and, going the other way, heads down to (5, 25)
    // first.
    EXPECT_EQ(rel.CommandAt(4).v[1], 25);
}

namespace {

// Where each outline of the shape fails to end at its start ("" when every
// one closes). The first outline starts at the pen the shape began with.
std::string OpenOutlines(const ShapeClass& shape, int32_t startX, int32_t startY)
{
    std::string open;
    // x, y is where the last command ended and fromX, fromY is where the current outline began.
    // check reports an outline only if something was drawn after its MOVE.
    int32_t x = startX, y = startY, fromX = startX, fromY = startY;
    bool drawn = false;
    auto check = [&] {
        if (drawn && (x != fromX || y != fromY))
            open += "(" + std::to_string(fromX) + "," + std::to_string(fromY) + ")->(" + std::to_string(x) + "," +
                    std::to_string(y) + ");";
    };
    for (uint32_t i = 0; i < shape.CommandCount(); ++i) {
        const ShapeCommand& c = shape.CommandAt(i);
        // end is the index of the anchor in v: 0 for moves and lines, 2 for CURVE2, 4 for CURVE3.
        // Style and palette commands get -1 and are skipped.
        const int end = c.type == ShapeCommand::MOVE || c.type == ShapeCommand::LINE ? 0
                        : c.type == ShapeCommand::CURVE2                             ? 2
                        : c.type == ShapeCommand::CURVE3                             ? 4
                                                                                     : -1;
        if (end < 0) continue;
        if (c.type == ShapeCommand::MOVE) {
            check();
            fromX = c.v[0];
            fromY = c.v[1];
            drawn = false;
        } else {
            drawn = true;
        }
        x = c.v[end];
        y = c.v[end + 1];
    }
    check();
    return open;
}

}  // namespace

TEST(ShapePrimitives, ClampedShapesStayClosed)
{
    // Shapes reaching beyond the canvas (65,534 twips): every point is
    // clamped, and each edge runs from the clamped point before it, so an
    // outline still ends where it began.
    const struct {
        const char* name;
        std::function<void(ShapeClass&)> draw;
    } cases[] = {
        {"relative rectangle, clockwise", [](ShapeClass& s) { s.RectangleRelative(83200, 17400, 1); }},
        {"relative rectangle, counter-clockwise", [](ShapeClass& s) { s.RectangleRelative(66140, 93540, 0); }},
        {"relative rectangle, negative sizes", [](ShapeClass& s) { s.RectangleRelative(-80000, -70000, 1); }},
        {"relative rectangle from a clamped move",
         [](ShapeClass& s) {
             // The move clamps y to 65534, and the rectangle is drawn from that clamped point.
             s.MoveTo(60000, 70000);
             s.RectangleRelative(10000, -20000, 1);
         }},
        {"relative polygon",
         [](ShapeClass& s) {
             s.LineToRelative(100000, 0);
             s.LineToRelative(-50000, 90000);
             s.LineToRelative(-50000, -90000);
         }},
        {"relative curves",
         [](ShapeClass& s) {
             s.CurveToRelative(50000, -40000, 50000, 40000);
             s.CurveToRelative(-50000, 40000, -50000, -40000);
         }},
        {"relative polygon after a cubic",
         [](ShapeClass& s) {
             s.CubicTo(30000, 30000, 60000, 60000, 90000, 0);
             s.LineToRelative(-90000, 0);
         }},
        {"rectangle", [](ShapeClass& s) { s.Rectangle(-70000, -10, 70000, 80000, 1); }},
        {"ellipse", [](ShapeClass& s) { s.Ellipse(60000, 60000, 20000, 30000, 1); }},
        {"ellipse off the canvas", [](ShapeClass& s) { s.Ellipse(90000, -90000, 40000, 40000, 0); }},
        {"pie slice", [](ShapeClass& s) { s.Slice(60000, 0, 30000, 30000, -45, 225, 1); }},
    };
    for (const auto& c : cases) {
        ShapeClass shape;
        c.draw(shape);
        EXPECT_GT(shape.CommandCount(), 0u) << c.name;
        EXPECT_EQ(OpenOutlines(shape, 0, 0), "") << c.name << ": " << Points(shape);
        // All six slots of v are checked, so unused slots must stay in range too.
        for (uint32_t i = 0; i < shape.CommandCount(); ++i)
            for (int k = 0; k < 6; ++k) {
                EXPECT_GE(shape.CommandAt(i).v[k], -65535) << c.name;
                EXPECT_LE(shape.CommandAt(i).v[k], 65534) << c.name;
            }
    }
    // The picture of an image wider than the canvas shows the part the
    // canvas holds.
    ShapeClass picture;
    // The rectangle, 83200 wide, is cut at x = 65534 and still closes at the origin.
    picture.MoveTo(0, 0);
    picture.RectangleRelative(83200, 17400, 1);
    EXPECT_EQ(Points(picture), "L 65534 0;L 65534 17400;L 0 17400;L 0 0;");
}

TEST(ShapePrimitives, EllipsePoints)
{
    ShapeClass shape;
    // A full ellipse is one MOVE plus eight quadratic curves, one for each 45 degrees. Direction 1
    // starts at (cx + rx, cy) and heads toward +y.
    ASSERT_EQ(shape.Ellipse(0, 0, 1000, 1000, 1), 1);
    ASSERT_EQ(shape.CommandCount(), 9u);
    EXPECT_EQ(CountOf(shape, ShapeCommand::CURVE2), 8u);
    // tan(pi/8) = 0.41421; cos(pi/4) = 0.70711. The float angle steps land
    // a hair short of the axes, so truncation gives 999 there; the last
    // anchor is the start point itself.
    EXPECT_EQ(Points(shape),
              "M 1000 0;C 1000 414 707 707;C 414 1000 0 999;C -414 999 -707 707;"
              "C -999 414 -999 0;C -1000 -414 -707 -707;C -414 -1000 0 -999;"
              "C 414 -999 707 -707;C 1000 -414 1000 0;");
    ShapeClass reverse;
    reverse.Ellipse(500, 500, 100, 50, 0);
    EXPECT_EQ(reverse.CommandAt(1).v[3], 500 - 35);  // angles decrease: toward -y first
    // The last anchor is the start, (500 + 100, 500).
    const ShapeCommand& last = reverse.CommandAt(8);
    EXPECT_EQ(last.v[2], 600);
    EXPECT_EQ(last.v[3], 500);
}

TEST(ShapePrimitives, ArcSegmentCounts)
{
    const struct {
        float start, end;
        uint32_t segments;
        bool increasing;
    } cases[] = {
        {0, 360, 8, true}, {0, 90, 2, true},  {90, 0, 2, false},  {10, 10, 1, true},
        {720, 0, 8, true}, {-90, 0, 2, true}, {0, 1000, 8, true}, {45, 44.99f, 1, false},
    };
    for (const auto& c : cases) {
        ShapeClass shape;
        shape.force = 1;
        // With force set and the pen on the arc's start, no segment is dropped, and Arc records no
        // MOVE.
        shape.SetPen(10000, 0);
        ASSERT_EQ(shape.Arc(0, 0, 10000, 10000, c.start, c.end), 1);
        EXPECT_EQ(shape.CommandCount(), c.segments) << c.start << " -> " << c.end;
        EXPECT_EQ(CountOf(shape, ShapeCommand::MOVE), 0u);
        if (c.segments >= 2) {
            // The direction comes from the angle step between the first two anchors, wrapped into
            // [-180, 180].
            double a1 = AngleOf(shape.CommandAt(0).v[2], shape.CommandAt(0).v[3]);
            double a2 = AngleOf(shape.CommandAt(1).v[2], shape.CommandAt(1).v[3]);
            double step = a2 - a1;
            if (step > 180) step -= 360;
            if (step < -180) step += 360;
            EXPECT_EQ(step > 0, c.increasing) << c.start << " -> " << c.end;
        }
    }
    // A decreasing arc ends on the normalised end angle.
    ShapeClass down;
    down.Arc(0, 0, 1000, 1000, 450, 360);
    const ShapeCommand& end = down.CommandAt(down.CommandCount() - 1);
    EXPECT_EQ(end.v[2], 1000);
    EXPECT_EQ(end.v[3], 0);
    // 450 and 360 act as 90 and 0. The first segment ends at 45 degrees (707, 707), with its
    // control near 67.5 degrees at (414, 1000).
    const ShapeCommand& first = down.CommandAt(0);  // from 90 degrees down to 45
    EXPECT_EQ(first.v[2], 707);
    EXPECT_EQ(first.v[3], 707);
    EXPECT_EQ(first.v[0], 414);
    EXPECT_EQ(first.v[1], 1000);
}

TEST(ShapePrimitives, SliceWithAndWithoutPie)
{
    ShapeClass pie;
    // With pie set to 1, the slice is a move to the centre, a line out to the rim at the start
    // angle, the arcs, and a line back to the centre.
    ASSERT_EQ(pie.Slice(100, 100, 1000, 1000, 0, 90, 1), 1);
    EXPECT_EQ(Types(pie), (std::vector<int32_t>{ShapeCommand::MOVE, ShapeCommand::LINE, ShapeCommand::CURVE2,
                                                ShapeCommand::CURVE2, ShapeCommand::LINE}));
    EXPECT_EQ(Points(pie), "M 100 100;L 1100 100;C 1100 514 807 807;C 514 1100 100 1099;L 100 100;");
    ShapeClass open;
    open.Slice(0, 0, 1000, 1000, 90, 180, 0);
    // Without pie, only a move to the rim start and the arcs are recorded. 90 degrees lands at (0,
    // 999) because of truncation.
    EXPECT_EQ(Types(open), (std::vector<int32_t>{ShapeCommand::MOVE, ShapeCommand::CURVE2, ShapeCommand::CURVE2}));
    EXPECT_EQ(open.CommandAt(0).v[0], 0);
    EXPECT_EQ(open.CommandAt(0).v[1], 999);
}

TEST(ShapePrimitives, HugeRadiiSaturateAndClamp)
{
    ShapeClass shape;
    // Radii of INT32_MAX saturate, and every resulting point is clamped.
    ASSERT_EQ(shape.Ellipse(60000, 0, INT32_MAX, INT32_MAX, 1), 1);
    for (uint32_t i = 0; i < shape.CommandCount(); ++i) {
        const ShapeCommand& c = shape.CommandAt(i);
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(c.v[k], -65535);
            EXPECT_LE(c.v[k], 65534);
        }
    }
    ShapeClass arc;
    // A NaN end angle makes Arc return 1 while drawing nothing.
    EXPECT_EQ(arc.Arc(0, 0, 100, 100, 0.0f, std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(arc.CommandCount(), 0u);
}

TEST(ShapeGlyphs, CommandBoundsAndTransform)
{
    ShapeClass shape;
    shape.MoveTo(10, 10);
    shape.CurveTo(50, -20, 100, 10);
    shape.SetLineStyle(0, 20, 0);
    shape.LineTo(100, 80);
    Rect r;
    // CommandBounds covers `count` commands from `first`, including the move and the curve's
    // control point (50, -20).
    shape.CommandBounds(0, 2, &r);
    EXPECT_EQ(r.xmin, 10);
    EXPECT_EQ(r.xmax, 100);
    EXPECT_EQ(r.ymin, -20);
    EXPECT_EQ(r.ymax, 10);
    // A range holding only a style command leaves the box at its empty values.
    shape.CommandBounds(2, 1, &r);  // a style command has no point
    EXPECT_EQ(r.xmin, kBoundsEmptyMin);
    EXPECT_EQ(r.xmax, kBoundsEmptyMax);
    FloatMatrix half{0.5f, 0, 0, 0.5f, 1, 0};
    // The four commands include the style command. Each point becomes (0.5x + 1, 0.5y), for
    // example (10, 10) becomes (6, 5) and (100, 80) becomes (51, 40).
    shape.TransformCommands(0, 4, &half);
    EXPECT_EQ(Points(shape), "M 6 5;C 26 -10 51 5;L 51 40;");
}

TEST(ShapeDump, Text)
{
    ShapeClass shape;
    shape.SetLineStyle(0x00ff00, 40, 0);
    GradientStop stops[] = {{0xff0000, 0}, {0x0000ff, 255}};
    Matrix m{0x10000, 0, 0, 0x8000, 20, 40};
    shape.SetGradientFill(FillStyle::RADIAL, 2, stops, &m, SHAPE_SIDE_RIGHT, 0);
    shape.SetBitmapFill(FillStyle::CLIPPED, 3, nullptr, SHAPE_SIDE_LEFT);
    shape.SetSolidFill(0x123456, SHAPE_SIDE_LEFT, 0);
    shape.MoveTo(0, 0);
    shape.LineTo(100, 0);
    shape.CurveTo(150, 50, 100, 100);
    shape.CubicTo(80, 120, 60, 120, 40, 100);
    shape.ClearFill(SHAPE_SIDE_LEFT);
    shape.ClearLineStyle();
    shape.NewPalette();
    // The MOVE to (0, 0) is absent because the pen was already there. The bounds grow by half of
    // the 40 width: the control x 150 gives 170 and the cubic controls' y 120 give 140. A cleared
    // style prints as 4294967295. The matrix prints 0x8000 as 0.5, and a null bitmap matrix prints
    // as the identity.
    const std::string want =
        "Shape numCommand=10 bounds=(-20 -20 170 140)\n"
        "  0 STYLE_LINE id=0 color=ff00ff00 width=40\n"
        "  1 STYLE_FILL id=0 side=right GRADIENT_RADIAL mat=[1 0 0 0.5 20 40] 2 gradient: "
        "0=#ffff0000, 255=#ff0000ff, \n"
        "  2 STYLE_FILL id=1 side=left BITMAP_CLIPPED id=3 mat=[1 0 0 1 0 0]\n"
        "  3 STYLE_FILL id=2 side=left SOLID color=#ff123456\n"
        "  4 LINE 100,0\n"
        "  5 CURVE2 150,50 100,100\n"
        "  6 CURVE3 80,120 60,120 40,100\n"
        "  7 STYLE_FILL id=4294967295 side=left reset\n"
        "  8 STYLE_LINE id=4294967295 reset\n"
        "  9 PALETTE 1\n";
    // Only the start of the dump, as long as the expected text, is compared.
    EXPECT_EQ(CaptureDump([&](FILE* f) { shape.Dump(f, 0); }).substr(0, want.size()), want);
}

TEST(Shape, ExtremePenAndSizesDoNotOverflow)
{
    ShapeClass shape;
    shape.SetLineStyle(0, 0xffff, 0);
    // SetPen does not clamp, so the line runs from the int32 corner. Adding the half width 0x8000
    // must saturate at INT32_MAX and INT32_MIN instead of wrapping.
    shape.SetPen(INT32_MAX, INT32_MIN);
    ASSERT_EQ(shape.LineTo(0, 0), 1);
    EXPECT_EQ(shape.GetBounds()->xmax, INT32_MAX);
    EXPECT_EQ(shape.GetBounds()->ymin, INT32_MIN);
    ShapeClass rect;
    // INT32_MIN sizes still give four lines, and the first x is clamped to -65535.
    ASSERT_EQ(rect.RectangleRelative(INT32_MIN, INT32_MIN, 1), 1);
    ASSERT_EQ(rect.CommandCount(), 4u);
    EXPECT_EQ(rect.CommandAt(0).v[0], -65535);
}
