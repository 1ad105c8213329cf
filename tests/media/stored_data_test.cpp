// Stored JPEG and Flash lossless data: the marker walk and quality
// estimate, the split into tables and image, storing and decoding.
#include <gtest/gtest.h>

#include <zlib.h>

#include "foundation/mfile.h"
#include "media/bitmap.h"
#include "media/jpeg_decode.h"
#include "media/jpeg_stream.h"
#include "media_test_support.h"

using namespace mediatest;

namespace {

int32_t Quality(const Bytes& jpeg)
{
    int32_t q = -7;
    ParseJpegStream(jpeg.data(), uint32_t(jpeg.size()), nullptr, nullptr, nullptr, nullptr, &q, nullptr);
    return q;
}

Bytes Deflate(const Bytes& raw)
{
    uLongf size = compressBound(raw.size());
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), raw.size(), 6);
    out.resize(size);
    return out;
}

// A DQT segment with one 8-bit table of the given values (zigzag order).
Bytes Dqt(uint8_t id, const std::vector<uint8_t>& values)
{
    Bytes out = {0xFF, 0xDB, 0, uint8_t(3 + values.size()), id};
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

}  // namespace

TEST(JpegStream, QualityOfTheStandardTablesAtEveryScale)
{
    TempDir dir;
    WriteFile(dir.file("in.ppm"), Ppm(16, 16, Photo));
    ASSERT_TRUE(RunTool("cjpeg", "-version"));
    ASSERT_TRUE(RunTool("sh", "-c 'for q in $(seq 20 100); do cjpeg -quality $q -outfile " + dir.file("q") + "$q.jpg " +
                                  dir.file("in.ppm") + " || exit 1; done'"));
    for (int q = 20; q <= 100; ++q) {
        const Bytes jpeg = ReadFile(dir.file("q" + std::to_string(q) + ".jpg"));
        ASSERT_FALSE(jpeg.empty());
        EXPECT_EQ(Quality(jpeg), q) << "cjpeg -quality " << q;
    }
}

TEST(JpegStream, QualityOfOtherTables)
{
    const Bytes soi = {0xFF, 0xD8}, eoi = {0xFF, 0xD9};
    Bytes ones = soi;
    const Bytes table = Dqt(0, std::vector<uint8_t>(64, 1));
    ones.insert(ones.end(), table.begin(), table.end());
    ones.insert(ones.end(), eoi.begin(), eoi.end());
    EXPECT_EQ(Quality(ones), 100);

    // Values that follow no scaling of the standard table: above 100.
    std::vector<uint8_t> odd(64);
    for (int k = 0; k < 64; ++k) odd[k] = uint8_t(k % 2 ? 3 : 90);
    Bytes other = soi;
    const Bytes oddTable = Dqt(0, odd);
    other.insert(other.end(), oddTable.begin(), oddTable.end());
    EXPECT_GT(Quality(other), 100);

    // Without any DQT there is no quality.
    EXPECT_EQ(Quality(Bytes{0xFF, 0xD8, 0xFF, 0xD9}), -1);
    int32_t q = 0;
    EXPECT_EQ(ParseJpegStream(soi.data(), 2, nullptr, nullptr, nullptr, nullptr, &q, nullptr), 0);
}

