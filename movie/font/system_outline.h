// A FreeType outline delivered the way the system's native glyph outlines
// are: per contour a start point and a list of line and quadratic-spline
// records in 16.16 fixed point, drawn into a shape with the implied
// midpoints of consecutive spline controls as anchors and a closing line
// back to the start. Internal to movie/font/.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

class ShapeClass;

// One record of a contour: a run of line points, or a quadratic spline
// whose last point lies on the curve and whose others are controls.
struct SystemCurve {
    int32_t spline;  // 0 line points, 1 quadratic spline
    uint32_t first;  // index of its first point in the point list
    uint32_t count;  // its point count
};

// Draws the outline (26.6 at 1024 pixels per em) into the shape. 1, or 0
// when the outline has cubic segments or memory runs out.
int SystemOutlineToShape(const FT_Outline* outline, ShapeClass* shape);

// The drawing step alone, from one contour's start point and records over
// a point list of 16.16 coordinates (y up): MoveTo the start, LineTo per
// line point, per spline of n points n - 1 curves (control i, anchor the
// midpoint of points i and i + 1, the last anchor point n - 1), LineTo back
// to the start. 1, or 0 when the shape cannot grow.
int SystemContourToShape(int32_t startX, int32_t startY, const SystemCurve* curves, uint32_t curveCount,
                         const int32_t* points, ShapeClass* shape);

// A 16.16 value in whole units: (v + 0x8000) >> 16.
inline int32_t SystemFixedToUnits(int32_t v) { return int32_t((int64_t(v) + 0x8000) >> 16); }
