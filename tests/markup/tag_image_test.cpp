// <Image> and <Img>, and bitmap fills of shapes (<FillBitmap>): sharing,
// sizes, resampling, encodings, effects, masks, errors; and the movies they
// make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine_movie.h"
#include "media/bitmap.h"
#include "tag_test_support.h"
#include "tests/media/image_fixtures.h"
#include "tests/media/media_test_support.h"

using fixtures::BuildPng;

namespace {

// The first fill style of the shape's first palette.
const FillStyle* FillOf(ShapeClass* shape)
{
    if (!shape || shape->palettes.count == 0 || shape->palettes[0].fillStyles->count == 0) return nullptr;
    return &(*shape->palettes[0].fillStyles)[0];
}

// A 200 x 100 RGB picture: red left half, blue right half.
fixtures::Bytes Picture(uint32_t w = 200, uint32_t h = 100)
{
    std::vector<fixtures::Bytes> rows;
    for (uint32_t y = 0; y < h; ++y) {
        fixtures::Bytes row;
        for (uint32_t x = 0; x < w; ++x)
            row.insert(row.end(), {uint8_t(x < w / 2 ? 255 : 0), 0, uint8_t(x < w / 2 ? 0 : 255)});
        rows.push_back(row);
    }
    return BuildPng(w, h, 8, 2, rows);
}

class ImageTag : public TagTest {
protected:
    void SetUp() override
    {
        TagTest::SetUp();
        mediatest::WriteFile(dir.file("a.png"), Picture());
    }
    std::u16string Path(const std::string& name)
    {
        const std::string p = dir.file(name);
        return std::u16string(p.begin(), p.end());
    }
    std::u16string ImageTagText(const std::u16string& attributes, const std::string& file = "a.png")
    {
        return u"<Image src='" + Path(file) + u"' " + attributes + u"/>";
    }
    BitmapClass* BitmapOf(ShapeClass* shape)
    {
        const FillStyle* fill = FillOf(shape);
        if (!fill) return nullptr;
        return static_cast<BitmapClass*>(dictionary.GetObject(fill->bitmapId, OBJECT_BITMAP));
    }
};

}  // namespace

TEST_F(ImageTag, TheSameImageTwiceSharesBitmapAndShape)
{
    ASSERT_EQ(Parse(ImageTagText(u"pos='0,0'") + ImageTagText(u"pos='10,10'")), 1);
    ShapeClass* first = PlacedShape(0);
    ShapeClass* second = PlacedShape(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    BitmapClass* bitmap = BitmapOf(first);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->nativeType, uint32_t(BITMAP_NATIVE_REMOTE));  // only probed so far
    EXPECT_EQ(bitmap->width, 200u);
    EXPECT_EQ(bitmap->settings.encodeFlags, 3u);  // 7 without the native bit: an RGB PNG has no native form
    EXPECT_EQ(bitmap->settings.encodeQuality, 80);
    EXPECT_EQ(first->GetBounds()->xmax, 4000);
    EXPECT_EQ(first->GetBounds()->ymax, 2000);
    // <Img> is the same tag.
    ASSERT_EQ(Parse(u"<Img src='" + Path("a.png") + u"'/>"), 1);
    EXPECT_EQ(PlacedShape(2), first);
}

