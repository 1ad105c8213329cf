/*
 * Checks a morph shape, which holds a start shape and an end shape, through the answers of the
 * outer object. These cover emptiness, degeneracy, bounds as the union of both shapes, a key that
 * depends on both shapes' keys, id collection from the start shape and the dump text. Each case
 * builds the two shapes directly through their members and then queries the morph, sometimes
 * through its base class.
 */
#include "movie/morph_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "dump_capture.h"
#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"

TEST(MorphShape, EmptyEndShapeDoesNotSpreadSentinels)
{
    MorphShapeClass morph;
    EXPECT_EQ(morph.kind, OBJECT_MORPH_SHAPE);
    EXPECT_EQ(morph.IsEmpty(), 1);
    morph.startShape.MoveTo(10, 20);
    morph.startShape.LineTo(110, 220);
    EXPECT_EQ(morph.IsEmpty(), 0);
    EXPECT_EQ(morph.IsDegenerate(), 0);
    // The end shape is empty; its inverted sentinel bounds, seen in DumpText, do not widen the
    // union.
    const Rect* b = morph.GetBounds();
    EXPECT_EQ(b->xmin, 10);
    EXPECT_EQ(b->xmax, 110);
    EXPECT_EQ(b->ymin, 20);
    EXPECT_EQ(b->ymax, 220);
    // Through the base as well.
    BoundedObjectClass* base = &morph;
    EXPECT_EQ(base->GetBounds()->xmax, 110);
}

TEST(MorphShape, BoundsAreTheUnionOfBothShapes)
{
    MorphShapeClass morph;
    // A LineTo with no MoveTo starts at the origin, so (0,0) is part of the bounds.
    morph.startShape.LineTo(100, 100);
    morph.endShape.MoveTo(-50, 40);
    morph.endShape.LineTo(200, 60);
    const Rect* b = morph.GetBounds();
    EXPECT_EQ(b->xmin, -50);
    EXPECT_EQ(b->xmax, 200);
    EXPECT_EQ(b->ymin, 0);
    EXPECT_EQ(b->ymax, 100);

    MorphShapeClass onlyEnd;
    onlyEnd.endShape.LineTo(30, 40);
    EXPECT_EQ(onlyEnd.GetBounds()->xmin, 0);
    EXPECT_EQ(onlyEnd.GetBounds()->xmax, 30);
}

TEST(MorphShape, DegenerateWhenBothShapesAreLines)
{
    MorphShapeClass morph;
    morph.startShape.MoveTo(10, 0);
    morph.startShape.LineTo(10, 100);
    morph.endShape.MoveTo(20, 0);
    morph.endShape.LineTo(20, 50);
    // Each shape is a single straight segment; one more segment off that line in the end shape
    // clears the flag.
    EXPECT_EQ(morph.IsDegenerate(), 1);
    morph.endShape.LineTo(40, 50);
    EXPECT_EQ(morph.IsDegenerate(), 0);
}

TEST(MorphShape, KeyFollowsBothShapes)
{
    auto build = [](MorphShapeClass& m, int32_t endX) {
        m.startShape.SetSolidFill(0xff, SHAPE_SIDE_LEFT, 0);
        m.startShape.Rectangle(0, 0, 100, 100, 1);
        m.endShape.SetSolidFill(0xff, SHAPE_SIDE_LEFT, 0);
        m.endShape.Rectangle(0, 0, endX, 100, 1);
    };
    MorphShapeClass a, b, c;
    build(a, 200);
    build(b, 200);
    build(c, 300);
    ASSERT_EQ(a.ComputeKey(), 1);
    b.ComputeKey();
    c.ComputeKey();
    EXPECT_EQ(a.key.tag, 3u);
    EXPECT_EQ(a.key.checksum, b.key.checksum);
    EXPECT_EQ(a.key.count, b.key.count);
    EXPECT_NE(a.key.checksum, c.key.checksum);  // only the end shape differs
    EXPECT_NE(a.key.count, c.key.count);
    // The combined count is a CRC chain seeded with 0xFFFFFFFF, taken over the end shape's
    // checksum and then its count.
    uint32_t second = llCRC32Value(0xFFFFFFFFu, a.endShape.key.checksum);
    second = llCRC32Value(second, a.endShape.key.count);
    EXPECT_EQ(a.key.count, second);
}

TEST(MorphShape, IdsComeFromTheStartShape)
{
    MorphShapeClass morph;
    morph.startShape.AddBitmapFill(FillStyle::CLIPPED, 12, nullptr);
    morph.endShape.AddBitmapFill(FillStyle::CLIPPED, 13, nullptr);
    MFileClass list(64);
    ASSERT_EQ(morph.CollectIds(&list), 1);
    int32_t id = 0;
    // Only the first entry is read, which is the start shape's 12.
    llMemCopy(&id, list.mgetstartpointer(), 4);
    EXPECT_EQ(id, 12);
}

TEST(MorphShape, DumpText)
{
    MorphShapeClass morph;
    morph.startShape.LineTo(10, 0);
    // An empty shape shows inverted bounds, with the minimum above the maximum.
    const std::string want =
        "  MorphShape -\n"
        "  StartShape:\n"
        "    Shape numCommand=1 bounds=(0 0 10 0)\n"
        "      0 LINE 10,0\n"
        "  EndShape:\n"
        "    Shape numCommand=0 bounds=(536870911 536870911 -536870912 -536870912)\n";
    EXPECT_EQ(CaptureDump([&](FILE* f) { morph.Dump(f, 1); }), want);
}
