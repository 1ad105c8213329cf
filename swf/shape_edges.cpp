// Edge records: straight and quadratic edges from the pen, in the short
// forms where they apply. An edge whose delta does not fit the 17-bit field
// is written as two halves.
#include "foundation/numbers.h"
#include "swf/flash_writer.h"

namespace {

// Symmetric clamp, so negating a clamped delta stays in range.
int32_t ClampDelta(int64_t v)
{
    if (v > kSwfEdgeDeltaMax) return kSwfEdgeDeltaMax;
    if (v < -kSwfEdgeDeltaMax) return -kSwfEdgeDeltaMax;
    return static_cast<int32_t>(v);
}

bool FitsDelta(int64_t v) { return v >= -kSwfEdgeDeltaMax && v <= kSwfEdgeDeltaMax; }

// Rounds toward negative infinity, where C++ division truncates: -7 / 2 gives q = -3, the
// remainder is nonzero and the signs differ, so the result is -4.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// At least 2, because the NumBits field stores n - 2 in 4 bits.
int EdgeBits(uint32_t maxMagnitude)
{
    const int n = llBitsNeeded(maxMagnitude) + 1;
    return n < 2 ? 2 : n;
}

}  // namespace

// Writes exactly one edge record, with no splitting and no skipping of zero-length edges.
void FlashWriterClass::WriteStraightEdgeKeep(int32_t dx, int32_t dy)
{
    dx = ClampDelta(dx);
    dy = ClampDelta(dy);
    const int n = EdgeBits(llMaxAbs(dx, llMaxAbs(dy, 0)));
    SwfBitFields fields(this);
    fields.Put(1, 1);  // TypeFlag
    fields.Put(1, 1);  // StraightFlag
    fields.Put(static_cast<uint32_t>(n - 2), 4);
    // A zero-length edge (reachable only through MorphLineTo) takes the horizontal form with dx 0.
    if (dy == 0) {
        fields.Put(0, 2);  // GeneralLineFlag 0, VertLineFlag 0
        fields.PutSigned(dx, n);
    } else if (dx == 0) {
        fields.Put(1, 2);  // GeneralLineFlag 0, VertLineFlag 1
        fields.PutSigned(dy, n);
    } else {
        // GeneralLineFlag 1: both deltas follow.
        fields.Put(1, 1);
        fields.PutSigned(dx, n);
        fields.PutSigned(dy, n);
    }
    fields.Flush();
    // The pen moves by the clamped delta, so later absolute targets are measured from where this
    // edge really ended.
    MovePen(dx, dy);
}

void FlashWriterClass::WriteStraightEdge(int32_t dx, int32_t dy)
{
    // A zero-length edge writes nothing.
    if (dx == 0 && dy == 0) return;
    if (!FitsDelta(dx) || !FitsDelta(dy)) {
        // Splitting repeats until each piece fits; the second half is dx - hx, so the pieces
        // always sum to the exact delta, for example -7 as -4 then -3.
        const int32_t hx = static_cast<int32_t>(FloorDiv(dx, 2));
        const int32_t hy = static_cast<int32_t>(FloorDiv(dy, 2));
        WriteStraightEdge(hx, hy);
        WriteStraightEdge(dx - hx, dy - hy);
        return;
    }
    WriteStraightEdgeKeep(dx, dy);
}

// All four deltas share one width, and the pen ends at the anchor, control delta plus anchor
// delta.
void FlashWriterClass::WriteCurvedEdgeKeep(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady)
{
    cdx = ClampDelta(cdx);
    cdy = ClampDelta(cdy);
    adx = ClampDelta(adx);
    ady = ClampDelta(ady);
    const uint32_t m = llMaxAbs(cdx, llMaxAbs(cdy, llMaxAbs(adx, llMaxAbs(ady, 0))));
    const int n = EdgeBits(m);
    SwfBitFields fields(this);
    fields.Put(1, 1);  // TypeFlag
    fields.Put(0, 1);  // StraightFlag
    fields.Put(static_cast<uint32_t>(n - 2), 4);
    fields.PutSigned(cdx, n);
    fields.PutSigned(cdy, n);
    fields.PutSigned(adx, n);
    fields.PutSigned(ady, n);
    fields.Flush();
    MovePen(cdx + adx, cdy + ady);
}

void FlashWriterClass::WriteCurvedEdge(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady)
{
    // The sums are taken in 64 bits to avoid overflow; a curve whose anchor returns to the pen is
    // skipped even if its control point lies elsewhere.
    if (static_cast<int64_t>(cdx) + adx == 0 && static_cast<int64_t>(cdy) + ady == 0) return;
    if (!FitsDelta(cdx) || !FitsDelta(cdy) || !FitsDelta(adx) || !FitsDelta(ady)) {
        // Halve the curve at t = 0.5 (points relative to the pen).
        const int64_t cx = cdx, cy = cdy;
        const int64_t ax = cx + adx, ay = cy + ady;
        const int64_t c1x = FloorDiv(cx, 2), c1y = FloorDiv(cy, 2);
        // The curve's point at t = 0.5 is (pen + 2·control + anchor) / 4, with the pen at 0.
        const int64_t mx = FloorDiv(2 * cx + ax, 4), my = FloorDiv(2 * cy + ay, 4);
        const int64_t c2x = FloorDiv(cx + ax, 2), c2y = FloorDiv(cy + ay, 2);
        WriteCurvedEdge(static_cast<int32_t>(c1x), static_cast<int32_t>(c1y), static_cast<int32_t>(mx - c1x),
                        static_cast<int32_t>(my - c1y));
        // The second half ends at ax, ay exactly, so rounding in the midpoints never shifts the
        // end point.
        WriteCurvedEdge(static_cast<int32_t>(c2x - mx), static_cast<int32_t>(c2y - my), static_cast<int32_t>(ax - c2x),
                        static_cast<int32_t>(ay - c2y));
        return;
    }
    WriteCurvedEdgeKeep(cdx, cdy, adx, ady);
}

void FlashWriterClass::LineTo(int32_t x, int32_t y)
{
    // Absolute target minus pen, computed in 64 bits before narrowing.
    WriteStraightEdge(static_cast<int32_t>(static_cast<int64_t>(x) - penX),
                      static_cast<int32_t>(static_cast<int64_t>(y) - penY));
}

void FlashWriterClass::CurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    // The anchor delta is measured from the control point, not from the pen.
    WriteCurvedEdge(static_cast<int32_t>(static_cast<int64_t>(cx) - penX),
                    static_cast<int32_t>(static_cast<int64_t>(cy) - penY),
                    static_cast<int32_t>(static_cast<int64_t>(ax) - cx),
                    static_cast<int32_t>(static_cast<int64_t>(ay) - cy));
}

void FlashWriterClass::MorphLineTo(int32_t x, int32_t y)
{
    // Morph edges are never split or skipped: each call writes exactly one edge record, clamped.
    WriteStraightEdgeKeep(ClampDelta(static_cast<int64_t>(x) - penX), ClampDelta(static_cast<int64_t>(y) - penY));
}

void FlashWriterClass::MorphCurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    WriteCurvedEdgeKeep(ClampDelta(static_cast<int64_t>(cx) - penX), ClampDelta(static_cast<int64_t>(cy) - penY),
                        ClampDelta(static_cast<int64_t>(ax) - cx), ClampDelta(static_cast<int64_t>(ay) - cy));
}
