// Morph shapes: DefineMorphShape with its paired styles and its two edge
// lists. The player pairs the start and end edges one by one, so every edge
// of one shape is converted in lockstep with the edge of the same index in
// the other: whenever either needs halving (a cubic without a good quadratic,
// a delta beyond the field), both are halved.
#include "foundation/numbers.h"
#include "movie/morph_shape.h"
#include "movie/swf_flags.h"
#include "swf/curve_conversion.h"
#include "swf/flash_writer.h"
#include "swf/shape_runs.h"

namespace {

// A pair that still needs a split after 24 halvings is written as it stands.
constexpr int kMaxMorphDepth = 24;
// Room below the field limit for the flooring of split points.
constexpr double kMorphDeltaLimit = kSwfEdgeDeltaMax - 4;

// One edge in floating point: type LINE (2 points), CURVE2 (3) or CURVE3 (4).
struct MorphSegment {
    int32_t type;
    double x[4];
    double y[4];
};

// Any type other than LINE and CURVE2 counts as 4 points.
int PointCount(int32_t type) { return type == ShapeCommand::LINE ? 2 : type == ShapeCommand::CURVE2 ? 3 : 4; }

// Flooring, not truncation: 2.7 gives 2 and -0.5 gives -1.
int32_t FloorToInt(double v) { return llTruncToInt32(llFloor(v)); }

double Mid(double a, double b) { return (a + b) / 2.0; }

// Each step between consecutive points must stay within plus or minus kMorphDeltaLimit (65531) in
// x and in y; points at 0 and 70000 fail.
bool DeltasFit(const double* x, const double* y, int count)
{
    for (int i = 1; i < count; ++i) {
        const double dx = x[i] - x[i - 1], dy = y[i] - y[i - 1];
        if (dx > kMorphDeltaLimit || dx < -kMorphDeltaLimit || dy > kMorphDeltaLimit || dy < -kMorphDeltaLimit)
            return false;
    }
    return true;
}

CubicCurve AsCubic(const MorphSegment& s)
{
    CubicCurve c;
    for (int i = 0; i < 4; ++i) {
        c.x[i] = s.x[i];
        c.y[i] = s.y[i];
    }
    return c;
}

// Lines and quadratics only check their deltas. A cubic asks ChooseQuadraticControl: a split
// answer splits; a quadratic answer checks start, control and end; any other answer checks the
// straight step from start to end, as EmitMorphLeaf would write it.
bool NeedsSplit(const MorphSegment& s, float tolerance)
{
    if (s.type != ShapeCommand::CURVE3) return !DeltasFit(s.x, s.y, PointCount(s.type));
    double qx = 0.0, qy = 0.0;
    const int choice = ChooseQuadraticControl(AsCubic(s), tolerance, &qx, &qy);
    if (choice == kCurveSplit) return true;
    if (choice == kCurveQuadratic) {
        const double x[3] = {s.x[0], qx, s.x[3]}, y[3] = {s.y[0], qy, s.y[3]};
        return !DeltasFit(x, y, 3);
    }
    const double x[2] = {s.x[0], s.x[3]}, y[2] = {s.y[0], s.y[3]};
    return !DeltasFit(x, y, 2);
}

// Halves at the parameter midpoint, both halves keeping the type. A quadratic (0,0),(10,0),(10,10)
// gives controls (5,0) and (10,5) around the shared point (7.5,2.5).
void Halve(const MorphSegment& s, MorphSegment* a, MorphSegment* b)
{
    a->type = b->type = s.type;
    if (s.type == ShapeCommand::LINE) {
        a->x[0] = s.x[0];
        a->y[0] = s.y[0];
        a->x[1] = b->x[0] = Mid(s.x[0], s.x[1]);
        a->y[1] = b->y[0] = Mid(s.y[0], s.y[1]);
        b->x[1] = s.x[1];
        b->y[1] = s.y[1];
    } else if (s.type == ShapeCommand::CURVE2) {
        const double c1x = Mid(s.x[0], s.x[1]), c1y = Mid(s.y[0], s.y[1]);
        const double c2x = Mid(s.x[1], s.x[2]), c2y = Mid(s.y[1], s.y[2]);
        const double mx = Mid(c1x, c2x), my = Mid(c1y, c2y);
        a->x[0] = s.x[0];
        a->y[0] = s.y[0];
        a->x[1] = c1x;
        a->y[1] = c1y;
        a->x[2] = mx;
        a->y[2] = my;
        b->x[0] = mx;
        b->y[0] = my;
        b->x[1] = c2x;
        b->y[1] = c2y;
        b->x[2] = s.x[2];
        b->y[2] = s.y[2];
    } else {
        CubicCurve first, second;
        HalveCubic(AsCubic(s), &first, &second);
        for (int i = 0; i < 4; ++i) {
            a->x[i] = first.x[i];
            a->y[i] = first.y[i];
            b->x[i] = second.x[i];
            b->y[i] = second.y[i];
        }
    }
}

// Reads the edge command at index i of a shape as a segment from the pen.
MorphSegment SegmentOf(const ShapeCommand& c, int32_t penX, int32_t penY)
{
    MorphSegment s = {};
    s.type = c.type;
    s.x[0] = penX;
    s.y[0] = penY;
    // Point k comes from v[2(k-1)] and v[2(k-1)+1]; point 0 is the pen. For a CURVE2 that is
    // control v[0],v[1] and anchor v[2],v[3].
    for (int k = 1; k < PointCount(c.type); ++k) {
        s.x[k] = c.v[2 * (k - 1)];
        s.y[k] = c.v[2 * (k - 1) + 1];
    }
    return s;
}

bool IsEdge(int32_t type)
{
    return type == ShapeCommand::LINE || type == ShapeCommand::CURVE2 || type == ShapeCommand::CURVE3;
}

// Walks the other shape of the pair to its next edge, keeping its pen.
struct PartnerCursor {
    const ShapeClass* shape;
    uint32_t index;
    int32_t penX;
    int32_t penY;

