// <Place>: the character, depths and their names, transform, placepoint,
// size fitting, layout, wrappers for names and backgrounds, exports, flags,
// clip scripts and component parameters, and its errors.
#include <gtest/gtest.h>

#include "foundation/mfile.h"
#include "markup/tag_helpers.h"
#include "script/script.h"
#include "tag_test_support.h"

namespace {

using PlaceTag = TagTest;

// A 40 x 20 unit box without a line, defined as "box" (id 2: every input
// takes an id of its own first), not placed.
const char16_t kBox[] =
    u"<Shape id='box' flags='define'><LineClear/><FillColor color='#00ff00'/>"
    u"<Rect pos='0,0' size='40,20'/></Shape>";

TEST_F(PlaceTag, DepthsNamesAndTheirRemoval)
{
    ASSERT_EQ(Parse(std::u16string(kBox) + u"<Place id='box' depth='top'/><Place id='box' depth='top'/>"
                                           u"<Place id='box' depth='7'/><Remove depth='top'/>"),
              1);
    EXPECT_EQ(RootRecords(), "F #2 / P5 d1 #2 @0,0 / P5 d2 #2 @0,0 / P5 d7 #2 @0,0 / R d2");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PlaceTag, PlacepointPutsTheReferencePointOnThePosition)
{
    struct Case {
        const char16_t* attributes;
        const char* record;
    } cases[] = {
        {u"pos='100,100' placepoint='center'", "P5 d1 #2 @1600,1800"},
        {u"pos='100,100' placepoint='right bottom'", "P5 d1 #2 @1200,1600"},
        {u"pos='100,100' placepoint='center top'", "P5 d1 #2 @1600,2000"},
        {u"pos='100,100' placepoint='origin'", "P5 d1 #2 @2000,2000"},
        {u"pos='100,100'", "P5 d1 #2 @2000,2000"},
        // Doubled by scale: the reference point moves with it.
        {u"pos='100,100' scale='2' placepoint='center'", "P5 d1 #2 @1200,1600 m131072,0,0,131072"},
    };
    for (const Case& c : cases) {
        DictionaryClass movie;
        movie.CreateRoot();
        std::u16string text = std::u16string(kBox) + u"<Place id='box' " + c.attributes + u"/>";
        ASSERT_EQ(ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                                &env),
                  1);
        ASSERT_EQ(movie.Root()->records.count, 2u);
        EXPECT_EQ(RecordText(movie.Root()->RecordAt(1)), c.record) << U8(c.attributes);
    }
}

TEST_F(PlaceTag, SizeFitsTheCharacter)
{
    struct Case {
        const char16_t* size;
        const char* matrix;
    } cases[] = {
        {u"80,40", " m131072,0,0,131072"},  {u"80", " m131072,0,0,131072"},  // height follows
        {u",10", " m32768,0,0,32768"},                                       // width follows
        {u"50%,100%", " m32768,0,0,65536"}, {u"40,20", ""},                  // its own size
        {u"0,0", " m1638,0,0,3276"},                                         // at least one unit
    };
    for (const Case& c : cases) {
        DictionaryClass movie;
        movie.CreateRoot();
        std::u16string text = std::u16string(kBox) + u"<Place id='box' size='" + c.size + u"'/>";
        ASSERT_EQ(ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                                &env),
                  1);
        EXPECT_EQ(RecordText(movie.Root()->RecordAt(1)), std::string("P5 d1 #2 @0,0") + c.matrix) << U8(c.size);
    }
}