TEST(JpegStream, FrameHeaderProcessAndTheEndOfTheFirstImage)
{
    TempDir dir;
    const Bytes baseline = Cjpeg(dir, 37, 21, "-quality 75");
    uint32_t w = 0, h = 0, c = 0, p = 0, process = 9;
    ASSERT_EQ(ParseJpegStream(baseline.data(), uint32_t(baseline.size()), &w, &h, &c, &p, nullptr, &process), 1);
    EXPECT_EQ((std::vector<uint32_t>{w, h, c, p, process}), (std::vector<uint32_t>{37, 21, 3, 8, 0}));

    const Bytes progressive = Cjpeg(dir, 8, 8, "-progressive");
    ASSERT_EQ(ParseJpegStream(progressive.data(), uint32_t(progressive.size()), nullptr, nullptr, nullptr, nullptr,
                              nullptr, &process),
              1);
    EXPECT_EQ(process, 2u);
    const Bytes arithmetic = Cjpeg(dir, 8, 8, "-arithmetic");
    ParseJpegStream(arithmetic.data(), uint32_t(arithmetic.size()), nullptr, nullptr, nullptr, nullptr, nullptr,
                    &process);
    EXPECT_EQ(process, 9u);

    // A second image after the first one's end (as some cameras append) is
    // not read: the size and quality are the first image's.
    Bytes both = baseline;
    const Bytes second = Cjpeg(dir, 5, 6, "-quality 30");
    both.insert(both.end(), second.begin(), second.end());
    int32_t q = 0;
    ASSERT_EQ(ParseJpegStream(both.data(), uint32_t(both.size()), &w, &h, nullptr, nullptr, &q, nullptr), 1);
    EXPECT_EQ(w, 37u);
    EXPECT_EQ(h, 21u);
    EXPECT_EQ(q, 75);

    // Truncated headers and junk end the walk without reading past the end.
    for (size_t cut = 0; cut < 200 && cut < baseline.size(); ++cut)
        ParseJpegStream(baseline.data(), uint32_t(cut), &w, &h, &c, &p, &q, &process);
    const Bytes junk = {0xFF, 0xC0, 0x00, 0x01, 0xFF, 0xDB, 0xFF, 0xFF};
    EXPECT_EQ(ParseJpegStream(junk.data(), uint32_t(junk.size()), &w, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(JpegStream, SplitSeparatesTablesFromTheImage)
{
    TempDir dir;
    Bytes jpeg = Cjpeg(dir, 20, 10, "-quality 80");
    MFileClass tables, image;
    ASSERT_EQ(SplitJpegStream(jpeg.data(), uint32_t(jpeg.size()), &tables, &image), 1);
    const uint8_t* t = tables.mgetstartpointer();
    const uint8_t* i = image.mgetstartpointer();
    // The tables of a baseline IJG file at default settings: SOI, two DQT,
    // four DHT, EOI.
    EXPECT_EQ(tables.size, 574u);
    EXPECT_EQ((std::vector<uint8_t>{t[0], t[1], t[2], t[3]}), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDB}));
    EXPECT_EQ(t[tables.size - 1], 0xD9);
    EXPECT_EQ((std::vector<uint8_t>{i[0], i[1]}), (std::vector<uint8_t>{0xFF, 0xD8}));
    EXPECT_EQ(i[image.size - 2], 0xFF);
    EXPECT_EQ(i[image.size - 1], 0xD9);
    // Every segment is in one of the two streams: the sizes add up (both
    // add SOI and EOI once, the input had them once).
    EXPECT_EQ(tables.size + image.size, jpeg.size() + 4);
    int32_t q = 0;
    ParseJpegStream(t, tables.size, nullptr, nullptr, nullptr, nullptr, &q, nullptr);
    EXPECT_EQ(q, 80);

    // Decoding the two streams gives the pixels of the combined one.
    BitmapClass whole, parts;
    ASSERT_EQ(JpegDecodeIntoBitmap(&whole, nullptr, nullptr, 0, jpeg.data(), jpeg.size(), 0, 0), MEDIA_READ_OK);
    ASSERT_EQ(JpegDecodeIntoBitmap(&parts, nullptr, t, tables.size, i, image.size, 0, 0), MEDIA_READ_OK);
    ASSERT_EQ(parts.width, 20u);
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(PixelOf(parts, x, y), PixelOf(whole, x, y));

    // A trailer after the end of the image is dropped.
    const size_t imageSize = image.size;
    jpeg.insert(jpeg.end(), {0x00, 0x11, 0xFF, 0xC4, 0x00, 0x04, 0x01, 0x02});
    MFileClass tables2, image2;
    ASSERT_EQ(SplitJpegStream(jpeg.data(), uint32_t(jpeg.size()), &tables2, &image2), 1);
    EXPECT_EQ(tables2.size, 574u);
    EXPECT_EQ(image2.size, imageSize);
}

TEST(StoredJpeg, CombinedStreamIsSplitAndDecodes)
{
    TempDir dir;
    const Bytes jpeg = Cjpeg(dir, 30, 12, "-quality 60");
    BitmapClass b;
    ASSERT_EQ(b.SetNativeJpeg(jpeg.data(), uint32_t(jpeg.size()), 255, 0, jpeg.data(), uint32_t(jpeg.size()), nullptr,
                              0),
              MEDIA_READ_OK);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_JPEG));
    EXPECT_EQ(b.width, 30u);
    EXPECT_EQ(b.height, 12u);
    EXPECT_EQ(b.jpegTablesQuality, 60);
    EXPECT_EQ(b.jpegTablesSize, 574u);
    EXPECT_EQ(b.jpegTablesExternal, 0u);
    EXPECT_EQ(b.hasAlphaPlane, 0);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_JPEG));  // kept for pass-through
    const Rgb c = PixelOf(b, 5, 5), want = Photo(5, 5);
    EXPECT_NEAR(c.r, want.r, 30);
    EXPECT_NEAR(c.b, want.b, 30);
}

