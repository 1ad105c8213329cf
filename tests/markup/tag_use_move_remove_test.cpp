// <Use>, <Move>, <Remove>: references, changed placements, removals, and
// their errors.
#include <gtest/gtest.h>

#include "tag_test_support.h"

namespace {

using UseMoveRemoveTag = TagTest;

TEST_F(UseMoveRemoveTag, MoveChangesTheDepth)
{
    ASSERT_EQ(Parse(Square(u"id='sq' flags='define'") + Square(u"id='other' flags='define'", 10) +
                    u"<Place id='sq' pos='5,5' depth='3'/><Move depth='3'/>"
                    u"<Move depth='3' id='other' pos='1,2' scale='2' alpha='50'/>"),
              1);
    // Pos 5,5 is stored as 100,100, i.e. twenty units per unit, and scale 2 as 131072, i.e. 2 ×
    // 65536; the bare move keeps depth 3 and records no character or position.
    EXPECT_EQ(RootRecords(), "F #2 / F #3 / P5 d3 #2 @100,100 / P24 d3 #0 @0,0 / P2d d3 #3 @20,40 m131072,0,0,131072");
    EXPECT_TRUE(Messages().empty());
}

// A colour given to a move replaces the placement's colour whole, even when
// it is the identity: a fade that ends at 100 % must end there.
TEST_F(UseMoveRemoveTag, MoveColourReplacesTheOldOneWhole)
{
    // Each row gives the move's attributes and the red and alpha terms the moved placement must
    // end with, whatever the placement's alpha 40 and green tint held before.
    struct Case {
        const char16_t* attributes;
        bool carried;  // the move carries a colour transform
        // Worked numbers: alpha 60 gives an alpha multiply of 153, 60 % of 256 rounded down; a 50
        // % red tint gives red 128 multiply and 127 add.
        ColorTransformTerms red, alpha;
    } cases[] = {
        {u"alpha='100'", true, {256, 0}, {256, 0}},
        {u"alpha='60'", true, {256, 0}, {153, 0}},
        {u"tint='#ff0000:0'", true, {256, 0}, {256, 0}},
        {u"tint='#ff0000:50'", true, {128, 127}, {256, 0}},
        {u"brightness='0'", true, {255, 0}, {256, 0}},
        {u"cxform='1,1,1,1;0,0,0,0'", true, {256, 0}, {256, 0}},
        {u"pos='5,5'", false, {256, 0}, {256, 0}},
        {u"tint='fff:50'", false, {256, 0}, {256, 0}},  // taken as not given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.attributes));
        // The environment and the movie are made fresh for each row, so records and messages from
        // one row never reach the next.
        env.Clear();
        DictionaryClass movie;
        movie.CreateRoot();
        const std::u16string text = Square(u"id='sq' flags='define'") +
                                    u"<Place id='sq' depth='1' alpha='40' tint='#00ff00:30'/><Move depth='1' " +
                                    c.attributes + u"/>";
        ASSERT_EQ(ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                                &env),
                  1);
        // The move is the newest record, so it is read from the end of the root's list.
        const ControlRecord* moved = movie.Root()->RecordAt(movie.Root()->records.count - 1);
        ASSERT_EQ(moved->type, CONTROL_PLACE);
        EXPECT_EQ((moved->place.flags & PLACE_CXFORM) != 0, c.carried);
        // When no colour is carried, the old terms are not compared.
        if (!c.carried) continue;
        const ColorTransform& t = moved->place.cxform;
        EXPECT_EQ(t.red.multiply, c.red.multiply);
        EXPECT_EQ(t.red.add, c.red.add);
        EXPECT_EQ(t.alpha.multiply, c.alpha.multiply);
        EXPECT_EQ(t.alpha.add, c.alpha.add);
    }
}

TEST_F(UseMoveRemoveTag, MoveAndRemoveFindNamedDepths)
{
    ASSERT_EQ(Parse(Square(u"id='sq' flags='define'") + u"<Place id='sq' depth='logo'/><Move depth='logo' pos='1,1'/>"
                                                        u"<Remove depth='logo' id='sq'/>"),
              1);
    // The name 'logo' is given the first depth, 1, and both the move and the remove find the
    // placement through it.
    EXPECT_EQ(RootRecords(), "F #2 / P5 d1 #2 @0,0 / P24 d1 #0 @20,20 / R d1#2");
}

TEST_F(UseMoveRemoveTag, RemoveWithoutDepthTakesEverythingNewestFirst)
{
    ASSERT_EQ(Parse(Square(u"id='sq' flags='define'") +
                    u"<Place id='sq'/><Place id='sq'/><Place id='sq'/><Remove depth='2'/><Remove/><Remove/>"),
              1);
    // After depth 2 is removed by number, each bare Remove takes the newest placement still
    // standing: first depth 3, then depth 1.
    EXPECT_EQ(RootRecords(), "F #2 / P5 d1 #2 @0,0 / P5 d2 #2 @0,0 / P5 d3 #2 @0,0 / R d2 / R d3 / R d1");
}

TEST_F(UseMoveRemoveTag, UseDefinesWithoutPlacing)
{
    ASSERT_EQ(Parse(Square(u"id='sq' flags='define'") + u"<Use id='sq'/><Use id='#2'/>"), 1);
    // Each Use adds one more define record for character 2, whether it is named by id or by the
    // '#2' form.
    EXPECT_EQ(RootRecords(), "F #2 / F #2 / F #2");
}

TEST_F(UseMoveRemoveTag, IncludedDocumentsDoNothing)
{
    ASSERT_EQ(Parse(Square(u"id='sq'") + u"<Use id='sq'/><Move depth='1'/><Remove depth='1'/><Remove/>",
                    kIncludeFlagsTagInclude),
              1);
    // Under the include flag, not even the square's definition is recorded, and no message is
    // logged.
    EXPECT_EQ(RootRecords(), "");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(UseMoveRemoveTag, Errors)
{
    struct Case {
        const char16_t* text;
        int code;
    } cases[] = {
        {u"<Use/>", 125},
        {u"<Use id='none'/>", 117},
        {u"<Use component='none'/>", 117},
        {u"<Move/>", 128},
        {u"<Move depth='nowhere'/>", 127},
        {u"<Remove depth='nowhere'/>", 127},
        {u"<Button><Use id='x'/></Button>", 124},
        {u"<Button><Move depth='1'/></Button>", 126},
        {u"<Button><Remove/></Button>", 129},
    };
    for (const Case& c : cases) {
        env.Clear();
        DictionaryClass movie;
        movie.CreateRoot();
        // The parse still returns 1; each error is only logged.
        ASSERT_EQ(ParseMMLMedia(1, c.text, u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie, &env),
                  1);
        // Each row must log exactly its own code and nothing else.
        EXPECT_EQ(Codes(), std::vector<int>{c.code}) << U8(c.text);
        // The buttons are placed; nothing else is.
        EXPECT_EQ(Records(movie.Root()), c.text[1] == u'B' ? "P5 d1 #2 @0,0" : "") << U8(c.text);
    }
}

}  // namespace
