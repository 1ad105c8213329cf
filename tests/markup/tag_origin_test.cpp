// <Origin>, </Origin>, <AutoLayout>, <BaseDepth> and <Mask>: the state that
// shifts, lays out, numbers and clips later placements.
#include <gtest/gtest.h>

#include "tag_test_support.h"

namespace {

using OriginTag = TagTest;

TEST_F(OriginTag, OriginsNestAndShiftTimelinePlacements)
{
    ASSERT_EQ(Parse(Square(u"id='sq' flags='define'") +
                    u"<Origin pos='10,10'><Place id='sq'/><Origin delta='5,0'><Place id='sq' pos='1,1'/></Origin>"
                    u"<Place id='sq'/></Origin><Place id='sq'/>"
                    u"<Origin pos='3,3'/><Place id='sq'/></Origin>"),
              1);
    EXPECT_EQ(RootRecords(),
              "F #2 / P5 d1 #2 @200,200 / P5 d2 #2 @320,220 / P5 d3 #2 @220,220 / P5 d4 #2 @20,20 / P5 d5 #2 @80,80");
    // The empty <Origin/> pushed nothing, so the last </Origin> is unmatched.
    EXPECT_EQ(Codes(), std::vector<int>{113});
}

TEST_F(OriginTag, AutoLayoutAttributes)
{
    ASSERT_EQ(Parse(Square(u"id='sq' flags='define'") +
                    u"<AutoLayout type='h' pos='1,2' spacing='1' placepoint='center'/><Place id='sq'/><Place id='sq'/>"
                    u"<AutoLayout type='v'/><Place id='sq'/>"),
              1);
    // Horizontal with a centred default placepoint: the left edge on the
    // cursor, the vertical centre on y = 2. A new type clears the placepoint.
    EXPECT_EQ(RootRecords(), "F #2 / P5 d1 #2 @20,-160 / P5 d2 #2 @440,-160 / P5 d3 #2 @860,40");
}

TEST_F(OriginTag, BaseDepths)
{
    ASSERT_EQ(Parse(Square(u"id='sq' flags='define'") +
                    u"<BaseDepth depth='100'><Place id='sq'/></BaseDepth><Place id='sq'/>"
                    u"<BaseDepth depth='50'/><Place id='sq'/></BaseDepth>"
                    u"<BaseDepth/><BaseDepth depth='x'/>"),
              1);
    EXPECT_EQ(RootRecords(), "F #2 / P5 d101 #2 @0,0 / P5 d2 #2 @0,0 / P5 d53 #2 @0,0");
    EXPECT_EQ(Codes(), (std::vector<int>{132, 131, 130}));
}

TEST_F(OriginTag, MaskClipsItsContent)
{
    ASSERT_EQ(Parse(Square(u"id='m' flags='define'") + Square(u"id='a' flags='define'", 10) +
                    u"<Mask id='m' pos='2,2'><Place id='a'/><Place id='a'/></Mask><Place id='a'/></Mask>"),
              1);
    EXPECT_EQ(RootRecords(), "F #2 / F #3 / P5 d2 #3 @0,0 / P5 d3 #3 @0,0 / P85 d1 #2 @40,40 clip3 / P5 d4 #3 @40,40");
    EXPECT_EQ(Codes(), std::vector<int>{133});
}

}  // namespace
