// Attribute values a tag cannot use: each gets one warning naming the
// element, the attribute, the value and what the tag uses instead, and the
// movie is the one of the template that writes what the warning says was
// used. Values of the forms the tags read, and empty values, get none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input_limits.h"
#include "engine/log_record.h"
#include "foundation/geometry.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "tests/engine/engine_test_text.h"
#include "tests/markup/engine_movie.h"
#include "tests/markup/tag_test_support.h"
#include "tests/media/image_fixtures.h"
#include "tests/media/media_test_support.h"
#include "tests/media/sound_fixtures.h"
#include "tests/media/video_fixtures.h"

namespace {

// A stage, a shape to place and a font of the template's own, so that texts
// need no system font: the cases start on line 3.
const std::u16string kPrelude =
    u"<Media width='200' height='100'/>\n"
    u"<Shape id='s' flags='define'><FillColor color='#ff0000'/><Rect size='20,10'/></Shape>"
    u"<Font font='Mine' ascent='800' descent='200'><Glyph char='a' advance='600'><FillColor color='#000000'/>"
    u"<Rect size='500,700'/></Glyph></Font>\n";

// One case of ExpectAlike: two template bodies that must make byte-equal movies. The bad body must
// log exactly one record, the warning text with kBadValueCode and a space put before it, and the
// same body must log none.
struct BadValueCase {
    std::u16string bad;   // a template body with one value the tag cannot use
    std::u16string same;  // the body that writes what the warning says is used
    std::string warning;  // without its code, kBadValueCode
};

// What Make returns: the rendered bytes and each warning or error record as "code message", in log
// order. A record flagged as neither is left out, so notes never affect a comparison.
struct Made {
    std::vector<uint8_t> movie;
    std::vector<std::string> messages;  // warnings and errors, with their codes
};

// Fixture whose Make reuses one engine for every body of a test, resetting it each time, so a case
// never sees another case's definitions or log.
class ValueWarnings : public EngineMovie {
protected:
    Made Make(const std::u16string& body)
    {
        // Runs before the environment is fetched, so env is the one the engine holds after the
        // reset. The loop below reads every record in that log, so "the same body logs nothing"
        // holds only if the log has just this body's records.
        engine->Reset();
        EnvStoreClass* env = engine->GetEnvironment();
        // The log is not drawn over the movie: the two movies compare alike.
        env->data.SetVarString(u"system.logto", u"none");
        Made made;
        // Each call renders the whole prelude again. The stage, shape 's' and font 'Mine' are
        // therefore defined in both movies of a case, and only the body can make them differ.
        made.movie = Render(kPrelude + body);
        // The log count is read afresh each pass and records keep their order. A warning given
        // twice shows as two entries, which fails the single-element comparison in ExpectAlike.
        for (uint32_t i = 0; i < env->GetLogCount(); i++) {
            const LogRecord* record = env->GetLogRecordAt(i);
            // Only records with an error or warning flag are kept.
            if (record->flags & (kLogError | kLogWarning))
                made.messages.push_back(std::to_string(record->code) + " " + U8(record->message));
        }
        return made;
    }
    // "<Image src='...' " of a small PNG written for the test.
    std::u16string ImageStart()
    {
        // Four rows of 12 bytes each, since 4 pixels at 3 bytes match the 8-bit colour type 2
        // (RGB) of PNG asked for in BuildPng. Every byte is 0x80, so the image is one flat grey.
        std::vector<fixtures::Bytes> rows(4, fixtures::Bytes(12, 0x80));
        mediatest::WriteFile(dir.file("i.png"), fixtures::BuildPng(4, 4, 8, 2, rows));
        // The returned tag is left open after the src attribute, so callers append attributes and
        // close it with "/>" or go on with more markup.
        const std::string path = dir.file("i.png");
        return u"<Image src='" + std::u16string(path.begin(), path.end()) + u"' ";
    }
    // One warning for the bad value, none for the other, and the same movie.
    void ExpectAlike(const std::vector<BadValueCase>& cases)
    {
        // Both bodies of a case are made one after the other in the same fixture, each through
        // Make, so each starts from a reset engine.
        for (const BadValueCase& c : cases) {
            SCOPED_TRACE(U8(c.bad));
            const Made bad = Make(c.bad);
            const Made same = Make(c.same);
            // Exactly one record is expected, not just one matching record: a second warning, or
            // an error alongside, fails the case.
            EXPECT_EQ(bad.messages, std::vector<std::string>{std::to_string(kBadValueCode) + " " + c.warning});
            EXPECT_EQ(same.messages, std::vector<std::string>{});
            // Guards the equality below: if both renders failed, two empty movies would compare
            // equal and the case would pass without making anything.
            ASSERT_FALSE(bad.movie.empty());
            // Byte equality means the bad value had the effect the warning names. For example,
            // width '2.5px' must write the same line style as width '2.5', and alpha 'half' the
            // same placement as alpha '0'.
            EXPECT_EQ(bad.movie, same.movie);
        }
    }
};

TEST_F(ValueWarnings, EachKindOfValueNamesWhatIsUsedInstead)
{
    // A reader that finds a number before junk keeps it, as with '2.5px' taken as 2.5 and '900px'
    // as 900. A pair with one bad half keeps the good one: scale '2,x' matches scale '2'. A list
    // keeps what comes before the first bad item: matrix '2 0 0 2' matches matrix '2', with the
    // warning quoting the ignored rest from '0 0 2'.
    ExpectAlike({
        // numbers
        {u"<Text font='Mine' size='big'>a</Text>", u"<Text font='Mine'>a</Text>",
         "<Text> size 'big' is no number: taken as not given at line 3"},
        {u"<Shape><LineStyle color='#0000ff' width='thick'/><Rect size='10,10'/></Shape>",
         u"<Shape><LineStyle color='#0000ff' width='0'/><Rect size='10,10'/></Shape>",
         "<LineStyle> width 'thick' is no number: taken as 0 at line 3"},
        {u"<Shape><LineStyle color='#0000ff' width='2.5px'/><Rect size='10,10'/></Shape>",
         u"<Shape><LineStyle color='#0000ff' width='2.5'/><Rect size='10,10'/></Shape>",
         "<LineStyle> width '2.5px' is no number: taken as 2.5 at line 3"},
        {u"<Place id='s' alpha='half'/>", u"<Place id='s' alpha='0'/>",
         "<Place> alpha 'half' is no number: taken as 0 at line 3"},
        {u"<Place id='s' angle='right'/>", u"<Place id='s'/>",
         "<Place> angle 'right' is no number: taken as not given at line 3"},
        // whole numbers
        {u"<Place id='s' ratio='half'/>", u"<Place id='s'/>",
         "<Place> ratio 'half' is no whole number: taken as not given at line 3"},
        {u"<Font font='Wide' ascent='900px'><Glyph char='a' advance='600'/></Font><Text font='Wide'>a</Text>",
         u"<Font font='Wide' ascent='900'><Glyph char='a' advance='600'/></Font><Text font='Wide'>a</Text>",
         "<Font> ascent '900px' is no whole number: taken as 900 at line 3"},
        // colours
        {u"<Shape><FillColor color='purple'/><Rect size='10,10'/></Shape>",
         u"<Shape><FillColor/><Rect size='10,10'/></Shape>",
         "<FillColor> color 'purple' is no colour (rrggbb or aarrggbb): taken as not given at line 3"},
        {u"<Text font='Mine' color='#zz0000'>a</Text>", u"<Text font='Mine'>a</Text>",
         "<Text> color '#zz0000' is no colour (rrggbb or aarrggbb): taken as not given at line 3"},
        {u"<Shape><LineStyle color='red' width='2'/><Rect size='10,10'/></Shape>",
         u"<Shape><LineStyle color='#000000' width='2'/><Rect size='10,10'/></Shape>",
         "<LineStyle> color 'red' is no colour (rrggbb or aarrggbb): taken as black at line 3"},
        // pairs
        {u"<Place id='s' pos='ten,10'/>", u"<Place id='s'/>",
         "<Place> pos 'ten,10' is no pair of numbers: taken as not given at line 3"},
        {u"<Place id='s' pos='10'/>", u"<Place id='s'/>",
         "<Place> pos '10' is no pair of numbers: taken as not given at line 3"},
        {u"<Place id='s' scale='2,x'/>", u"<Place id='s' scale='2'/>",
         "<Place> scale '2,x' is no pair of numbers: its second number is taken as not given at line 3"},
        {u"<Shape><Rect size='10' pos1='5,5'/></Shape>", u"<Shape><Rect pos1='5,5'/></Shape>",
         "<Rect> size '10' is no pair of numbers: taken as not given at line 3"},
        // sizes
        {u"<Place id='s' size='ten,10'/>", u"<Place id='s' size=',10'/>",
         "<Place> size 'ten,10' is no size (w,h): its first number is taken as not given at line 3"},
        {u"<Place id='s' size='big'/>", u"<Place id='s'/>",
         "<Place> size 'big' is no size (w,h): taken as not given at line 3"},
        // matrices
        {u"<Place id='s' matrix='big'/>", u"<Place id='s'/>",
         "<Place> matrix 'big' is no matrix (a,b,c,d,tx,ty): taken as not given at line 3"},
        {u"<Place id='s' matrix='2 0 0 2'/>", u"<Place id='s' matrix='2'/>",
         "<Place> matrix '2 0 0 2' is no matrix (a,b,c,d,tx,ty): ignored from '0 0 2' on at line 3"},
        // colour transforms
        {u"<Place id='s' cxform='half'/>", u"<Place id='s'/>",
         "<Place> cxform 'half' is no colour transform (rm,gm,bm,am;ra,ga,ba,aa): taken as not given at line 3"},
        {u"<Place id='s' cxform='1,0.5,x'/>", u"<Place id='s' cxform='1,0.5'/>",
         "<Place> cxform '1,0.5,x' is no colour transform (rm,gm,bm,am;ra,ga,ba,aa): ignored from 'x' on at line 3"},
        {u"<Place id='s' tint='red:50'/>", u"<Place id='s'/>",
         "<Place> tint 'red:50' is no tint (rrggbb:percent): taken as not given at line 3"},
        // rectangles
        {u"<Shape><RectEx pos='0 0 10 10 20 20 30'/></Shape>", u"<Shape><RectEx pos='0 0 10 10'/></Shape>",
         "<RectEx> pos '0 0 10 10 20 20 30' is no list of rectangles (x1 y1 x2 y2 ...): ignored from '20 20 30' "
         "on at line 3"},
        {u"<Text font='Mine' bounds='wide'>a</Text>", u"<Text font='Mine'>a</Text>",
         "<Text> bounds 'wide' is no list of rectangles (x1 y1 x2 y2 ...): taken as not given at line 3"},
        // words
        {u"<Text font='Mine' align='middle'>a</Text>", u"<Text font='Mine' align='left'>a</Text>",
         "<Text> align 'middle' is no alignment (left, right, center or justify): taken as left at line 3"},
        {u"<Place id='s' pos='50,50' placepoint='middle'/>", u"<Place id='s' pos='50,50' placepoint='top left'/>",
         "<Place> placepoint 'middle' is no placepoint (origin, or center, left, right, top, bottom): taken as the "
         "top left corner at line 3"},
        {u"<AutoLayout type='v' align='middle'/><Place id='s'/>",
         u"<AutoLayout type='v' align='top left'/><Place id='s'/>",
         "<AutoLayout> align 'middle' is no placepoint (center, left, right, top, bottom): taken as the top left "
         "corner at line 3"},
        // background boxes
        {u"<Place id='s' background='red'/>", u"<Place id='s' background='space(0)'/>",
         "<Place> background 'red' is no background (#rrggbb, or color(rrggbb), border(rrggbb,width), space(n)): "
         "the box draws nothing at line 3"},
    });
}

// An effect list that names no known effect is dropped whole. One whose alphacolor lacks a colour
// keeps its other effects, so 'gray alphacolor(10,white)' makes the movie of 'gray'.
TEST_F(ValueWarnings, ImageEffects)
{
    // A fresh grey PNG is written to the fixture's directory and opened as an <Image> tag.
    const std::u16string image = ImageStart();
    // Each bad body adds one fx attribute to the same open image tag; each same body closes that
    // tag bare or with the effects that are kept.
    ExpectAlike({
        {image + u"fx='blur(2)'/>", image + u"/>",
         "<Image> fx 'blur(2)' is no image effect (smooth(n), gray, blackwhite(n), alphacolor(tolerance,colour)): "
         "taken as not given at line 3"},
        {image + u"fx='gray alphacolor(10,white)'/>", image + u"fx='gray'/>",
         "<Image> fx 'gray alphacolor(10,white)' is no image effect (smooth(n), gray, blackwhite(n), "
         "alphacolor(tolerance,colour)): its alphacolor holds no colour and is ignored at line 3"},
    });
}

// Numbers that their tags read in a form of their own (a whole number for an
// image's quality, a finite number for a video's rate) are warned of as the
// number readers warn of theirs.
TEST_F(ValueWarnings, NumbersOfTheImagePartAndTheVideoImport)
{
    // The image tag whose src is reused below for a bitmap fill.
    const std::u16string image = ImageStart();
    // Drops the "<Image src=" prefix and keeps the quoted path and the trailing space. For example
    // "<Image src='/d/i.png' " becomes "<Shape><FillBitmap src='/d/i.png' ", which is still open
    // for attributes.
    const std::u16string fill = u"<Shape><FillBitmap src=" + image.substr(std::u16string(u"<Image src=").size());
    // A 2 by 2 frame; rgb holds 12 bytes, three per pixel.
    videofixtures::Picture picture;
    picture.width = picture.height = 2;
    picture.rgb = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
    const std::string path = dir.file("v.avi");
    // The ASSERT stops the test if the file is not written, so later cases cannot fail for want of
    // the video rather than for their attribute.
    ASSERT_TRUE(videofixtures::SaveBytes(path, videofixtures::RawAvi({picture, picture}, 6)));
    // Left open like the image tag, so each case adds its own framerate before closing it.
    const std::u16string video = u"<Video src='" + std::u16string(path.begin(), path.end()) + u"' encoding='noaudio' ";
    // '-5' is a whole number but outside 0 to 100 and still warns. 'encodingQuality' written in
    // mixed case is reported as 'encodingquality', so the name is matched without regard to case.
    // '1e999' overflows to a number that is not finite and is warned of as 'fast' is.
    ExpectAlike({
        {image + u"encodingquality='best'/>", image + u"/>",
         "<Image> encodingquality 'best' is no whole number (0 to 100): taken as not given at line 3"},
        {image + u"encoding='jpeg' encodingQuality='-5'/>", image + u"encoding='jpeg'/>",
         "<Image> encodingquality '-5' is no whole number (0 to 100): taken as not given at line 3"},
        {fill + u"encodingquality='50%'/><Rect size='4,4'/></Shape>", fill + u"/><Rect size='4,4'/></Shape>",
         "<FillBitmap> encodingquality '50%' is no whole number (0 to 100): taken as not given at line 3"},
        {video + u"framerate='fast'/>", video + u"/>",
         "<Video> framerate 'fast' is no number: taken as not given at line 3"},
        {video + u"framerate='1e999'/>", video + u"/>",
         "<Video> framerate '1e999' is no number: taken as not given at line 3"},
    });
    // The forms they read get no warning.
    for (const std::u16string& body :
         {image + u"encodingquality=' 150 '/>", video + u"framerate='2.5'/>", video + u"framerate='6 fps'/>"}) {
        // These bodies are only checked for silence; their movies are not compared with any other.
        SCOPED_TRACE(U8(body));
        // ' 150 ' with spaces and '6 fps' with a trailing word are read without a word, so this
        // reader's notion of a bad value differs from the one that warned of '2.5px'.
        EXPECT_EQ(Make(body).messages, std::vector<std::string>{});
    }
}

// Word values are read as the tags read them: a value holding one of the
// words (anywhere, without regard to case) keeps working; what holds none
// gets the warning, with the words the attribute takes.
TEST_F(ValueWarnings, WordsThatHoldNoneOfTheirWords)
{
    // A short PCM file written so that <Sound> has something to read; only the bad attribute of
    // each case can then warn.
    SaveFile(dir.file("s.wav"), WavFile(8000, 8, 1, SignalPcm(800, 8, 1)));
    const std::string path = dir.file("s.wav");
    // Open <Sound> tag shared by the sound cases, closed by each case.
    const std::u16string sound = u"<Sound src='" + std::u16string(path.begin(), path.end()) + u"' ";
    // A list keeps its known words and drops the rest. 'define,nopalce' makes the movie of
    // 'define'. 'redonly' holds none of the words: 'read' is not inside it, since its letters run
    // r-e-d-o. 'bord' holds 'bord' and stays. A single-word attribute falls back to its default:
    // style 'bolt' matches style 'regular'.
    ExpectAlike({
        {u"<Shape flags='defien'><FillColor color='#ff0000'/><Rect size='5,5'/></Shape>",
         u"<Shape><FillColor color='#ff0000'/><Rect size='5,5'/></Shape>",
         "<Shape> flags 'defien' is no list of words (define, noplace, mask): 'defien' is ignored at line 3"},
        {u"<Place id='s' flags='define,nopalce'/>", u"<Place id='s' flags='define'/>",
         "<Place> flags 'define,nopalce' is no list of words (define, noplace, mask): 'nopalce' is ignored at line 3"},
        {u"<TextField font='Mine' flags='redonly,bord'>a</TextField>",
         u"<TextField font='Mine' flags='bord'>a</TextField>",
         "<TextField> flags 'redonly,bord' is no list of words (read, pass, mult, wrap, html, bord, nosel, auto, "
         "define, noplace, mask): 'redonly' is ignored at line 3"},
        {u"<Text font='Mine' flags='html verbatim'>a</Text>", u"<Text font='Mine' flags='html'>a</Text>",
         "<Text> flags 'html verbatim' is no list of words (pre, html, base, define, noplace, mask): "
         "'verbatim' is ignored at line 3"},
        {u"<Text font='Mine' style='bolt'>a</Text>", u"<Text font='Mine' style='regular'>a</Text>",
         "<Text> style 'bolt' is no word (bold, italic, regular): taken as regular at line 3"},
        {u"<AutoLayout type='across'/><Place id='s'/>", u"<AutoLayout type=''/><Place id='s'/>",
         "<AutoLayout> type 'across' is no word (v, h): taken as no automatic layout at line 3"},
        {u"<MovieClip flags='merj'><Place id='s'/></MovieClip>", u"<MovieClip><Place id='s'/></MovieClip>",
         "<MovieClip> flags 'merj' is no list of words (merge, nativesize, define, noplace, mask): 'merj' is "
         "ignored at line 3"},
        {u"<Button type='push'><Place id='s'/></Button>", u"<Button><Place id='s'/></Button>",
         "<Button> type 'push' is no word (menu): taken as a push button at line 3"},
        {u"<Button><State type='up,pressed'><Place id='s'/></State></Button>",
         u"<Button><State type='up'><Place id='s'/></State></Button>",
         "<State> type 'up,pressed' is no list of words (up, over, down, hit): 'pressed' is ignored at line 3"},
        {sound + u"type='stram'/>", sound + u"/>",
         "<Sound> type 'stram' is no word (event, stream, stop): taken as event at line 3"},
        {sound + u"fx='lop(3)'/>", sound + u"/>", "<Sound> fx 'lop(3)' is no word (loop(n)): ignored at line 3"},
        {u"<Shape><FillColor color='#ff0000' side='lfet'/><Rect size='5,5'/></Shape>",
         u"<Shape><FillColor color='#ff0000'/><Rect size='5,5'/></Shape>",
         "<FillColor> side 'lfet' is no word (left, right): taken as right at line 3"},
    });
}

// Each element reads the attributes of its table: another one is named once,
// and the movie is the one without it.
TEST_F(ValueWarnings, AttributesAnElementDoesNotRead)
{
    // The open image tag the first case adds its unknown attribute to.
    const std::u16string image = ImageStart();
    // Only the name is checked against the element's table. The last case shows that instance='a
    // colour=1' is one value, so 'colour' inside it is not reported and only 'alfa' is.
    ExpectAlike({
        {image + u"opacity='30'/>", image + u"/>", "<Image> has no attribute 'opacity' at line 3"},
        {u"<Text font='Mine' colour='#ff0000'>a</Text>", u"<Text font='Mine'>a</Text>",
         "<Text> has no attribute 'colour' at line 3"},
        {u"<Move depth='1' size='10,10'/>", u"<Move depth='1'/>", "<Move> has no attribute 'size' at line 3"},
        {u"<Media framrate='5'/>", u"<Media/>", "<Media> has no attribute 'framrate' at line 3"},
        {u"<Shape><FillColor color='#ff0000'/><Rect size='5,5' radius='3'/></Shape>",
         u"<Shape><FillColor color='#ff0000'/><Rect size='5,5'/></Shape>",
         "<Rect> has no attribute 'radius' at line 3"},
        // A name inside another attribute's value is no attribute.
        {u"<Place id='s' instance='a colour=1' alfa='5'/>", u"<Place id='s' instance='a colour=1'/>",
         "<Place> has no attribute 'alfa' at line 3"},
    });
}

// The children of <Font> and <Place> and the inline tags of a text have
// their tables too.
TEST_F(ValueWarnings, ChildrenAndInlineTagsReadTheirTables)
{
    // The <Glyph> tag is left open so a case can add an attribute before the outline closes it.
    const std::u16string font = u"<Font font='Own'><Glyph char='b' advance='500'";
    const std::u16string outline = u"><Rect size='400,600'/></Glyph>";
    // A clip defined but not placed, so the <Place> of each Param case has a clip to place under
    // an instance name.
    const std::u16string clip = u"<MovieClip id='c' flags='define'><Place id='s'/></MovieClip>";
    // Inline tags of a text are checked too: <font> and <br> report unknown names, and <p> warns
    // of a bad align naming its words in the form its own reader lists them.
    ExpectAlike({
        {font + u" width='3'" + outline + u"</Font>", font + outline + u"</Font>",
         "<Glyph> has no attribute 'width' at line 3"},
        {font + outline + u"<Kerning unicode1='98' unicode2='98' delta='-50' size='2'/></Font>",
         font + outline + u"<Kerning unicode1='98' unicode2='98' delta='-50'/></Font>",
         "<Kerning> has no attribute 'size' at line 3"},
        {clip + u"<Place id='c' instance='p'><Param name='level' value='3' type='int'/></Place>",
         clip + u"<Place id='c' instance='p'><Param name='level' value='3'/></Place>",
         "<Param> has no attribute 'type' at line 3"},
        {u"<Text font='Mine'>a<font colour='#ff0000'>a</font></Text>", u"<Text font='Mine'>a<font>a</font></Text>",
         "<font> has no attribute 'colour' at line 3"},
        {u"<Text font='Mine'>a<br clear='all'/>a</Text>", u"<Text font='Mine'>a<br/>a</Text>",
         "<br> has no attribute 'clear' at line 3"},
        {u"<Text font='Mine'><p align='rihgt'>a</p></Text>", u"<Text font='Mine'><p>a</p></Text>",
         "<p> align 'rihgt' is no word (left, rig(ht), cent(er), just(ify)): taken as left at line 3"},
        {u"<Text font='Mine'><font style='bolt'>a</font></Text>", u"<Text font='Mine'><font>a</font></Text>",
         "<font> style 'bolt' is no word (bold, italic, regular): taken as regular at line 3"},
    });
}

// Each drawing element, under each of its names, is checked against its own
// table: its own attributes (those another drawing element lacks among
// them) get no word, another one gets one.
TEST_F(ValueWarnings, EachDrawingElementReadsItsOwnTable)
{
    // Each drawing element with attributes it reads; these must pass silently, so only the added
    // attribute can warn.
    const struct {
        const char16_t* element;
        const char16_t* attributes;
    } drawings[] = {
        {u"LineStyle", u"color='#000000' width='2'"},
        {u"LineClear", u""},
        {u"FillColor", u"color='#00ff00' side='left'"},
        {u"FillClear", u"side='right'"},
        {u"FillGradient", u"control='0 #ff0000 100 #0000ff' type='radial' _matrix='1,0,0,1,0,0' side='left'"},
        {u"MoveTo", u"pos='1,1'"},
        {u"LineTo", u"path='10,0'"},
        {u"Line", u"pos='0,0 10,0'"},
        {u"CurveTo", u"path='0,0 5,5 10,0' order='right'"},
        {u"Curve", u"path='0,0 5,5 10,0' type='bezier'"},
        {u"Rect", u"pos='1,1' pos1='6,6'"},
        {u"RectEx", u"pos='0,0,5,5'"},
        {u"Circle", u"diameter='10' center='5,5'"},
        {u"Ellipse", u"size='10,6' scale='2'"},
        {u"Arc", u"radius='5' startAngle='0' endAngle='90' scale='1,2'"},
        {u"ArcTo", u"size='10,10' startAngle='0' endAngle='90'"},
        {u"Slice", u"radius='5,3' center='5,5' startAngle='0' endAngle='90'"},
        {u"Palette", u""},
    };
    // One generated case per drawing element, run by a single ExpectAlike call at the end.
    std::vector<BadValueCase> cases;
    for (const auto& d : drawings) {
        // Every shape begins with the same fill and rectangle; only the element under test and its
        // trailing attribute differ between the bad and the same body.
        const std::u16string start = u"<Shape><FillColor color='#ff0000'/><Rect size='5,5'/><";
        const std::u16string element = d.element;
        // 'colour' comes after the element's own attributes, so the bad body differs from the same
        // body only by that one name.
        cases.push_back({start + element + u" " + d.attributes + u" colour='1'/></Shape>",
                         start + element + u" " + d.attributes + u"/></Shape>",
                         "<" + U8(element) + "> has no attribute 'colour' at line 3"});
    }
    // All eighteen elements are checked in one run; a failure names the element through the scoped
    // trace of the bad body.
    ExpectAlike(cases);
}

// A coordinate beyond what a movie holds is drawn at the edge with one
// warning: a farther one draws the same movie.
TEST_F(ValueWarnings, GeometryBeyondWhatAMovieHoldsIsDrawnAtTheEdge)
{
    // The range and the clamping shared by every geometry warning below.
    const std::string edge = "(-53687091.15 to 53687091.15): drawn to 53687091.15 (or -53687091.15) there at line 3";
    // Here bad and farther are both beyond the edge. Both are drawn at the same clamped
    // coordinate, so their movies match. Their warnings quote different values, so only the
    // farther one's count is checked.
    struct Case {
        std::u16string bad, farther;
        std::string warning;
    };
    // The limit applies to the coordinate that results, not to each number alone. pos 50000000
    // plus size 5000000 ends at 55000000, past 53687091.15, so the warning names size even though
    // 5000000 is within range.
    const Case cases[] = {
        {u"<Rect size='100000000,10'/>", u"<Rect size='900000000,10'/>",
         "<Rect> size '100000000,10' is beyond the coordinates a movie holds " + edge},
        {u"<Rect pos='50000000,0' size='5000000,10'/>", u"<Rect pos='50000000,0' size='8000000,10'/>",
         "<Rect> size '5000000,10' is beyond the coordinates a movie holds " + edge},
        {u"<Rect pos1='-1e9,10'/>", u"<Rect pos1='-1e12,10'/>",
         "<Rect> pos1 '-1e9,10' is beyond the coordinates a movie holds " + edge},
        {u"<MoveTo pos='1e8,0'/><LineTo pos='0,0'/>", u"<MoveTo pos='1e9,0'/><LineTo pos='0,0'/>",
         "<MoveTo> pos '1e8,0' is beyond the coordinates a movie holds " + edge},
        {u"<Line path='0,0 1e8,0 0,1e8'/>", u"<Line path='0,0 2e8,0 0,3e8'/>",
         "<Line> path '0,0 1e8,0 0,1e8' is beyond the coordinates a movie holds " + edge},
        {u"<Curve path='0,0 1e8,5 10,10'/>", u"<Curve path='0,0 2e8,5 10,10'/>",
         "<Curve> path '0,0 1e8,5 10,10' is beyond the coordinates a movie holds " + edge},
        {u"<Circle radius='6e7'/>", u"<Circle radius='7e7'/>",
         "<Circle> radius '6e7' is beyond the coordinates a movie holds " + edge},
        {u"<Ellipse size='2e8,10' center='1e6,0'/>", u"<Ellipse size='3e8,10' center='1e6,0'/>",
         "<Ellipse> size '2e8,10' is beyond the coordinates a movie holds " + edge},
        {u"<Arc radius='10' center='9e7,0' startAngle='0' endAngle='90'/>",
         u"<Arc radius='10' center='9e8,0' startAngle='0' endAngle='90'/>",
         "<Arc> center '9e7,0' is beyond the coordinates a movie holds " + edge},
    };
    // The shape's fill is opened here so each case only supplies the drawing.
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.bad));
        const std::u16string start = u"<Shape><FillColor color='#ff0000'/>";
        const Made bad = Make(start + c.bad + u"</Shape>");
        const Made farther = Make(start + c.farther + u"</Shape>");
        EXPECT_EQ(bad.messages, std::vector<std::string>{std::to_string(kBadValueCode) + " " + c.warning});
        // One message is expected for farther as well: clamping further out still warns once, only
        // with its own value quoted.
        EXPECT_EQ(farther.messages.size(), 1u);
        ASSERT_FALSE(bad.movie.empty());
        // Equal movies show that the clamp is to a fixed edge, not scaled by how far the value
        // went.
        EXPECT_EQ(bad.movie, farther.movie);
    }
    // A line wider than a line style holds is drawn at the widest.
    ExpectAlike({
        {u"<Shape><LineStyle width='4000'/><Rect size='5,5'/></Shape>",
         u"<Shape><LineStyle width='3276.75'/><Rect size='5,5'/></Shape>",
         "<LineStyle> width '4000' is wider than a line a movie holds (3276.75): drawn 3276.75 wide at line 3"},
    });
}

