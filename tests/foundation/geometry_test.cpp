/*
 * Checks the integer Matrix, FloatMatrix and Rect helpers, mostly through tables of inputs and
 * expected bounding boxes. The rows treat 0x10000 as 1.0 and show that results are truncated
 * toward zero and saturated at the int32 range. The operators defined here sit in the global
 * namespace with Rect, so EXPECT_EQ finds them to compare and print rectangles.
 */
#include "foundation/geometry.h"

#include <gtest/gtest.h>

#include <ostream>

// Compares all four bounds field by field.
bool operator==(const Rect& a, const Rect& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}
std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << '{' << r.xmin << ", " << r.xmax << ", " << r.ymin << ", " << r.ymax << '}';
}

namespace {

TEST(MatrixTest, IdentityAndEquality)
{
    Matrix m;
    llMatrixIdentity(&m);
    EXPECT_EQ(llMatrixIsIdentity(&m), 1);
    Matrix n = m;
    EXPECT_EQ(llMatrixEqual(&m, &n), 1);
    // Changes each of the six fields in turn by one; every change must break both identity and
    // equality.
    int32_t Matrix::*fields[] = {&Matrix::a, &Matrix::b, &Matrix::c, &Matrix::d, &Matrix::tx, &Matrix::ty};
    for (auto field : fields) {
        Matrix changed = m;
        changed.*field += 1;
        EXPECT_EQ(llMatrixIsIdentity(&changed), 0);
        EXPECT_EQ(llMatrixEqual(&m, &changed), 0);
    }
}

struct RectCase {
    Matrix m;
    Rect in;
    Rect out;
};

TEST(MatrixTest, TransformRectTakesTheBoundingBox)
{
    // Half scale truncates toward zero: -7 becomes -3, 13 becomes 6 and 41 becomes 20. For the
    // rotation, b = 1 and c = -1 map x in 0..100 and y in 0..50 to x in -50..0 and y in 0..100. tx
    // and ty are added unscaled. The mirror turns x 1..3 into -3..-1, with the bounds reordered.
    const RectCase cases[] = {
        {{0x10000, 0, 0, 0x10000, 0, 0}, {-7, 13, 5, 40}, {-7, 13, 5, 40}},
        {{0x8000, 0, 0, 0x8000, 0, 0}, {-7, 13, 5, 41}, {-3, 6, 2, 20}},       // truncated to zero
        {{0, 0x10000, -0x10000, 0, 0, 0}, {0, 100, 0, 50}, {-50, 0, 0, 100}},  // 90 degrees
        {{0x10000, 0, 0, 0x10000, 20, -40}, {0, 10, 0, 10}, {20, 30, -40, -30}},
        {{-0x10000, 0, 0, 0x20000, 0, 0}, {1, 3, 1, 2}, {-3, -1, 2, 4}},  // mirrored
    };
    for (const RectCase& c : cases) {
        Rect r = c.in;
        llMatrixTransformRect(&c.m, &r);
        EXPECT_EQ(r, c.out) << c.in;
    }
}

TEST(FloatMatrixTest, TransformPointTruncatesTowardZero)
{
    FloatMatrix m = {0.5f, 0.0f, 0.25f, 1.5f, 1.0f, -0.5f};
    int32_t x = 3;
    int32_t y = -3;
    llFloatMatrixTransformPoint(&m, &x, &y);  // x: 1.5 - 0.75 + 1, y: -4.5 - 0.5
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, -5);

    // 1e6 times 100000 is 1e11, beyond int32, so the results clamp.
    FloatMatrix huge = {1e6f, 0, 0, 1e6f, 0, 0};
    x = 100000;
    y = -100000;
    llFloatMatrixTransformPoint(&huge, &x, &y);  // saturates, no overflow
    EXPECT_EQ(x, INT32_MAX);
    EXPECT_EQ(y, INT32_MIN);

    FloatMatrix id;
    llFloatMatrixIdentity(&id);
    Rect r = {1, 2, 3, 4};
    llFloatMatrixTransformRect(&id, &r);
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
}

TEST(RectTest, AccumulateUnionTranslateScale)
{
    Rect r;
    // The inverted sentinels let the first added point overwrite all four bounds.
    llRectInvert(&r);
    EXPECT_EQ(r, (Rect{RECT_INVERTED_MIN, RECT_INVERTED_MAX, RECT_INVERTED_MIN, RECT_INVERTED_MAX}));
    EXPECT_EQ(llRectAddPoint(&r, 5, -3), &r);
    EXPECT_EQ(r, (Rect{5, 5, -3, -3}));  // the first point sets all four
    llRectAddPoint(&r, -1, 10);
    EXPECT_EQ(r, (Rect{-1, 5, -3, 10}));
    Rect other = {-20, 0, 0, 30};
    EXPECT_EQ(llRectUnion(&r, &other), &r);
    EXPECT_EQ(r, (Rect{-20, 5, -3, 30}));

    llRectTranslate(&r, 10, -10);
    EXPECT_EQ(r, (Rect{-10, 15, -13, 20}));
    // After the translate, x -10..15 scaled by 0.5 gives -5 and 7 (7.5 truncated); y -13..20 by
    // 1.5 gives -19 and 30.
    llRectScale(&r, 0.5, 1.5);
    EXPECT_EQ(r, (Rect{-5, 7, -19, 30}));
    // The bounds are scaled separately and not reordered, so a negative factor leaves xmin 10
    // above xmax -14; 0.1 truncates -1.9 to -1.
    llRectScaleF(&r, -2.0f, 0.1f);
    EXPECT_EQ(r, (Rect{10, -14, -1, 3}));
    // 10 and -1 times ±1e12 saturate to INT32_MAX, and -14 and 3 saturate to INT32_MIN.
    llRectScale(&r, 1e12, -1e12);
    EXPECT_EQ(r, (Rect{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}));
    llRectZero(&r);
    EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
}

}  // namespace
