// Native-style outlines of installed faces.
#include "movie/font/system_outline.h"

#include "foundation/mvector.h"
#include "movie/font/glyph_list.h"
#include "movie/shape.h"

int SystemContourToShape(int32_t startX, int32_t startY, const SystemCurve* curves, uint32_t curveCount,
                         const int32_t* points, ShapeClass* shape)
{
    int ok = shape->MoveTo(SystemFixedToUnits(startX), -SystemFixedToUnits(startY));
    for (uint32_t c = 0; ok && c < curveCount; ++c) {
        const SystemCurve& curve = curves[c];
        const int32_t* p = points + 2 * curve.first;
        if (!curve.spline) {
            for (uint32_t i = 0; ok && i < curve.count; ++i)
                ok = shape->LineTo(SystemFixedToUnits(p[2 * i]), -SystemFixedToUnits(p[2 * i + 1]));
            continue;
        }
        for (uint32_t i = 0; ok && i + 1 < curve.count; ++i) {
            int32_t cx = p[2 * i];
            int32_t cy = p[2 * i + 1];
            int32_t ax;
            int32_t ay;
            if (i + 2 == curve.count) {
                ax = p[2 * i + 2];
                ay = p[2 * i + 3];
            } else {
                ax = int32_t((int64_t(cx) + p[2 * i + 2]) >> 1);
                ay = int32_t((int64_t(cy) + p[2 * i + 3]) >> 1);
            }
            ok = shape->CurveTo(SystemFixedToUnits(cx), -SystemFixedToUnits(cy), SystemFixedToUnits(ax),
                                -SystemFixedToUnits(ay));
        }
    }
    if (ok) ok = shape->LineTo(SystemFixedToUnits(startX), -SystemFixedToUnits(startY));
    return ok;
}

namespace {

int32_t ToFixed(FT_Pos v)
{
    // 26.6 to 16.16; outlines at 1024 pixels per em stay far inside.
    int64_t fixed = int64_t(v) * 1024;
    if (fixed > INT32_MAX) return INT32_MAX;
    if (fixed < INT32_MIN) return INT32_MIN;
    return int32_t(fixed);
}

int OnCurve(char tag) { return FT_CURVE_TAG(tag) == FT_CURVE_TAG_ON; }

// Builds the records of one contour while its points are walked.
struct ContourBuilder {
    MVector<int32_t>* points;
    MVector<SystemCurve>* curves;
    int32_t open;  // index of the record being filled, -1 none

    int Append(int32_t x, int32_t y)
    {
        if (points->madd(x) < 0 || points->madd(y) < 0) return 0;
        (*curves)[uint32_t(open)].count++;
        return 1;
    }
    int Start(int32_t spline)
    {
        SystemCurve curve = {spline, points->count / 2, 0};
        int64_t index = curves->madd(curve);
        if (index < 0) return 0;
        open = int32_t(index);
        return 1;
    }
    int Add(int32_t x, int32_t y, int on)
    {
        if (on) {
            if (open >= 0 && (*curves)[uint32_t(open)].spline) {
                // The point on the curve ends the spline.
                int ok = Append(x, y);
                open = -1;
                return ok;
            }
            if (open < 0 && !Start(0)) return 0;
            return Append(x, y);
        }
        if ((open < 0 || !(*curves)[uint32_t(open)].spline) && !Start(1)) return 0;
        return Append(x, y);
    }
};

// Converts one contour [start, end] of the outline.
int Contour(const FT_Outline* outline, int start, int end, MVector<int32_t>* points, MVector<SystemCurve>* curves,
            ShapeClass* shape)
{
    int n = end - start + 1;
    if (n <= 0) return 1;
    for (int i = start; i <= end; ++i)
        if (FT_CURVE_TAG(outline->tags[i]) == FT_CURVE_TAG_CUBIC) return 0;
    MVectorClear(points);
    MVectorClear(curves);
    ContourBuilder builder = {points, curves, -1};
    // The start point: the first point on the curve; a contour of controls
    // only starts at the midpoint of its last and first controls.
    int first = -1;
    for (int i = 0; i < n && first < 0; ++i)
        if (OnCurve(outline->tags[start + i])) first = i;
    int32_t startX;
    int32_t startY;
    int walked;  // points walked after the start
    if (first >= 0) {
        startX = ToFixed(outline->points[start + first].x);
        startY = ToFixed(outline->points[start + first].y);
        walked = n - 1;
    } else {
        startX = int32_t((int64_t(ToFixed(outline->points[end].x)) + ToFixed(outline->points[start].x)) >> 1);
        startY = int32_t((int64_t(ToFixed(outline->points[end].y)) + ToFixed(outline->points[start].y)) >> 1);
        first = -1;  // the walk begins at point 0
        walked = n;
    }
    for (int k = 1; k <= walked; ++k) {
        int i = start + (first + k) % n;
        if (!builder.Add(ToFixed(outline->points[i].x), ToFixed(outline->points[i].y), OnCurve(outline->tags[i])))
            return 0;
    }
    // A spline still open at the end closes on the start point; a contour
    // ending on the curve is closed by the final line.
    if (builder.open >= 0 && (*curves)[uint32_t(builder.open)].spline && !builder.Add(startX, startY, 1)) return 0;
    return SystemContourToShape(startX, startY, curves->data, curves->count, points->data, shape);
}

}  // namespace

int SystemOutlineToShape(const FT_Outline* outline, ShapeClass* shape)
{
    MVector<int32_t> points(1024, 4096, 1.5f);
    MVector<SystemCurve> curves(512, 2048, 1.5f);
    shape->SetPen(0, 0);
    int start = 0;
    for (int c = 0; c < outline->n_contours; ++c) {
        int end = outline->contours[c];
        if (end < start || end >= outline->n_points) return 0;
        if (!Contour(outline, start, end, &points, &curves, shape)) return 0;
        start = end + 1;
    }
    return 1;
}