// A placement's position or factor beyond what a movie holds is written at
// the edge with one warning naming the attribute that gave it: a farther
// one places the same movie; one at the edge gets none.
TEST_F(ValueWarnings, PlacementsBeyondWhatAMovieHoldsArePlacedAtTheEdge)
{
    // The two message tails: one for positions, one for scale factors.
    const std::string at = "(-53687091.15 to 53687091.15): placed at 53687091.15 (or -53687091.15) there at line 3";
    const std::string times = "(-16383.99 to 16383.99 times): drawn at 16383.99 (or -16383.99) times there at line 3";
    const std::string coordinates = " is beyond the coordinates a movie holds ";
    const std::string scale = " is beyond the scale a movie holds ";
    struct Case {
        std::u16string bad, farther;
        std::string warning;
    };
    // Places shape 's' at depth 1 so that the following <Move> has something to move.
    const std::u16string placed = u"<Place id='s' depth='1'/>";
    // Size is scaled against shape 's' of the prelude, 20 wide: size '1e7,10' asks for 1e7 / 20 =
    // 500000 times, past 16383.99, so the scale warning names size. The origin case adds 53687000
    // + 100 = 53687100, just past 53687091.15, so the in-range position is the one reported.
    const Case cases[] = {
        {u"<Place id='s' pos='60000000,5'/>", u"<Place id='s' pos='9e8,5'/>",
         "<Place> pos '60000000,5'" + coordinates + at},
        {u"<Place id='s' pos='5,-1e9'/>", u"<Place id='s' pos='5,-1e12'/>", "<Place> pos '5,-1e9'" + coordinates + at},
        {u"<Place id='s' matrix='1,0,0,1,1e8,0'/>", u"<Place id='s' matrix='1,0,0,1,1e9,0'/>",
         "<Place> matrix '1,0,0,1,1e8,0'" + coordinates + at},
        // The origin moves a position within the edge past it.
        {u"<Origin pos='53687000,0'><Place id='s' pos='100,0'/></Origin>",
         u"<Origin pos='53687000,0'><Place id='s' pos='900,0'/></Origin>", "<Place> pos '100,0'" + coordinates + at},
        {u"<Shape pos='6e7,0'><FillColor color='#00ff00'/><Rect size='5,5'/></Shape>",
         u"<Shape pos='7e7,0'><FillColor color='#00ff00'/><Rect size='5,5'/></Shape>",
         "<Shape> pos '6e7,0'" + coordinates + at},
        {u"<Text font='Mine' pos='-6e7,0'>a</Text>", u"<Text font='Mine' pos='-7e7,0'>a</Text>",
         "<Text> pos '-6e7,0'" + coordinates + at},
        {placed + u"<Move depth='1' pos='0,6e7'/>", placed + u"<Move depth='1' pos='0,7e7'/>",
         "<Move> pos '0,6e7'" + coordinates + at},
        {placed + u"<Move depth='1' matrix='1,0,0,1,6e7'/>", placed + u"<Move depth='1' matrix='1,0,0,1,7e7'/>",
         "<Move> matrix '1,0,0,1,6e7'" + coordinates + at},
        {u"<Place id='s' scale='20000'/>", u"<Place id='s' scale='30000'/>", "<Place> scale '20000'" + scale + times},
        {u"<Place id='s' scale='1,-2e4'/>", u"<Place id='s' scale='1,-3e4'/>",
         "<Place> scale '1,-2e4'" + scale + times},
        {u"<Place id='s' angle='30' scale='5e4'/>", u"<Place id='s' angle='30' scale='6e4'/>",
         "<Place> scale '5e4'" + scale + times},
        {u"<Place id='s' matrix='20000,0,0,1' scale='1'/>", u"<Place id='s' matrix='40000,0,0,1' scale='1'/>",
         "<Place> matrix '20000,0,0,1'" + scale + times},
        {placed + u"<Move depth='1' matrix='1,-2e4,0,1'/>", placed + u"<Move depth='1' matrix='1,-3e4,0,1'/>",
         "<Move> matrix '1,-2e4,0,1'" + scale + times},
        {u"<Place id='s' size='1e7,10'/>", u"<Place id='s' size='1e8,10'/>", "<Place> size '1e7,10'" + scale + times},
        {u"<Place id='s' scale='2e4' size='4e5,10'/>", u"<Place id='s' scale='3e4' size='4e5,10'/>",
         "<Place> scale '2e4'" + scale + times},
    };
    // Same pattern as the geometry cases: bad and farther clamp to the same edge.
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.bad));
        const Made bad = Make(c.bad);
        const Made farther = Make(c.farther);
        EXPECT_EQ(bad.messages, std::vector<std::string>{std::to_string(kBadValueCode) + " " + c.warning});
        // The farther value's warning quotes its own value, so only its count is checked.
        EXPECT_EQ(farther.messages.size(), 1u);
        ASSERT_FALSE(bad.movie.empty());
        EXPECT_EQ(bad.movie, farther.movie);
    }
    // At the edge, and positions the layout's cursor gives: no warning.
    const char16_t* within[] = {
        u"<Place id='s' pos='53687000,-53687000'/>",
        u"<Place id='s' scale='16000,-16000' matrix='1,0,0,1,53687000,0'/>",
        u"<Place id='s' matrix='16383.99,0,0,-16383.99'/>",
        u"<Place id='s' matrix='1,0,0,1,6e7' pos='5,5'/>",
        u"<Place id='s' depth='1'/><Move depth='1' pos='-53687000,53687000' scale='16383'/>",
        u"<Place id='s' size='300000,10'/>",
        // A size fitted within the edge takes back a scale beyond it.
        u"<Place id='s' scale='20000' size='1,1'/>",
    };
    // Only silence is checked; these bodies are not compared with other movies.
    for (const char16_t* body : within) {
        SCOPED_TRACE(U8(body));
        EXPECT_EQ(Make(body).messages, std::vector<std::string>{});
    }
}