TEST_F(PlaceTag, VerticalAndHorizontalLayout)
{
    std::u16string shape = Square(u"id='sq' flags='define'");
    ASSERT_EQ(Parse(shape + u"<AutoLayout type='v' spacing='5'/><Place id='sq'/><Place id='sq'/><Place id='sq'/>"), 1);
    EXPECT_EQ(RootRecords(), "F #2 / P5 d1 #2 @0,0 / P5 d2 #2 @0,500 / P5 d3 #2 @0,1000");

    DictionaryClass movie;
    movie.CreateRoot();
    std::u16string text = shape +
                          u"<AutoLayout type='h' pos='10,10' spacing='0'/><Place id='sq'/><Place id='sq'/>"
                          u"<Remove/><Place id='sq'/>";
    ASSERT_EQ(ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                            &env),
              1);
    // <Remove/> takes both off, newest first, and restarts at the layout start.
    EXPECT_EQ(Records(movie.Root()), "F #2 / P5 d1 #2 @200,200 / P5 d2 #2 @600,200 / R d2 / R d1 / P5 d3 #2 @200,200");
}

TEST_F(PlaceTag, LayoutWithDefaultPlacepointAndFixedPositions)
{
    std::u16string shape = Square(u"id='sq' flags='define'");
    // Centred in a column: the horizontal centre on x = 0, the top edge on
    // the cursor. A fixed position takes no default placepoint and moves the
    // cursor below the character.
    ASSERT_EQ(Parse(shape + u"<AutoLayout type='v' align='center' spacing='0'/><Place id='sq'/>"
                            u"<Place id='sq' pos='0,100'/><Place id='sq'/>"),
              1);
    EXPECT_EQ(RootRecords(), "F #2 / P5 d1 #2 @-200,0 / P5 d2 #2 @0,2000 / P5 d3 #2 @-200,2400");
}

TEST_F(PlaceTag, ANamedShapeIsWrappedInAClip)
{
    ASSERT_EQ(Parse(std::u16string(kBox) + u"<Place id='box' instance='a' pos='5,5'/>"), 1);
    EXPECT_EQ(RootRecords(), "F #2 / P7 d1 #3 @100,100 a");
    MovieClipClass* wrapper = PlacedClip(1);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Records(wrapper), "P1 d1 #2 @0,0");
    EXPECT_EQ(wrapper->GetBounds()->xmax, 800);

    // A clip takes its name itself; explicit depths do not move the
    // automatic ones.
    DictionaryClass movie;
    movie.CreateRoot();
    ASSERT_EQ(ParseMMLMedia(1, u"<MovieClip id='c' flags='' depth='4' name='n'></MovieClip><Place id='c' name='m'/>",
                            u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie, &env),
              1);
    EXPECT_EQ(Records(movie.Root()), "P7 d4 #2 @0,0 n / P7 d1 #2 @0,0 m");
}

TEST_F(PlaceTag, BackgroundBoxGoesBehindTheCharacter)
{
    ASSERT_EQ(Parse(std::u16string(kBox) + u"<Place id='box' background='#0000ff'/>"), 1);
    EXPECT_EQ(RootRecords(), "F #2 / P5 d1 #4 @0,0");
    MovieClipClass* wrapper = PlacedClip(1);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Records(wrapper), "P1 d1 #3 @0,0 / P1 d2 #2 @0,0");
}

TEST_F(PlaceTag, ExportsFlagsAndIncludes)
{
    ASSERT_EQ(Parse(std::u16string(kBox) + u"<Place id='box' export='Box'/><Place id='#2' flags='noplace'/>"
                                           u"<Place id='box' flags='mask'/>"),
              1);
    EXPECT_EQ(RootRecords(), "F #2 / E #2 Box / P5 d1 #2 @0,0 / F #2");

    // A document included by <Include> names characters but places none.
    std::u16string lib = WriteFile("lib.mml",
                                   "<Shape id='s'><FillColor color='#ff0000'/><Rect pos='0,0' size='5,5'/>"
                                   "</Shape><Place id='s'/>");
    DictionaryClass movie;
    movie.CreateRoot();
    std::u16string text = u"<Include src='" + lib + u"'/><Place id='s' pos='1,1'/>";
    ASSERT_EQ(ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                            &env),
              1);
    EXPECT_EQ(Records(movie.Root()), "P5 d1 #3 @20,20");
}

