// <MovieClip>: inline content and files into a new clip or merged into the
// current one, nested clips, native size, and failed content.
#include <gtest/gtest.h>

#include "tag_test_support.h"

namespace {

using MovieClipTag = TagTest;

TEST_F(MovieClipTag, InlineContentGoesIntoANewClip)
{
    ASSERT_EQ(Parse(u"<MovieClip id='clip' pos='10,0' instance='c1'>" + Square(u"") + u"</Frame>" +
                    Square(u"pos='5,5'") + u"</MovieClip><Label name='after'/>"),
              1);
    EXPECT_EQ(RootRecords(), "P7 d1 #2 @200,0 c1 / L:after");
    MovieClipClass* clip = PlacedClip(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Records(clip), "P5 d1 #4 @0,0 / | / P5 d2 #4 @100,100");
    // Only the first frame counts for the clip's bounds.
    EXPECT_EQ(clip->GetBounds()->xmax, 400);
    EXPECT_EQ(clip->exportName, std::string("clip"));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MovieClipTag, NestedInlineClipsEachEndAtTheirOwnClosingTag)
{
    ASSERT_EQ(Parse(u"<MovieClip><MovieClip>" + Square(u"") +
                    u"</MovieClip><Label name='outer'/></MovieClip>"
                    u"<Label name='root'/>"),
              1);
    EXPECT_EQ(RootRecords(), "P5 d1 #2 @0,0 / L:root");
    MovieClipClass* outer = PlacedClip(0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(Records(outer), "P5 d1 #4 @0,0 / L:outer");
    MovieClipClass* inner = static_cast<MovieClipClass*>(PlacedObject(outer, 0));
    ASSERT_EQ(inner->kind, OBJECT_MOVIECLIP);
    EXPECT_EQ(Records(inner), "P5 d1 #6 @0,0");
}

TEST_F(MovieClipTag, FilesAndMerging)
{
    std::u16string part = WriteFile("part.mml",
                                    "<Shape><FillColor color='#ff0000'/><Rect pos='0,0' size='2,2'/></Shape>"
                                    "<Media size='30,40'/>");
    ASSERT_EQ(Parse(u"<MovieClip src='" + part + u"' flags='nativesize'/>"), 1);
    MovieClipClass* clip = PlacedClip(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Records(clip), "P5 d1 #4 @0,0");
    EXPECT_EQ(clip->GetBounds()->xmax, 600);
    EXPECT_EQ(clip->GetBounds()->ymax, 800);

    // Merged: the file's placements join the current clip, and later
    // automatic depths go above them.
    DictionaryClass movie;
    movie.CreateRoot();
    std::u16string text = u"<MovieClip src='" + part + u"' flags='merge'/><MovieClip flags='merge'>" +
                          Square(u"depth='9'") + u"</MovieClip>" + Square(u"");
    ASSERT_EQ(ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                            &env),
              1);
    EXPECT_EQ(Records(movie.Root()), "P5 d1 #3 @0,0 / P5 d9 #5 @0,0 / P5 d10 #5 @0,0");
}

TEST_F(MovieClipTag, FailedContentIsNeverPlaced)
{
    ASSERT_EQ(Parse(u"<MovieClip src='missing.mml'/><MovieClip><Media width='5'/><Button><Media/></Button>"
                    u"<Label name='inside'/></MovieClip><Label name='after'/>"),
              1);
    // Neither clip is placed; the failed inline content is not parsed into
    // the root either.
    EXPECT_EQ(RootRecords(), "L:after");
    std::vector<int> codes = Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 91), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 85), codes.end());
    // Both clips were released from the dictionary.
    int clips = 0;
    for (uint32_t i = 1; i < dictionary.EntryCount(); i++)
        if (dictionary.EntryAt(int32_t(i))->object) clips++;
    EXPECT_EQ(clips, 0);
}

}  // namespace

namespace {

TEST_F(MovieClipTag, EmptyElementsEndAtOnce)
{
    ASSERT_EQ(Parse(u"<MovieClip id='c'/><Button id='b'/><Label name='after'/>" + Square(u"")), 1);
    EXPECT_EQ(RootRecords(), "P5 d1 #2 @0,0 / P5 d2 #3 @0,0 / L:after / P5 d3 #4 @0,0");
    ASSERT_NE(PlacedClip(0), nullptr);
    ASSERT_NE(PlacedButton(1), nullptr);
    EXPECT_EQ(PlacedButton(1)->records.count, 0u);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