// Forms every reader accepts: spaces around numbers, percentages, named depths and empty values,
// which count as not given with no warning.
TEST_F(ValueWarnings, ValuesOfTheFormsTheTagsReadAndEmptyValuesGetNone)
{
    // Word values match by containment and without regard to case. 'centre' holds 'cent',
    // 'horizontal' holds 'h', 'readonly|border' holds 'read' and 'bord', 'multiline wordwrap'
    // holds 'mult' and 'wrap', and 'over+down' holds both state words. A trailing comma ends a
    // rectangle list without a warning.
    const char16_t* bodies[] = {
        u"<Place id='s' pos=' 10 , 5 ' size='50%,25%' scale='2' angle='45' matrix='1,0,0,1'/>",
        u"<Place id='s' cxform=';0,0,0,-255' alpha='50%' brightness='-20' tint='#ff0000:50'/>",
        u"<Place id='s' placepoint='center' depth='named'/><Place id='s' placepoint='origin' ratio='3'/>",
        u"<Place id='s' background='#ff0000'/><Place id='s' background='color(#ff0000) border(#000000,1)'/>",
        u"<Place id='s' pos='' scale='' size='' matrix='' cxform='' tint='' alpha='' placepoint=''/>",
        u"<Text font='Mine' color='#80ff0000' size='12' align='centre' bounds='0 0 100 50'>a</Text>",
        u"<Text font='Mine' color='' size='' align='' bounds=''>a</Text>",
        (u"<Shape><LineStyle color='' width=''/><Circle radius='5' center='5'/><Ellipse radius='5,3' scale='2'/>"
         u"<RectEx pos='0 0 10 10, 20 20 30 30,'/></Shape>"),
        u"<AutoLayout type='h' pos='5,5' spacing='2' align='bottom right'/><Place id='s'/>",
        // Words found inside longer ones, in any case and order, with any separators.
        u"<AutoLayout type='horizontal'/><Place id='s' flags='Define'/><Place id='s' flags=' noplace ; mask '/>",
        u"<TextField font='Mine' flags='readonly|border,multiline wordwrap'>a</TextField>",
        u"<Text font='Mine' flags='preformatted,html'>a</Text><DefaultText style='Bold Italic' fontstyle='Regular'/>",
        u"<Button type='menu item'><State type='over+down'><Place id='s'/></State></Button>",
        (u"<Text font='Mine'><p align='Centre' leading='2' spacing='1'><font color='#ff0000' size='+2' face='Mine' "
         u"style='regular'>a</font></p><textformat align='justify'>a</textformat><pre>a</pre></Text>"),
        (u"<Font font='Own'><Glyph unicode='98' advance='500'/><Glyph char='c'/>"
         u"<Kerning unicode1='98' unicode2='99' delta='-5'/></Font>"),
    };
    // Each body is made separately through Make.
    for (const char16_t* body : bodies) {
        SCOPED_TRACE(U8(body));
        EXPECT_EQ(Make(body).messages, std::vector<std::string>{});
    }
}