TEST_F(ImageTag, DisplaySizeAndStoredSize)
{
    ASSERT_EQ(Parse(ImageTagText(u"size='50%'") + ImageTagText(u"resample='50%'") +
                    ImageTagText(u"resample='400,400'") + ImageTagText(u"resample='50' size='20'")),
              1);
    ShapeClass* half = PlacedShape(0);
    ShapeClass* stored = PlacedShape(1);
    ShapeClass* notLarger = PlacedShape(2);
    ShapeClass* both = PlacedShape(3);
    ASSERT_TRUE(half && stored && notLarger && both);
    // size=50%: shown 100 x 50 pixels, the same bitmap as the full picture.
    EXPECT_EQ(half->GetBounds()->xmax, 2000);
    EXPECT_EQ(half->GetBounds()->ymax, 1000);
    EXPECT_EQ(BitmapOf(half), BitmapOf(notLarger));
    EXPECT_EQ(FillOf(half)->matrix.a, 10 * 65536);  // one pixel covers 10 twips
    // resample=50%: stored 100 x 50, shown 200 x 100.
    BitmapClass* small = BitmapOf(stored);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, BitmapOf(half));
    EXPECT_EQ(small->settings.fxResizeWidth, 100u);
    EXPECT_EQ(small->settings.fxResizeHeight, 50u);
    EXPECT_EQ(stored->GetBounds()->xmax, 4000);
    EXPECT_EQ(FillOf(stored)->matrix.a, 40 * 65536);
    EXPECT_EQ(FillOf(stored)->matrix.d, 40 * 65536);
    // resample never enlarges.
    EXPECT_EQ(BitmapOf(notLarger)->settings.fxResizeWidth, 0u);
    // One resample value keeps the aspect ratio; so does one size value.
    EXPECT_EQ(BitmapOf(both)->settings.fxResizeWidth, 50u);
    EXPECT_EQ(BitmapOf(both)->settings.fxResizeHeight, 25u);
    EXPECT_EQ(both->GetBounds()->xmax, 400);
    EXPECT_EQ(both->GetBounds()->ymax, 200);
}

TEST_F(ImageTag, EncodingsQualityAndEffects)
{
    TempDir tools;
    mediatest::WriteFile(dir.file("photo.jpg"), mediatest::Cjpeg(tools, 16, 8, "-quality 75"));
    ASSERT_EQ(Parse(u"<Image src='" + Path("photo.jpg") +
                    u"' encoding='nat' encodingQuality='75'/>"
                    u"<Image src='" +
                    Path("photo.jpg") + u"' encoding='JPEG,nat' encodingQuality='200'/>" +
                    ImageTagText(u"encoding='zlib' fx='alphacolor(10,#ffffff) gray smooth(3)'") +
                    ImageTagText(u"fx='blackwhite gray smooth(4)'")),
              1);
    BitmapClass* native = BitmapOf(PlacedShape(0));
    BitmapClass* requality = BitmapOf(PlacedShape(1));
    BitmapClass* keyed = BitmapOf(PlacedShape(2));
    BitmapClass* gray = BitmapOf(PlacedShape(3));
    ASSERT_TRUE(native && requality && keyed && gray);
    EXPECT_EQ(native->settings.encodeFlags, uint32_t(IMAGE_ENCODE_NATIVE));
    EXPECT_EQ(native->settings.encodeQuality, 75);
    // Quality cut to 100, which is not the file's 75: the file's own data
    // cannot be kept.
    EXPECT_EQ(requality->settings.encodeFlags, uint32_t(IMAGE_ENCODE_JPEG));
    EXPECT_EQ(requality->settings.encodeQuality, 100);
    // A key colour switches gray and smoothing off.
    EXPECT_EQ(keyed->settings.encodeFlags, uint32_t(IMAGE_ENCODE_ZLIB));
    EXPECT_EQ(keyed->settings.fxHasAlphaColor, 10);
    EXPECT_EQ(keyed->settings.fxAlphaColor, 0xffffffu);
    EXPECT_EQ(keyed->settings.fxGrayScale, 0u);
    EXPECT_EQ(keyed->settings.fxSmooth, 0u);
    EXPECT_EQ(gray->settings.fxGrayScale, 1u);
    EXPECT_EQ(gray->settings.fxBlackWhite, 128);
    EXPECT_EQ(gray->settings.fxSmooth, 4u);
    EXPECT_EQ(gray->settings.fxHasAlphaColor, -1);
    // The system's defaults without attributes.
    Set(u"system.imageencodeflags", u"2");
    Set(u"system.imageencodequality", u"55");
    Set(u"system.imagesmooth", u"7.9");
    ASSERT_EQ(Parse(ImageTagText(u"")), 1);
    BitmapClass* defaults = BitmapOf(PlacedShape(4));
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->settings.encodeFlags, 2u);
    EXPECT_EQ(defaults->settings.encodeQuality, 55);
    EXPECT_EQ(defaults->settings.fxSmooth, 7u);
}

