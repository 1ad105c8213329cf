// <Button>, <State>, </Button>: button records per state, the hit copy of
// wrapped characters, the placement of the button, and the warnings.
#include <gtest/gtest.h>

#include "engine/log_codes.h"
#include "tag_test_support.h"

namespace {

using ButtonTag = TagTest;

// State bits in the records: up 1, over 2, down 4 and hit 8, so 'over,down' gives s6; each state's
// shape takes the next depth and id, and the button itself gets id 5.
TEST_F(ButtonTag, StatesChooseTheRecords)
{
    ASSERT_EQ(Parse(u"<Button pos='10,10' type='menu' instance='b'>"
                    u"<State type='up'>" +
                    Square(u"") +
                    u"</State>"
                    u"<State type='over,down'>" +
                    Square(u"", 20, u"#00ff00") +
                    u"</State>"
                    u"<State type='hit'>" +
                    Square(u"pos='5,5'", 30) +
                    u"</State>"
                    u"</Button><Label name='after'/>"),
              1);
    EXPECT_EQ(RootRecords(), "P7 d1 #5 @200,200 b / L:after");
    ButtonClass* button = PlacedButton(0);
    ASSERT_NE(button, nullptr);
    // The hit square's pos 5,5 becomes @100,100 at 20 twips a unit, while the button's own pos
    // 10,10 shows only in its placement, @200,200.
    EXPECT_EQ(ButtonRecords(button), "s1 d1 #2 @0,0 / s6 d2 #3 @0,0 / s8 d3 #4 @100,100");
    EXPECT_EQ(button->trackAsMenu, 1);
    // The bounds of the up state.
    EXPECT_EQ(button->GetBounds()->xmax, 400);
    EXPECT_TRUE(Messages().empty());
}

// With no <State>, each child gets all four state bits, 1+2+4+8 = 15.
TEST_F(ButtonTag, WithoutStatesEverythingIsInAllStates)
{
    ASSERT_EQ(Parse(u"<Origin pos='50,50'/><Button>" + Square(u"") + u"</Button>"), 1);
    ButtonClass* button = PlacedButton(0);
    ASSERT_NE(button, nullptr);
    // Inside the button the origin does not count; the button itself is
    // placed at the origin.
    EXPECT_EQ(ButtonRecords(button), "s15 d1 #2 @0,0");
    // The origin 50,50 becomes 1000 twips on each axis for the button's placement.
    EXPECT_EQ(RootRecords(), "P5 d1 #3 @1000,1000");
}

TEST_F(ButtonTag, WrappedCharactersAreRepeatedForTheHitState)
{
    ASSERT_EQ(Parse(Square(u"id='sq' flags='define'") + u"<Button><Place id='sq' instance='x'/></Button>"), 1);
    ButtonClass* button = PlacedButton(1);
    ASSERT_NE(button, nullptr);
    // The placed 'sq' becomes character 3 in all four states, and the hit state gets shape 2 again
    // at depth 10001.
    EXPECT_EQ(ButtonRecords(button), "s15 d1 #3 @0,0 / s8 d10001 #2 @0,0");
}

TEST_F(ButtonTag, Warnings)
{
    struct Case {
        const char16_t* text;
        std::vector<int> codes;
    } cases[] = {
        {u"</Button>", {96}},
        {u"<State/>", {97}},
        {u"</State>", {98}},
        {u"<Button><Button></Button>", {95}},
        {u"<Button></Frame><Label name='x'/></Button>", {87, 88}},
        {u"<Button><MovieClip id='c'></MovieClip></Button>", {90}},
        {u"<Button><Place id='c' ratio='2'/></Button>", {117}},
    };
    // Each case gets a cleared log and a movie of its own, so codes and definitions from one case
    // cannot reach the next.
    for (const Case& c : cases) {
        env.Clear();
        DictionaryClass movie;
        movie.CreateRoot();
        // The return value is ignored: only the codes logged for the text are compared, in order.
        ParseMMLMedia(1, c.text, u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie, &env);
        EXPECT_EQ(Codes(), c.codes) << U8(c.text);
    }
}

TEST_F(ButtonTag, TagsRefusedInsideAButton)
{
    struct Case {
        const char16_t* text;
        int code;
        const char* message;
    } cases[] = {
        {u"</Frame>", kEndFrameInButtonCode, "</Frame> tag not allowed inside a button at line 1"},
        {u"<Label name='x'/>", kLabelInButtonCode, "<Label> tag not allowed inside a button at line 1"},
        {u"<Use id='sq'/>", kUseInButtonCode, "<Use> tag not allowed inside a button at line 1"},
        {u"<Move depth='1'/>", kMoveInButtonCode, "<Move> tag not allowed inside a button at line 1"},
        {u"<Remove depth='1'/>", kRemoveInButtonCode, "<Remove> tag not allowed inside a button at line 1"},
        {u"<Quit/>", kQuitInButtonCode, "<Quit/> tag not allowed inside a button at line 1"},
        {u"</Media>", kEndMediaInButtonCode, "</Media> tag not allowed inside a button at line 1"},
        {u"<Media>", kMediaInButtonCode, "<Media> tag not allowed inside a button at line 1"},
    };
    // As above, each refused tag is parsed into a fresh movie with a cleared log.
    for (const Case& c : cases) {
        env.Clear();
        DictionaryClass movie;
        movie.CreateRoot();
        const std::u16string text = u"<Button>" + std::u16string(c.text) + u"</Button>";
        ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie, &env);
        // Asserted first so that the next lines never index an empty list.
        ASSERT_FALSE(Messages().empty()) << U8(c.text);
        EXPECT_EQ(Messages()[0].code, c.code) << U8(c.text);
        EXPECT_EQ(Messages()[0].message, c.message) << U8(c.text);
    }
}

TEST_F(ButtonTag, HitStateClipsAndRatiosWarn)
{
    // The clip is defined at depth 1 and then removed, so it exists when the hit state places it;
    // the clip and the ratio each add a code.
    ASSERT_EQ(Parse(u"<MovieClip id='c' flags='' depth='1'></MovieClip><Remove/>"
                    u"<Button><State type='hit'><Place id='c' ratio='2'/></State></Button>"),
              1);
    EXPECT_EQ(Codes(), (std::vector<int>{118, 119}));
}

}  // namespace

namespace {

// A document that ends before </Button> leaves an unfinished button behind;
// the input releases it (the sanitizer build reports a leak otherwise).
TEST_F(ButtonTag, UnfinishedButtonIsReleased)
{
    // The result is not checked: the document ends with the button still open, and nothing may be
    // placed.
    Parse(u"<Button><State type='up'>" + Square(u"") + u"</State>");
    EXPECT_EQ(PlacedButton(0), nullptr);
}

}  // namespace
