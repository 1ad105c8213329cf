// Plain geometry records shared by the movie model: the 2D transform in Flash
// fixed point and in floats, and the rectangle in twips. The records have no
// constructors; these functions initialise, compare and apply them.
#pragma once

#include <cstdint>

#include "foundation/color.h"

// a, b, c, d in 16.16 fixed point (0x10000 = 1.0), tx, ty in twips.
// (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty).
struct Matrix {
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
    int32_t tx;
    int32_t ty;
};

// The same six values as floats (1.0 = unit scale; tx, ty in twips).
struct FloatMatrix {
    float a;
    float b;
    float c;
    float d;
    float tx;
    float ty;
};

// Twips, in the Flash order xmin, xmax, ymin, ymax.
struct Rect {
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;
};

// Start values of a rectangle being accumulated ("inverted"), so that the
// first point added sets all four fields.
constexpr int32_t RECT_INVERTED_MIN = 2147483647;
constexpr int32_t RECT_INVERTED_MAX = -2147483647 - 1;

void llMatrixIdentity(Matrix* m);
int llMatrixIsIdentity(const Matrix* m);
int llMatrixEqual(const Matrix* m1, const Matrix* m2);

// Identity as floats (a = d = 1, the rest 0).
void llFloatMatrixIdentity(FloatMatrix* m);
// a, b, c, d divided by 65536; tx, ty unchanged.
void llMatrixToFloatMatrix(const Matrix* m, FloatMatrix* out);

// x' = a*x + c*y + tx, y' = b*x + d*y + ty from the old x and y, computed in
// floating point and truncated toward zero (results beyond the 32-bit range
// saturate at its limits).
void llFloatMatrixTransformPoint(const FloatMatrix* m, int32_t* x, int32_t* y);

// Replaces the rectangle by the bounding box of its four transformed corners.
void llFloatMatrixTransformRect(const FloatMatrix* m, Rect* r);

// The same after converting the Matrix with llMatrixToFloatMatrix.
void llMatrixTransformRect(const Matrix* m, Rect* r);

void llRectZero(Rect* r);
// xmin = ymin = RECT_INVERTED_MIN, xmax = ymax = RECT_INVERTED_MAX.
void llRectInvert(Rect* r);
// Grows the rectangle so that the point is inside; returns r.
Rect* llRectAddPoint(Rect* r, int32_t x, int32_t y);
// Grows r by the two corners (xmin, ymin) and (xmax, ymax) of `other`;
// returns r.
Rect* llRectUnion(Rect* r, const Rect* other);
// Adds dx to xmin and xmax, dy to ymin and ymax (wrapping in 32 bits).
void llRectTranslate(Rect* r, int32_t dx, int32_t dy);
// xmin and xmax times sx, ymin and ymax times sy, each truncated toward zero
// (saturating at the 32-bit limits).
void llRectScale(Rect* r, double sx, double sy);
void llRectScaleF(Rect* r, float sx, float sy);
