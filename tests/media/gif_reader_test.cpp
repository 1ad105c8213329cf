// The GIF reader: header and scan, LZW, interlace order, times and loop
// count, composition with disposal, and GIF files as images.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/media_type.h"
#include "image_fixtures.h"
#include "media/bitmap.h"
#include "media/gif_reader.h"
#include "media/gif_video_source.h"
#include "media/image_readers.h"
#include "media_test_support.h"

using namespace mediatest;
using fixtures::BuildGif;
using fixtures::GifFrame;

namespace {

// Black, red, green, blue.
const Bytes kPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

class GifTest : public ::testing::Test {
protected:
    std::u16string Write(const Bytes& bytes)
    {
        WriteFile(dir.file("t.gif"), bytes);
        return dir.wide("t.gif");
    }
    TempDir dir;
};

GifFrame Frame(uint16_t left, uint16_t top, uint16_t w, uint16_t h, Bytes indices)
{
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.indices = std::move(indices);
    return f;
}

}  // namespace

TEST(GifInterlace, RowOrder)
{
    auto order = [](uint32_t height, int interlaced) {
        std::vector<uint32_t> rows = {0};
        for (uint32_t row = GifInterlaceNextRow(0, height, interlaced); row != 0;
             row = GifInterlaceNextRow(row, height, interlaced))
            rows.push_back(row);
        return rows;
    };
    EXPECT_EQ(order(10, 1), (std::vector<uint32_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    EXPECT_EQ(order(2, 1), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(order(3, 1), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(order(4, 1), (std::vector<uint32_t>{0, 2, 1, 3}));
    EXPECT_EQ(order(1, 1), (std::vector<uint32_t>{0}));
    EXPECT_EQ(order(4, 0), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(GifLzw, CodeStreams)
{
    // With and without a leading clear code, the same pixels.
    const Bytes indices = {1, 2, 3, 0, 1, 1, 1, 2};
    for (bool clear : {true, false}) {
        const Bytes data = fixtures::LiteralLzw(indices, 2, clear);
        uint8_t out[8] = {};
        GifReaderClass::DecodeLzw(data.data(), uint32_t(data.size()), out, 2, 8, 8, 1, 0);
        EXPECT_EQ(Bytes(out, out + 8), indices) << clear;
    }
    // Real LZW with table codes, 2-bit pixels: clear 4, a = 1, b = 2,
    // 6 (ab), 8 (aba: the code being made), 7 (ba), end 5; the codes grow
    // to 4 bits once code 7 is made.
    const uint32_t codes[] = {4, 1, 2, 6, 8, 7, 5};
    Bytes data;
    uint64_t acc = 0;
    int bits = 0, width = 3;
    uint32_t next = 6;
    for (uint32_t code : codes) {
        acc |= uint64_t(code) << bits;
        bits += width;
        if (code != 4 && code != 1 && next < 4096) ++next;  // the first code after a clear adds nothing
        if (next == (1u << width) && width < 12) ++width;
    }
    while (bits > 0) {
        data.push_back(uint8_t(acc));
        acc >>= 8;
        bits -= 8;
    }
    uint8_t out[16] = {};
    GifReaderClass::DecodeLzw(data.data(), uint32_t(data.size()), out, 2, 16, 12, 1, 0);
    EXPECT_EQ(Bytes(out, out + 12), (Bytes{1, 2, 1, 2, 1, 2, 1, 2, 1, 0, 0, 0}));
    // A code beyond the table stops the decoding; the rest stays 0.
    const Bytes bad = {0xCC, 0x01};  // clear, then 1, then 7 (nothing beyond 5 is made yet)
    uint8_t few[4] = {9, 9, 9, 9};
    GifReaderClass::DecodeLzw(bad.data(), uint32_t(bad.size()), few, 2, 4, 4, 1, 0);
    EXPECT_EQ(few[0], 1);
    EXPECT_EQ(few[1], 9);
}

TEST(GifLzw, CodeSizesUpToEleven)
{
    // Every minimum code size from 1 to 11 (codes up to 12 bits), each
    // index the picture needs as a literal code.
    for (int codeSize = 1; codeSize <= 11; ++codeSize) {
        Bytes indices;
        for (uint32_t i = 0; i < 40; ++i) indices.push_back(uint8_t(i % (codeSize == 1 ? 2 : 4)));
        const Bytes data = fixtures::LiteralLzw(indices, codeSize);
        Bytes out(40, 9);
        GifReaderClass::DecodeLzw(data.data(), uint32_t(data.size()), out.data(), codeSize, 40, 40, 1, 0);
        EXPECT_EQ(out, indices) << codeSize;
    }
    // Code size 11: the table fills after 2046 codes and the codes stay 12
    // bits wide without a clear; a pixel value above 255 is written as 255.
    Bytes data;
    uint64_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code) {
        acc |= uint64_t(code) << bits;
        for (bits += 12; bits >= 8; bits -= 8, acc >>= 8) data.push_back(uint8_t(acc));
    };
    put(2048);
    for (uint32_t i = 0; i < 2100; ++i) put(i == 2099 ? 300 : i % 7);
    put(2049);
    if (bits) data.push_back(uint8_t(acc));
    Bytes out(2100, 9);
    GifReaderClass::DecodeLzw(data.data(), uint32_t(data.size()), out.data(), 11, 2100, 2100, 1, 0);
    for (uint32_t i = 0; i < 2099; ++i) ASSERT_EQ(out[i], i % 7) << i;
    EXPECT_EQ(out[2099], 255);
}

TEST_F(GifTest, CodeSizeElevenFilesRead)
{
    GifFrame f = Frame(0, 0, 4, 1, {1, 2, 3, 0});
    f.codeSize = 11;
    BitmapClass b;
    ASSERT_EQ(b.Load(Write(BuildGif(4, 1, kPalette, {f})).c_str(), 1), MEDIA_READ_OK);
    EXPECT_EQ(StoredPixels(b),
              (std::vector<Stored>{Opaque(255, 0, 0), Opaque(0, 255, 0), Opaque(0, 0, 255), Opaque(0, 0, 0)}));
}

TEST_F(GifTest, ScanRecordsFramesTimesAndLoop)
{
    std::vector<GifFrame> frames(3, Frame(0, 0, 2, 2, {1, 1, 1, 1}));
    frames[0].delay = 0;  // 20 seconds
    frames[1].delay = 7;
    frames[1].comment = true;  // the control extension still applies
    frames[1].transparent = 2;
    frames[2].delay = 10;
    GifReaderClass reader;
    ASSERT_EQ(reader.Open(Write(BuildGif(2, 2, kPalette, frames, 0)).c_str()), GIF_OK);
    ASSERT_EQ(reader.ScanFrames(100), GIF_OK);
    ASSERT_EQ(reader.FrameCount(), 3u);
    EXPECT_EQ(reader.loopCount, 0);
    EXPECT_EQ(reader.Frame(0)->duration, 20000u);
    EXPECT_EQ(reader.Frame(1)->duration, 70u);
    EXPECT_EQ(reader.Frame(1)->startTime, 20000u);
    EXPECT_EQ(reader.Frame(2)->startTime, 20070u);
    EXPECT_EQ(reader.Frame(1)->transparentIndex, 2);
    EXPECT_EQ(reader.hasTransparency, 1);
    EXPECT_EQ(reader.Frame(0)->indexRows, nullptr);  // nothing decoded by the scan
    EXPECT_EQ(reader.ScanFrames(100), GIF_NOT_READY);

    // Without the application extension: -1; maxFrames stops the scan.
    GifReaderClass other;
    ASSERT_EQ(other.Open(Write(BuildGif(2, 2, kPalette, frames)).c_str()), GIF_OK);
    ASSERT_EQ(other.ScanFrames(2), GIF_OK);
    EXPECT_EQ(other.FrameCount(), 2u);
    EXPECT_EQ(other.loopCount, -1);
}

TEST_F(GifTest, BadFiles)
{
    GifReaderClass reader;
    EXPECT_EQ(reader.Open(dir.wide("none.gif").c_str()), GIF_CANNOT_OPEN);
    ASSERT_EQ(reader.Open(Write({'X', 'I', 'F', '8', '9', 'a', 0, 0}).c_str()), GIF_OK);
    EXPECT_EQ(reader.ScanFrames(10), GIF_BAD_SIGNATURE);
    ASSERT_EQ(reader.Open(Write({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1}).c_str()), GIF_OK);
    EXPECT_EQ(reader.ScanFrames(10), GIF_READ_ERROR);
    // Codes are at most 12 bits: a minimum code size of 12 (or 0) is bad.
    for (uint8_t size : {0, 12, 255}) {
        Bytes badCode = BuildGif(1, 1, kPalette, {Frame(0, 0, 1, 1, {1})});
        badCode[13 + 12 + 10] = size;  // the code-size byte after the descriptor
        ASSERT_EQ(reader.Open(Write(badCode).c_str()), GIF_OK);
        EXPECT_EQ(reader.ScanFrames(10), GIF_BAD_CODE_SIZE) << int(size);
        EXPECT_EQ(reader.FrameCount(), 0u);
    }

    // A file cut inside the data decodes as far as it goes.
    Bytes cut = BuildGif(4, 1, kPalette, {Frame(0, 0, 4, 1, {1, 2, 3, 1})});
    cut.resize(cut.size() - 4);
    ASSERT_EQ(reader.Open(Write(cut).c_str()), GIF_OK);
    ASSERT_EQ(reader.ScanFrames(10), GIF_OK);
    ASSERT_EQ(reader.FrameCount(), 1u);
    EXPECT_EQ(reader.DecodeFrame(0), GIF_OK);
    EXPECT_EQ(reader.DecodeFrame(1), GIF_NO_FRAME);
}

TEST_F(GifTest, FirstFrameAsAnImage)
{
    // Interlaced 2 x 10: row k holds index k % 4, stored in pass order.
    const uint32_t order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    Bytes stored;
    for (uint32_t row : order) stored.insert(stored.end(), {uint8_t(row % 4), uint8_t(row % 4)});
    GifFrame f = Frame(0, 0, 2, 10, stored);
    f.interlaced = true;
    f.delay = 5;
    f.transparent = 3;
    const std::u16string path = Write(BuildGif(2, 10, kPalette, {f}));
    uint32_t w = 0, h = 0, bits = 0, native = 0;
    int32_t alpha = 0, type = 0;
    ASSERT_EQ(ProbeImageFile(path.c_str(), &w, &h, &bits, nullptr, &alpha, &type, &native, nullptr, nullptr),
              MEDIA_READ_OK);
    EXPECT_EQ((std::vector<uint32_t>{w, h, bits, native}), (std::vector<uint32_t>{2, 10, 8, BITMAP_NATIVE_BITMAP8}));
    EXPECT_EQ(alpha, 1);
    EXPECT_EQ(type, int32_t(MediaTypeGIF));
    BitmapClass b;
    ASSERT_EQ(b.Load(path.c_str(), 1), MEDIA_READ_OK);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));
    EXPECT_EQ(b.paletteHasAlpha, 1u);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    for (uint32_t row = 0; row < 10; ++row) {
        const Rgb expected = row % 4 == 1   ? Rgb{255, 0, 0}
                             : row % 4 == 2 ? Rgb{0, 255, 0}
                             : row % 4 == 3 ? Rgb{0, 0, 255}
                                            : Rgb{0, 0, 0};
        EXPECT_EQ(PixelOf(b, 1, row), expected) << row;
        EXPECT_EQ(AlphaOf(b, 0, row), row % 4 == 3 ? 0 : 255) << row;
    }

    // A transparent index beyond the table makes nothing transparent: the
    // picture has no alpha at all, for the probe neither.
    GifFrame beyond = Frame(0, 0, 2, 1, {0, 1});
    beyond.delay = 1;
    beyond.transparent = 200;
    const std::u16string beyondPath = Write(BuildGif(2, 1, kPalette, {beyond}));
    ASSERT_EQ(ProbeImageFile(beyondPath.c_str(), nullptr, nullptr, nullptr, nullptr, &alpha, nullptr, nullptr, nullptr,
                             nullptr),
              MEDIA_READ_OK);
    EXPECT_EQ(alpha, 0);
    BitmapClass c;
    ASSERT_EQ(c.Load(beyondPath.c_str(), 2), MEDIA_READ_OK);
    EXPECT_EQ(c.paletteHasAlpha, 0u);
    ASSERT_EQ(c.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(c.alphaPlane, nullptr);
    EXPECT_EQ(PixelOf(c, 1, 0), (Rgb{255, 0, 0}));
    GifReaderClass reader;
    ASSERT_EQ(reader.Open(beyondPath.c_str()), GIF_OK);
    ASSERT_EQ(reader.ScanFrames(10), GIF_OK);
    EXPECT_EQ(reader.hasTransparency, 0);
}

TEST_F(GifTest, TheFirstFrameOnItsLogicalScreen)
{
    // A first frame smaller than the screen, at an offset, or of several
    // blocks is shown on the screen where it lies, as the movie's lossless
    // data stores it. The screen starts transparent: the file's background
    // colour (index 2, green) is not painted.
    const Stored k{0, 0, 0, 0}, R = Opaque(255, 0, 0), G = Opaque(0, 255, 0), B = Opaque(0, 0, 255);
    const Bytes twoColours = {255, 255, 255, 10, 20, 30};
    Bytes many;  // 256 colours: no room for one more
    for (int c = 0; c < 256; ++c) many.insert(many.end(), {uint8_t(c), 7, 7});
    GifFrame offset = Frame(1, 1, 2, 1, {1, 3});
    GifFrame transparent = offset;
    transparent.delay = 10;
    transparent.transparent = 3;
    GifFrame local = offset;
    local.localPalette = kPalette;
    GifFrame ownColours = Frame(1, 1, 2, 1, {0, 3});  // 3 is beyond its two colours: the last one
    ownColours.localPalette = twoColours;
    GifFrame manyColours = Frame(1, 1, 2, 1, {0, 200});
    manyColours.localPalette = many;
    manyColours.codeSize = 8;
    GifFrame left = Frame(0, 0, 2, 2, {1, 1, 1, 1});
    left.delay = 0;
    GifFrame rightBlock = Frame(2, 1, 2, 1, {3, 3});  // no control of its own, no delay before: the same frame
    GifFrame holes = Frame(0, 0, 2, 2, {1, 2, 1, 2});
    holes.delay = 0;
    holes.transparent = 1;
    GifFrame over = Frame(1, 0, 1, 1, {1});          // opaque, though its index is the first block's transparent one
    GifFrame next = Frame(0, 0, 4, 2, Bytes(8, 3));  // the next frame: not part of the picture
    next.delay = 10;
    struct Case {
        const char* name;
        Bytes globalPalette;
        std::vector<GifFrame> frames;
        std::vector<Stored> stored;  // the 4 x 2 screen, rows top down
        bool palette;                // still a palette image
    };
    const std::vector<Case> cases = {
        {"offset, a background named", kPalette, {offset}, {k, k, k, k, k, R, B, k}, true},
        {"offset, transparent colour", kPalette, {transparent}, {k, k, k, k, k, R, k, k}, true},
        {"offset, no global table", {}, {local}, {k, k, k, k, k, R, B, k}, true},
        {"offset, its own colours",
         kPalette,
         {ownColours},
         {k, k, k, k, k, Opaque(255, 255, 255), Opaque(10, 20, 30), k},
         true},
        {"offset, 256 colours of its own",
         {},
         {manyColours},
         {k, k, k, k, k, Opaque(0, 7, 7), Opaque(200, 7, 7), k},
         false},
        {"two blocks", kPalette, {left, rightBlock, next}, {R, R, k, k, R, R, B, B}, false},
        {"two blocks over a transparent colour", kPalette, {holes, over, next}, {k, R, k, k, k, G, k, k}, false},
    };
    for (const Case& c : cases) {
        const std::u16string path = Write(BuildGif(4, 2, c.globalPalette, c.frames, -1, 2));
        uint32_t w = 0, h = 0;
        int32_t alpha = -1;
        ASSERT_EQ(ProbeImageFile(path.c_str(), &w, &h, nullptr, nullptr, &alpha, nullptr, nullptr, nullptr, nullptr),
                  MEDIA_READ_OK)
            << c.name;
        EXPECT_EQ(w, 4u) << c.name;
        EXPECT_EQ(h, 2u) << c.name;
        // Composed on the screen, a picture has alpha.
        EXPECT_EQ(alpha, 1) << c.name;
        BitmapClass b;
        ASSERT_EQ(b.Load(path.c_str(), 1), MEDIA_READ_OK) << c.name;
        EXPECT_EQ(b.nativeType, c.palette ? uint32_t(BITMAP_NATIVE_BITMAP8) : 0u) << c.name;
        EXPECT_EQ(b.hasAlphaPlane, 1) << c.name;
        uint32_t format = 0;
        EXPECT_EQ(StoredPixels(b, &format), c.stored) << c.name;
        EXPECT_EQ(format, c.palette ? 3u : 5u) << c.name;
    }

    // A file whose screen is empty shows the first frame at its own size.
    BitmapClass b;
    ASSERT_EQ(b.Load(Write(BuildGif(0, 0, kPalette, {Frame(0, 0, 3, 1, {1, 2, 3})})).c_str(), 1), MEDIA_READ_OK);
    EXPECT_EQ(b.width, 3u);
    EXPECT_EQ(b.height, 1u);
    EXPECT_EQ(StoredPixels(b), (std::vector<Stored>{R, G, B}));
}

TEST_F(GifTest, FramesOfSeveralBlocks)
{
    // Frame 0: three blocks (the later ones without a control of their own,
    // after a control without delay); frame 1: one block with its control.
    // Times belong to frames.
    std::vector<GifFrame> frames = {Frame(0, 0, 1, 1, {1}), Frame(1, 0, 1, 1, {2}), Frame(2, 0, 1, 1, {3}),
                                    Frame(0, 0, 1, 1, {3})};
    frames[0].delay = 0;
    frames[3].delay = 20;
    frames[3].disposal = 0;
    GifReaderClass reader;
    ASSERT_EQ(reader.Open(Write(BuildGif(3, 1, kPalette, frames)).c_str()), GIF_OK);
    ASSERT_EQ(reader.ScanFrames(100), GIF_OK);
    ASSERT_EQ(reader.FrameCount(), 2u);
    EXPECT_EQ(reader.Frame(0)->extraBlocks, 2u);
    EXPECT_EQ(reader.Frame(1)->extraBlocks, 0u);
    EXPECT_EQ(reader.Frame(1)->startTime, 20000u);
    EXPECT_EQ(reader.Frame(1)->duration, 200u);
    EXPECT_EQ(reader.ExtraBlock(reader.Frame(0)->firstExtraBlock + 1)->left, 2);
    BitmapClass* first = reader.GetFrameBitmap(0, -1);
    BitmapClass* second = reader.GetFrameBitmap(1, -1);
    ASSERT_TRUE(first && second);
    // Composed on the transparent screen, which its blocks cover whole.
    ASSERT_NE(first->alphaPlane, nullptr);
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(AlphaOf(*first, x, 0), 255) << x;
    EXPECT_EQ(PixelOf(*first, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelOf(*first, 1, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(PixelOf(*first, 2, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(PixelOf(*second, 0, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(PixelOf(*second, 1, 0), (Rgb{0, 255, 0}));

    // Scanning one frame takes all its blocks and stops before the next.
    GifReaderClass one;
    ASSERT_EQ(one.Open(Write(BuildGif(3, 1, kPalette, frames)).c_str()), GIF_OK);
    ASSERT_EQ(one.ScanFrames(1), GIF_OK);
    EXPECT_EQ(one.FrameCount(), 1u);
    EXPECT_EQ(one.Frame(0)->extraBlocks, 2u);

    // The blocks of one frame together are held to the pixel limit.
    std::vector<GifFrame> big(4, Frame(0, 0, 10, 10, Bytes(100, 1)));
    big[0].delay = 0;  // one frame of four blocks
    GifReaderClass limited;
    limited.SetPixelLimit(399);
    ASSERT_EQ(limited.Open(Write(BuildGif(10, 10, kPalette, big)).c_str()), GIF_OK);
    ASSERT_EQ(limited.ScanFrames(10), GIF_OK);
    EXPECT_EQ(limited.GetFrameBitmap(0, -1), nullptr);
    limited.Close();
    limited.SetPixelLimit(400);
    ASSERT_EQ(limited.Open(Write(BuildGif(10, 10, kPalette, big)).c_str()), GIF_OK);
    ASSERT_EQ(limited.ScanFrames(10), GIF_OK);
    EXPECT_NE(limited.GetFrameBitmap(0, -1), nullptr);
}

namespace {

// The pixels of the movie's lossless data of the picture the video shows at
// a time (none: empty).
std::vector<Stored> VideoPixels(GifVideoSourceClass& source, int64_t ms)
{
    std::unique_ptr<BitmapClass> frame(source.GetBitmapAtTime(ms));
    if (!frame) return {};
    return StoredPixels(*frame);
}

// The file as a picture: its probed size and the pixels of its load.
void ExpectPicture(const std::u16string& path, uint32_t width, uint32_t height, const std::vector<Stored>& pixels,
                   const std::string& name)
{
    uint32_t w = 0, h = 0;
    ASSERT_EQ(ProbeImageFile(path.c_str(), &w, &h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              MEDIA_READ_OK)
        << name;
    EXPECT_EQ(w, width) << name;
    EXPECT_EQ(h, height) << name;
    BitmapClass picture;
    ASSERT_EQ(picture.Load(path.c_str(), 1), MEDIA_READ_OK) << name;
    EXPECT_EQ(StoredPixels(picture), pixels) << name;
}

Bytes Gif87a(Bytes file)
{
    file[4] = '7';
    return file;
}

}  // namespace

TEST_F(GifTest, FramesStartWhereTheFileSays)
{
    // A 3 x 1 screen (transparent: its background colour, black, is not
    // painted) and three blocks: red at column 0, green at 1, blue at 2. The first frame as a
    // picture and the frames of the GIF as a video, for each way a file
    // groups its blocks.
    const Stored K{0, 0, 0, 0}, R = Opaque(255, 0, 0), G = Opaque(0, 255, 0), B = Opaque(0, 0, 255);
    GifFrame red = Frame(0, 0, 1, 1, {1}), green = Frame(1, 0, 1, 1, {2}), blue = Frame(2, 0, 1, 1, {3});
    struct Shown {
        int64_t ms;
        std::vector<Stored> pixels;
    };
    struct Case {
        const char* name;
        Bytes file;
        std::vector<Stored> picture;
        uint32_t frames;
        uint32_t duration;
        std::vector<Shown> video;
    };
    auto controlled = [](GifFrame f, int delay) {
        f.delay = delay;
        return f;
    };
    const std::vector<Case> cases = {
        // Several blocks under one control without delay: one picture (a
        // delay of 0 lasts 20 s).
        {"blocks under a control without delay",
         BuildGif(3, 1, kPalette, {controlled(red, 0), green, controlled(blue, 10)}),
         {R, G, K},
         2,
         20100,
         {{0, {R, G, K}}, {19999, {R, G, K}}, {20000, {R, G, B}}}},
        // A block after a delayed image starts the next picture, which a
        // frame without a control shows for 100 ms.
        {"a block after a delayed image",
         BuildGif(3, 1, kPalette, {controlled(red, 10), green, controlled(blue, 10)}),
         {R, K, K},
         3,
         300,
         {{0, {R, K, K}}, {99, {R, K, K}}, {100, {R, G, K}}, {200, {R, G, B}}}},
        // No controls at all: every image is a frame of its own.
        {"no controls, GIF87a",
         Gif87a(BuildGif(3, 1, kPalette, {red, green, blue})),
         {R, K, K},
         3,
         300,
         {{50, {R, K, K}}, {150, {R, G, K}}, {250, {R, G, B}}}},
    };
    for (const Case& c : cases) {
        const std::u16string path = Write(c.file);
        BitmapClass picture;
        ASSERT_EQ(picture.Load(path.c_str(), 1), MEDIA_READ_OK) << c.name;
        EXPECT_EQ(StoredPixels(picture), c.picture) << c.name;
        GifVideoSourceClass video;
        ASSERT_EQ(video.Open(path.c_str()), 1) << c.name;
        EXPECT_EQ(video.frameCount, c.frames) << c.name;
        EXPECT_EQ(video.duration, c.duration) << c.name;
        for (const Shown& shown : c.video)
            EXPECT_EQ(VideoPixels(video, shown.ms), shown.pixels) << c.name << " " << shown.ms;
    }
}

TEST_F(GifTest, BlocksWithoutPixelsOrDataLeaveTheScreen)
{
    // A 3 x 1 screen (its background colour, green, is not painted). A
    // first block of no pixels, or one that ends before its data, draws
    // nothing: the transparent screen is the picture, and the one frame of
    // the video. A later such frame shows the one before it.
    const Stored k{0, 0, 0, 0}, R = Opaque(255, 0, 0), G = Opaque(0, 255, 0), B = Opaque(0, 0, 255);
    const GifFrame full = Frame(0, 0, 3, 1, {1, 2, 3});
    // The file cut right after the first image descriptor (header, global
    // table, separator and 9 bytes), with or without the trailer.
    auto withoutData = [&](bool trailer) {
        Bytes file = BuildGif(3, 1, kPalette, {full}, -1, 2);
        file.resize(13 + kPalette.size() + 10);
        if (trailer) file.push_back(0x3B);
        return file;
    };
    GifFrame first = full;
    first.delay = 10;
    GifFrame empty = Frame(1, 0, 0, 0, {});
    empty.delay = 10;
    struct Case {
        const char* name;
        Bytes file;
        std::vector<Stored> picture;
        std::vector<std::vector<Stored>> video;  // 100 ms apart
    };
    const std::vector<Case> cases = {
        {"zero width", BuildGif(3, 1, kPalette, {Frame(0, 0, 0, 1, {})}, -1, 2), {k, k, k}, {{k, k, k}}},
        {"zero height", BuildGif(3, 1, kPalette, {Frame(0, 0, 3, 0, {})}, -1, 2), {k, k, k}, {{k, k, k}}},
        {"zero size", BuildGif(3, 1, kPalette, {Frame(0, 0, 0, 0, {})}, -1, 2), {k, k, k}, {{k, k, k}}},
        {"no data, the file ends", withoutData(false), {k, k, k}, {{k, k, k}}},
        {"no data, the trailer", withoutData(true), {k, k, k}, {{k, k, k}}},
        {"a later frame of no pixels",
         BuildGif(3, 1, kPalette, {first, empty}, -1, 2),
         {R, G, B},
         {{R, G, B}, {R, G, B}}},
    };
    for (const Case& c : cases) {
        const std::u16string path = Write(c.file);
        ExpectPicture(path, 3, 1, c.picture, c.name);
        GifVideoSourceClass video;
        ASSERT_EQ(video.Open(path.c_str()), 1) << c.name;
        EXPECT_EQ(video.frameCount, uint32_t(c.video.size())) << c.name;
        for (size_t i = 0; i < c.video.size(); ++i)
            EXPECT_EQ(VideoPixels(video, 100 * int64_t(i) + 50), c.video[i]) << c.name << " " << i;
    }
    // No image block at all: the screen, transparent.
    Bytes noBlock = BuildGif(3, 1, kPalette, {full}, -1, 2);
    noBlock.resize(13 + kPalette.size());
    noBlock.push_back(0x3B);
    ExpectPicture(Write(noBlock), 3, 1, {k, k, k}, "no image block");
    // Without a screen a block of no pixels, or no block, leaves nothing to
    // show.
    BitmapClass noScreen;
    noBlock[6] = noBlock[7] = noBlock[8] = noBlock[9] = 0;
    EXPECT_EQ(noScreen.Load(Write(noBlock).c_str(), 1), MEDIA_READ_BAD_DATA);
    BitmapClass none;
    EXPECT_EQ(none.Load(Write(BuildGif(0, 0, kPalette, {Frame(0, 0, 0, 0, {})})).c_str(), 1), MEDIA_READ_BAD_DATA);
}

TEST_F(GifTest, FilesWithoutAColourTable)
{
    // An image without a table of its own in a file without a global one
    // takes the gray ramp decoders commonly give it (index i is gray i), as
    // many entries as its code size indexes; a transparent index works in
    // it as in any table.
    const auto gray = [](uint8_t v) { return Opaque(v, v, v); };
    GifFrame small = Frame(0, 0, 3, 1, {0, 1, 3});
    GifFrame wide = Frame(0, 0, 3, 1, {0, 128, 255});
    wide.codeSize = 8;
    GifFrame holes = small;
    holes.delay = 10;
    holes.transparent = 1;
    struct Case {
        const char* name;
        GifFrame frame;
        std::vector<Stored> picture;
    };
    const std::vector<Case> cases = {
        {"code size 2", small, {gray(0), gray(1), gray(3)}},
        {"code size 8", wide, {gray(0), gray(128), gray(255)}},
        {"a transparent index", holes, {gray(0), Stored{0, 0, 0, 0}, gray(3)}},
    };
    for (const Case& c : cases) {
        const std::u16string path = Write(BuildGif(3, 1, {}, {c.frame}));
        BitmapClass picture;
        ASSERT_EQ(picture.Load(path.c_str(), 1), MEDIA_READ_OK) << c.name;
        EXPECT_EQ(StoredPixels(picture), c.picture) << c.name;
        GifVideoSourceClass video;
        ASSERT_EQ(video.Open(path.c_str()), 1) << c.name;
        EXPECT_EQ(VideoPixels(video, 0), c.picture) << c.name;
    }

    // A later frame without a table of its own takes the global one, or
    // without that the gray ramp; the first frame keeps its own colours.
    GifFrame own = Frame(0, 0, 3, 1, {1, 2, 3});
    own.localPalette = kPalette;
    own.delay = 10;
    GifFrame later = Frame(0, 0, 3, 1, {3, 2, 1});
    later.delay = 10;
    const Bytes globalTable = {9, 9, 9, 40, 40, 40, 50, 50, 50, 60, 60, 60};
    for (bool global : {false, true}) {
        GifVideoSourceClass video;
        ASSERT_EQ(video.Open(Write(BuildGif(3, 1, global ? globalTable : Bytes{}, {own, later})).c_str()), 1) << global;
        EXPECT_EQ(VideoPixels(video, 50),
                  (std::vector<Stored>{Opaque(255, 0, 0), Opaque(0, 255, 0), Opaque(0, 0, 255)}))
            << global;
        EXPECT_EQ(VideoPixels(video, 150), global ? (std::vector<Stored>{gray(60), gray(50), gray(40)})
                                                  : (std::vector<Stored>{gray(3), gray(2), gray(1)}))
            << global;
    }
}

TEST_F(GifTest, BlocksBeyondTheScreenAreCut)
{
    // A 2 x 2 screen, transparent (its background colour, black, is not
    // painted); blocks of 2 x 2 pixels (red, green; blue, red) placed partly
    // or wholly outside it.
    const Stored k{0, 0, 0, 0}, K = Opaque(0, 0, 0), R = Opaque(255, 0, 0), G = Opaque(0, 255, 0);
    const Bytes square = {1, 2, 3, 1};
    auto at = [&](uint16_t left, uint16_t top, int transparent) {
        GifFrame f = Frame(left, top, 2, 2, square);
        f.delay = 10;
        f.transparent = transparent;
        return f;
    };
    struct Case {
        const char* name;
        GifFrame block;
        std::vector<Stored> picture;
    };
    const std::vector<Case> cases = {
        {"partly outside", at(1, 1, -1), {k, k, k, R}},
        {"partly outside, transparent around", at(1, 1, 0), {k, k, k, R}},
        {"beyond the right edge", at(1, 0, -1), {k, R, k, Opaque(0, 0, 255)}},
        {"wholly outside", at(2, 0, -1), {k, k, k, k}},
        {"wholly outside, transparent", at(5, 5, 0), {k, k, k, k}},
        {"far outside", at(65000, 65000, -1), {k, k, k, k}},
    };
    for (const Case& c : cases) {
        // The next frame: green at (1, 0), over what the first left.
        GifFrame next = Frame(1, 0, 1, 1, {2});
        next.delay = 10;
        const std::u16string path = Write(BuildGif(2, 2, kPalette, {c.block, next}));
        ExpectPicture(path, 2, 2, c.picture, c.name);
        GifVideoSourceClass video;
        ASSERT_EQ(video.Open(path.c_str()), 1) << c.name;
        EXPECT_EQ(VideoPixels(video, 0), c.picture) << c.name;
        std::vector<Stored> second = c.picture;
        second[1] = G;
        // The second frame adds an opaque alpha plane only where it draws.
        EXPECT_EQ(VideoPixels(video, 100), second) << c.name;
    }

    // A later block beyond the screen is cut too.
    GifFrame first = Frame(0, 0, 2, 2, {0, 0, 0, 0});
    first.delay = 10;
    GifFrame later = at(1, 1, -1);
    GifVideoSourceClass video;
    ASSERT_EQ(video.Open(Write(BuildGif(2, 2, kPalette, {first, later})).c_str()), 1);
    EXPECT_EQ(VideoPixels(video, 100), (std::vector<Stored>{K, K, K, R}));
}

TEST_F(GifTest, CompositionAndDisposal)
{
    // Screen 4 x 1 over a background index 0 (black, transparent canvas).
    // Frame 0: red over all, disposal 3. Frame 1: blue at column 1,
    // disposal 3 (restore what was under it). Frame 2: green at column 3.
    std::vector<GifFrame> frames;
    frames.push_back(Frame(0, 0, 4, 1, {1, 1, 1, 1}));
    frames.back().delay = 10;
    frames.back().disposal = 3;
    frames.back().transparent = 0;
    frames.push_back(Frame(1, 0, 1, 1, {3}));
    frames.back().delay = 10;
    frames.back().disposal = 3;
    frames.push_back(Frame(3, 0, 1, 1, {2}));
    frames.back().delay = 10;
    GifReaderClass reader;
    ASSERT_EQ(reader.Open(Write(BuildGif(4, 1, kPalette, frames)).c_str()), GIF_OK);
    ASSERT_EQ(reader.ScanFrames(100), GIF_OK);
    // Asking for frame 2 first composes 0 and 1 on the way.
    BitmapClass* third = reader.GetFrameBitmap(2, 0);
    ASSERT_NE(third, nullptr);
    ASSERT_NE(reader.Frame(0)->composed, nullptr);
    BitmapClass* first = reader.GetFrameBitmap(0, -1);
    BitmapClass* second = reader.GetFrameBitmap(1, -1);
    EXPECT_EQ(PixelOf(*first, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(AlphaOf(*first, 0, 0), 255);
    // Frame 1: frame 0 disposed with 3 on frame 1 means the background.
    EXPECT_EQ(AlphaOf(*second, 0, 0), 0);
    EXPECT_EQ(PixelOf(*second, 1, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(AlphaOf(*second, 1, 0), 255);
    // Frame 2: frame 1's rectangle restored to what the screen held before
    // frame 1 was drawn: the background that frame 0's disposal left (see
    // RestorePreviousBringsBackTheScreenUnderTheFrame).
    EXPECT_EQ(AlphaOf(*third, 1, 0), 0);
    EXPECT_EQ(PixelOf(*third, 3, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(AlphaOf(*third, 0, 0), 0);

    // Disposal 2 clears to the transparent background.
    frames[0].disposal = 2;
    GifReaderClass cleared;
    ASSERT_EQ(cleared.Open(Write(BuildGif(4, 1, kPalette, frames)).c_str()), GIF_OK);
    ASSERT_EQ(cleared.ScanFrames(100), GIF_OK);
    BitmapClass* next = cleared.GetFrameBitmap(1, 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(AlphaOf(*next, 0, 0), 0);
    EXPECT_EQ(cleared.Frame(1)->callerOwns, 1);
    cleared.Close();  // the caller's bitmap stays
    EXPECT_EQ(PixelOf(*next, 1, 0), (Rgb{0, 0, 255}));
    delete next;
}

TEST_F(GifTest, RestorePreviousBringsBackTheScreenUnderTheFrame)
{
    // Disposal 3 gives the frame's rectangle back as the screen was before
    // the frame was drawn, with the disposal of the frame before it done:
    // never the older frame as it was shown. Screens of 4 x 1 over the
    // palette black, red, green, blue; every frame lasts 100 ms. Each
    // composed frame is checked whole, in order from the reader, and through
    // the video source, which lets go of older compositions as it goes on.
    const Stored k{0, 0, 0, 0}, R = Opaque(255, 0, 0), G = Opaque(0, 255, 0), B = Opaque(0, 0, 255);
    auto frame = [](uint16_t left, uint16_t width, Bytes indices, int disposal, int transparent = -1) {
        GifFrame f = Frame(left, 0, width, 1, std::move(indices));
        f.delay = 10;
        f.disposal = disposal;
        f.transparent = transparent;
        return f;
    };
    struct Case {
        const char* name;
        std::vector<GifFrame> frames;
        std::vector<std::vector<Stored>> shown;
    };
    const std::vector<Case> cases = {
        // A transparent full-screen frame, then smaller ones, all disposal
        // 3: under frame 1 lay the empty screen (frame 0 restored), which
        // comes back after it, not frame 0's red.
        {"every frame restores",
         {frame(0, 4, {1, 0, 1, 0}, 3, 0), frame(1, 2, {3, 3}, 3), frame(3, 1, {2}, 3), frame(0, 1, {3}, 3)},
         {{R, k, R, k}, {k, B, B, k}, {k, k, k, G}, {B, k, k, k}}},
        // After a frame that stays (disposal 1) the restore brings it back.
        {"restore over a kept frame",
         {frame(0, 4, {1, 1, 1, 1}, 1, 0), frame(1, 1, {3}, 3), frame(3, 1, {2}, 0)},
         {{R, R, R, R}, {R, B, R, R}, {R, R, R, G}}},
        // An opaque frame over the whole screen restores what it covered,
        // transparency included.
        {"a whole-screen frame restores",
         {frame(0, 1, {1}, 1, 0), frame(0, 4, {3, 3, 3, 3}, 3), frame(3, 1, {2}, 0)},
         {{R, k, k, k}, {B, B, B, B}, {R, k, k, G}}},
    };
    for (const Case& c : cases) {
        const std::u16string path = Write(BuildGif(4, 1, kPalette, c.frames));
        GifReaderClass reader;
        ASSERT_EQ(reader.Open(path.c_str()), GIF_OK) << c.name;
        ASSERT_EQ(reader.ScanFrames(100), GIF_OK) << c.name;
        for (uint32_t i = 0; i < c.shown.size(); ++i) {
            BitmapClass* composed = reader.GetFrameBitmap(i, -1);
            ASSERT_NE(composed, nullptr) << c.name << " " << i;
            EXPECT_EQ(StoredPixels(*composed), c.shown[i]) << c.name << " frame " << i;
        }
        GifVideoSourceClass video;
        ASSERT_EQ(video.Open(path.c_str()), 1) << c.name;
        for (uint32_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(VideoPixels(video, 100 * int64_t(i) + 50), c.shown[i]) << c.name << " video frame " << i;
        // The last frame asked for first composes the ones before it.
        GifVideoSourceClass last;
        ASSERT_EQ(last.Open(path.c_str()), 1) << c.name;
        EXPECT_EQ(VideoPixels(last, 100 * int64_t(c.shown.size() - 1)), c.shown.back()) << c.name;
    }
}

TEST_F(GifTest, AFullScreenOpaqueFrameIsItsOwnPicture)
{
    std::vector<GifFrame> frames = {Frame(0, 0, 2, 2, {1, 2, 3, 0})};
    GifReaderClass reader;
    ASSERT_EQ(reader.Open(Write(BuildGif(2, 2, kPalette, frames)).c_str()), GIF_OK);
    ASSERT_EQ(reader.ScanFrames(1), GIF_OK);
    BitmapClass* b = reader.GetFrameBitmap(0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));
    EXPECT_EQ(b->alphaPlane, nullptr);
    EXPECT_EQ(b->paletteHasAlpha, 0u);
    EXPECT_EQ(b->indices[1], 2);
    // The frame's record keeps nothing that points into the bitmap.
    EXPECT_EQ(reader.Frame(0)->indexRows, nullptr);
    EXPECT_EQ(reader.DecodeFrame(0), GIF_OK);
    EXPECT_EQ(reader.Frame(0)->indexRows[1], 2);
}

TEST_F(GifTest, LongAnimationsComposeWithoutRecursion)
{
    // Many one-pixel frames: the last one composed from the start in one
    // loop (a recursive composition would run deep here).
    std::vector<GifFrame> frames;
    for (int i = 0; i < 3000; ++i) {
        frames.push_back(Frame(uint16_t(i % 4), 0, 1, 1, {uint8_t(1 + i % 3)}));
        frames.back().delay = 1;
    }
    GifReaderClass reader;
    ASSERT_EQ(reader.Open(Write(BuildGif(4, 1, kPalette, frames)).c_str()), GIF_OK);
    ASSERT_EQ(reader.ScanFrames(100000), GIF_OK);
    ASSERT_EQ(reader.FrameCount(), 3000u);
    BitmapClass* last = reader.GetFrameBitmap(2999, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(PixelOf(*last, 3, 0), (Rgb{0, 0, 255}));  // frame 2999: 1 + 2999 % 3 = 3
}

TEST_F(GifTest, AVideoStepOverManyFramesComposesThemOneAtATime)
{
    // Frames of 10 ms taken a second apart (a movie at 1 frame a second):
    // each step composes the hundred frames on the way, disposals 1 and 3
    // among them, and lets go of each once the next is built on it (on a
    // large screen every one held would be a screen of memory). The last
    // frame, two blocks of 4 pixels, cannot be composed under a limit of 4
    // pixels: the walk to it leaves nothing composed behind.
    std::vector<GifFrame> frames;
    for (int i = 0; i < 300; ++i) {
        frames.push_back(Frame(uint16_t(i % 4), 0, 1, 1, {uint8_t(1 + i % 3)}));
        frames.back().delay = 1;
        frames.back().disposal = i % 7 == 3 ? 3 : 1;
    }
    frames.push_back(Frame(0, 0, 4, 1, {1, 2, 3, 1}));
    frames.back().delay = 0;
    frames.push_back(Frame(0, 0, 4, 1, {2, 2, 2, 2}));
    const std::u16string path = Write(BuildGif(4, 1, kPalette, frames));
    GifReaderClass reader;
    ASSERT_EQ(reader.Open(path.c_str()), GIF_OK);
    ASSERT_EQ(reader.ScanFrames(1000), GIF_OK);
    auto composedFrames = [](GifReaderClass& r) {
        uint32_t held = 0;
        for (uint32_t i = 0; i < r.FrameCount(); ++i) held += r.Frame(i)->composed ? 1 : 0;
        return held;
    };
    GifVideoSourceClass video;
    video.SetPixelLimit(4);
    ASSERT_EQ(video.Open(path.c_str()), 1);
    for (uint32_t shown = 99; shown < 300; shown += 100) {
        BitmapClass* expected = reader.GetFrameBitmap(shown, -1);
        ASSERT_NE(expected, nullptr) << shown;
        EXPECT_EQ(VideoPixels(video, 10 * int64_t(shown) + 5), StoredPixels(*expected)) << shown;
        EXPECT_LE(composedFrames(video.reader), 2u) << shown;
    }
    GifVideoSourceClass fromTheStart;
    fromTheStart.SetPixelLimit(4);
    ASSERT_EQ(fromTheStart.Open(path.c_str()), 1);
    EXPECT_EQ(fromTheStart.GetBitmapAtTime(3005), nullptr);
    EXPECT_LE(composedFrames(fromTheStart.reader), 1u);
}

TEST_F(GifTest, PilAnimationsRead)
{
    // Pillow interlaces single pictures of 16 rows or more, and writes an
    // animation's times, loop count and transparent colour.
    const std::string script =
        "from PIL import Image\n"
        "a = Image.new(\"P\", (20, 18)); a.putpalette([0, 0, 0, 250, 10, 10, 10, 250, 10])\n"
        "a.putdata([1 if y < 9 else 2 for y in range(18) for x in range(20)])\n"
        "b = a.copy(); b.putdata([2 if x < 10 else 0 for y in range(18) for x in range(20)])\n"
        "a.save(\"" +
        dir.file("anim.gif") +
        "\", save_all=True, append_images=[b], duration=[70, 120], loop=0,"
        " transparency=0, disposal=1, optimize=False)\n"
        "a.save(\"" +
        dir.file("still.gif") + "\")\n";
    WriteFile(dir.file("make.py"), Bytes(script.begin(), script.end()));
    ASSERT_TRUE(RunTool("/usr/bin/python3", dir.file("make.py")));
    GifReaderClass reader;
    ASSERT_EQ(reader.Open(dir.wide("anim.gif").c_str()), GIF_OK);
    ASSERT_EQ(reader.ScanFrames(10), GIF_OK);
    ASSERT_GE(reader.FrameCount(), 2u);
    EXPECT_EQ(reader.loopCount, 0);
    EXPECT_EQ(reader.Frame(0)->duration, 70u);
    BitmapClass* first = reader.GetFrameBitmap(0, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PixelOf(*first, 5, 3), (Rgb{250, 10, 10}));
    EXPECT_EQ(PixelOf(*first, 5, 15), (Rgb{10, 250, 10}));
    BitmapClass* last = reader.GetFrameBitmap(reader.FrameCount() - 1, -1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(PixelOf(*last, 2, 3), (Rgb{10, 250, 10}));
    // Transparent in frame 1, frame 0 kept below it (disposal 1).
    EXPECT_EQ(PixelOf(*last, 15, 3), (Rgb{250, 10, 10}));
    GifReaderClass still;
    ASSERT_EQ(still.Open(dir.wide("still.gif").c_str()), GIF_OK);
    ASSERT_EQ(still.ScanFrames(1), GIF_OK);
    EXPECT_EQ(still.Frame(0)->interlaced, 1);
    BitmapClass image;
    ASSERT_EQ(image.Load(dir.wide("still.gif").c_str(), 1), MEDIA_READ_OK);
    ASSERT_EQ(image.EnsurePixels(), MEDIA_READ_OK);
    for (uint32_t y = 0; y < 18; ++y)
        EXPECT_EQ(PixelOf(image, 19, y), y < 9 ? (Rgb{250, 10, 10}) : (Rgb{10, 250, 10})) << y;
}
