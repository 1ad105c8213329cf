// Bitmap tags: the choice of tag, shared JPEG tables, the smaller of two
// encodings, padding of thin bitmaps, the layouts, the most frequent
// quality of a movie.
#include <gtest/gtest.h>

#include <zlib.h>

#include "tests/engine/engine_test_text.h"
#include "tests/media/media_test_support.h"
#include "engine/env_store.h"
#include "foundation/memory.h"
#include "media/bitmap.h"
#include "media/jpeg_stream.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "swf/flash_output.h"
#include "swf/flash_writer.h"
#include "tests/swf/swf_test_util.h"

using mediatest::Bytes;
using mediatest::Rgb;

namespace {

std::vector<uint32_t> Codes(const FlashWriterClass& w)
{
    std::vector<uint32_t> codes;
    for (const swftest::Tag& t : swftest::SplitTags(swftest::Bytes(w))) codes.push_back(t.code);
    return codes;
}

uint32_t U16At(const std::vector<uint8_t>& b, size_t at) { return b[at] | (uint32_t(b[at + 1]) << 8); }
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) { return U16At(b, at) | (U16At(b, at + 2) << 16); }

Bytes InflateFrom(const std::vector<uint8_t>& body, size_t at)
{
    Bytes out(1 << 16);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, body.data() + at, body.size() - at), Z_OK);
    out.resize(size);
    return out;
}

// A stored JPEG bitmap from cjpeg with the given options.
void StoredJpeg(BitmapClass& b, const TempDir& dir, const std::string& options)
{
    const Bytes jpeg = mediatest::Cjpeg(dir, 16, 16, options);
    ASSERT_EQ(b.SetNativeJpeg(jpeg.data(), uint32_t(jpeg.size()), 255, 0, jpeg.data(), uint32_t(jpeg.size()), nullptr,
                              0),
              MEDIA_READ_OK);
    b.settings.encodeFlags = IMAGE_ENCODE_JPEG | IMAGE_ENCODE_NATIVE;
    b.settings.encodeQuality = b.jpegTablesQuality;
}

}  // namespace

TEST(BitmapTags, SharedTablesForTheSharedQualityOnly)
{
    FlashWriterClass w;
    swftest::Ready(w);
    w.jpegTablesQuality = 80;  // the movie's most frequent quality
    BitmapClass a, b, c;
    mediatest::Paint(a, 16, 8, mediatest::Photo);
    mediatest::Paint(b, 8, 16, mediatest::Photo);
    mediatest::Paint(c, 8, 8, mediatest::Photo);
    ASSERT_EQ(w.DefineBitmapJpeg(1, 80, &a), 1);
    ASSERT_EQ(w.DefineBitmapJpeg(2, 80, &b), 1);
    ASSERT_EQ(w.DefineBitmapJpeg(3, 60, &c), 1);
    EXPECT_EQ(Codes(w),
              (std::vector<uint32_t>{SWF_JPEG_TABLES, SWF_DEFINE_BITS, SWF_DEFINE_BITS, SWF_DEFINE_BITS_JPEG2}));
    const std::vector<swftest::Tag> tags = swftest::SplitTags(swftest::Bytes(w));
    EXPECT_EQ(tags[0].body.size(), 574u);
    EXPECT_EQ(U16At(tags[1].body, 0), 1u);
    EXPECT_EQ(U16At(tags[2].body, 0), 2u);
    for (const swftest::Tag& t : tags) EXPECT_TRUE(t.longHeader);
    // DefineBits holds the image stream only (JFIF marker first, no DQT);
    // DefineBitsJPEG2 tables, then image.
    EXPECT_EQ((std::vector<uint8_t>{tags[1].body[2], tags[1].body[3], tags[1].body[4], tags[1].body[5]}),
              (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0}));
    EXPECT_EQ((std::vector<uint8_t>{tags[3].body[2], tags[3].body[3], tags[3].body[4], tags[3].body[5]}),
              (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDB}));

    // Without a shared quality set, the first JPEG bitmap's quality becomes it.
    FlashWriterClass fresh;
    swftest::Ready(fresh);
    ASSERT_EQ(fresh.DefineBitmapJpeg(1, 60, &c), 1);
    ASSERT_EQ(fresh.DefineBitmapJpeg(2, 80, &a), 1);
    EXPECT_EQ(Codes(fresh), (std::vector<uint32_t>{SWF_JPEG_TABLES, SWF_DEFINE_BITS, SWF_DEFINE_BITS_JPEG2}));
    EXPECT_EQ(fresh.jpegTablesQuality, 60);
}

