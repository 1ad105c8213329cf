// Movies written by our own writer, read back into a fresh session and
// written again, come out byte for byte the same: every shipped example and
// templates with sprites, buttons, texts, fonts, text fields, scripts,
// labels and exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "flash_test_support.h"
#include "media/bitmap.h"
#include "movie/button.h"
#include "movie/morph_shape.h"
#include "movie/native_object.h"
#include "movie/shape.h"
#include "script/script.h"

namespace {

using namespace flashtest;
namespace fs = std::filesystem;

// Returns the source tree that holds the shipped examples and their sounds.
std::string SourceDir()
{
    // When set, the environment variable of the same name wins over the path compiled in as a
    // macro.
    if (const char* top = std::getenv("KORVANIX_SOURCE_DIR")) return top;
    return KORVANIX_SOURCE_DIR;
}

// Each check saves a movie into the fixture's temporary directory, loads it through a fresh
// engine, and compares the generated bytes with the first movie.
class FlashRoundTrip : public FlashEngineTest {
protected:
    // The movie read back from a file and generated again equals it.
    void ExpectRoundTrip(const std::string& name, const Bytes& movie)
    {
        // ASSERT only returns from this helper, so a failed case does not stop the caller's loop
        // over the other cases.
        ASSERT_FALSE(movie.empty()) << name << ": the first movie was not made";
        // The movie is written to the seed folder only when KORVANIX_SWF_SEEDS is set.
        SaveSeed(name, movie);
        std::string errors;
        // The movie is saved as "<name>.swf" and loaded with LoadMedia. errors receives the
        // engine's last logged error as "code message", or stays empty when nothing was logged.
        const Bytes again = RenderFile(Save(name + ".swf", movie), &errors);
        EXPECT_EQ(errors, "") << name;
        // The comparison is of whole byte vectors, not of tags. On a mismatch it reports the
        // offset of the first differing byte, the bytes around it, and both tag listings.
        EXPECT_TRUE(again == movie) << name << ": " << FirstDifference(movie, again) << "\nfirst\n"
                                    << Listing(movie) << "again\n"
                                    << Listing(again);
    }
};

// Only .mml files directly inside examples are rendered, because directory_iterator does not
// descend into subfolders such as examples/sounds.
TEST_F(FlashRoundTrip, EveryShippedExample)
{
    std::vector<fs::path> templates;
    for (const auto& entry : fs::directory_iterator(fs::path(SourceDir()) / "examples"))
        if (entry.path().extension() == ".mml") templates.push_back(entry.path());
    // directory_iterator gives no set order, so sorting keeps the case order and the failure
    // output the same from run to run.
    std::sort(templates.begin(), templates.end());
    // Without this check, an empty examples folder would let the loop pass with nothing checked.
    ASSERT_FALSE(templates.empty());
    for (const fs::path& path : templates) {
        const Bytes movie = RenderFile(path.string());
        ExpectRoundTrip(path.stem().string(), movie);
    }
}

// Wraps a markup body in a full template with a 300 x 200 stage at 8 frames per second. For
// example, Stage(u"<X/>", u"4") yields "<mml><Var>\nmedia.flashversion=4\n</Var><Media
// .../><X/></mml>".
std::u16string Stage(const std::u16string& body, const char16_t* version = u"6")
{
    return u"<mml><Var>\nmedia.flashversion=" + std::u16string(version) +
           u"\n</Var><Media width='300' height='200' color='#ffeedd' framerate='8'/>" + body + u"</mml>";
}

// A named markup case; the name is also the seed name and the prefix of the saved movie's file.
struct Template {
    const char* name;
    std::u16string text;
};

TEST_F(FlashRoundTrip, TemplatesOfEveryKind)
{
    // Every byte of the path is widened to one char16_t so it can be spliced into the UTF-16
    // template text.
    const std::string sounds = SourceDir() + "/examples/sounds/";
    const std::u16string chime(sounds.begin(), sounds.end());
    // In these templates </Frame> ends the current frame. The "sprite" case therefore gives the
    // root three frames, and the clip two closed frames plus the labelled open one.
    const std::vector<Template> cases = {
        {"sprite",
         Stage(u"<MovieClip id='spin'><Shape><FillColor color='#2040a0'/><Rect pos='0,0' size='30,20'/></Shape>"
               u"</Frame><Shape><LineStyle color='#000000' width='3'/><Circle radius='9'/></Shape></Frame>"
               u"<Label name='inner'/></MovieClip>"
               u"<Place id='spin' depth='3' pos='40,40' instance='spinner'/><Label name='start'/></Frame>"
               u"<Move depth='3' pos='80,40' alpha='50'/></Frame><Remove depth='3'/>")},
        {"button_actions",
         Stage(u"<Button pos='10,10'><State type='up,over,down,hit'><Shape><FillColor color='#00aa00'/>"
               u"<Rect pos='0,0' size='50,20'/></Shape></State>"
               u"<Script type='release'>getURL(\"http://example.com/\", \"_blank\");</Script></Button>")},
        {"texts", Stage(u"<Text font='DejaVu Sans' size='24' color='#cc0000' pos='10,10'>Hello, round trip</Text>"
                        u"<Text font='DejaVu Sans' size='12' style='bold' pos='10,60'>Bold words</Text>")},
        {"markup_font", Stage(u"<Font font='Blocks' ascent='1024' descent='0'>"
                              u"<Glyph char='A' advance='1024'><LineClear/><FillColor color='#000000'/>"
                              u"<Rect pos='0,-1024' size='1024,1024'/></Glyph></Font>"
                              u"<Text font='Blocks' size='40' color='#00aa00' pos='20,10'>AA</Text>")},
        {"text_field",
         Stage(u"<TextField font='DejaVu Sans' size='14' pos='10,10' width='200' height='40' variable='answer'"
               u" color='#112233' flags='border,multiline'>Type here</TextField>")},
        {"scripts",
         Stage(u"<Script>var n = 0; function twice(x) { return x * 2; } for (var i = 0; i < 3; i++) {"
               u" n = n + twice(i); } trace(\"n=\" + n);</Script>"
               u"<Shape id='dot' flags='define'><FillColor color='#ff0000'/><Circle radius='5'/></Shape>"
               u"<MovieClip id='holder'><Place id='dot'/></MovieClip>"
               u"<Place id='holder' depth='5' pos='50,50'><Script type='load'>this._x = 60;</Script>"
               u"<Script type='enterFrame'>if (this._x > 100) { this._x = 0; } else { this._x += 1; }</Script>"
               u"</Place>")},
        {"version4", Stage(u"<Shape><LineStyle color='#123456' width='1'/><FillColor color='#abcdef'/>"
                           u"<Rect pos='5,5' size='100,50'/></Shape><Label name='only'/>",
                           u"4")},
        {"sounds", Stage(u"<Sound src='" + chime +
                         u"chime.wav' type='stream' encoding='adpcm'/></Frame></Frame>"
                         u"<MovieClip id='noisy'><Sound src='" +
                         chime +
                         u"click.wav' fx='loop(3)'/></Frame>"
                         u"<Sound src='" +
                         chime +
                         u"click.wav' type='stop'/></MovieClip>"
                         u"<Place id='noisy' depth='4'/><Sound src='" +
                         chime + u"click.wav' encoding='raw'/>")},
        {"export", Stage(u"<MovieClip id='part'><Shape><FillColor color='#0000ff'/><Rect pos='0,0' size='10,10'/>"
                         u"</Shape></MovieClip><Place id='part' depth='2' export='exported_part'/>")},
    };
    // Every template is rendered in its own engine, so no state carries over between cases.
    for (const Template& t : cases) {
        const Bytes movie = RenderTemplate(t.text);
        ExpectRoundTrip(t.name, movie);
    }
}

}  // namespace