TEST_F(ImageTag, MaskRectangles)
{
    ASSERT_EQ(Parse(ImageTagText(u"maskrectex='0 0 10 10 20 20 30 30'")), 1);
    ShapeClass* shape = PlacedShape(0);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(Commands(shape), "F0/1 L200,0 L200,200 L0,200 L0,0 M400,400 L600,400 L600,600 L400,600 L400,400");

    // Only empty rectangles: a warning, the tag skipped, the document goes on.
    ASSERT_EQ(Parse(ImageTagText(u"maskrectex='5 5 5 20 0 0 10 0'") + Square(u"pos='1,1'")), 1);
    EXPECT_EQ(Root()->records.count, 2u);
    const std::vector<LoggedMessage> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().code, 21);
    EXPECT_EQ(messages.back().flags, 2);
}

TEST_F(ImageTag, PicturesWiderThanTheCanvasShowThePartItHolds)
{
    // The shape's points stop at the canvas (65,534 twips): the picture's
    // outline still closes, so the part within the canvas shows, and a
    // warning names the image and the canvas.
    mediatest::WriteFile(dir.file("wide.png"), Picture(4000, 10));
    mediatest::WriteFile(dir.file("tall.png"), Picture(10, 3300));
    mediatest::WriteFile(dir.file("edge.png"), Picture(3276, 10));
    const struct {
        const char* name;
        std::u16string tag;
        std::string commands;
        const char* warnedFile;  // the file the warning names, or none
    } cases[] = {
        {"4000 pixels wide", ImageTagText(u"", "wide.png"), "F0/1 L65534,0 L65534,200 L0,200 L0,0", "wide.png"},
        {"3300 pixels high", ImageTagText(u"", "tall.png"), "F0/1 L200,0 L200,65534 L0,65534 L0,0", "tall.png"},
        {"3276 pixels wide", ImageTagText(u"", "edge.png"), "F0/1 L65520,0 L65520,200 L0,200 L0,0", nullptr},
        {"shown 4000 pixels wide", ImageTagText(u"size='4000,100'"), "F0/1 L65534,0 L65534,2000 L0,2000 L0,0", "a.png"},
        {"a part of it by maskrectex", ImageTagText(u"maskrectex='3000 0 3400 10'", "wide.png"),
         "F0/1 M60000,0 L65534,0 L65534,200 L60000,200 L60000,0", nullptr},
    };
    uint32_t placed = 0;
    for (const auto& c : cases) {
        env.Clear();
        ASSERT_EQ(Parse(c.tag), 1) << c.name;
        ShapeClass* shape = PlacedShape(placed++);
        ASSERT_NE(shape, nullptr) << c.name;
        EXPECT_EQ(Commands(shape), c.commands) << c.name;
        const std::vector<LoggedMessage> messages = Messages();
        if (!c.warnedFile) {
            EXPECT_TRUE(messages.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].code, 21) << c.name;
        EXPECT_EQ(messages[0].flags, 2) << c.name;
        EXPECT_NE(messages[0].message.find(c.warnedFile), std::string::npos) << messages[0].message;
        EXPECT_NE(messages[0].message.find("canvas holds 65534 x 65534"), std::string::npos) << messages[0].message;
    }
}