// Tests the attribute readers directly on one input, with no movie. The dictionary needs a root
// before the input is made over it.
TEST(ValueWarningsOfAnInput, EachAttributeOfAnElementOnceAndOnlyWhileListened)
{
    EnvStoreClass env;
    DictionaryClass dictionary;
    dictionary.SetEnvironment(&env);
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    auto input = InputAt<MMLMediaInputClass>(env, dictionary, u"<a n='x' c='purple'/>\n<b n='y'/>");
    XMLReaderClass* reader = input->reader;
    // The readers return 0 for a value they cannot use, with or without a listener.
    float number = 0;
    uint32_t color = 0;
    // Without a listener the readers answer as always and nothing is said.
    EXPECT_EQ(MMLGetAttrNumber(reader, u"n", &number), 0);
    EXPECT_EQ(env.GetLogCount(), 0u);
    {
        // Warnings are given only while this object lives. At the end of the block it takes the
        // listener off again, as the last check on ValueListener shows.
        XMLValueListening listening(reader, &input->valuewarnings);
        EXPECT_EQ(MMLGetAttrNumber(reader, u"n", &number), 0);
        // 'N' finds the same attribute as 'n' and adds no record, so each attribute of an element
        // is warned of once however it is read.
        EXPECT_EQ(MMLGetAttrNumber(reader, u"N", &number), 0);  // a second reading of the same attribute
        EXPECT_EQ(MMLGetAttrColor(reader, u"c", &color), 0);
        // This reading adds no record either, so only three are logged in all.
        EXPECT_EQ(MMLGetAttrNumber(reader, u"n", &number, MML_BAD_QUIET), 0);
        // Moves to <b>, whose 'n' is a new attribute of a new element and is warned of again.
        ASSERT_TRUE(reader->FindNext(nullptr, nullptr));
        EXPECT_EQ(MMLGetAttrNumber(reader, u"n", &number), 0);  // the next element's own
    }
    // Read after the listener is gone: it returns the same 0 and logs nothing.
    EXPECT_EQ(MMLGetAttrNumber(reader, u"n", &number), 0);
    // One record for <a> n, one for <a> c and one for <b> n, in reading order.
    ASSERT_EQ(env.GetLogCount(), 3u);
    EXPECT_EQ(U8(env.GetLogRecordAt(0)->message), "<a> n 'x' is no number: taken as not given at line 1");
    EXPECT_EQ(U8(env.GetLogRecordAt(1)->message),
              "<a> c 'purple' is no colour (rrggbb or aarrggbb): taken as not given at line 1");
    EXPECT_EQ(U8(env.GetLogRecordAt(2)->message), "<b> n 'y' is no number: taken as not given at line 2");
    EXPECT_EQ(reader->ValueListener(), nullptr);
}