TEST_F(PlaceTag, Errors)
{
    ASSERT_EQ(Parse(u"<Place/><Place id='nothing'/><Place id='#99'/>"
                    u"<Place id='x' component='comp'/>"),
              1);
    EXPECT_EQ(Codes(), (std::vector<int>{116, 117, 117, 117}));
    EXPECT_EQ(Messages()[1].message, "Unknown id 'nothing' at line 1");
    EXPECT_EQ(Root()->records.count, 0u);
}

TEST_F(PlaceTag, ColourTransformAndRatio)
{
    ASSERT_EQ(Parse(std::u16string(kBox) + u"<Place id='box' alpha='50' ratio='3'/>"), 1);
    const ControlRecord* r = Root()->RecordAt(1);
    ASSERT_EQ(r->type, uint32_t(CONTROL_PLACE));
    EXPECT_EQ(r->place.flags, 0x4du);
    EXPECT_EQ(r->place.ratio, 3u);
    EXPECT_EQ(r->place.cxform.alpha.multiply, 127);
}

TEST_F(PlaceTag, ClipScriptsRaiseTheVersion)
{
    Set(u"media.flash.version", u"4");
    ASSERT_EQ(Parse(std::u16string(kBox) +
                    u"<MovieClip id='c'></MovieClip>"
                    u"<Place id='c'>\n<Script type='load'>x = 1;</Script>\n"
                    u"<Script type='keyPress' key='a'>y = 2;</Script>\n</Place><Label name='after'/>"),
              1);
    ASSERT_EQ(Root()->records.count, 4u);
    const PlaceRecord& p = Root()->RecordAt(2)->place;
    ASSERT_TRUE(p.flags & PLACE_CLIP_ACTIONS);
    ASSERT_EQ(p.clipActions->count, 2u);
    EXPECT_EQ(p.clipActions->items[0].eventFlags, uint32_t(CLIP_EVENT_LOAD));
    EXPECT_EQ(p.clipActions->items[1].eventFlags, uint32_t(CLIP_EVENT_KEY_PRESS));
    EXPECT_EQ(p.clipActions->items[1].keyCode, uint32_t('a'));
    EXPECT_EQ(p.clipActions->items[0].action->state, 0);
    EXPECT_EQ(Var(u"media.flash.version"), "5");
    EXPECT_EQ(RecordText(Root()->RecordAt(3)), "L:after");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PlaceTag, AFailedClipScriptLeavesThePlacementWithoutActions)
{
    ASSERT_EQ(Parse(u"<MovieClip id='c'></MovieClip><Place id='c'><Script type='load'>x = = ;</Script></Place>"), 1);
    const PlaceRecord& p = Root()->RecordAt(1)->place;
    EXPECT_FALSE(p.flags & PLACE_CLIP_ACTIONS);
    std::vector<int> codes = Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 123);
}

