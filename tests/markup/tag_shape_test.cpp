// <Shape> and its drawing sub-tags: default line, paths, curves, circles,
// ellipses, arcs, rectangles, styles, gradients, sharing, shape files and the
// sub-tag warnings.
#include <gtest/gtest.h>

#include "tag_test_support.h"

namespace {

using ShapeTag = TagTest;

// The commands of the one shape a document places.
class ShapeDrawing : public TagTest {
protected:
    // Parses the sub-tags inside one <Shape> into a fresh movie dictionary of its own and returns
    // the command text of the first object placed, or "<failed>" or "<nothing placed>" as markers;
    // messages still go to the fixture's env, so they build up across calls.
    std::string Draw(const std::u16string& subTags)
    {
        DictionaryClass movie;
        movie.CreateRoot();
        std::u16string text = u"<Shape>" + subTags + u"</Shape>";
        if (ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                          &env) != 1)
            return "<failed>";
        // Only a placed object of kind OBJECT_SHAPE gives commands.
        MovieObjectClass* object = PlacedObject(movie.Root(), 0);
        if (!object || object->kind != OBJECT_SHAPE) return "<nothing placed>";
        return Commands(static_cast<ShapeClass*>(object));
    }
};

TEST_F(ShapeDrawing, PathsAndPrimitives)
{
    struct Case {
        const char16_t* subTags;
        const char* commands;
    } cases[] = {
        // The first drawing sub-tag brings a line of the default text colour;
        // a move to the pen (which starts at 0,0) is not recorded.
        {u"<Rect pos='0,0' size='10,10'/>", "S0 L200,0 L200,200 L0,200 L0,0"},
        {u"<Rect pos='1,2' pos1='3,4'/>", "S0 M20,40 L60,40 L60,80 L20,80 L20,40"},
        {u"<LineStyle color='#ff0000' width='2'/><Line path='0,0 10,0 10,10'/>", "S0 L200,0 L200,200"},
        {u"<LineStyle color='#ff0000'/><MoveTo pos='1,1'/><LineTo path='10 0 10 10'/>", "S0 M20,20 L200,0 L200,200"},
        {u"<Line pos='0,0, 5,5'/>", "S0 L100,100"},
        {u"<Curve path='0,0 10,0 10,10'/>", "S0 C200,0,200,200"},
        {u"<MoveTo pos='0,0'/><CurveTo path='10,0 10,10 0,10 0,0'/>", "S0 C200,0,200,200 C0,200,0,0"},
        {u"<Curve type='bezier' path='0,0 10,0 10,10 0,10'/>", "S0 Q"},
        {u"<RectEx pos='0 0 1 1 2 2 3 3'/>", "S0 L20,0 L20,20 L0,20 L0,0 M40,40 L60,40 L60,60 L40,60 L40,40"},
        {u"<If test='0'><Rect pos='0,0' size='5,5'/></If><Rect pos='0,0' size='1,1'/>", "S0 L20,0 L20,20 L0,20 L0,0"},
        {u"<LineClear/><FillColor color='#ff0000'/><Rect pos='0,0' size='1,1'/>", "S-1 F0/1 L20,0 L20,20 L0,20 L0,0"},
        {u"<LineClear/><FillColor color='#ff0000' side='left'/><FillColor color='#00ff00' side='right'/>"
         u"<FillClear side='left'/><Rect pos='0,0' size='1,1'/>",
         "S-1 F0/0 F1/1 F-1/0 L20,0 L20,20 L0,20 L0,0"},
        {u"<LineClear/><FillColor color='#ff0000'/><FillClear/><Rect pos='0,0' size='1,1'/>",
         "S-1 F0/1 F-1/0 F-1/1 L20,0 L20,20 L0,20 L0,0"},
        // A palette is a style choice: no default line.
        {u"<Palette/><Rect pos='0,0' size='1,1'/>", "P1 L20,0 L20,20 L0,20 L0,0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Draw(c.subTags), c.commands) << U8(c.subTags);
    // None of the cases logs a message.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ShapeDrawing, CirclesEllipsesAndArcsStartWhereExpected)
{
    struct Case {
        const char16_t* subTags;
        const char* start;
    } cases[] = {
        {u"<Circle diameter='10'/>", "S0 M100,0"},
        {u"<Circle radius='5' center='10,10'/>", "S0 M300,200"},
        {u"<Ellipse radius='10,5' scale='2'/>", "S0 M400,0"},
        {u"<Ellipse size='20'/>", "S0 M200,0"},
        {u"<Slice radius='10' startAngle='0' endAngle='90'/>", "S0 L200,0 C"},
        {u"<Arc radius='10' startAngle='90' endAngle='180'/>", "S0 M0,199"},  // sine in single precision
    };
    for (const Case& c : cases) {
        const std::string commands = Draw(c.subTags);
        // Only the start of the commands is compared, as long as the expected prefix.
        EXPECT_EQ(commands.substr(0, std::string(c.start).size()), c.start) << U8(c.subTags) << ": " << commands;
    }
    // Eight quadratic segments make a circle.
    const std::string circle = Draw(u"<Circle radius='5'/>");
    // Eight C commands for a whole circle.
    EXPECT_EQ(std::count(circle.begin(), circle.end(), 'C'), 8) << circle;
    // A pie slice of 90 degrees: two segments and the edges to the centre.
    const std::string slice = Draw(u"<Slice radius='10' startAngle='0' endAngle='90'/>");
    EXPECT_EQ(std::count(slice.begin(), slice.end(), 'C'), 2) << slice;
    // The slice ends with the edge back to the centre at 0,0.
    EXPECT_EQ(slice.substr(slice.size() - 4), "L0,0") << slice;
}

// A circle has one radius: a value of two numbers draws with the first and
// is told of; one of no number gives way to the diameter, as a missing one.
TEST_F(ShapeDrawing, ACirclesRadiusIsOneNumber)
{
    struct Case {
        const char16_t* subTags;
        const char16_t* same;  // draws as this
        const char* message;   // the one message ("" none)
    } cases[] = {
        {u"<Circle radius='10'/>", u"<Circle diameter='20'/>", ""},
        {u"<Circle radius='10,20'/>", u"<Circle radius='10'/>", "radius '10,20' is no number: taken as 10"},
        {u"<Circle radius='abc' diameter='20'/>", u"<Circle radius='10'/>", "radius 'abc' is no number"},
        {u"<Circle diameter='20,4'/>", u"<Circle radius='10'/>", "diameter '20,4' is no number: taken as 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.subTags));
        // The reference drawing runs before the message count is taken, so its own messages are
        // not counted.
        const std::string same = Draw(c.same);
        const size_t before = Messages().size();
        EXPECT_EQ(Draw(c.subTags), same);
        const std::vector<LoggedMessage> messages = Messages();
        // Each case logs one message or none, as its message field says.
        ASSERT_EQ(messages.size() - before, c.message[0] ? 1u : 0u);
        // When a message is expected, it is matched as a part of the logged text.
        if (c.message[0]) {
            EXPECT_NE(messages.back().message.find(c.message), std::string::npos) << messages.back().message;
        }
    }
}

// A palette that is not there is named as the template wrote it.
TEST_F(ShapeDrawing, MissingPalettesAreQuotedAsWritten)
{
    const struct {
        const char16_t* use;
        const char* quoted;
    } cases[] = {
        {u"3", "Palette '3' is not available"},
        {u" 7 ", "Palette '7' is not available"},
        {u"-1", "Palette '-1' is not available"},
        {u"4294967295", "Palette '4294967295' is not available"},
        {u"12345678901234", "Palette '12345678901234' is not available"},
        {u"two", "Palette 'two' is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.use));
        // Clear leaves only the message of this case, so exactly one is expected.
        env.Clear();
        // The Rect after the palette gives the shape something to draw.
        Draw(std::u16string(u"<Palette use='") + c.use + u"'/><Rect pos='0,0' size='1,1'/>");
        const std::vector<LoggedMessage> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages.back().message.find(c.quoted), std::string::npos) << messages.back().message;
    }
}

TEST_F(ShapeDrawing, SubTagWarningsSkipOnlyTheSubTag)
{
    struct Case {
        const char16_t* subTag;
        int code;
    } cases[] = {
        {u"<Palette use='3'/>", 31},
        {u"<MoveTo/>", 32},
        {u"<Line/>", 33},
        {u"<Curve order='counterclockwise' path='0,0 1,1 2,2'/>", 34},
        {u"<Curve/>", 35},
        {u"<Circle/>", 36},
        {u"<Ellipse radius='0'/>", 37},
        {u"<Arc/>", 38},
        {u"<Slice size='0,0'/>", 39},
        {u"<ArcTo radius='5'/>", 40},
        {u"<Arc radius='5' startAngle='0'/>", 41},
        {u"<RectEx/>", 42},
        {u"<FillGradient/>", 43},
        {u"<FillGradient control='0% #12'/>", 44},
        {u"<FillGradient control=' '/>", 45},
        {u"<Squiggle/>", 30},
    };
    // Each bad sub-tag logs just its code and is skipped; the Rect after it still draws with the
    // default line, S0.
    for (const Case& c : cases) {
        env.Clear();
        EXPECT_EQ(Draw(std::u16string(c.subTag) + u"<Rect pos='0,0' size='1,1'/>").substr(0, 2), "S0") << U8(c.subTag);
        EXPECT_EQ(Codes(), std::vector<int>{c.code}) << U8(c.subTag);
    }
    // After the loop a <Line/> with no path is again skipped, and the Rect keeps S0.
    EXPECT_EQ(Draw(u"<Line/><Rect pos='0,0' size='1,1'/>").substr(0, 2), "S0");
}

TEST_F(ShapeTag, LineStylesAndSolidFills)
{
    // Three line styles and one fill with alpha below ff.
    ASSERT_EQ(Parse(u"<Shape><LineStyle color='#80ff0000' width='2'/><LineStyle width='0.5'/>"
                    u"<LineStyle color='#00ff00'/><FillColor color='#400000ff'/>"
                    u"<Rect pos='0,0' size='1,1'/></Shape>"),
              1);
    ShapeClass* shape = PlacedShape(0);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->lineStyles->count, 3u);
    EXPECT_EQ((*shape->lineStyles)[0].color, 0x80ff0000u);
    // Width 2 is stored as 40, 0.5 as 10.
    EXPECT_EQ((*shape->lineStyles)[0].width, 40);
    EXPECT_EQ((*shape->lineStyles)[1].color, 0xff000000u);  // black when no colour is given
    EXPECT_EQ((*shape->lineStyles)[1].width, 10);
    // Six hex digits get an opaque ff as alpha.
    EXPECT_EQ((*shape->lineStyles)[2].color, 0xff00ff00u);
    // A style with no width gets 1.
    EXPECT_EQ((*shape->lineStyles)[2].width, 1);
    ASSERT_EQ(shape->fillStyles->count, 1u);
    EXPECT_EQ((*shape->fillStyles)[0].color, 0x400000ffu);
    // hasAlpha is 1 because the fill colour has alpha 0x40.
    EXPECT_EQ(shape->hasAlpha, 1);
}

TEST_F(ShapeTag, GradientFills)
{
    struct Case {
        const char16_t* attributes;
        int32_t type;
        Matrix matrix;
        int stops;
        uint8_t lastRatio;
    } cases[] = {
        {u"control='0% #000000, 100% #ffffff'", FillStyle::LINEAR, {4000, 0, 0, 4000, 1000, 1000}, 2, 255},
        {u"control='0 #000000 50 #ff0000 100 #ffffff' type='radial'",
         FillStyle::RADIAL,
         {4000, 0, 0, 4000, 1000, 1000},
         3,
         255},
        {u"control='0# #000000, 128# #ffffff'", FillStyle::LINEAR, {4000, 0, 0, 4000, 1000, 1000}, 2, 128},
        {u"control='0% #000000, 100% #ffffff' mapbox='pos(10,10) size(100,50)'",
         FillStyle::LINEAR,
         {4000, 0, 0, 2000, 1200, 700},
         2,
         255},
        {u"control='0% #000000, 100% #ffffff' mapbox='pos(10,10) size(100,50) angle(90)'",
         FillStyle::LINEAR,
         {0, 4000, -2000, 0, -299, 1200},
         2,
         255},
        // A side not above 0 is the default 100.
        {u"control='0% #000000, 100% #ffffff' mapbox='size(0,-5)'",
         FillStyle::LINEAR,
         {4000, 0, 0, 4000, 1000, 1000},
         2,
         255},
        {u"control='0% #000000, 100% #ffffff' matrix='100,0,0,25,0,0'",
         FillStyle::LINEAR,
         {8000, 0, 0, 2000, 0, 0},
         2,
         255},
        {u"control='0% #000000, 100% #ffffff' _matrix='0.01,0,0,0.02,5,5'",
         FillStyle::LINEAR,
         {13107, 0, 0, 26214, 100, 100},
         2,
         255},
        // Past the eighth stop the rest of the list is left out.
        {u"control='0# #000000, 10# #111111, 20# #222222, 30# #333333, 40# #444444, 50# #555555, 60# #666666, "
         u"70# #777777, 80# #888888, 90# #999999'",
         FillStyle::LINEAR,
         {4000, 0, 0, 4000, 1000, 1000},
         8,
         70},
    };
    for (const Case& c : cases) {
        DictionaryClass movie;
        movie.CreateRoot();
        // LineClear keeps the default line out, so the one fill is the gradient.
        std::u16string text = std::u16string(u"<Shape><LineClear/><FillGradient ") + c.attributes +
                              u"/><Rect pos='0,0' size='100,100'/></Shape>";
        ASSERT_EQ(ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                                &env),
                  1);
        MovieObjectClass* object = PlacedObject(movie.Root(), 0);
        ASSERT_NE(object, nullptr) << U8(c.attributes);
        ShapeClass* shape = static_cast<ShapeClass*>(object);
        ASSERT_EQ(shape->fillStyles->count, 1u);
        const FillStyle& fill = (*shape->fillStyles)[0];
        EXPECT_EQ(fill.type, c.type) << U8(c.attributes);
        EXPECT_EQ(fill.stopCount, c.stops) << U8(c.attributes);
        EXPECT_EQ(fill.stops[0].ratio, 0) << U8(c.attributes);
        EXPECT_EQ(fill.stops[fill.stopCount - 1].ratio, c.lastRatio) << U8(c.attributes);
        // The first stop's #000000 is stored opaque.
        EXPECT_EQ(fill.stops[0].color, 0xff000000u);
        EXPECT_TRUE(llMatrixEqual(&fill.matrix, &c.matrix))
            << U8(c.attributes) << ": " << fill.matrix.a << "," << fill.matrix.b << "," << fill.matrix.c << ","
            << fill.matrix.d << "," << fill.matrix.tx << "," << fill.matrix.ty;
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ShapeTag, IdenticalShapesAreShared)
{
    std::u16string shape = u"<Shape><FillColor color='#ff0000'/><Rect pos='0,0' size='10,10'/></Shape>";
    // Two equal shapes and a third with a colour one step apart.
    ASSERT_EQ(Parse(shape + shape + u"<Shape><FillColor color='#ff0001'/><Rect pos='0,0' size='10,10'/></Shape>"), 1);
    // The two equal shapes share dictionary entry #2 and the changed colour gets #3.
    EXPECT_EQ(RootRecords(), "P5 d1 #2 @0,0 / P5 d2 #2 @0,0 / P5 d3 #3 @0,0");
    EXPECT_EQ(dictionary.EntryCount(), 3u);  // the root and two shapes
}

TEST_F(ShapeTag, ShapesWithoutAreaPlaceNothing)
{
    // A rectangle with zero width, a fill with nothing drawn, and an empty <Shape/>.
    ASSERT_EQ(Parse(u"<Shape><Rect pos='5,5' pos1='5,20'/></Shape><Shape><FillColor color='#ff0000'/></Shape>"
                    u"<Shape/><Label name='after'/>"),
              1);
    // None of the three places anything, so only the label is left.
    EXPECT_EQ(RootRecords(), "L:after");
    // Only the root is in the dictionary, so none of the three adds an entry.
    EXPECT_EQ(dictionary.EntryCount(), 1u);
}

TEST_F(ShapeTag, PlacementAttributesOfTheShapeTag)
{
    // A shape with an id, a depth and an instance name, placed once more by <Place> at a new
    // position.
    ASSERT_EQ(Parse(u"<Shape id='s' pos='10,10' depth='5' instance='dot'><Circle radius='2'/></Shape>"
                    u"<Place id='s' pos='20,20'/>"),
              1);
    // The <Place> record reuses #3 at depth 1, and 20,20 becomes 400,400.
    EXPECT_EQ(RootRecords(), "P7 d5 #3 @200,200 dot / P5 d1 #2 @400,400");
}

TEST_F(ShapeTag, ShapeFiles)
{
    // The root element is shape; the If around the unknown Foo is false, so Foo is never read.
    std::u16string good = WriteFile("good.xml",
                                    "<?xml version='1.0'?><shape><FillColor color='#0000ff'/>"
                                    "<If test='0'><Foo/></If><Rect pos='0,0' size='4,4'/></shape>");
    // A root element other than shape is refused.
    std::u16string none = WriteFile("none.xml", "<drawing><Rect pos='0,0' size='4,4'/></drawing>");
    std::u16string text = u"<Shape src='" + good + u"' pos='1,1'/><Shape src='" + none +
                          u"'/><Shape src='missing.xml'/><Label name='after'/>";
    ASSERT_EQ(Parse(text), 1);
    // Only the good file places a shape, at 1,1, which is 20,20.
    EXPECT_EQ(RootRecords(), "P5 d1 #2 @20,20 / L:after");
    std::vector<LoggedMessage> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].code, 20);
    EXPECT_EQ(messages[0].flags, 2);
    // The file with the wrong root logs code 20 with flags 2.
    EXPECT_NE(messages[0].message.find("No <shape> element in"), std::string::npos);
    EXPECT_EQ(messages[1].code, 20);  // the path resolves, the file is missing
    ShapeClass* shape = PlacedShape(0);
    ASSERT_NE(shape, nullptr);
    // The shape from the file has no S0: its commands start with its fill, and size 4 becomes 80.
    EXPECT_EQ(Commands(shape), "F0/1 L80,0 L80,80 L0,80 L0,0");
}

}  // namespace

namespace {

TEST_F(ShapeTag, TheDefaultLineTakesTheDefaultTextColour)
{
    // The colour is set as a variable before parsing, and the default line takes it.
    Set(u"system.fontcolor", u"#00ff00");
    ASSERT_EQ(Parse(u"<Shape><Rect pos='0,0' size='1,1'/></Shape>"), 1);
    ShapeClass* shape = PlacedShape(0);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->lineStyles->count, 1u);
    // Six hex digits are stored with opaque alpha ff.
    EXPECT_EQ((*shape->lineStyles)[0].color, 0xff00ff00u);
    // The default line has width 1.
    EXPECT_EQ((*shape->lineStyles)[0].width, 1);
}

}  // namespace