    // A MOVE only moves the cursor's pen and other non-edge commands are passed over; an edge
    // comes back with the pen moved to its last point, and false once the shape runs out.
    bool Next(MorphSegment* out)
    {
        const uint32_t n = shape->CommandCount();
        while (index < n) {
            const ShapeCommand& c = shape->CommandAt(index);
            ++index;
            if (c.type == ShapeCommand::MOVE) {
                penX = c.v[0];
                penY = c.v[1];
            } else if (IsEdge(c.type)) {
                *out = SegmentOf(c, penX, penY);
                const int last = PointCount(c.type) - 1;
                penX = c.v[2 * (last - 1)];
                penY = c.v[2 * (last - 1) + 1];
                return true;
            }
        }
        return false;
    }
};

}  // namespace

namespace {

void EmitMorphLeaf(FlashWriterClass* w, const MorphSegment& s)
{
    const int last = PointCount(s.type) - 1;
    // Every written point is floored to a whole twip.
    const int32_t tx = FloorToInt(s.x[last]), ty = FloorToInt(s.y[last]);
    if (s.type == ShapeCommand::LINE) {
        w->MorphLineTo(tx, ty);
    } else if (s.type == ShapeCommand::CURVE2) {
        w->MorphCurveTo(FloorToInt(s.x[1]), FloorToInt(s.y[1]), tx, ty);
    } else {
        double qx = 0.0, qy = 0.0;
        // The cubic is asked again here; any answer but quadratic, including a split the depth
        // limit refused, becomes a line to the end point.
        if (ChooseQuadraticControl(AsCubic(s), w->curveTolerance, &qx, &qy) == kCurveQuadratic)
            w->MorphCurveTo(FloorToInt(qx), FloorToInt(qy), tx, ty);
        else
            w->MorphLineTo(tx, ty);
    }
}

void EmitMorphPair(FlashWriterClass* w, const MorphSegment& mine, const MorphSegment* other, int depth)
{
    // Either segment needing a split halves both, so the halvings follow the pair rather than one
    // shape alone; without a partner only this segment decides.
    if (depth < kMaxMorphDepth &&
        (NeedsSplit(mine, w->curveTolerance) || (other && NeedsSplit(*other, w->curveTolerance)))) {
        MorphSegment a, b, oa, ob;
        Halve(mine, &a, &b);
        if (other) Halve(*other, &oa, &ob);
        // Only this shape's halves are written here; the partner's halves serve only for the split
        // decisions further down.
        EmitMorphPair(w, a, other ? &oa : nullptr, depth + 1);
        EmitMorphPair(w, b, other ? &ob : nullptr, depth + 1);
        return;
    }
    EmitMorphLeaf(w, mine);
}

uint32_t FillCount(const ShapeClass& s) { return s.fillStyles ? s.fillStyles->count : 0; }
uint32_t LineCount(const ShapeClass& s) { return s.lineStyles ? s.lineStyles->count : 0; }

}  // namespace

// Every check comes before the first byte, so a 0 result leaves no style bytes; too many styles
// give 0 without a warning. The end shape may hold more styles than the start, and those beyond
// the start's counts are not written.
int FlashWriterClass::WriteMorphStyles(MorphShapeClass* morph)
{
    ShapeClass& a = morph->startShape;
    ShapeClass& b = morph->endShape;
    const uint32_t fills = FillCount(a), lines = LineCount(a);
    if (fills > kSwfMaxStyles || lines > kSwfMaxStyles) return 0;
    if (FillCount(b) < fills || LineCount(b) < lines) {
        Warn(u"Morph shape %i: the end shape has fewer styles than the start shape", static_cast<int>(morph->id));
        return 0;
    }
    for (uint32_t i = 0; i < fills; ++i) {
        const FillStyle& s = (*a.fillStyles)[i];
        const FillStyle& e = (*b.fillStyles)[i];
        const bool gradient = s.type == FillStyle::LINEAR || s.type == FillStyle::RADIAL;
        // Fill types must match, and an end gradient may not have fewer stops than the start.
        if (s.type != e.type || (gradient && e.stopCount < s.stopCount)) {
            Warn(u"Morph shape %i: fill style %u differs in kind between start and end", static_cast<int>(morph->id),
                 static_cast<unsigned>(i));
            return 0;
        }
    }
    WriteStyleCount(this, fills);
    for (uint32_t i = 0; i < fills; ++i) WriteFillStyle(this, (*a.fillStyles)[i], &(*b.fillStyles)[i], 1);
    WriteStyleCount(this, lines);
    for (uint32_t i = 0; i < lines; ++i) {
        const LineStyle& s = (*a.lineStyles)[i];
        const LineStyle& e = (*b.lineStyles)[i];
        // Each morph line style is start width, end width, start colour and end colour, both
        // colours RGBA.
        WriteU16(s.width);
        WriteU16(e.width);
        WriteRGBA(s.color);
        WriteRGBA(e.color);
    }
    return 1;
}

