// The Flash encoders of the bitmap: format 5 and 3 lossless data, JPEG
// tables and image, alpha data, and the pass-through of stored bytes.
#include <gtest/gtest.h>

#include <zlib.h>

#include <csetjmp>
#include <cstring>

#include "foundation/mfile.h"
#include "media/bitmap.h"
#include "media/jpeg_glue.h"
#include "media/jpeg_stream.h"
#include "media_test_support.h"

using namespace mediatest;

namespace {

Bytes Inflate(const MFileClass& file)
{
    Bytes out(1 << 20);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, file.mgetstartpointer(), file.size), Z_OK);
    out.resize(size);
    return out;
}

Bytes Of(const MFileClass& file) { return Bytes(file.mgetstartpointer(), file.mgetstartpointer() + file.size); }

}  // namespace

TEST(BitmapEncoders, Format5WithAndWithoutAlpha)
{
    const uint8_t white[3] = {255, 255, 255};
    BitmapClass b;
    ASSERT_EQ(b.CreateFilled(2, 1, white), 1);
    MFileClass out;
    uint32_t format = 0, palette = 9;
    ASSERT_EQ(b.EncodeLosslessImage(&out, 6, &format, &palette, 0), 1);
    EXPECT_EQ(format, 5u);
    EXPECT_EQ(palette, 0u);
    EXPECT_EQ(Inflate(out), (Bytes{255, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(b.EncodeLosslessAlphaImage(&out, 6, &format, &palette, 0), 0);  // no alpha plane

    // Alpha 0 and 128 over white: transparent black, and 129 with the
    // colours premultiplied ((255 x 128) >> 8).
    const uint8_t alpha[2] = {0, 128};
    ASSERT_EQ(b.SetAlphaPlane(0, alpha), 1);
    ASSERT_EQ(b.EncodeLosslessAlphaImage(&out, 6, &format, &palette, 0), 1);
    EXPECT_EQ(format, 5u);
    EXPECT_EQ(Inflate(out), (Bytes{0x00, 0x00, 0x00, 0x00, 0x81, 0x7F, 0x7F, 0x7F}));

    // A region starts at its row and column of the alpha plane too.
    BitmapClass c;
    Paint(c, 3, 2, [](uint32_t x, uint32_t y) { return Rgb{uint8_t(x), uint8_t(y), 0}; });
    const uint8_t plane[6] = {255, 255, 255, 255, 255, 1};
    ASSERT_EQ(c.SetAlphaPlane(0, plane), 1);
    ASSERT_EQ(c.EncodeLosslessAlpha(&out, 2, 1, 5, 5, 6), 1);
    EXPECT_EQ(Inflate(out), (Bytes{2, 0, 0, 0}));  // alpha 1 is stored as 2, (2 x 1) >> 8 = 0
}

TEST(BitmapEncoders, Format3FromANativePalette)
{
    // 16 colours, 3 x 2 indices.
    uint8_t palette[64];
    for (int k = 0; k < 16; ++k) {
        palette[4 * k] = uint8_t(k * 16);
        palette[4 * k + 1] = uint8_t(255 - k);
        palette[4 * k + 2] = 7;
        palette[4 * k + 3] = 255;
    }
    const uint8_t rows[6] = {0, 5, 15, 1, 2, 3};
    BitmapClass b;
    ASSERT_EQ(b.SetNativeBitmap8(3, 2, rows, 0, 0, palette, 16, 0), 1);
    b.settings.encodeFlags = IMAGE_ENCODE_ZLIB | IMAGE_ENCODE_NATIVE;
    MFileClass out;
    uint32_t format = 0, size = 0;
    ASSERT_EQ(b.EncodeLosslessImage(&out, 6, &format, &size, b.CanPassNative(BITMAP_NATIVE_BITMAP8, 0)), 1);
    EXPECT_EQ(format, 3u);
    EXPECT_EQ(size, 16u);
    const Bytes data = Inflate(out);
    ASSERT_EQ(data.size(), 16u * 3 + 2 * 4);
    EXPECT_EQ((Bytes(data.begin() + 15 * 3, data.begin() + 16 * 3)), (Bytes{240, 240, 7}));
    EXPECT_EQ((Bytes(data.begin() + 48, data.end())), (Bytes{0, 5, 15, 0, 1, 2, 3, 0}));
    // Without pass-through the same bitmap is format 5.
    ASSERT_EQ(b.EncodeLosslessImage(&out, 6, &format, &size, 0), 1);
    EXPECT_EQ(format, 5u);

    // With palette alpha (as a PNG's tRNS): RGBA entries, premultiplied.
    palette[3] = 128;
    palette[7] = 0;
    ASSERT_EQ(b.SetNativeBitmap8(3, 2, rows, 0, 0, palette, 16, 1), 1);
    b.settings.encodeFlags = IMAGE_ENCODE_ZLIB | IMAGE_ENCODE_NATIVE;
    ASSERT_EQ(b.EncodeLosslessAlphaImage(&out, 6, &format, &size, b.CanPassNative(BITMAP_NATIVE_BITMAP8, 1)), 1);
    EXPECT_EQ(format, 3u);
    const Bytes withAlpha = Inflate(out);
    EXPECT_EQ((Bytes(withAlpha.begin(), withAlpha.begin() + 8)), (Bytes{0, 127, 3, 129, 0, 0, 0, 0}));
    EXPECT_EQ((Bytes(withAlpha.begin() + 8, withAlpha.begin() + 12)), (Bytes{32, 253, 7, 255}));
}

TEST(BitmapEncoders, PaletteSearchMode)
{
    BitmapClass b;
    Paint(b, 4, 1, [](uint32_t x, uint32_t) { return x < 3 ? Rgb{10, 10, 10} : Rgb{200, 0, 0}; });
    MFileClass out;
    uint32_t size = 256;
    ASSERT_EQ(b.EncodePalette(&out, 0, 0, 4, 1, 6, 0, &size, 2, 0), 1);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(Inflate(out), (Bytes{10, 10, 10, 200, 0, 0, 0, 0, 0, 1}));
    // More colours than allowed, or a limit that forces a mapping beyond
    // the allowed error, fail.
    size = 256;
    EXPECT_EQ(b.EncodePalette(&out, 0, 0, 4, 1, 6, 0, &size, 1, 0), 0);
    size = 1;
    EXPECT_EQ(b.EncodePalette(&out, 0, 0, 4, 1, 6, 100, &size, 2, 0), 0);
    size = 1;
    ASSERT_EQ(b.EncodePalette(&out, 0, 0, 4, 1, 6, 200000, &size, 2, 0), 1);
    EXPECT_EQ(Inflate(out), (Bytes{10, 10, 10, 0, 0, 0, 0}));
    // The writer's call (at most 0 colours) never maps a picture.
    size = 256;
    EXPECT_EQ(b.EncodePalette(&out, 0, 0, 4, 1, 6, 0, &size, 0, 0), 0);
}

TEST(BitmapEncoders, JpegQualityAndPassThrough)
{
    BitmapClass b;
    Paint(b, 24, 16, Photo);
    MFileClass tables, image, tables180, image180;
    ASSERT_EQ(b.EncodeJpegImage(&tables, &image, 80, 0), 1);
    EXPECT_EQ(tables.size, 574u);
    int32_t q = 0;
    ParseJpegStream(tables.mgetstartpointer(), tables.size, nullptr, nullptr, nullptr, nullptr, &q, nullptr);
    EXPECT_EQ(q, 80);
    // The image stream has no tables.
    MFileClass noTables, imageOnly;
    ASSERT_EQ(SplitJpegStream(image.mgetstartpointer(), image.size, &noTables, &imageOnly), 1);
    EXPECT_EQ(noTables.size, 4u);
    // 180 is 80 marked as non-standard: encoded as 80.
    ASSERT_EQ(b.EncodeJpegImage(&tables180, &image180, 180, 0), 1);
    EXPECT_EQ(Of(tables180), Of(tables));
    EXPECT_EQ(Of(image180), Of(image));

    // Stored JPEG data written at its own quality comes out unchanged; at
    // another quality it is decoded and encoded again.
    TempDir dir;
    const Bytes jpeg = Cjpeg(dir, 24, 16, "-quality 70");
    BitmapClass stored;
    ASSERT_EQ(stored.SetNativeJpeg(jpeg.data(), uint32_t(jpeg.size()), 255, 0, jpeg.data(), uint32_t(jpeg.size()),
                                   nullptr, 0),
              MEDIA_READ_OK);
    stored.settings.encodeFlags = IMAGE_ENCODE_JPEG | IMAGE_ENCODE_NATIVE;
    const Bytes storedTables(stored.jpegTables, stored.jpegTables + stored.jpegTablesSize);
    const Bytes storedImage(stored.jpegBits, stored.jpegBits + stored.jpegBitsSize);
    ASSERT_EQ(stored.EncodeJpegImage(&tables, &image, 70, stored.CanPassNative(BITMAP_NATIVE_JPEG, 0)), 1);
    EXPECT_EQ(Of(tables), storedTables);
    EXPECT_EQ(Of(image), storedImage);
    EXPECT_EQ(stored.pixels, nullptr);  // never decoded
    ASSERT_EQ(stored.EncodeJpegImage(&tables, &image, 50, stored.CanPassNative(BITMAP_NATIVE_JPEG, 0)), 1);
    EXPECT_NE(Of(image), storedImage);
    EXPECT_EQ(stored.pixels, nullptr);  // decoded and encoded row by row, never held
    // A region is always encoded anew.
    ASSERT_EQ(stored.EncodeJpeg(&tables, &image, 0, 0, 8, 8, 70, 1), 1);
    EXPECT_NE(Of(image), storedImage);
    EXPECT_EQ(stored.EncodeJpeg(&tables, &image, 30, 0, 8, 8, 70, 0), 0);  // outside
}

// Stored JPEG data (the 8-bit three-component baseline files a bitmap
// keeps) encoded again row by row makes the bytes that encoding its decoded
// pixels makes, and holds no picture; data that does not decode fails both
// ways.
TEST(BitmapEncoders, StoredJpegReencodedRowByRowAsFromItsPixels)
{
    TempDir dir;
    struct Case {
        const char* name;
        Bytes jpeg;
        bool split;  // tables and image as two streams
    };
    const Bytes baseline = Cjpeg(dir, 37, 23, "-quality 85");
    Bytes damaged = baseline;
    damaged.resize(damaged.size() / 2);  // the rest of the rows decode gray
    Bytes badHeader = baseline;
    for (size_t i = 2; i < 40 && i < badHeader.size(); ++i) badHeader[i] = 0x11;
    const std::vector<Case> cases = {
        {"baseline 4:2:0, odd sides", baseline, false},
        {"baseline, split into tables and image", baseline, true},
        {"4:4:4", Cjpeg(dir, 19, 31, "-quality 60 -sample 1x1"), false},
        {"optimised, restart markers", Cjpeg(dir, 33, 33, "-optimize -restart 1"), false},
        {"cut in half", damaged, false},
        {"damaged header", badHeader, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.empty());
        MFileClass tablesPart, imagePart;
        const uint8_t* tables = c.jpeg.data();
        const uint8_t* image = c.jpeg.data();
        uint32_t tablesSize = uint32_t(c.jpeg.size()), imageSize = tablesSize;
        if (c.split) {
            ASSERT_EQ(SplitJpegStream(c.jpeg.data(), uint32_t(c.jpeg.size()), &tablesPart, &imagePart), 1);
            tables = tablesPart.mgetstartpointer();
            tablesSize = tablesPart.size;
            image = imagePart.mgetstartpointer();
            imageSize = imagePart.size;
        }
        BitmapClass rows, whole;
        const int stored = rows.SetNativeJpeg(tables, tablesSize, 255, 0, image, imageSize, nullptr, 0);
        ASSERT_EQ(whole.SetNativeJpeg(tables, tablesSize, 255, 0, image, imageSize, nullptr, 0), stored);
        if (stored != MEDIA_READ_OK) {
            EXPECT_STREQ(c.name, "damaged header");
            continue;
        }
        MFileClass rowTables, rowImage, wholeTables, wholeImage;
        const int byRows = rows.EncodeJpegImage(&rowTables, &rowImage, 60, 0);
        EXPECT_EQ(rows.pixels, nullptr);
        const int decoded = whole.EnsurePixels();
        const int byPixels = decoded == MEDIA_READ_OK ? whole.EncodeJpegImage(&wholeTables, &wholeImage, 60, 0) : 0;
        EXPECT_EQ(byRows, byPixels);
        EXPECT_EQ(Of(rowTables), Of(wholeTables));
        EXPECT_EQ(Of(rowImage), Of(wholeImage));
    }
}

// Lossless data of stored JPEG data is made from rows decoded one at a
// time: the bytes of the decoded pixels' encoding, the same stop at a
// limit, and no picture held. A small picture (one piece) and one of more
// than a piece (deflated as it goes).
TEST(BitmapEncoders, LosslessDataOfStoredJpegRowByRowAsFromItsPixels)
{
    TempDir dir;
    struct Case {
        const char* name;
        uint32_t w, h;
        uint64_t stopAbove;
        int expected;
    };
    const std::vector<Case> cases = {
        {"one piece", 40, 30, UINT64_MAX, 1},
        {"pieces, whole", 1200, 1000, UINT64_MAX, 1},
        {"pieces, stopped", 1200, 1000, 20000, kLosslessPassedLimit},
        {"pieces, a limit not reached", 1200, 1000, 64u << 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = Cjpeg(dir, c.w, c.h, "-quality 80");
        ASSERT_FALSE(jpeg.empty());
        BitmapClass rows, whole;
        ASSERT_EQ(rows.SetNativeJpeg(jpeg.data(), uint32_t(jpeg.size()), 255, 0, jpeg.data(), uint32_t(jpeg.size()),
                                     nullptr, 0),
                  MEDIA_READ_OK);
        ASSERT_EQ(whole.SetNativeJpeg(jpeg.data(), uint32_t(jpeg.size()), 255, 0, jpeg.data(), uint32_t(jpeg.size()),
                                      nullptr, 0),
                  MEDIA_READ_OK);
        MFileClass byRows, byPixels;
        uint32_t format = 0, paletteSize = 0;
        EXPECT_EQ(rows.EncodeLosslessImage(&byRows, 6, &format, &paletteSize, 0, c.stopAbove), c.expected);
        EXPECT_EQ(format, 5u);
        EXPECT_EQ(rows.pixels, nullptr);
        ASSERT_EQ(whole.EnsurePixels(), MEDIA_READ_OK);
        EXPECT_EQ(whole.EncodeLosslessImage(&byPixels, 6, &format, &paletteSize, 0, c.stopAbove), c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(Of(byRows), Of(byPixels));
        }
    }
}

TEST(BitmapEncoders, JpegAlphaData)
{
    BitmapClass b;
    Paint(b, 3, 2, Photo);
    const uint8_t alpha[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(b.SetAlphaPlane(0, alpha), 1);
    MFileClass out;
    ASSERT_EQ(b.EncodeJpegAlpha(&out, 1, 0, 2, 2, 6, 0), 1);
    EXPECT_EQ(Inflate(out), (Bytes{1, 2, 4, 5}));
    BitmapClass opaque;
    Paint(opaque, 2, 2, Photo);
    EXPECT_EQ(opaque.EncodeJpegAlphaImage(&out, 6, 0), 0);

    // Stored alpha data passes byte for byte (appended at the position).
    TempDir dir;
    const Bytes jpeg = Cjpeg(dir, 3, 2, "-quality 90");
    MFileClass tables, image;
    ASSERT_EQ(SplitJpegStream(jpeg.data(), uint32_t(jpeg.size()), &tables, &image), 1);
    const Bytes storedAlpha = {0x78, 0x9c, 0x63, 0x60, 0x64, 0x62, 0x66, 0x61, 0x05, 0x00, 0x00, 0x23, 0x00, 0x10};
    BitmapClass stored;
    ASSERT_EQ(stored.SetNativeJpeg(tables.mgetstartpointer(), tables.size, 90, 1, image.mgetstartpointer(), image.size,
                                   storedAlpha.data(), uint32_t(storedAlpha.size())),
              MEDIA_READ_OK);
    MFileClass alphaOut;
    alphaOut.mputc(0xAB);
    ASSERT_EQ(stored.EncodeJpegAlphaImage(&alphaOut, 6, 1), 1);
    Bytes expected = {0xAB};
    expected.insert(expected.end(), storedAlpha.begin(), storedAlpha.end());
    EXPECT_EQ(Of(alphaOut), expected);
}

TEST(BitmapEncoders, StoredLosslessDataPasses)
{
    const Bytes data = {0x78, 0x9c, 0x01, 0x02, 0x03};
    BitmapClass b;
    ASSERT_EQ(b.SetNativeZlib(2, 2, 1, 3, 7, data.data(), uint32_t(data.size())), MEDIA_READ_OK);
    MFileClass out;
    uint32_t format = 0, size = 0;
    ASSERT_EQ(b.EncodeLosslessAlphaImage(&out, 6, &format, &size, 1), 1);
    EXPECT_EQ(format, 3u);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(Of(out), data);
}

namespace {

// Writes the tables of an 8 x 8 compressor into the target; the
// destination's failed flag, or -1 on a library error. Only plain data on
// this frame (setjmp).
int WriteTablesInto(MFileClass* target)
{
    struct jpeg_compress_struct info;
    JpegErrorTrap trap;
    JpegDestination destination;
    std::memset(&info, 0, sizeof info);
    std::memset(&destination, 0, sizeof destination);
    info.err = JpegErrorTrapInit(&trap);
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&info);
        return -1;
    }
    jpeg_create_compress(&info);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    JpegDestinationSetup(&info, &destination, target);
    jpeg_write_tables(&info);
    jpeg_destroy_compress(&info);
    return destination.failed;
}

}  // namespace

TEST(BitmapEncoders, ALostJpegChunkFailsTheEncoding)
{
    // A destination that cannot take the bytes marks the encoding failed
    // instead of dropping them (a target that takes nothing stands for an
    // output whose growth fails).
    EXPECT_EQ(WriteTablesInto(nullptr), 1);
    MFileClass fine;
    EXPECT_EQ(WriteTablesInto(&fine), 0);
    EXPECT_EQ(fine.size, 574u);
}