TEST(StoredJpeg, AFileCutBeforeItsScanIsNotKept)
{
    // Kept as its own data, a file without a whole scan header would be
    // written to the movie and show nothing; the library's read refuses it
    // as damaged. A file cut inside its scan data is a picture (its top
    // part) and is kept.
    TempDir dir;
    const Bytes jpeg = Cjpeg(dir, 40, 32, "-quality 80");
    size_t scan = 0;
    for (size_t i = 2; i + 1 < jpeg.size() && !scan; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i;
    ASSERT_GT(scan, 0u);
    const struct {
        const char* name;
        size_t size;
        uint32_t scans;
        int load;
    } cases[] = {
        {"before the scan", scan, 0, MEDIA_READ_BAD_DATA},
        {"in the scan header", scan + 4, 0, MEDIA_READ_BAD_DATA},
        {"in the scan data", jpeg.size() - 40, 1, MEDIA_READ_OK},
        {"whole", jpeg.size(), 1, MEDIA_READ_OK},
    };
    for (const auto& c : cases) {
        const Bytes cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(c.size));
        uint32_t w = 0, scans = 7;
        EXPECT_EQ(ParseJpegStream(cut.data(), uint32_t(cut.size()), &w, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &scans),
                  1)
            << c.name;
        EXPECT_EQ(scans, c.scans) << c.name;
        WriteFile(dir.file("cut.jpg"), cut);
        BitmapClass b;
        EXPECT_EQ(b.LoadJpegCompressed(Wide(dir.file("cut.jpg")).c_str(), -1), c.load) << c.name;
        EXPECT_EQ(b.nativeType == BITMAP_NATIVE_JPEG, c.load == MEDIA_READ_OK) << c.name;
        BitmapClass loaded;
        EXPECT_EQ(loaded.Load(Wide(dir.file("cut.jpg")).c_str(), 1), c.load) << c.name;
    }
}