TEST(BitmapTags, StoredJpegTablesShareOnlyWhenEqual)
{
    TempDir dir;
    FlashWriterClass w;
    swftest::Ready(w);
    w.jpegTablesQuality = 80;
    BitmapClass standard, optimized, mixed, again;
    StoredJpeg(standard, dir, "-quality 80");
    StoredJpeg(optimized, dir, "-quality 80 -optimize");  // other Huffman tables, another size
    StoredJpeg(mixed, dir, "-quality 60,80");             // estimated 80, another luminance table, 574 bytes
    StoredJpeg(again, dir, "-quality 80");
    ASSERT_EQ(optimized.jpegTablesQuality, 80);
    ASSERT_NE(optimized.jpegTablesSize, 574u);
    ASSERT_EQ(mixed.jpegTablesQuality, 80);
    ASSERT_EQ(mixed.jpegTablesSize, 574u);
    const Bytes image(standard.jpegBits, standard.jpegBits + standard.jpegBitsSize);
    for (BitmapClass* b : {&standard, &optimized, &mixed, &again}) ASSERT_EQ(w.DefineBitmapJpeg(1, 80, b), 1);
    EXPECT_EQ(Codes(w), (std::vector<uint32_t>{SWF_JPEG_TABLES, SWF_DEFINE_BITS, SWF_DEFINE_BITS_JPEG2,
                                               SWF_DEFINE_BITS_JPEG2, SWF_DEFINE_BITS}));
    // The stored image stream passed unchanged.
    const std::vector<swftest::Tag> tags = swftest::SplitTags(swftest::Bytes(w));
    EXPECT_EQ(Bytes(tags[1].body.begin() + 2, tags[1].body.end()), image);
}

TEST(BitmapTags, ThinBitmapsArePadded)
{
    BitmapClass column;
    mediatest::Paint(column, 1, 5, [](uint32_t, uint32_t y) { return Rgb{uint8_t(y * 40), 1, 2}; });
    FlashWriterClass w;
    swftest::Ready(w);
    ASSERT_EQ(w.DefineBitmapLossless(4, 6, &column), 1);
    const std::vector<uint8_t> body = swftest::Body(w);
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(U16At(body, 0), 4u);
    EXPECT_EQ(body[2], 5);          // format 5
    EXPECT_EQ(U16At(body, 3), 2u);  // width
    EXPECT_EQ(U16At(body, 5), 5u);  // height
    const Bytes pixels = InflateFrom(body, 7);
    ASSERT_EQ(pixels.size(), 2u * 5 * 4);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 2; ++x) EXPECT_EQ(pixels[(y * 2 + x) * 4 + 1], uint8_t(y * 40)) << x << "," << y;
    EXPECT_EQ(column.width, 1u);  // the bitmap itself is left as it was

    // One pixel becomes 2 x 2, alpha kept.
    BitmapClass dot;
    const uint8_t red[3] = {255, 0, 0};
    ASSERT_EQ(dot.CreateFilledAlpha(1, 1, red, 0), 1);
    BitmapClass* padded = PadBitmapForFlash(&dot);
    ASSERT_NE(padded, &dot);
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(padded->width, 2u);
    EXPECT_EQ(padded->height, 2u);
    EXPECT_EQ(mediatest::AlphaOf(*padded, 1, 1), 0);
    EXPECT_EQ(mediatest::PixelOf(*padded, 1, 1), (Rgb{255, 0, 0}));
    delete padded;
}