int FlashWriterClass::WriteMorphEdges(MorphShapeClass* morph, int isEndShape)
{
    ShapeClass& mine = isEndShape ? morph->endShape : morph->startShape;
    ShapeClass& other = isEndShape ? morph->startShape : morph->endShape;
    mine.UsePalette(0);
    // The end shape is written with 0 index bits, so its style changes carry no style indices; the
    // start shape's bits come from its own style counts.
    const int fillBits = isEndShape ? 0 : StyleIndexBits(FillCount(mine));
    const int lineBits = isEndShape ? 0 : StyleIndexBits(LineCount(mine));
    BeginBits();
    WriteBits(static_cast<uint32_t>(fillBits), 4);
    WriteBits(static_cast<uint32_t>(lineBits), 4);
    ResetPen();
    // The partner walks the other shape from its first command with its own pen at 0,0, in step
    // with this shape's edges.
    PartnerCursor partner = {&other, 0, 0, 0};
    uint32_t i = 0;
    const uint32_t n = mine.CommandCount();
    while (i < n) {
        const ShapeCommand& c = mine.CommandAt(i);
        if (IsStyleRunCommand(c.type)) {
            StyleRun run;
            i = CollectStyleRun(&mine, i, &run);
            // A move to the point the pen already holds is dropped, and a run that changes nothing
            // writes no record. Style runs never advance the partner, so pairing follows edges
            // alone.
            const int move = run.hasMove && (run.moveX != penX || run.moveY != penY);
            if (move || run.lineSet || run.fill0Set || run.fill1Set)
                WriteStyleChange(move, run.moveX, run.moveY, run.lineSet, lineBits, run.lineIndex, run.fill0Set,
                                 fillBits, run.fill0Index, run.fill1Set, fillBits, run.fill1Index);
            continue;
        }
        if (IsEdge(c.type)) {
            const MorphSegment segment = SegmentOf(c, penX, penY);
            MorphSegment pair;
            // Each edge of this shape takes the partner's next edge; when the partner has none
            // left, the edge is split by its own needs only.
            const bool paired = partner.Next(&pair);
            EmitMorphPair(this, segment, paired ? &pair : nullptr, 0);
        }
        // A PALETTE command has no place in a morph shape: the styles of
        // palette 0 stay in use.
        ++i;
    }
    // Six zero bits end the edge list; FlushBits pads it to a byte.
    WriteBits(0, 6);
    FlushBits();
    return 1;
}

int FlashWriterClass::DefineMorphShape(uint32_t id, MorphShapeClass* morph)
{
    if (!morph || morph->startShape.CommandCount() == 0 || morph->endShape.CommandCount() == 0) return 0;
    // Taken before BeginTag so that a failure truncates the header too.
    const uint32_t start = Position();
    BeginTag(SWF_DEFINE_MORPH_SHAPE);
    WriteU16(SwfCapId(id));
    WriteRect(*morph->startShape.GetBounds());
    WriteRect(*morph->endShape.GetBounds());
    // Placeholder for the offset of the end edges, patched once the start edges are written.
    const uint32_t offsetField = Position();
    WriteU32(0);
    morph->startShape.UsePalette(0);
    morph->endShape.UsePalette(0);
    if (!WriteMorphStyles(morph) || !WriteMorphEdges(morph, 0)) {
        // EndTag is not called on this path, so the open flag is cleared here before the output is
        // cut back to the tag start.
        tagOpen = 0;
        Truncate(start);
        return 0;
    }
    const uint32_t endEdges = Position();
    uint8_t* data = output.mgetstartpointer();
    // Counted from the byte after the field: a field at 100 and start edges ending at 250 give
    // 146.
    const uint32_t offset = endEdges - (offsetField + 4);
    // Patched only when the buffer exists and the whole field lies inside it.
    if (data && offsetField + 4 <= output.size) {
        data[offsetField] = static_cast<uint8_t>(offset);
        data[offsetField + 1] = static_cast<uint8_t>(offset >> 8);
        data[offsetField + 2] = static_cast<uint8_t>(offset >> 16);
        data[offsetField + 3] = static_cast<uint8_t>(offset >> 24);
    }
    WriteMorphEdges(morph, 1);
    EndTag();
    return 1;
}