TEST(StoredJpeg, SeparateStreamsWithSharedTablesAndAlpha)
{
    TempDir dir;
    const Bytes jpeg = Cjpeg(dir, 4, 2, "-quality 90");
    MFileClass tables, image;
    ASSERT_EQ(SplitJpegStream(jpeg.data(), uint32_t(jpeg.size()), &tables, &image), 1);
    const Bytes alpha = Deflate(Bytes{0, 50, 100, 150, 200, 250, 255, 1});
    BitmapClass b;
    ASSERT_EQ(b.SetNativeJpeg(tables.mgetstartpointer(), tables.size, 255, 1, image.mgetstartpointer(), image.size,
                              alpha.data(), uint32_t(alpha.size())),
              MEDIA_READ_OK);
    // Shared tables are referenced, not copied.
    EXPECT_EQ(b.jpegTables, tables.mgetstartpointer());
    EXPECT_EQ(b.jpegTablesQuality, 90);
    EXPECT_EQ(b.hasAlphaPlane, 1);
    EXPECT_TRUE(b.CanPassNative(BITMAP_NATIVE_JPEG, 1) == false);  // the native flag is not set
    b.settings.encodeFlags = IMAGE_ENCODE_NATIVE;
    EXPECT_TRUE(b.CanPassNative(BITMAP_NATIVE_JPEG, 1));
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(AlphaOf(b, 1, 0), 50);
    EXPECT_EQ(AlphaOf(b, 3, 1), 1);
    b.FreeNative();
    EXPECT_EQ(tables.mgetstartpointer()[0], 0xFF);  // still the caller's

    // A quality of 100 or below is taken as given.
    ASSERT_EQ(b.SetNativeJpeg(tables.mgetstartpointer(), tables.size, 42, 1, image.mgetstartpointer(), image.size,
                              nullptr, 0),
              MEDIA_READ_OK);
    EXPECT_EQ(b.jpegTablesQuality, 42);

    // Alpha data that does not inflate to the whole plane fails the decode.
    const Bytes shortAlpha = Deflate(Bytes{1, 2, 3});
    ASSERT_EQ(b.SetNativeJpeg(tables.mgetstartpointer(), tables.size, 90, 1, image.mgetstartpointer(), image.size,
                              shortAlpha.data(), uint32_t(shortAlpha.size())),
              MEDIA_READ_OK);
    EXPECT_EQ(b.EnsurePixels(), MEDIA_READ_BAD_DATA);
    EXPECT_EQ(b.pixels, nullptr);
}

TEST(StoredJpeg, WhatFlashCannotCarryIsRefused)
{
    TempDir dir;
    BitmapClass b;
    const uint8_t palette[4] = {1, 2, 3, 255};
    ASSERT_EQ(b.SetNativeBitmap8(1, 1, nullptr, 0, 0, palette, 1, 0), 1);
    struct Case {
        const char* options;
        int result;
    } cases[] = {{"-progressive", MEDIA_READ_JPEG_NOT_STORABLE},
                 {"-grayscale", MEDIA_READ_JPEG_NOT_STORABLE},
                 {"-arithmetic", MEDIA_READ_BAD_DATA}};  // no frame header is read for SOF9
    for (const Case& c : cases) {
        const Bytes jpeg = Cjpeg(dir, 8, 8, c.options);
        EXPECT_EQ(b.SetNativeJpeg(jpeg.data(), uint32_t(jpeg.size()), 255, 0, jpeg.data(), uint32_t(jpeg.size()),
                                  nullptr, 0),
                  c.result)
            << c.options;
        EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));  // the earlier data stays
    }
    const Bytes junk = {0xFF, 0xD8, 0x12, 0x34};
    EXPECT_EQ(b.SetNativeJpeg(junk.data(), 4, 255, 0, junk.data(), 4, nullptr, 0), MEDIA_READ_BAD_DATA);
    // A frame above the pixel limit.
    const Bytes big = Cjpeg(dir, 20, 20, "");
    b.SetPixelLimit(399);
    EXPECT_EQ(b.SetNativeJpeg(big.data(), uint32_t(big.size()), 255, 0, big.data(), uint32_t(big.size()), nullptr, 0),
              MEDIA_READ_BAD_DATA);
}