// The element that ended the clip scripts is turned back for the main loop;
// the message about them names that element's own line.
TEST_F(PlaceTag, AFailedClipScriptIsToldAtTheLineOfTheElementAfterIt)
{
    struct Case {
        const char16_t* children;
        const char* message;
    } cases[] = {
        {u"\n<Script type='bogus'>x = 1;</Script></Place>", "Error compiling <Place> script at line 3"},
        {u"\n<Script type='load'>x = = ;</Script>\n<Label name='a'/>", "Error compiling <Place> script at line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_EQ(Parse(u"<MovieClip id='c'></MovieClip>\n<Place id='c'>" + std::u16string(c.children)), 1);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back().code, 123);
        EXPECT_EQ(Messages().back().message, c.message);
    }
}

TEST_F(PlaceTag, AnEmptyPlaceDoesNotTakeItsNextSiblingAsChild)
{
    ASSERT_EQ(Parse(u"<MovieClip id='c'></MovieClip><Place id='c'/><Script type='load'>x = 1;</Script>"
                    u"<Label name='after'/>"),
              1);
    const PlaceRecord& p = Root()->RecordAt(1)->place;
    EXPECT_FALSE(p.flags & PLACE_CLIP_ACTIONS);
    EXPECT_EQ(RecordText(Root()->RecordAt(Root()->records.count - 1)), "L:after");
}

TEST_F(PlaceTag, ParametersBecomeAnInitializeScript)
{
    ASSERT_EQ(Parse(u"<MovieClip id='c'></MovieClip><Place id='c'><Param name='label' value='Say &quot;hi&quot;'/>"
                    u"<Param name='size' value='12'/><Param value='lost'/></Place>"),
              1);
    const PlaceRecord& p = Root()->RecordAt(1)->place;
    ASSERT_TRUE(p.flags & PLACE_CLIP_ACTIONS);
    ASSERT_EQ(p.clipActions->count, 1u);
    EXPECT_EQ(p.clipActions->items[0].eventFlags, uint32_t(CLIP_EVENT_INITIALIZE));
    EXPECT_EQ(p.clipActions->items[0].action->state, 0);
    EXPECT_EQ(Codes(), std::vector<int>{136});
}

TEST(ParamValue, IsAlwaysAValidLiteral)
{
    struct Case {
        const char16_t* value;
        const char16_t* script;
    } cases[] = {
        {u"#ff00ff", u"0xff00ff"},
        {u"#xyz", u"\"#xyz\""},
        {u"#", u"\"#\""},
        {u"12", u"12"},
        {u" -1.5e3 ", u"-1.5e3"},
        {u"12px", u"\"12px\""},
        {u"1-2", u"\"1-2\""},
        {u"e", u"\"e\""},
        {u"[1,2]", u"[1,2]"},
        {u"{a:1}", u"{a:1}"},
        {u"TRUE", u"true"},
        {u"false", u"false"},
        {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
        {u"it's", u"\"it\\'s\""},
        {u"a\\b", u"\"a\\\\b\""},
        {u"one\ntwo\r\tx", u"\"one\\ntwo\\r\\tx\""},
        {u"a\x01"
         u"b",
         u"\"a\\x01b\""},
        {u"\x01", u"\"\""},  // control characters count as blanks at the ends
        {u"", u"\"\""},
    };
    for (const Case& c : cases) {
        MFileClass out;
        ASSERT_EQ(MMLParseParamValue(c.value, &out), 1);
        out.mputwc(0);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.mgetstartpointer())), c.script) << U8(c.value);
    }
}

}  // namespace

namespace {

TEST_F(PlaceTag, ScriptsOfAPlacementNotMadeAreSkipped)
{
    ASSERT_EQ(Parse(u"<Place id='missing'><Script type='load'>x = 1;</Script></Place><Label name='after'/>"), 1);
    EXPECT_EQ(Codes(), std::vector<int>{117});  // the script is not reported as a frame script
    EXPECT_EQ(RootRecords(), "L:after");
}

}  // namespace

namespace {

TEST_F(PlaceTag, SizeAndPlacepointSkipCharactersWithoutArea)
{
    std::u16string flat = WriteFile("flat.mml", "<Media size='0,10'/>");
    ASSERT_EQ(Parse(u"<MovieClip id='empty'></MovieClip><MovieClip id='flat' flags='nativesize' src='" + flat +
                    u"'/><Remove/>"
                    u"<Place id='empty' pos='10,10' size='50,50' placepoint='center'/>"
                    u"<Place id='flat' pos='10,10' size='50,50' placepoint='center'/>"),
              1);
    const uint32_t n = Root()->records.count;
    ASSERT_GE(n, 2u);
    EXPECT_EQ(RecordText(Root()->RecordAt(n - 2)), "P5 d3 #2 @200,200");
    EXPECT_EQ(RecordText(Root()->RecordAt(n - 1)), "P5 d4 #4 @200,200");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PlaceTag, SizeAndPlacepointOfACharacterAcrossTheWholeRange)
{
    // A box at the far end of the coordinate range and one across it: the
    // clip is wider than 32 bits count. Fitting and the placepoint work on it.
    ASSERT_EQ(Parse(u"<MovieClip id='wide' flags='define'>"
                    u"<Shape pos='-3e38,-3e38'><FillColor color='#00ff00'/><Rect pos='0,0' size='10,10'/></Shape>"
                    u"<Shape pos='0,0'><FillColor color='#00ff00'/><Rect pos='0,0' size='3e38,3e38'/></Shape>"
                    u"</MovieClip>"
                    u"<Place id='wide' size='100,100' placepoint='center'/>"
                    u"<Place id='wide' placepoint='right bottom' pos='5,5'/>"),
              1);
    const uint32_t n = Root()->records.count;
    ASSERT_GE(n, 2u);
    EXPECT_EQ(RecordText(Root()->RecordAt(n - 2)).rfind("P5 d1 #", 0), 0u) << RecordText(Root()->RecordAt(n - 2));
    EXPECT_EQ(RecordText(Root()->RecordAt(n - 1)).rfind("P5 d2 #", 0), 0u) << RecordText(Root()->RecordAt(n - 1));
}

}  // namespace