TEST_F(ImageTag, Errors)
{
    mediatest::WriteFile(dir.file("text.png"), fixtures::Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'});
    TempDir tools;
    mediatest::WriteFile(dir.file("arith.jpg"), mediatest::Cjpeg(tools, 8, 8, "-arithmetic"));
    ASSERT_EQ(Parse(u"<Image/><Image src='  '/><Image src='" + Path("missing.png") +
                    u"'/>"
                    u"<Image src='" +
                    Path("text.png") + u"'/><Image src='" + Path("arith.jpg") + u"'/>" + Square(u"")),
              1);
    // No src; a file that is missing, not an image, or arithmetic-coded.
    EXPECT_EQ(Codes(), (std::vector<int>{134, 134, 21, 21, 21}));
    EXPECT_EQ(Root()->records.count, 1u);  // only the square
    // A picture above the pixel limit.
    Set(u"system.imagemaxpixels", u"19999");
    ASSERT_EQ(Parse(ImageTagText(u"")), 1);
    EXPECT_EQ(Messages().back().code, 21);
    EXPECT_NE(Messages().back().message.find("pixels"), std::string::npos);
    Set(u"system.imagemaxpixels", u"20000");
    ASSERT_EQ(Parse(ImageTagText(u"")), 1);
    EXPECT_EQ(Root()->records.count, 2u);
}

TEST_F(ImageTag, PathsDifferingInCaseAreTwoFiles)
{
    mediatest::WriteFile(dir.file("A.png"), Picture(20, 10));
    ASSERT_EQ(Parse(ImageTagText(u"") + ImageTagText(u"", "A.png")), 1);
    BitmapClass* lower = BitmapOf(PlacedShape(0));
    BitmapClass* upper = BitmapOf(PlacedShape(1));
    ASSERT_TRUE(lower && upper);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(upper->width, 20u);
}

TEST_F(ImageTag, BitmapFills)
{
    ASSERT_EQ(
        Parse(ImageTagText(u"id='pic' pos='0,0'") +
              u"<Shape><FillBitmap id='pic' mapbox='pos(10,20) size(100,50)'/><Rect pos='0,0' size='100,50'/></Shape>"
              u"<Shape><FillBitmap src='" +
              Path("a.png") +
              u"' resample='50%' type='clip' side='left'"
              u" matrix='2,0,0,2,5,6'/><Rect pos='0,0' size='10,10'/></Shape>"
              u"<Shape><FillBitmap id='pic' mapbox='size(200,100) angle(90)'/><Rect pos='0,0' size='10,10'/></Shape>"),
        1);
    BitmapClass* pic = BitmapOf(PlacedShape(0));
    ASSERT_NE(pic, nullptr);
    EXPECT_NE(dictionary.FindByExportName("__BiTmAp__pic"), nullptr);
    ShapeClass* boxed = PlacedShape(1);
    ShapeClass* clipped = PlacedShape(2);
    ShapeClass* turned = PlacedShape(3);
    ASSERT_TRUE(boxed && clipped && turned);
    // The map box: 100 units over 200 pixels, 50 over 100: 10 twips a pixel.
    const FillStyle* fill = FillOf(boxed);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->type, int32_t(FillStyle::TILED));
    EXPECT_EQ(fill->bitmapId, pic->id);
    EXPECT_EQ((std::vector<int32_t>{fill->matrix.a, fill->matrix.b, fill->matrix.c, fill->matrix.d, fill->matrix.tx,
                                    fill->matrix.ty}),
              (std::vector<int32_t>{10 * 65536, 0, 0, 10 * 65536, 200, 400}));
    // From the element's own attributes: a resampled bitmap, clipped, on
    // the left side, the matrix in units.
    const FillStyle* own = FillOf(clipped);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->type, int32_t(FillStyle::CLIPPED));
    BitmapClass* resampled = static_cast<BitmapClass*>(dictionary.GetObject(own->bitmapId, OBJECT_BITMAP));
    ASSERT_NE(resampled, nullptr);
    EXPECT_EQ(resampled->settings.fxResizeWidth, 100u);
    EXPECT_EQ((std::vector<int32_t>{own->matrix.a, own->matrix.d, own->matrix.tx, own->matrix.ty}),
              (std::vector<int32_t>{40 * 65536, 40 * 65536, 100, 120}));
    EXPECT_NE(Commands(clipped).find("F0/0"), std::string::npos);
    // A quarter turn: a = d = 0, b = -sx, c = sy (20 twips a pixel).
    const FillStyle* quarter = FillOf(turned);
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(quarter->matrix.a, 0);
    EXPECT_EQ(quarter->matrix.b, 20 * 65536);
    EXPECT_EQ(quarter->matrix.c, -20 * 65536);
    // A fill naming nothing that exists, without a file: error 134, the
    // shape goes on without the fill.
    ASSERT_EQ(Parse(
                  u"<Shape><FillBitmap id='nothing'/><FillColor color='#00ff00'/><Rect pos='0,0' size='5,5'/></Shape>"),
              1);
    EXPECT_EQ(Codes().back(), 134);
    EXPECT_NE(PlacedShape(4), nullptr);
}

// --- movies -----------------------------------------------------------------------------------

