/*
 * Holds the 2D transform and rectangle arithmetic the movie model uses. A fixed-point Matrix is
 * first turned into a FloatMatrix, which is then applied to points. A rectangle is transformed by
 * taking the bounding box of its four transformed corners. Bounding boxes are built by starting
 * from llRectInvert and growing with llRectAddPoint or llRectUnion. Integer results of float
 * arithmetic go through llTruncToInt32.
 */
#include "foundation/geometry.h"

#include "foundation/numbers.h"

void llMatrixIdentity(Matrix* m)
{
    // 0x10000 is 1.0 in 16.16 fixed point, so a and d give unit scale.
    m->a = 0x10000;
    m->b = 0;
    m->c = 0;
    m->d = 0x10000;
    m->tx = 0;
    m->ty = 0;
}

int llMatrixIsIdentity(const Matrix* m)
{
    return m->a == 0x10000 && m->b == 0 && m->c == 0 && m->d == 0x10000 && m->tx == 0 && m->ty == 0;
}

int llMatrixEqual(const Matrix* m1, const Matrix* m2)
{
    return m1->a == m2->a && m1->b == m2->b && m1->c == m2->c && m1->d == m2->d && m1->tx == m2->tx && m1->ty == m2->ty;
}

void llFloatMatrixIdentity(FloatMatrix* m)
{
    m->a = 1.0f;
    m->b = 0.0f;
    m->c = 0.0f;
    m->d = 1.0f;
    m->tx = 0.0f;
    m->ty = 0.0f;
}

void llMatrixToFloatMatrix(const Matrix* m, FloatMatrix* out)
{
    // Only the four scale and skew parts are fixed point; for example a = 0x18000 becomes 1.5f. tx
    // and ty stay in whole twips.
    out->a = static_cast<float>(m->a) / 65536.0f;
    out->b = static_cast<float>(m->b) / 65536.0f;
    out->c = static_cast<float>(m->c) / 65536.0f;
    out->d = static_cast<float>(m->d) / 65536.0f;
    out->tx = static_cast<float>(m->tx);
    out->ty = static_cast<float>(m->ty);
}

void llFloatMatrixTransformPoint(const FloatMatrix* m, int32_t* x, int32_t* y)
{
    float ox = static_cast<float>(*x);
    float oy = static_cast<float>(*y);
    // Both results are computed from the original ox and oy before either pointer is written, so
    // the new x never leaks into the y formula.
    float nx = m->a * ox + m->c * oy + m->tx;
    float ny = m->b * ox + m->d * oy + m->ty;
    *x = llTruncToInt32(nx);
    *y = llTruncToInt32(ny);
}

void llFloatMatrixTransformRect(const FloatMatrix* m, Rect* r)
{
    // All four corners are needed because under rotation or skew any corner can become the extreme
    // in either axis; the order is (xmin,ymin), (xmax,ymin), (xmax,ymax), (xmin,ymax).
    const int32_t cornersX[4] = {r->xmin, r->xmax, r->xmax, r->xmin};
    const int32_t cornersY[4] = {r->ymin, r->ymin, r->ymax, r->ymax};
    Rect bounds;
    // Starting inverted lets the first transformed corner set all four bounds, so the result does
    // not include the origin or the old rectangle.
    llRectInvert(&bounds);
    for (int i = 0; i < 4; ++i) {
        int32_t x = cornersX[i];
        int32_t y = cornersY[i];
        llFloatMatrixTransformPoint(m, &x, &y);
        llRectAddPoint(&bounds, x, y);
    }
    *r = bounds;
}

void llMatrixTransformRect(const Matrix* m, Rect* r)
{
    FloatMatrix fm;
    llMatrixToFloatMatrix(m, &fm);
    llFloatMatrixTransformRect(&fm, r);
}

void llRectZero(Rect* r) { r->xmin = r->xmax = r->ymin = r->ymax = 0; }

void llRectInvert(Rect* r)
{
    r->xmin = r->ymin = RECT_INVERTED_MIN;
    r->xmax = r->ymax = RECT_INVERTED_MAX;
}

Rect* llRectAddPoint(Rect* r, int32_t x, int32_t y)
{
    if (x < r->xmin) r->xmin = x;
    if (x > r->xmax) r->xmax = x;
    if (y < r->ymin) r->ymin = y;
    if (y > r->ymax) r->ymax = y;
    return r;
}

Rect* llRectUnion(Rect* r, const Rect* other)
{
    // The union is taken through the two opposite corners of other, which is enough for any
    // rectangle whose min does not exceed its max.
    llRectAddPoint(r, other->xmin, other->ymin);
    return llRectAddPoint(r, other->xmax, other->ymax);
}

void llRectTranslate(Rect* r, int32_t dx, int32_t dy)
{
    // The sums are done in unsigned arithmetic so that overflow wraps by definition instead of
    // being undefined signed overflow.
    r->xmin = int32_t(uint32_t(r->xmin) + uint32_t(dx));
    r->xmax = int32_t(uint32_t(r->xmax) + uint32_t(dx));
    r->ymin = int32_t(uint32_t(r->ymin) + uint32_t(dy));
    r->ymax = int32_t(uint32_t(r->ymax) + uint32_t(dy));
}

void llRectScale(Rect* r, double sx, double sy)
{
    // Each int32 coordinate is converted to double before the multiply, so xmin and xmax scale by
    // sx and the y bounds by sy independently.
    r->xmin = llTruncToInt32(r->xmin * sx);
    r->xmax = llTruncToInt32(r->xmax * sx);
    r->ymin = llTruncToInt32(r->ymin * sy);
    r->ymax = llTruncToInt32(r->ymax * sy);
}

void llRectScaleF(Rect* r, float sx, float sy)
{
    r->xmin = llTruncToInt32(static_cast<float>(r->xmin) * sx);
    r->xmax = llTruncToInt32(static_cast<float>(r->xmax) * sx);
    r->ymin = llTruncToInt32(static_cast<float>(r->ymin) * sy);
    r->ymax = llTruncToInt32(static_cast<float>(r->ymax) * sy);
}