namespace {

// A document parsed into a movie of its own: the log codes, the root's
// records and those of the first clip the root places.
struct AloneResult {
    std::vector<int> codes;
    std::string root;
    std::string clip;
};

AloneResult ParseAlone(const std::u16string& text)
{
    EnvStoreClass env;
    DictionaryClass dictionary;
    dictionary.SetEnvironment(&env);
    AloneResult out;
    if (dictionary.CreateRoot() != 1) return out;
    EXPECT_EQ(ParseMMLMedia(1, text.c_str(), u"*/test", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr,
                            &dictionary, &env),
              1);
    for (uint32_t i = 0; i < env.GetLogCount(); i++) out.codes.push_back(env.GetLogRecordAt(i)->code);
    MovieClipClass* root = dictionary.Root();
    out.root = Records(root);
    for (uint32_t i = 0; i < root->records.count; i++) {
        MovieObjectClass* object = PlacedObject(root, i);
        if (object && object->kind == OBJECT_MOVIECLIP) {
            out.clip = Records(static_cast<MovieClipClass*>(object));
            break;
        }
    }
    return out;
}

}  // namespace

TEST_F(PlaceTag, AClipIsNeverPlacedInsideItself)
{
    // The first clip of a document gets id 2. What would close a loop is
    // refused (117) and the rest of the document goes on.
    struct Case {
        std::u16string markup;
        std::vector<int> codes;
        const char* root;
        const char* clip;  // the records of the clip the root places
    } cases[] = {
        {u"<MovieClip><Place id='#2'/><Label name='x'/></MovieClip>", {117}, "P5 d1 #2 @0,0", "L:x"},
        // The inner clip may show the outer one, but then cannot go into it.
        {u"<MovieClip><MovieClip><Place id='#2'/></MovieClip><Label name='x'/></MovieClip>",
         {117},
         "P5 d1 #2 @0,0",
         "L:x"},
        // A button inside the clip cannot show the clip.
        {u"<MovieClip><Button><Place id='#2'/></Button></MovieClip>", {117}, "P5 d1 #2 @0,0", "P5 d1 #4 @0,0"},
        // The root holds everything: it is never placed.
        {u"<MovieClip><Place id='#0'/></MovieClip><Place id='#0'/>", {117, 117}, "P5 d1 #2 @0,0", ""},
        // Characters that do not hold the clip are placed as always.
        {std::u16string(kBox) + u"<MovieClip><Place id='box'/></MovieClip><MovieClip><Place id='#3'/></MovieClip>",
         {},
         "F #2 / P5 d1 #3 @0,0 / P5 d2 #5 @0,0",
         "P5 d1 #2 @0,0"},
    };
    for (const Case& c : cases) {
        const AloneResult r = ParseAlone(c.markup);
        EXPECT_EQ(r.codes, c.codes) << U8(c.markup);
        EXPECT_EQ(r.root, c.root) << U8(c.markup);
        EXPECT_EQ(r.clip, c.clip) << U8(c.markup);
    }
}