namespace {

class ImageMovie : public EngineMovie {
protected:
    std::u16string Path(const std::string& name)
    {
        const std::string p = dir.file(name);
        return std::u16string(p.begin(), p.end());
    }
    // A new engine, so that the log holds only what the next movie says.
    void FreshEngine()
    {
        engine.reset();
        GlobalSettingsDiscard();
        const std::string bin = dir.path() + "/";
        engine = std::make_unique<KorvaneClass>(std::u16string(bin.begin(), bin.end()).c_str(), kHostKindWebComponent);
        engine->SetMarkupRoad(MarkupRoadForEngine());
        engine->SetVarString(u"system.logto", u"none");
    }
    std::vector<uint32_t> Codes(const std::vector<uint8_t>& movie)
    {
        std::vector<uint32_t> codes;
        for (const swftest::Tag& t : Tags(movie)) codes.push_back(t.code);
        return codes;
    }
};

}  // namespace

TEST_F(ImageMovie, NativeJpegPassesIntoTheMovie)
{
    TempDir tools;
    const fixtures::Bytes jpeg = mediatest::Cjpeg(tools, 24, 16, "-quality 80");
    mediatest::WriteFile(dir.file("photo.jpg"), jpeg);
    const std::vector<uint8_t> movie = Render(u"<Image src='" + Path("photo.jpg") + u"' encoding='nat,jpeg'/>");
    ASSERT_FALSE(movie.empty());
    // Quality 80 is the shared quality: JPEGTables, then DefineBits with the
    // file's own image stream.
    const std::vector<uint8_t> tables = FirstTag(movie, 8);
    const std::vector<uint8_t> bits = FirstTag(movie, 6);
    ASSERT_EQ(tables.size(), 574u);
    ASSERT_GT(bits.size(), 2u);
    const std::vector<uint8_t> image(bits.begin() + 2, bits.end());
    // Tables and image together are the file's segments again.
    EXPECT_EQ(tables.size() + image.size(), jpeg.size() + 4);
    // The entropy-coded data is the file's, byte for byte.
    ASSERT_GT(image.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(image.end() - 64, image.end()), std::vector<uint8_t>(jpeg.end() - 64, jpeg.end()));
}

// encoding='nat' keeps a baseline JPEG's own data at the file's quality,
// whatever the system's quality; where it cannot, the log says why (an
// information record) and the picture is encoded as before.
TEST_F(ImageMovie, NativeJpegAtItsOwnQualityOrSaysWhyNot)
{
    TempDir tools;
    const fixtures::Bytes jpeg = mediatest::Cjpeg(tools, 48, 32, "-quality 75");
    mediatest::WriteFile(dir.file("photo.jpg"), jpeg);
    mediatest::WriteFile(dir.file("steps.jpg"), mediatest::Cjpeg(tools, 48, 32, "-quality 75 -progressive"));
    // The file's entropy-coded data: from its scan header to its end.
    const uint8_t sos[2] = {0xFF, 0xDA};
    const fixtures::Bytes scan(std::search(jpeg.begin(), jpeg.end(), sos, sos + 2), jpeg.end());
    ASSERT_GT(scan.size(), 100u);
    struct Case {
        const char* name;
        std::u16string attributes;
        const char* file;
        bool ownData;      // the file's entropy-coded data is in the movie
        const char* said;  // a piece of the information record, or none
    };
    const std::vector<Case> cases = {
        {"nat, the system's quality 80", u"encoding='nat'", "photo.jpg", true, nullptr},
        {"jpeg and nat", u"encoding='jpeg nat'", "photo.jpg", true, nullptr},
        {"nat at the file's quality", u"encoding='nat' encodingQuality='75'", "photo.jpg", true, nullptr},
        {"nat at another quality", u"encoding='nat' encodingQuality='60'", "photo.jpg", false,
         "encodingQuality 60 is not the file's own JPEG quality 75"},
        {"nat with an effect", u"encoding='nat' fx='gray'", "photo.jpg", false, "an effect changes the pixels"},
        {"nat resampled", u"encoding='nat' resample='12,8'", "photo.jpg", false, "an effect changes the pixels"},
        {"nat of a progressive file", u"encoding='nat'", "steps.jpg", false, "baseline colour JPEG"},
        {"the system's encodings", u"", "photo.jpg", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshEngine();
        const std::vector<uint8_t> movie = Render(u"<Image src='" + Path(c.file) + u"' " + c.attributes + u"/>");
        ASSERT_FALSE(movie.empty());
        const bool own = std::search(movie.begin(), movie.end(), scan.begin(), scan.end()) != movie.end();
        EXPECT_EQ(own, c.ownData);
        std::vector<std::string> said;
        EnvStoreClass* env = engine->GetEnvironment();
        for (uint32_t i = 0; i < env->GetLogCount(); ++i) {
            std::string text;
            for (const char16_t* p = env->GetLogRecordAt(i)->message; p && *p; ++p) text += char(*p);
            if (text.find("encoding 'nat'") != std::string::npos || text.find("own") != std::string::npos)
                said.push_back(text);
        }
        if (!c.said) {
            EXPECT_TRUE(said.empty()) << said[0];
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.file), std::string::npos) << said[0];
    }
}