TEST(StoredLossless, FormatsDecode)
{
    // Format 5 with alpha: alpha 129 stored for a true 128, colours 64
    // premultiplied; alpha 0; alpha 255; a stored 1 (true 0); a colour whose
    // division exceeds a byte is clamped.
    Bytes argb = {129, 64, 64, 64, 0, 0, 0, 0, 255, 10, 20, 30, 1, 1, 1, 1, 129, 200, 0, 255};
    BitmapClass b;
    Bytes z = Deflate(argb);
    ASSERT_EQ(b.SetNativeZlib(5, 1, 1, 5, 0, z.data(), uint32_t(z.size())), MEDIA_READ_OK);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{128, 128, 128}));
    EXPECT_EQ(AlphaOf(b, 0, 0), 128);
    EXPECT_EQ(AlphaOf(b, 1, 0), 0);
    EXPECT_EQ(PixelOf(b, 2, 0), (Rgb{10, 20, 30}));
    EXPECT_EQ(AlphaOf(b, 2, 0), 255);
    EXPECT_EQ(AlphaOf(b, 3, 0), 0);
    EXPECT_EQ(PixelOf(b, 4, 0), (Rgb{255, 0, 255}));

    // Format 5 without alpha ignores A.
    z = Deflate(Bytes{7, 1, 2, 3});
    ASSERT_EQ(b.SetNativeZlib(1, 1, 0, 5, 0, z.data(), uint32_t(z.size())), MEDIA_READ_OK);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{1, 2, 3}));
    EXPECT_EQ(b.alphaPlane, nullptr);

    // Format 4: big-endian 0RRRRRGGGGGBBBBB, rows padded to 4 bytes.
    z = Deflate(Bytes{0x7F, 0xFF, 0x7C, 0x00, 0x03, 0xE0, 0, 0});
    ASSERT_EQ(b.SetNativeZlib(2, 2, 0, 4, 0, z.data(), uint32_t(z.size())), MEDIA_READ_OK);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{248, 248, 248}));
    EXPECT_EQ(PixelOf(b, 1, 0), (Rgb{248, 0, 0}));
    EXPECT_EQ(PixelOf(b, 0, 1), (Rgb{0, 248, 0}));

    // Format 3: RGB palette (RGBA with alpha), then padded index rows; an
    // index beyond the palette takes the last entry.
    z = Deflate(Bytes{10, 20, 30, 40, 50, 60, 0, 1, 9, 0});
    ASSERT_EQ(b.SetNativeZlib(3, 1, 0, 3, 2, z.data(), uint32_t(z.size())), MEDIA_READ_OK);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{10, 20, 30}));
    EXPECT_EQ(PixelOf(b, 2, 0), (Rgb{40, 50, 60}));
    z = Deflate(Bytes{64, 64, 64, 129, 1, 2, 3, 0, 0, 1, 0, 0});
    ASSERT_EQ(b.SetNativeZlib(2, 1, 1, 3, 2, z.data(), uint32_t(z.size())), MEDIA_READ_OK);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{128, 128, 128}));
    EXPECT_EQ(AlphaOf(b, 0, 0), 128);
    EXPECT_EQ(AlphaOf(b, 1, 0), 0);
}

TEST(StoredLossless, BadDataIsRefused)
{
    BitmapClass b;
    const Bytes z = Deflate(Bytes{1, 2, 3, 4});
    EXPECT_EQ(b.SetNativeZlib(0, 1, 0, 5, 0, z.data(), uint32_t(z.size())), MEDIA_READ_BAD_DATA);
    EXPECT_EQ(b.SetNativeZlib(70000, 1, 0, 5, 0, z.data(), uint32_t(z.size())), MEDIA_READ_BAD_DATA);
    EXPECT_EQ(b.SetNativeZlib(1, 1, 0, 3, 0, z.data(), uint32_t(z.size())), MEDIA_READ_BAD_DATA);  // no palette
    EXPECT_EQ(b.SetNativeZlib(1, 1, 0, 7, 0, z.data(), uint32_t(z.size())), MEDIA_READ_BAD_DATA);
    // Data that ends before the last row: -2, the stored data stays.
    ASSERT_EQ(b.SetNativeZlib(2, 2, 0, 5, 0, z.data(), uint32_t(z.size())), MEDIA_READ_OK);
    EXPECT_EQ(b.EnsurePixels(), MEDIA_READ_BAD_DATA);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_ZLIB));
    const Bytes garbage = {0x78, 0x9c, 0xff, 0xff, 0xff};
    ASSERT_EQ(b.SetNativeZlib(1, 1, 0, 5, 0, garbage.data(), uint32_t(garbage.size())), MEDIA_READ_OK);
    EXPECT_EQ(b.EnsurePixels(), MEDIA_READ_BAD_DATA);
}
