/*
 * Checks the base movie object and the bounded object: the kind-to-name table, the state a new
 * object starts in, the alias that SetAlias stores and Dump prints, and how a bounding box grows
 * from points and rectangles, resets and clamps points to the canvas. Each test builds its own
 * object, so no state passes from one test to the next.
 */
#include "movie/movie_object.h"

#include <gtest/gtest.h>

#include "dump_capture.h"
#include "foundation/mfile.h"

TEST(ObjectKindName, NamesEveryKindAndUnknown)
{
    // The kinds are not consecutive (16 and 64 follow 9), so an unlisted positive value (10) and a
    // negative one are both included; each must map to "unknown type".
    const struct {
        int32_t kind;
        const char* name;
    } cases[] = {{0, "none"},   {1, "bitmap"},    {2, "shape"},         {3, "morph shape"},  {4, "font"},
                 {5, "text"},   {6, "textfield"}, {7, "movieclip"},     {8, "script"},       {9, "button"},
                 {16, "audio"}, {64, "native"},   {10, "unknown type"}, {-1, "unknown type"}};
    for (const auto& c : cases) EXPECT_STREQ(ObjectKindName(c.kind), c.name) << c.kind;
}

TEST(MovieObject, BaseDefaults)
{
    // A plain object has no key, no bounds flag and no export name. ComputeKey and Prepare both
    // return 0, and CollectIds writes nothing, so the list position stays at 0.
    MovieObjectClass object;
    EXPECT_EQ(object.kind, 0);
    EXPECT_EQ(object.id, -1);
    EXPECT_TRUE(ObjectKeyIsZero(object.key));
    EXPECT_EQ(object.bounded, 0);
    EXPECT_EQ(object.exportName, nullptr);
    EXPECT_EQ(object.ComputeKey(), 0);
    EXPECT_EQ(object.Prepare(), 0);
    MFileClass list(64);
    EXPECT_EQ(object.CollectIds(&list), 0);
    EXPECT_EQ(list.position, 0u);
}

TEST(MovieObject, AliasAndDump)
{
    MovieObjectClass object;
    // With no alias, Dump prints "(NULL)". Indent 2 gives four spaces below, so each indent level
    // is two spaces.
    EXPECT_EQ(CaptureDump([&](FILE* f) { object.Dump(f, 0); }), "type=none alias=(NULL)\n");
    ASSERT_EQ(object.SetAlias("Logo"), 1);
    EXPECT_STREQ(object.exportName, "Logo");
    // A second SetAlias replaces the name instead of failing.
    ASSERT_EQ(object.SetAlias("Other"), 1);
    EXPECT_STREQ(object.exportName, "Other");
    EXPECT_EQ(CaptureDump([&](FILE* f) { object.Dump(f, 2); }), "    type=none alias=Other\n");
    object.Clear();
    EXPECT_EQ(object.exportName, nullptr);
}

TEST(BoundedObject, EmptyPointAndDegenerate)
{
    // The bounded flag is 1 here and 0 on the base object. An empty box counts as empty but not as
    // degenerate.
    BoundedObjectClass b;
    EXPECT_EQ(b.bounded, 1);
    EXPECT_EQ(b.IsEmpty(), 1);
    EXPECT_EQ(b.IsDegenerate(), 0);
    // A single point gives a box with no area: it is no longer empty but it is degenerate.
    b.AddPoint(5, 7);
    const Rect* r = b.GetBounds();
    EXPECT_EQ(r->xmin, 5);
    EXPECT_EQ(r->xmax, 5);
    EXPECT_EQ(r->ymin, 7);
    EXPECT_EQ(r->ymax, 7);
    EXPECT_EQ(b.IsEmpty(), 0);
    EXPECT_EQ(b.IsDegenerate(), 1);
    // From the checks below, the Rect fields are in the order xmin, xmax, ymin, ymax. The union
    // spreads the box in every direction.
    b.AddRect(Rect{-3, 10, 0, 20});
    EXPECT_EQ(r->xmin, -3);
    EXPECT_EQ(r->xmax, 10);
    EXPECT_EQ(r->ymin, 0);
    EXPECT_EQ(r->ymax, 20);
    EXPECT_EQ(b.IsDegenerate(), 0);
    // ZeroBounds sets every edge to 0, which is not the same as the empty state: only Clear brings
    // back IsEmpty. The pointer r stays valid across these calls.
    b.ZeroBounds();
    EXPECT_EQ(r->xmin, 0);
    EXPECT_EQ(r->ymax, 0);
    b.Clear();
    EXPECT_EQ(b.IsEmpty(), 1);
}

TEST(BoundedObject, ClampPointToCanvas)
{
    BoundedObjectClass b;
    // ClampPoint keeps each coordinate in [-65535, 65534], a range one wider on the negative side.
    // Values inside it are untouched, and the int32 extremes clamp without overflow.
    const struct {
        int32_t x, y, wantX, wantY;
    } cases[] = {{-65536, 65535, -65535, 65534},
                 {70000, -70000, 65534, -65535},
                 {0, 65534, 0, 65534},
                 {-65535, INT32_MIN, -65535, -65535},
                 {INT32_MAX, 12, 65534, 12}};
    for (const auto& c : cases) {
        int32_t x = c.x, y = c.y;
        b.ClampPoint(&x, &y);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
}