namespace {

using namespace flashtest;

// Twips per pixel. Place uses it to shift each depth 10 pixels right, so depth 3 gets tx = 600.
constexpr int kTwips = 20;

// A movie built in code, written, imported into a fresh dictionary and
// written again.
struct CodeMovie : ImportedMovie {
    // compress is passed through unchanged as the media.compress variable. Write reads all of the
    // media.* values through ReadSettings.
    explicit CodeMovie(int version, const char* compress = "0")
    {
        // Id 1 goes to the input that reads the movie back, as to the
        // markup input that makes a movie from a template.
        dictionary.NextId();
        Set(u"media.width", u"4000");
        Set(u"media.height", u"3000");
        Set(u"media.color", u"#ffffff");
        Set(u"media.framerate", u"24");
        Set(u"media.flashversion", W(std::to_string(version)).c_str());
        Set(u"media.compress", W(compress).c_str());
    }
    void Set(const char16_t* name, const char16_t* value) { env.data.SetVarString(name, value); }
    // Returns the id the dictionary leaves in id, or -1 when Add reports anything but DICT_ADDED.
    int32_t Add(MovieObjectClass* object, int32_t id = -1)
    {
        if (dictionary.Add(object, 0, &id, nullptr, nullptr, 0, nullptr) != DICT_ADDED) return -1;
        return id;
    }
    // The placed object is looked up by id. ratio is only written when flags ask for it, as in the
    // morph placement.
    void Place(MovieClipClass* clip, int32_t id, uint32_t depth, uint32_t flags = PLACE_ID | PLACE_MATRIX,
               uint32_t ratio = 0)
    {
        Matrix m;
        llMatrixIdentity(&m);
        m.tx = 10 * kTwips * int32_t(depth);
        clip->AddPlace(flags, depth, uint32_t(id), dictionary.GetObject(id, 0), &m, nullptr, nullptr, ratio, 0,
                       nullptr);
    }
    // Wraps raw action bytes in a new script object. attachment is stored as given and is not
    // checked here.
    ScriptClass* Script(const std::vector<uint8_t>& code, int attachment)
    {
        ScriptClass* script = new ScriptClass();
        script->SetByteCode(code.data(), uint32_t(code.size()));
        script->attachment = attachment;
        return script;
    }
};

// Writes the built movie, imports it into a fresh ImportedMovie and writes it again. The check
// passes only when the import succeeds, logs nothing and the second write equals the first byte
// for byte.
void ExpectCodeRoundTrip(const char* name, CodeMovie& built)
{
    const Bytes movie = built.Write();
    ASSERT_FALSE(movie.empty()) << name;
    SaveSeed(name, movie);
    ImportedMovie again;
    ASSERT_EQ(again.Import(movie, kIncludeFlagsLoad), 1) << name << "\n" << again.Messages();
    // Any log record fails the check, so warnings count as well as errors.
    EXPECT_EQ(again.Messages(), "") << name;
    const Bytes written = again.Write();
    EXPECT_TRUE(written == movie) << name << ": " << FirstDifference(movie, written) << "\nfirst\n"
                                  << Listing(movie) << "again\n"
                                  << Listing(written);
}

// The root gets two frames. Frame one places the morph, the sprite and the button at depths 1 to
// 3; frame two removes the sprite.
TEST(FlashRoundTripInCode, MorphShapesGradientsCurvesInitScriptsButtonsAndRawTags)
{
    CodeMovie b(6, "6");
    MovieClipClass* root = b.Root();

    MorphShapeClass* morph = new MorphShapeClass();
    GradientStop stops[2] = {{0xffff0000, 0}, {0x800000ff, 255}};
    Matrix gm = {0x8000, 0, 0, 0x8000, 400, 400};
    morph->startShape.SetGradientFill(FillStyle::RADIAL, 2, stops, &gm, SHAPE_SIDE_LEFT, 1);
    morph->startShape.SetLineStyle(0xff102030, 40, 1);
    morph->startShape.Rectangle(200, 200, 1200, 1200, 1);
    morph->endShape.SetGradientFill(FillStyle::RADIAL, 2, stops, &gm, SHAPE_SIDE_LEFT, 1);
    morph->endShape.SetLineStyle(0xff302010, 80, 1);
    morph->endShape.Rectangle(800, 200, 1800, 1200, 1);
    const int32_t morphId = b.Add(morph);
    // SWF morph ratios run from 0 to 65535, so 30000 shows the morph a little under halfway
    // between its two shapes.
    b.Place(root, morphId, 1, PLACE_ID | PLACE_RATIO, 30000);

    ShapeClass* circle = new ShapeClass();
    circle->SetSolidFill(0x8000aa00, SHAPE_SIDE_LEFT, 1);
    // Four cubic quarters with handle length k approximate a circle. With r = 800, k = int(441.84)
    // = 441. Each quarter ends where the next begins, and the last returns to (2000, 1200).
    const int32_t r = 800, k = int32_t(0.5523 * r), cx = 1200, cy = 1200;
    circle->MoveTo(cx + r, cy);
    circle->CubicTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    circle->CubicTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    circle->CubicTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    circle->CubicTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    const int32_t circleId = b.Add(circle);

    // A sprite with a frame script and an init script.
    MovieClipClass* clip = new MovieClipClass();
    b.Place(clip, circleId, 1);
    // Add writes the script's id back into scriptId. AddRef then records that id in the clip's
    // first frame.
    int32_t scriptId = -2;
    b.dictionary.Add(b.Script({0x07, 0x00}, 0), 0, &scriptId, nullptr, nullptr, 0, nullptr);
    clip->AddRef(uint32_t(scriptId));
    // ShowFrame closes the first frame, so the label "second" lands in the clip's open second
    // frame.
    clip->ShowFrame();
    clip->AddLabel("second", -1);
    const int32_t clipId = b.Add(clip);
    clip->SetInitScript(b.Script({0x96, 0x04, 0x00, 0x00, 'x', '1', 0x00, 0x26, 0x00}, 0), 0);
    b.Place(root, clipId, 2);

    // A raw DefineSound, and a button that plays it and tints its record.
    NativeObjectClass* sound = new NativeObjectClass();
    sound->family = kNativeFamilyFlash;
    sound->tagCode = 14;
    const int32_t soundId = b.Add(sound);
    const Bytes soundTag = Tag(14, Body().U16(uint32_t(soundId)).U8(0x02).U32(4).U32(0).b);
    sound->SetData(soundTag.data(), uint32_t(soundTag.size()));
    b.dictionary.FindById(soundId)->families = 1;
    ButtonClass* button = new ButtonClass();
    ColorTransform tint;
    llColorTransformIdentity(&tint);
    tint.flags = COLORTRANSFORM_MULTIPLY | COLORTRANSFORM_ALPHA;
    tint.red.multiply = 128;
    // The circle appears in the up and hit states, with the tint applied to that record.
    button->AddRecord(BUTTON_STATE_UP | BUTTON_STATE_HIT, circleId, circle, 1, nullptr, &tint);
    button->AddEventAction(BUTTON_EVENT_PRESS, 0, b.Script({0x06, 0x00}, 6));
    SoundInfo info;
    SoundInfoInit(&info);
    info.loopCount = 3;
    button->SetSound(BUTTON_SOUND_PRESS, soundId, &info);
    b.Place(root, b.Add(button), 3);
    // ShowFrame ends the root's first frame, so the removal of the sprite at depth 2 goes into the
    // second frame.
    root->ShowFrame();
    root->AddRemove(2, 0, 0);

    ExpectCodeRoundTrip("in_code", b);
}

}  // namespace