TEST(BitmapTags, JpegWithAlphaAndTheLosslessLayouts)
{
    BitmapClass b;
    mediatest::Paint(b, 6, 4, mediatest::Photo);
    std::vector<uint8_t> alpha(24, 200);
    ASSERT_EQ(b.SetAlphaPlane(0, alpha.data()), 1);
    FlashWriterClass w;
    swftest::Ready(w);
    ASSERT_EQ(w.DefineBitmapJpegAlpha(7, 75, 6, &b), 1);
    uint32_t code = 0;
    const std::vector<uint8_t> body = swftest::Body(w, &code);
    EXPECT_EQ(code, uint32_t(SWF_DEFINE_BITS_JPEG3));
    const uint32_t offset = U32At(body, 2);
    // Tables and image end with EOI right before the alpha data.
    ASSERT_LT(6 + offset, body.size());
    EXPECT_EQ(body[6 + offset - 2], 0xFF);
    EXPECT_EQ(body[6 + offset - 1], 0xD9);
    EXPECT_EQ(InflateFrom(body, 6 + offset), Bytes(alpha.begin(), alpha.end()));

    // Lossless with alpha: DefineBitsLossless2; format 3 carries its colour
    // count minus one.
    const uint8_t palette[12] = {1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0};
    const uint8_t rows[4] = {0, 1, 2, 1};
    BitmapClass paletted;
    ASSERT_EQ(paletted.SetNativeBitmap8(2, 2, rows, 0, 0, palette, 3, 1), 1);
    paletted.settings.encodeFlags = IMAGE_ENCODE_ZLIB | IMAGE_ENCODE_NATIVE;
    FlashWriterClass l;
    swftest::Ready(l);
    ASSERT_EQ(l.DefineBitmapLosslessAlpha(9, 6, &paletted), 1);
    const std::vector<uint8_t> lossless = swftest::Body(l, &code);
    EXPECT_EQ(code, uint32_t(SWF_DEFINE_BITS_LOSSLESS2));
    EXPECT_EQ(lossless[2], 3);
    EXPECT_EQ(lossless[7], 2);  // three colours
    EXPECT_EQ(InflateFrom(lossless, 8).size(), 3u * 4 + 2 * 4);
}

TEST(BitmapTags, TheSmallerEncodingIsWritten)
{
    // A flat picture deflates to almost nothing; noise does not, while its
    // JPEG stays small.
    BitmapClass flat, noise;
    mediatest::Paint(flat, 64, 64, [](uint32_t, uint32_t) { return Rgb{10, 20, 30}; });
    uint32_t seed = 1;
    mediatest::Paint(noise, 64, 64, [&](uint32_t, uint32_t) {
        seed = seed * 1103515245u + 12345u;
        return Rgb{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)};
    });
    FlashWriterClass w;
    swftest::Ready(w);
    ASSERT_EQ(w.DefineBitmapSmaller(1, 50, 6, &flat), 1);
    ASSERT_EQ(w.DefineBitmapSmaller(2, 50, 6, &noise), 1);
    EXPECT_EQ(Codes(w), (std::vector<uint32_t>{SWF_DEFINE_BITS_LOSSLESS, SWF_JPEG_TABLES, SWF_DEFINE_BITS}));
    // The JPEG size counts the tables unless the shared ones are written.
    const uint8_t tables[574] = {};
    FlashWriterClass s;
    swftest::Ready(s);
    EXPECT_EQ(s.JpegSize(50, tables, 574, 1000), 1574u);
}

