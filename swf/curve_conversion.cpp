// Cubic Bezier curves approximated by quadratic edges, which is all the
// shape records can draw: one quadratic through the tangents' intersection
// when it stays within the curve tolerance, else the cubic is halved.
#include "foundation/numbers.h"
#include "swf/curve_conversion.h"
#include "swf/flash_writer.h"

namespace {

// Halving stops here; a piece this small is drawn as a line.
constexpr int kMaxSplitDepth = 24;

double Sq(double v) { return v * v; }

// Example: (0,0) and (1,1) are near (2.0), but (0,0) and (2,0) are not (4.0).
bool Near(const CubicCurve& c, int a, int b) { return Sq(c.x[a] - c.x[b]) + Sq(c.y[a] - c.y[b]) <= 2.0; }

// Floors before truncating, so -0.5 becomes -1, not 0.
int32_t FloorToInt(double v) { return llTruncToInt32(llFloor(v)); }

}  // namespace

int ChooseQuadraticControl(const CubicCurve& c, float tolerance, double* qx, double* qy)
{
    if (Near(c, 1, 0) && Near(c, 2, 0) && Near(c, 3, 0)) return kCurvePoint;
    // Degenerate tangents: a zero end tangent uses the first control point, a zero start tangent
    // uses the second, and coinciding controls use their midpoint.
    if (Near(c, 2, 3)) {
        *qx = c.x[1];
        *qy = c.y[1];
    } else if (Near(c, 1, 0)) {
        *qx = c.x[2];
        *qy = c.y[2];
    } else if (Near(c, 1, 2)) {
        *qx = (c.x[1] + c.x[2]) / 2.0;
        *qy = (c.y[1] + c.y[2]) / 2.0;
    } else {
        // Intersects the start tangent line with the line through P2 along the end tangent; t is
        // the distance along d1. Example: P0=(0,0), P1=(1,0), P2=(2,1), P3=(2,2) give d=1, e=2,
        // t=2, so Q=(2,0).
        const double d1x = c.x[1] - c.x[0], d1y = c.y[1] - c.y[0];
        const double d2x = c.x[3] - c.x[2], d2y = c.y[3] - c.y[2];
        const double d = d2y * d1x - d2x * d1y;
        const double e = d2x * (c.y[0] - c.y[2]) - d2y * (c.x[0] - c.x[2]);
        // Parallel tangents: collinear ones make a line, distinct ones force a split. t < 0 puts
        // the intersection behind the start, which also forces a split.
        if (d == 0.0 && e == 0.0) return kCurveLine;
        if (d == 0.0) return kCurveSplit;
        const double t = e / d;
        if (t < 0.0) return kCurveSplit;
        *qx = c.x[0] + t * d1x;
        *qy = c.y[0] + t * d1y;
    }
    // Compares the curves at t = 0.5: quadratic (P0+2Q+P3)/4 against cubic (P0+3P1+3P2+P3)/8. In
    // the example above these are (1.5,0.5) and (1.375,0.625), a squared error of 0.03125.
    const double mqx = (c.x[0] + 2.0 * *qx + c.x[3]) / 4.0;
    const double mqy = (c.y[0] + 2.0 * *qy + c.y[3]) / 4.0;
    const double mcx = (c.x[0] + 3.0 * c.x[1] + 3.0 * c.x[2] + c.x[3]) / 8.0;
    const double mcy = (c.y[0] + 3.0 * c.y[1] + 3.0 * c.y[2] + c.y[3]) / 8.0;
    if (Sq(mqx - mcx) + Sq(mqy - mcy) > static_cast<double>(tolerance)) return kCurveSplit;
    return kCurveQuadratic;
}

// Both halves share the point m, so the first ends exactly where the second starts and the outline
// stays connected.
void HalveCubic(const CubicCurve& c, CubicCurve* first, CubicCurve* second)
{
    for (int axis = 0; axis < 2; ++axis) {
        const double* p = axis == 0 ? c.x : c.y;
        double* a = axis == 0 ? first->x : first->y;
        double* b = axis == 0 ? second->x : second->y;
        const double p01 = (p[0] + p[1]) / 2.0, p12 = (p[1] + p[2]) / 2.0, p23 = (p[2] + p[3]) / 2.0;
        const double p012 = (p01 + p12) / 2.0, p123 = (p12 + p23) / 2.0;
        const double m = (p012 + p123) / 2.0;
        a[0] = p[0];
        a[1] = p01;
        a[2] = p012;
        a[3] = m;
        b[0] = m;
        b[1] = p123;
        b[2] = p23;
        b[3] = p[3];
    }
}

// Converts the cubic from the current pen position and returns the number of edges written,
// counting a closing line when floored ends left the pen short of the target.
int FlashWriterClass::CubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y)
{
    CubicCurve c;
    c.x[0] = penX;
    c.y[0] = penY;
    c.x[1] = c1x;
    c.y[1] = c1y;
    c.x[2] = c2x;
    c.y[2] = c2y;
    c.x[3] = x;
    c.y[3] = y;
    int edges = CubicToQuadratic(c);
    // Rounding of the pieces must not leave the outline open.
    if (penX != x || penY != y) {
        LineTo(x, y);
        ++edges;
    }
    return edges;
}

int FlashWriterClass::CubicToQuadratic(const CubicCurve& cubic) { return CubicToQuadraticDepth(cubic, 0); }

int FlashWriterClass::SplitCubic(const CubicCurve& cubic) { return SplitCubicDepth(cubic, 0); }

// The first half is converted before the second so the pen moves forward along the curve.
int FlashWriterClass::SplitCubicDepth(const CubicCurve& cubic, int depth)
{
    CubicCurve first, second;
    HalveCubic(cubic, &first, &second);
    const int a = CubicToQuadraticDepth(first, depth + 1);
    return a + CubicToQuadraticDepth(second, depth + 1);
}

// Ends are floored to integers. At depth kMaxSplitDepth a split becomes a line, bounding the
// recursion at 2^24 pieces.
int FlashWriterClass::CubicToQuadraticDepth(const CubicCurve& c, int depth)
{
    const int32_t x3 = FloorToInt(c.x[3]), y3 = FloorToInt(c.y[3]);
    double qx = 0.0, qy = 0.0;
    int choice = ChooseQuadraticControl(c, curveTolerance, &qx, &qy);
    if (choice == kCurveSplit && depth >= kMaxSplitDepth) choice = kCurveLine;
    switch (choice) {
    case kCurvePoint:
    case kCurveLine:
        // A line that would not move the pen is skipped and counts no edge.
        if (x3 == penX && y3 == penY) return 0;
        LineTo(x3, y3);
        return 1;
    case kCurveSplit: return SplitCubicDepth(c, depth);
    default: break;
    }
    const int32_t x0 = FloorToInt(c.x[0]), y0 = FloorToInt(c.y[0]);
    const int32_t fqx = FloorToInt(qx), fqy = FloorToInt(qy);
    // A quadratic whose floored ends coincide draws nothing. If the control rounds onto an end the
    // curve is straight, so a line is written instead.
    if (x3 == x0 && y3 == y0) return 0;
    if ((fqx == x0 && fqy == y0) || (fqx == x3 && fqy == y3)) {
        if (x3 == penX && y3 == penY) return 0;
        LineTo(x3, y3);
        return 1;
    }
    CurveTo(fqx, fqy, x3, y3);
    return 1;
}