namespace {

using namespace flashtest;

// A bitmap of w x h pixels in a gradient, with an alpha plane when asked.
BitmapClass* GradientBitmap(uint32_t w, uint32_t h, bool alpha, uint32_t flags, uint32_t quality)
{
    // Colour pixels are three bytes each, in rows pitch bytes apart. The alpha plane is a separate
    // w-byte-per-row array.
    BitmapClass* bitmap = new BitmapClass();
    bitmap->Allocate(w, h, alpha ? 1 : 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // For the largest bitmap used (24 x 12), every channel stays within a byte. For
            // example, x = 23 gives p[0] = 184 and alpha 163.
            uint8_t* p = bitmap->pixels + y * uint32_t(bitmap->pitch) + 3 * x;
            p[0] = uint8_t(x * 8);
            p[1] = uint8_t(y * 8);
            p[2] = uint8_t((x + y) * 4);
            if (alpha) bitmap->alphaPlane[y * w + x] = uint8_t(255 - x * 4);
        }
    // The flags choose the encoder; the quality value is passed alongside them.
    bitmap->settings.encodeFlags = flags;
    bitmap->settings.encodeQuality = uint8_t(quality);
    return bitmap;
}

TEST(FlashRoundTripInCode, BitmapsOfEveryTag)
{
    struct Case {
        const char* name;
        bool alpha;
        uint32_t flags;
        int version;
    };
    // The version-4 case writes two JPEG bitmaps of different widths into one movie.
    const Case cases[] = {
        {"jpeg", false, IMAGE_ENCODE_JPEG, 6},
        {"jpeg_alpha", true, IMAGE_ENCODE_JPEG, 6},
        {"lossless", false, IMAGE_ENCODE_ZLIB, 6},
        {"lossless_alpha", true, IMAGE_ENCODE_ZLIB, 6},
        {"two_jpegs_shared_tables", false, IMAGE_ENCODE_JPEG, 4},
    };
    for (const Case& c : cases) {
        CodeMovie b(c.version);
        // rfind(..., 0) == 0 tests whether the name starts with "two".
        const int copies = std::string(c.name).rfind("two", 0) == 0 ? 2 : 1;
        for (int k = 0; k < copies; ++k) {
            // Each copy gets its own bitmap, a shape filled with it, and a placement at depth k +
            // 1.
            const int32_t bitmap = b.Add(GradientBitmap(16 + 8 * uint32_t(k), 12, c.alpha, c.flags, 70));
            ShapeClass* shape = new ShapeClass();
            // A scale of 20 in 16.16 fixed point maps each bitmap pixel to 20 twips. The first 16
            // x 12 bitmap therefore fills the 320 x 240 twip rectangle.
            Matrix m = {20 << 16, 0, 0, 20 << 16, 0, 0};
            shape->SetBitmapFill(FillStyle::CLIPPED, bitmap, &m, SHAPE_SIDE_LEFT);
            shape->Rectangle(0, 0, 320, 240, 1);
            b.Place(b.Root(), b.Add(shape), uint32_t(k + 1));
        }
        // Each case builds a fresh CodeMovie, so ids start over for every case.
        ExpectCodeRoundTrip(c.name, b);
    }
}

}  // namespace
