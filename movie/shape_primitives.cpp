// Rectangles, ellipses, arcs and slices drawn with edges and quadratic
// curves. The evaluation is fixed: angles and steps are single-precision
// floats, cosine and sine are taken in double precision of the float angle,
// products and quotients are doubles, truncated toward zero (saturating) and
// added to the centre.
#include "foundation/numbers.h"
#include "movie/shape.h"

namespace {

// Kept as single-precision constants so the curve points come out the same on every run.
constexpr float kEllipseStep = 0.3926991f;          // pi / 8
constexpr float kSegmentsPerDegree = 0.019444445f;  // 7 / 360
constexpr float kRadiansPerDegree = 0.017453292f;   // pi / 180
// The smallest arc span in degrees. A nearer-zero span is widened to it, keeping its sign.
constexpr float kMinimumSpan = 0.06f;

// The sum is taken in 64 bits so it cannot overflow, then saturated. For example, centre
// 2,000,000,000 plus delta 500,000,000.7 gives 2,500,000,000, which saturates to INT32_MAX. A
// delta of -3.9 adds -3.
int32_t Offset(int32_t centre, double delta)
{
    int64_t sum = static_cast<int64_t>(centre) + llTruncToInt32(delta);
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

// Brings an angle in degrees into [0, 360).
float NormalizeDegrees(float angle)
{
    // The remainder can be negative, so 360 is added to it. A tiny negative plus 360 can round to
    // exactly 360.0f, which the next check folds back to 0.
    float a = static_cast<float>(llFmod(angle, 360.0));
    if (a < 0.0f) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

}  // namespace

int ShapeClass::RectangleRelative(int32_t width, int32_t height, int clockwise)
{
    // Clamped sizes, so that the negated edges exist.
    if (width < -INT32_MAX) width = -INT32_MAX;
    if (height < -INT32_MAX) height = -INT32_MAX;
    // Clockwise takes the horizontal edge first, otherwise the vertical edge first. The chain
    // stops at the first edge that fails and returns 0.
    if (clockwise)
        return LineToRelative(width, 0) && LineToRelative(0, height) && LineToRelative(-width, 0) &&
               LineToRelative(0, -height);
    return LineToRelative(0, height) && LineToRelative(width, 0) && LineToRelative(0, -height) &&
           LineToRelative(-width, 0);
}

int ShapeClass::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int clockwise)
{
    if (!MoveTo(x1, y1)) return 0;
    // Both orders close the path at (x1, y1) with an explicit edge.
    if (clockwise) return LineTo(x2, y1) && LineTo(x2, y2) && LineTo(x1, y2) && LineTo(x1, y1);
    return LineTo(x1, y2) && LineTo(x2, y2) && LineTo(x2, y1) && LineTo(x1, y1);
}

int ShapeClass::Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int direction)
{
    ClampPoint(&cx, &cy);
    // Eight quadratic segments of 2e (pi/4) each. The sign of e sets the turning direction.
    const float e = direction ? kEllipseStep : -kEllipseStep;
    const double cosE = llCos(static_cast<double>(e));
    const int32_t startX = Offset(cx, rx);
    const int32_t startY = cy;
    if (!MoveTo(startX, startY)) return 0;
    float t = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const float mid = t + e;
        // The control point sits on the mid angle at radius 1/cos(e). For example, with rx = ry =
        // 1000 the first control point is (cx + 1000, cy + about 414), where the tangents at both
        // anchors meet.
        int32_t controlX = Offset(cx, rx * llCos(static_cast<double>(mid)) / cosE);
        int32_t controlY = Offset(cy, ry * llSin(static_cast<double>(mid)) / cosE);
        t = t + 2.0f * e;
        int32_t anchorX = startX;
        int32_t anchorY = startY;
        // The eighth anchor reuses the start point exactly, so float drift in t cannot leave the
        // outline open.
        if (i < 7) {
            anchorX = Offset(cx, rx * llCos(static_cast<double>(t)));
            anchorY = Offset(cy, ry * llSin(static_cast<double>(t)));
        }
        if (!CurveTo(controlX, controlY, anchorX, anchorY)) return 0;
    }
    return 1;
}

// Issues no move, so the arc continues from the pen. The caller must first place the pen on the
// arc's first point, as Slice does.
int ShapeClass::Arc(int32_t cx, int32_t cy, int32_t rx, int32_t ry, float startAngle, float endAngle)
{
    ClampPoint(&cx, &cy);
    float span = endAngle - startAngle;
    if (span != span) return 1;  // not a number: nothing to draw
    if (span > -kMinimumSpan && span < kMinimumSpan) span = span < 0.0f ? -kMinimumSpan : kMinimumSpan;
    // Any span beyond ±360 becomes a full positive circle.
    if (span > 360.0f || span < -360.0f) span = 360.0f;
    float start;
    if (span > 0.0f) {
        start = NormalizeDegrees(startAngle);
    } else {
        // For a negative span this restores the start angle. For example, start 90 and end 30 give
        // a span of -60 and a start of 30 + 60 = 90, and t then steps backward.
        start = NormalizeDegrees(endAngle) - span;
    }
    const float magnitude = span < 0.0f ? -span : span;
    // For example, a span of 100 gives floor(1.94) + 1 = 2 segments with f = 25 degrees in
    // radians. A span of 360 gives 8 segments, as in Ellipse.
    const int n = static_cast<int>(llFloorF(magnitude * kSegmentsPerDegree)) + 1;
    const float f = span / static_cast<float>(n) / 2.0f * kRadiansPerDegree;
    const double cosF = llCos(static_cast<double>(f));
    float t = start * kRadiansPerDegree;
    for (int i = 0; i < n; ++i) {
        const float mid = t + f;
        int32_t controlX = Offset(cx, rx * llCos(static_cast<double>(mid)) / cosF);
        int32_t controlY = Offset(cy, ry * llSin(static_cast<double>(mid)) / cosF);
        t = t + 2.0f * f;
        int32_t anchorX = Offset(cx, rx * llCos(static_cast<double>(t)));
        int32_t anchorY = Offset(cy, ry * llSin(static_cast<double>(t)));
        // Unlike Ellipse, the last anchor is computed rather than snapped to a stored point.
        if (!CurveTo(controlX, controlY, anchorX, anchorY)) return 0;
    }
    return 1;
}

int ShapeClass::Slice(int32_t cx, int32_t cy, int32_t rx, int32_t ry, float startAngle, float endAngle, int pie)
{
    ClampPoint(&cx, &cy);
    const float start = startAngle * kRadiansPerDegree;
    // The same point Arc's first anchor starts from, since cosine and sine repeat every 360
    // degrees.
    int32_t px = Offset(cx, llCos(static_cast<double>(start)) * rx);
    int32_t py = Offset(cy, llSin(static_cast<double>(start)) * ry);
    // A pie runs centre, arc start, the arc, and back to the centre. Without pie the path is the
    // arc alone and is not closed.
    if (pie) {
        if (!MoveTo(cx, cy) || !LineTo(px, py)) return 0;
    } else if (!MoveTo(px, py)) {
        return 0;
    }
    if (!Arc(cx, cy, rx, ry, startAngle, endAngle)) return 0;
    if (pie && !LineTo(cx, cy)) return 0;
    return 1;
}
