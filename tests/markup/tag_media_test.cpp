// <Media>: stage settings into unset media.* variables, only in base movies;
// the version only rises; the display-list state starts afresh.
#include <gtest/gtest.h>

#include "tag_test_support.h"

namespace {

using MediaTag = TagTest;

TEST_F(MediaTag, FillsUnsetVariables)
{
    ASSERT_EQ(Parse(u"<Media width='400' height='300' color='#336699' framerate='12.5' debug='yes' protect='no' "
                    u"compress='yes' version='6'/>"),
              1);
    // Sizes are stored multiplied by 20, the scale passed to the parser: 400 becomes 8000, 300
    // becomes 6000.
    EXPECT_EQ(Var(u"media.width"), "8000");
    EXPECT_EQ(Var(u"media.height"), "6000");
    EXPECT_EQ(Var(u"media.color"), "#336699");
    EXPECT_EQ(Var(u"media.framerate"), "12.5");
    EXPECT_EQ(Var(u"media.debug"), "1");
    EXPECT_EQ(Var(u"media.protect"), "0");
    EXPECT_EQ(Var(u"media.compress"), "6");
    EXPECT_EQ(Var(u"media.flash.version"), "6");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MediaTag, KeepsWhatThePageSet)
{
    // Variables set beforehand win, whatever form they take; height was unset, so it still comes
    // from size: 300 × 20 = 6000.
    Set(u"media.width", u"100");
    Set(u"media.compress", u"no");
    Set(u"media.color", u"#000000");
    ASSERT_EQ(Parse(u"<Media size='400,300' color='#ffffffff' compress='3'/>"), 1);
    EXPECT_EQ(Var(u"media.width"), "100");
    EXPECT_EQ(Var(u"media.height"), "6000");
    EXPECT_EQ(Var(u"media.compress"), "no");
    EXPECT_EQ(Var(u"media.color"), "#000000");
}

TEST_F(MediaTag, ValuesAsWritten)
{
    struct Case {
        const char16_t* attributes;
        const char16_t* variable;
        const char* value;
    } cases[] = {
        {u"framerate='0.00001'", u"media.framerate", "0"},
        {u"framerate='24'", u"media.framerate", "24"},
        {u"compress='3'", u"media.compress", "3"},
        {u"compress='false'", u"media.compress", "0"},
        {u"color='#12345678'", u"media.color", "#345678"},
        {u"color='#123'", u"media.color", "<unset>"},
        {u"debug='0'", u"media.debug", "0"},
        {u"width='10.5'", u"media.width", "210"},
        {u"size='1'", u"media.width", "<unset>"},
    };
    for (const Case& c : cases) {
        // Each case gets its own empty environment and movie, so no variable carries over from an
        // earlier case.
        EnvStoreClass fresh;
        DictionaryClass movie;
        movie.CreateRoot();
        std::u16string text = std::u16string(u"<Media ") + c.attributes + u"/>";
        ASSERT_EQ(ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                                &fresh),
                  1);
        const char16_t* value = fresh.data.GetVarString(c.variable);
        // An unset variable reads as "<unset>": '#123' and a one-number size store nothing, and an
        // eight-digit colour keeps its last six digits.
        EXPECT_EQ(value ? U8(value) : std::string("<unset>"), c.value) << U8(c.attributes);
    }
}

TEST_F(MediaTag, VersionOnlyRises)
{
    // Within one parse, version 5 after 6 leaves 6; a later parse with 7 raises it.
    ASSERT_EQ(Parse(u"<Media version='6'/><Media version='5'/>"), 1);
    EXPECT_EQ(Var(u"media.flash.version"), "6");
    ASSERT_EQ(Parse(u"<Media version='7'/>"), 1);
    EXPECT_EQ(Var(u"media.flash.version"), "7");
}

TEST_F(MediaTag, OnlyBaseMoviesSetTheStage)
{
    // Generated markup (flag 1 clear) sets nothing; the version still rises.
    ASSERT_EQ(Parse(u"<Media width='400' version='6'/>", kIncludeFlagsInjectData), 1);
    // With the inject flags the width stays unset, yet the version is still raised to 6.
    EXPECT_EQ(Var(u"media.width"), "<unset>");
    EXPECT_EQ(Var(u"media.flash.version"), "6");
}

TEST_F(MediaTag, InsideAButtonFailsTheDocument)
{
    // <Media> inside <Button> makes the whole parse return 0 and logs just code 85.
    ASSERT_EQ(Parse(u"<Button><Media width='10'/></Button>"), 0);
    EXPECT_EQ(Codes(), std::vector<int>{85});
}

TEST_F(MediaTag, EmptiesTheDepthNames)
{
    // <Media> forgets the depth name 'a' set by <Place>, so the later <Remove depth='a'/> logs
    // code 127.
    ASSERT_EQ(Parse(Square(u"id='sq' flags='define'") + u"<Place id='sq' depth='a'/><Media/><Remove depth='a'/>"), 1);
    EXPECT_EQ(Codes(), std::vector<int>{127});
}

}  // namespace