TEST(BitmapTags, TheSmallerEncodingOfABigPictureIsTheSameWhenTheLosslessAttemptStopsEarly)
{
    // Pictures of more than one deflate piece (1,200 x 1,000: 4.8 MB of
    // lossless rows): noise, whose lossless data passes its JPEG's size
    // early and stops there, and a flat one, whose lossless data is the
    // smaller. Either way the bytes are those of the encoding chosen alone.
    struct Case {
        const char* name;
        bool noise;
        bool jpeg;  // the JPEG is the smaller
    };
    const Case cases[] = {{"noise", true, true}, {"flat", false, false}};
    for (const Case& c : cases) {
        BitmapClass picture;
        uint32_t seed = 7;
        mediatest::Paint(picture, 1200, 1000, [&](uint32_t x, uint32_t y) {
            if (!c.noise) return Rgb{uint8_t(x < 600 ? 10 : 200), 20, uint8_t(y < 500 ? 30 : 90)};
            seed = seed * 1103515245u + 12345u;
            return Rgb{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)};
        });
        FlashWriterClass smaller, alone;
        swftest::Ready(smaller);
        swftest::Ready(alone);
        ASSERT_EQ(smaller.DefineBitmapSmaller(1, 50, 6, &picture), 1) << c.name;
        ASSERT_EQ(c.jpeg ? alone.DefineBitmapJpeg(1, 50, &picture) : alone.DefineBitmapLossless(1, 6, &picture), 1)
            << c.name;
        EXPECT_EQ(swftest::Bytes(smaller), swftest::Bytes(alone)) << c.name;
    }
    // The lossless encoder given a limit stops once past it, and says so;
    // without one it makes the whole.
    BitmapClass noise;
    uint32_t seed = 3;
    mediatest::Paint(noise, 1200, 1000, [&](uint32_t, uint32_t) {
        seed = seed * 1103515245u + 12345u;
        return Rgb{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)};
    });
    MFileClass out(1024, 1024, 2.0f);
    uint32_t format = 0, paletteSize = 0;
    EXPECT_EQ(noise.EncodeLosslessImage(&out, 6, &format, &paletteSize, 0, 100000), kLosslessPassedLimit);
    ASSERT_EQ(noise.EncodeLosslessImage(&out, 6, &format, &paletteSize, 0), 1);
    EXPECT_GT(out.size, 100000u);
}

namespace {

class BitmapMovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(dict.CreateRoot(), 1);
        env.data.SetVarString(u"media.compress", u"no");
    }
    int32_t AddBitmap(uint32_t flags, uint32_t quality, bool alpha)
    {
        BitmapClass* b = new BitmapClass();
        mediatest::Paint(*b, 8, 8, mediatest::Photo);
        if (alpha) b->SetAlphaPlane(128, nullptr);
        b->settings.encodeFlags = flags;
        b->settings.encodeQuality = uint8_t(quality);
        int32_t id = -1;
        EXPECT_EQ(dict.Add(b, 0, &id, nullptr, nullptr, 0, nullptr), DICT_ADDED);
        dict.Root()->AddPlace(PLACE_ID, uint32_t(id), uint32_t(id), nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
        return id;
    }
    std::vector<uint32_t> Generate(int32_t* jpegQuality = nullptr)
    {
        FlashOutputClass out;
        out.SetDictionary(&dict);
        EXPECT_EQ(out.SetEnvironment(dict.RootEntry()), 1);
        EXPECT_EQ(out.ReadSettings(&env), 1);
        if (jpegQuality) *jpegQuality = out.writer.jpegTablesQuality;
        EXPECT_EQ(out.WriteAllFrames(), 1);
        std::vector<uint32_t> codes;
        const std::vector<uint8_t> bytes = swftest::Bytes(out.writer);
        for (const swftest::Tag& t : swftest::SplitTags(bytes))
            if (FindSwfTag(t.code) && t.code != SWF_SHOW_FRAME && t.code != SWF_PLACE_OBJECT2 &&
                t.code != SWF_PLACE_OBJECT)
                codes.push_back(t.code);
        return codes;
    }
    DictionaryClass dict;
    EnvStoreClass env;
};

}  // namespace