TEST_F(ImageMovie, APictureDamagedBeyondItsHeaderIsLeftOut)
{
    // The header reads; the rows do not: logged, and the movie is made with
    // a transparent stand-in.
    fixtures::Bytes png = Picture(8, 8);
    png.resize(png.size() - 30);
    mediatest::WriteFile(dir.file("cut.png"), png);
    const std::vector<uint8_t> movie = Render(u"<Image src='" + Path("cut.png") +
                                              u"' encoding='zlib'/><Shape><LineClear/><FillColor color='#ff0000'/>"
                                              u"<Rect pos='0,0' size='5,5'/></Shape>");
    ASSERT_FALSE(movie.empty());
    const std::vector<uint8_t> stand = FirstTag(movie, 36);
    ASSERT_GT(stand.size(), 7u);
    EXPECT_EQ(stand[3], 2);  // 2 x 2
    int code = 0;
    const char16_t* message = nullptr;
    ASSERT_TRUE(engine->GetLastLogError(&code, &message, nullptr));
    EXPECT_EQ(code, 21);
}

TEST_F(ImageMovie, APictureThatFailsToDecodeIsLeftOutWhateverItsEffects)
{
    // The own container with one byte of its zlib checksum changed: the
    // header and the rows read, the check fails. With or without effects,
    // encoded either way: logged, and the stand-in written, never the
    // damaged rows.
    const char16_t* settings[] = {u"",
                                  u"fx='gray'",
                                  u"fx='blackwhite'",
                                  u"fx='smooth(3)'",
                                  u"fx='alphacolor(10,#ffffff)'",
                                  u"resample='2,2'",
                                  u"encoding='zlib' fx='gray'",
                                  u"encoding='jpeg' fx='gray'"};
    for (const char16_t* attributes : settings) {
        // A new engine each time: nothing of the case before shows.
        TearDown();
        SetUp();
        mediatest::WriteFile(dir.file("damaged.bag"), fixtures::DamagedBag());
        const std::u16string text = u"<Image src='" + Path("damaged.bag") + u"' " + attributes + u"/>";
        const std::vector<uint8_t> movie = Render(text);
        const std::string name(text.begin(), text.end());
        ASSERT_FALSE(movie.empty()) << name;
        const std::vector<uint8_t> stand = FirstTag(movie, 36);
        ASSERT_GT(stand.size(), 7u) << name;
        EXPECT_EQ(stand[3], 2) << name;  // 2 x 2
        EXPECT_TRUE(FirstTag(movie, 20).empty()) << name;
        EXPECT_TRUE(FirstTag(movie, 21).empty()) << name;
        int code = 0;
        const char16_t* message = nullptr;
        ASSERT_TRUE(engine->GetLastLogError(&code, &message, nullptr)) << name;
        EXPECT_EQ(code, 21) << name;
    }
}

TEST_F(ImageMovie, ASecondMovieReadsTheFileAgain)
{
    mediatest::WriteFile(dir.file("a.png"), Picture(4, 2));
    const std::vector<uint8_t> first = Render(u"<Image src='" + Path("a.png") + u"' encoding='zlib' fx='gray'/>");
    const std::vector<uint8_t> bitmap = FirstTag(first, 20);
    ASSERT_FALSE(bitmap.empty());
    // More content, then a new movie of the same dictionary.
    const std::vector<uint8_t> second =
        Render(u"<Shape><LineClear/><FillColor color='#00ff00'/><Rect pos='0,0' size='5,5'/></Shape>");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(FirstTag(second, 20), bitmap);
}