// A 5000-character value is quoted cut to kMMLQuotedValueChars characters followed by "...".
TEST(ValueWarningsOfAnInput, ALongValueIsQuotedCut)
{
    EnvStoreClass env;
    DictionaryClass dictionary;
    dictionary.SetEnvironment(&env);
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    // All one letter, so the cut point cannot fall inside a multi-unit character.
    const std::u16string value(5000, u'z');
    auto input = InputAt<MMLMediaInputClass>(env, dictionary, u"<a c='" + value + u"'/>");
    // The listener stays on for the rest of the test.
    XMLValueListening listening(input->reader, &input->valuewarnings);
    uint32_t color = 0;
    EXPECT_EQ(MMLGetAttrColor(input->reader, u"c", &color), 0);
    ASSERT_EQ(env.GetLogCount(), 1u);
    EXPECT_EQ(U8(env.GetLogRecordAt(0)->message),
              "<a> c '" + std::string(kMMLQuotedValueChars, 'z') +
                  "...' is no colour (rrggbb or aarrggbb): taken as not given at line 1");
}

// The rest of a list that is ignored is quoted as the value is: cut, never
// between the halves of a surrogate pair.
TEST(ValueWarningsOfAnInput, ALongRestIsQuotedCutAsTheValue)
{
    // Each case clears the log but reuses the environment and dictionary, so the counts start from
    // zero.
    EnvStoreClass env;
    DictionaryClass dictionary;
    dictionary.SetEnvironment(&env);
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    // One character beyond the first plane, two char16_t units long.
    const std::u16string pair = u"\U0001F600";
    // kMMLQuotedValueChars - 1 plain units and then the pair: a cut at kMMLQuotedValueChars would
    // fall between the pair's two halves, so the quote stops one unit short, before the pair.
    const std::u16string rest = std::u16string(kMMLQuotedValueChars - 1, u'x') + pair + u"yyy";
    // kMMLQuotedValueChars + 2 plain units: the cut falls among them and takes exactly
    // kMMLQuotedValueChars.
    const std::u16string longer = std::u16string(kMMLQuotedValueChars + 2, u'x') + pair + u"yyy";
    const struct {
        std::u16string rest;
        std::string quoted;
    } cases[] = {
        {rest, std::string(kMMLQuotedValueChars - 1, 'x') + "..."},
        {longer, std::string(kMMLQuotedValueChars, 'x') + "..."},
        {u"x" + pair, "x\xF0\x9F\x98\x80"},
    };
    // The third case is short enough to quote whole, and its pair comes out as the four UTF-8
    // bytes of the character.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        env.Clear();
        // The value starts with "2 ": the matrix reader takes 2 and the rest from the first item
        // it cannot read is what the warning quotes.
        auto input = InputAt<MMLMediaInputClass>(env, dictionary, u"<a m='2 " + c.rest + u"'/>");
        XMLValueListening listening(input->reader, &input->valuewarnings);
        FloatMatrix matrix;
        // Returns 1 because a leading number was read; the ignored rest only adds the warning.
        EXPECT_EQ(MMLGetAttrMatrix(input->reader, u"m", &matrix), 1);
        ASSERT_EQ(env.GetLogCount(), 1u);
        const std::string message = U8(env.GetLogRecordAt(0)->message);
        // Checked with find, so only the quoted rest and the line are fixed, not the rest of the
        // message.
        EXPECT_NE(message.find("ignored from '" + c.quoted + "' on at line 1"), std::string::npos) << message;
    }
}

}  // namespace