TEST_F(BitmapMovieTest, TheTagFollowsFlagsAndAlpha)
{
    AddBitmap(IMAGE_ENCODE_JPEG, 80, false);
    AddBitmap(0, 80, false);
    AddBitmap(IMAGE_ENCODE_ZLIB, 80, false);
    AddBitmap(IMAGE_ENCODE_JPEG, 80, true);
    AddBitmap(0, 80, true);
    AddBitmap(IMAGE_ENCODE_ZLIB, 80, true);
    EXPECT_EQ(Generate(),
              (std::vector<uint32_t>{SWF_JPEG_TABLES, SWF_DEFINE_BITS, SWF_DEFINE_BITS, SWF_DEFINE_BITS_LOSSLESS,
                                     SWF_DEFINE_BITS_JPEG3, SWF_DEFINE_BITS_JPEG3, SWF_DEFINE_BITS_LOSSLESS2}));
    // Written bitmaps made of pixels keep them (they cannot be made again).
    BitmapClass* first = static_cast<BitmapClass*>(dict.GetObject(1, OBJECT_BITMAP));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->pixels, nullptr);
}

// A zlib level the setting gives outside zlib's own is cut into them: the
// bitmaps are still written, and one beyond the highest level is written as
// the highest one writes it.
TEST_F(BitmapMovieTest, ZlibLevelsOutOfRangeAreCutIntoZlibsOwn)
{
    const auto lossless = [this](const char16_t* level) {
        dict.Clear();
        EXPECT_EQ(dict.CreateRoot(), 1);
        env.data.SetVarString(u"system.zlibcompression", level);
        AddBitmap(IMAGE_ENCODE_ZLIB, 80, false);
        AddBitmap(IMAGE_ENCODE_ZLIB, 80, true);
        FlashOutputClass out;
        out.SetDictionary(&dict);
        EXPECT_EQ(out.SetEnvironment(dict.RootEntry()), 1);
        EXPECT_EQ(out.ReadSettings(&env), 1);
        EXPECT_EQ(out.WriteAllFrames(), 1) << U8(level);
        std::vector<uint8_t> tags;
        for (const swftest::Tag& t : swftest::SplitTags(swftest::Bytes(out.writer)))
            if (t.code == SWF_DEFINE_BITS_LOSSLESS || t.code == SWF_DEFINE_BITS_LOSSLESS2)
                tags.insert(tags.end(), t.body.begin(), t.body.end());
        return tags;
    };
    const std::vector<uint8_t> highest = lossless(u"9");
    const std::vector<uint8_t> byDefault = lossless(u"-1");
    ASSERT_FALSE(highest.empty());
    for (const char16_t* level : {u"10", u"99999999999999999999"}) EXPECT_EQ(lossless(level), highest) << U8(level);
    for (const char16_t* level : {u"-2", u"-5", u"-99999999999999999999"})
        EXPECT_EQ(lossless(level), byDefault) << U8(level);
}

TEST_F(BitmapMovieTest, TheMostFrequentQualityIsShared)
{
    for (int i = 0; i < 10; ++i) AddBitmap(IMAGE_ENCODE_JPEG, 80, false);
    for (int i = 0; i < 5; ++i) AddBitmap(IMAGE_ENCODE_JPEG, 50, false);
    AddBitmap(IMAGE_ENCODE_ZLIB, 30, false);  // not JPEG: not counted
    int32_t quality = 0;
    Generate(&quality);
    EXPECT_EQ(quality, 80);
    dict.Clear();
    ASSERT_EQ(dict.CreateRoot(), 1);
    for (int i = 0; i < 5; ++i) AddBitmap(IMAGE_ENCODE_JPEG, 50, false);
    for (int i = 0; i < 5; ++i) AddBitmap(IMAGE_ENCODE_JPEG, 80, false);
    Generate(&quality);
    EXPECT_EQ(quality, 50);  // five each: the lower one
}