TEST_F(ImageMovie, PicturesLargerThanAJpegHoldsAreWrittenLossless)
{
    // A JPEG stream holds sides of at most 65,500 pixels. A GIF 65,535
    // pixels wide (or high) asked for as JPEG, by <Image encoding='jpeg'>
    // or as the frames of a <Video>, is written lossless with a warning
    // naming it; the rest of the movie is made as ever. Where lossless was
    // allowed too it is only the other choice, said nowhere.
    auto gif = [this](const std::string& name, uint16_t w, uint16_t h, int frames) {
        std::vector<fixtures::GifFrame> list;
        for (int i = 0; i < frames; ++i) {
            fixtures::GifFrame f;
            f.width = w;
            f.height = h;
            f.indices.assign(size_t(w) * h, uint8_t(1 + i % 2));
            f.delay = 10;
            list.push_back(f);
        }
        mediatest::WriteFile(dir.file(name), fixtures::BuildGif(w, h, {0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0}, list));
        return Path(name);
    };
    const std::u16string wide = gif("wide.gif", 65535, 1, 2), tall = gif("tall.gif", 1, 65535, 1),
                         widest = gif("widest.gif", 65500, 1, 1);
    const uint32_t kLossless = 20, kJpegTags[] = {6, 8, 21, 35};
    struct Case {
        const char* name;
        std::u16string markup;
        uint32_t losslessTags;  // DefineBitsLossless
        bool jpeg;              // any JPEG tag
        const char* warned;     // the file a warning names, or none
    };
    const std::vector<Case> cases = {
        {"image, jpeg", u"<Image src='" + wide + u"' encoding='jpeg'/>", 1, false, "wide.gif"},
        {"image 65,535 high, jpeg", u"<Image src='" + tall + u"' encoding='jpeg'/>", 1, false, "tall.gif"},
        {"image, jpeg or lossless", u"<Image src='" + wide + u"' encoding='jpeg,zlib'/>", 1, false, nullptr},
        {"image 65,500 wide, jpeg", u"<Image src='" + widest + u"' encoding='jpeg'/>", 0, true, nullptr},
        {"video, JPEG frames", u"<Video src='" + wide + u"'/>", 2, false, "wide.gif"},
        {"video, lossless frames", u"<Video src='" + wide + u"' encoding='video(lossless)'/>", 2, false, nullptr},
    };
    for (const Case& c : cases) {
        FreshEngine();
        const std::vector<uint8_t> movie =
            Render(u"<mml>" + c.markup +
                   u"<Shape><LineClear/><FillColor color='#00ff00'/><Rect pos='0,0' size='5,5'/></Shape></mml>");
        EXPECT_FALSE(movie.empty()) << c.name;
        if (movie.empty()) continue;
        const std::vector<uint32_t> codes = Codes(movie);
        EXPECT_EQ(uint32_t(std::count(codes.begin(), codes.end(), kLossless)), c.losslessTags) << c.name;
        bool jpeg = false;
        for (uint32_t code : kJpegTags) jpeg = jpeg || std::count(codes.begin(), codes.end(), code) > 0;
        EXPECT_EQ(jpeg, c.jpeg) << c.name;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 2u) + std::count(codes.begin(), codes.end(), 22u) +
                      std::count(codes.begin(), codes.end(), 32u),
                  c.losslessTags + (c.jpeg ? 1 : 0) + 1)
            << c.name;  // every picture's shape and the green square
        std::vector<std::string> warnings;
        EnvStoreClass* env = engine->GetEnvironment();
        for (uint32_t i = 0; i < env->GetLogCount(); ++i) {
            std::string text;
            for (const char16_t* p = env->GetLogRecordAt(i)->message; p && *p; ++p) text += char(*p);
            if (text.find("more than a JPEG holds") != std::string::npos) warnings.push_back(text);
        }
        if (!c.warned) {
            EXPECT_TRUE(warnings.empty()) << c.name << ": " << (warnings.empty() ? "" : warnings[0]);
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        EXPECT_NE(warnings[0].find(c.warned), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("written lossless"), std::string::npos) << warnings[0];
    }
}
