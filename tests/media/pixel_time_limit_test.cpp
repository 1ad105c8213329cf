// The page's time limit inside one picture's work: every image reader, the
// resamplings, smoothing and the Flash encoders stop once the time the work
// on this thread answers to has passed (the markup's tag loop and the writer
// set it to their page's), and work without a limit, or within it, is done
// as before. Large pictures read in bands (TIFF) and deflated in pieces (the
// lossless data) come out exactly as read and deflated whole.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "foundation/mfile.h"
#include "image_fixtures.h"
#include "media/bitmap.h"
#include "media_test_support.h"
#include "passed_time_limit.h"

using namespace mediatest;

namespace {

// Each sample is x * 37 + y * 11 + c * 80 cut to a byte, so neighbouring pixels and channels
// differ; for example, pixel (1, 0) channel 2 is 37 + 160 = 197. Rows are packed with no padding:
// w * channels bytes each.
Bytes RgbRows(uint32_t w, uint32_t h, uint32_t channels)
{
    Bytes out;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < channels; ++c) out.push_back(uint8_t(x * 37 + y * 11 + c * 80));
    return out;
}

// Cuts the packed picture into one vector per row, as BuildPng takes it; a 5-wide RGB picture
// gives four rows of 15 bytes.
std::vector<Bytes> PngRows(uint32_t w, uint32_t h, uint32_t channels)
{
    const Bytes all = RgbRows(w, h, channels);
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < h; ++y)
        rows.emplace_back(all.begin() + size_t(y) * w * channels, all.begin() + size_t(y + 1) * w * channels);
    return rows;
}

// Two palette entries (B, G, R, 0): red and green.
const Bytes kTwoColours = {0, 0, 255, 0, 0, 255, 0, 0};

// colorsUsed counts 4-byte palette entries, so kTwoColours gives 2 and an empty palette gives 0.
Bytes Bmp(int32_t w, int32_t h, uint32_t bits, uint32_t compression, const Bytes& palette, const Bytes& masks,
          const Bytes& pixels)
{
    fixtures::Bmp b;
    b.width = w;
    b.height = h;
    b.bits = bits;
    b.compression = compression;
    b.palette = palette;
    b.colorsUsed = uint32_t(palette.size() / 4);
    b.masks = masks;
    b.pixels = pixels;
    return fixtures::BuildBmp(b);
}

// The name labels the trace and also names the file in the temp dir. The builder gets the dir
// because the cjpeg cases need scratch files there.
struct ImageCase {
    const char* name;
    std::function<Bytes(const TempDir&)> file;
};

std::vector<ImageCase> ImageCases()
{
    return {
        {"png_rgb", [](const TempDir&) { return fixtures::BuildPng(5, 4, 8, 2, PngRows(5, 4, 3)); }},
        {"png_rgba", [](const TempDir&) { return fixtures::BuildPng(5, 4, 8, 6, PngRows(5, 4, 4)); }},
        {"png_gray", [](const TempDir&) { return fixtures::BuildPng(5, 4, 8, 0, PngRows(5, 4, 1)); }},
        {"jpeg", [](const TempDir& dir) { return Cjpeg(dir, 16, 8, "-quality 90"); }},
        {"jpeg_progressive", [](const TempDir& dir) { return Cjpeg(dir, 16, 8, "-progressive"); }},
        {"tiff_rgb", [](const TempDir&) { return fixtures::BuildTiff(5, 4, 3, RgbRows(5, 4, 3)); }},
        {"gif",
         [](const TempDir&) {
             fixtures::GifFrame f;
             f.width = 4;
             f.height = 2;
             f.indices = {0, 1, 2, 3, 3, 2, 1, 0};
             return fixtures::BuildGif(4, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, {f});
         }},
        {"gif_on_a_screen",
         [](const TempDir&) {
             // A 2x2 frame at left 1 on a 4x2 screen, so the reader must place it away from the
             // origin.
             fixtures::GifFrame f;
             f.left = 1;
             f.width = 2;
             f.height = 2;
             f.indices = {0, 1, 2, 3};
             return fixtures::BuildGif(4, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, {f});
         }},
        {"bmp_24", [](const TempDir&) { return Bmp(4, 2, 24, 0, {}, {}, Bytes(4 * 3 * 2, 0x40)); }},
        {"bmp_8",
         [](const TempDir&) {
             return Bmp(4, 2, 8, 0, kTwoColours, {}, {0, 1, 0, 1, 1, 0, 1, 0});
         }},
        {"bmp_rle8",
         [](const TempDir&) {
             // RLE8 pairs: four pixels of index 1, end of line (0, 0), four of index 0, then end
             // of bitmap (0, 1).
             return Bmp(4, 2, 8, 1, kTwoColours, {}, {4, 1, 0, 0, 4, 0, 0, 1});
         }},
        {"bmp_32_masks",
         [](const TempDir&) {
             // Three little-endian 32-bit masks under compression 3: 0x00ff0000, 0x0000ff00 and
             // 0x000000ff for red, green and blue.
             return Bmp(2, 2, 32, 3, {}, {0, 0, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0}, Bytes(16, 0x7f));
         }},
    };
}

class PixelTimeLimit : public ::testing::Test {
protected:
    // Writes the fixture into the temp dir and returns its path as the UTF-16 string Load takes.
    std::u16string Save(const std::string& name, const Bytes& bytes)
    {
        WriteFile(dir.file(name), bytes);
        return dir.wide(name);
    }
    TempDir dir;
};

}  // namespace

TEST_F(PixelTimeLimit, ReadersStopOnceThePagesTimeIsUp)
{
    for (const ImageCase& c : ImageCases()) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.file(dir);
        ASSERT_FALSE(bytes.empty()) << "the fixture could not be made";
        const std::u16string path = Save(c.name, bytes);
        {
            BitmapClass free;
            EXPECT_EQ(free.Load(path.c_str(), 2), MEDIA_READ_OK) << "without a limit";
        }
        {
            EnvStoreClass env;
            // The limit is in milliseconds, so 600000 is ten minutes, far beyond any of these
            // small reads.
            env.SetTimeLimit(600000);
            EnvTimeLimitScope scope(&env);
            BitmapClass within;
            EXPECT_EQ(within.Load(path.c_str(), 2), MEDIA_READ_OK) << "within the limit";
            // Reading within the limit must not trip it.
            EXPECT_EQ(env.TimeLimitPassed(), 0);
        }
        // Made anew for each case, so its log count covers only this case's reads.
        PassedLimit passed;
        {
            EnvTimeLimitScope scope(&passed.env);
            BitmapClass late;
            EXPECT_EQ(late.Load(path.c_str(), 2), MEDIA_READ_TIME_UP);
            EXPECT_FALSE(late.pixels) << "a stopped reader keeps no picture";
            EXPECT_FALSE(late.indices);
        }
        // The scope is gone: the same file reads again.
        BitmapClass after;
        EXPECT_EQ(after.Load(path.c_str(), 2), MEDIA_READ_OK) << "after the scope";
        // Only the late read ran under the scope. The read after it adds no entry, so the single
        // entry comes from the stopped read.
        EXPECT_EQ(passed.env.GetLogCount(), 1u) << "the limit is logged once";
    }
}

// Each piece of work returns 1 when done and 0 when stopped. The pictures are 20x15 with alpha
// 128, so the alpha encoders have a plane, and resizes go both up (40x30) and down (10x7).
TEST_F(PixelTimeLimit, EffectsAndEncodersStopOnceThePagesTimeIsUp)
{
    const struct {
        const char* name;
        std::function<int(BitmapClass&)> work;
    } cases[] = {
        {"resize nearest", [](BitmapClass& b) { return b.Resize(40, 30, RESIZE_NEAREST); }},
        {"resize box", [](BitmapClass& b) { return b.Resize(10, 7, RESIZE_BOX); }},
        {"resize quadratic down", [](BitmapClass& b) { return b.Resize(10, 7, RESIZE_QUADRATIC); }},
        {"resize quadratic up", [](BitmapClass& b) { return b.Resize(40, 30, RESIZE_QUADRATIC); }},
        {"resize cubic up", [](BitmapClass& b) { return b.Resize(40, 30, RESIZE_CUBIC); }},
        {"smooth", [](BitmapClass& b) { return b.Smooth(50); }},
        {"lossless",
         [](BitmapClass& b) {
             MFileClass out;
             return b.EncodeLossless(&out, 0, 0, int32_t(b.width), int32_t(b.height), 6);
         }},
        {"lossless with alpha",
         [](BitmapClass& b) {
             MFileClass out;
             return b.EncodeLosslessAlpha(&out, 0, 0, int32_t(b.width), int32_t(b.height), 6);
         }},
        {"jpeg",
         [](BitmapClass& b) {
             MFileClass tables, image;
             return b.EncodeJpegImage(&tables, &image, 80, 0);
         }},
        {"jpeg alpha",
         [](BitmapClass& b) {
             MFileClass out;
             return b.EncodeJpegAlphaImage(&out, 6, 0);
         }},
        {"palette",
         [](BitmapClass& b) {
             MFileClass out;
             uint32_t size = 256;
             return b.EncodePalette(&out, 0, 0, int32_t(b.width), int32_t(b.height), 6, 0, &size, 256, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapClass free;
        const uint8_t fill[3] = {10, 20, 30};
        ASSERT_TRUE(free.CreateFilledAlpha(20, 15, fill, 128));
        EXPECT_EQ(c.work(free), 1) << "without a limit";
        // Inside the loop, so every case gets its own expired environment. The scope ends with the
        // iteration, so the next case's free bitmap works without a limit.
        PassedLimit passed;
        EnvTimeLimitScope scope(&passed.env);
        BitmapClass late;
        // A fresh bitmap is needed because the free one was already changed by its own work.
        ASSERT_TRUE(late.CreateFilledAlpha(20, 15, fill, 128));
        EXPECT_EQ(c.work(late), 0) << "past the limit";
    }
}

// A TIFF of many strips is read in bands; each band lands where the whole
// picture has its rows, whichever way the file's rows run.
TEST_F(PixelTimeLimit, TiffBandsKeepEveryRowInPlace)
{
    // 1100 x 1000 is 1.1 million pixels, more than one band.
    const uint32_t w = 1100, h = 1000;  // more than a band of a megapixel
    const Bytes pixels = RgbRows(w, h, 3);
    // Orientations 0 and 1 must keep file order; 4 must come out flipped, as the check below
    // expects.
    for (const uint16_t orientation : {uint16_t(0), uint16_t(1), uint16_t(4)}) {
        // At 7 rows a strip there are 143 strips, the last holding only 6 rows (142 * 7 = 994). At
        // 1000 rows the whole picture is a single strip.
        for (const uint32_t rowsPerStrip : {7u, 1000u}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + ", " + std::to_string(rowsPerStrip) +
                         " rows a strip");
            fixtures::Tiff t;
            t.width = w;
            t.height = h;
            t.pixels = pixels;
            t.rowsPerStrip = rowsPerStrip;
            t.orientation = orientation;
            const std::u16string path = Save("many.tif", fixtures::BuildTiff(t));
            BitmapClass b;
            ASSERT_EQ(b.Load(path.c_str(), 2), MEDIA_READ_OK);
            ASSERT_EQ(b.width, w);
            ASSERT_EQ(b.height, h);
            // Rows from the bottom (orientation 4) come out upside down.
            uint32_t wrong = 0;
            for (uint32_t y = 0; y < h; ++y) {
                const uint32_t fileRow = orientation == 4 ? h - 1 - y : y;
                // Every seventh column is checked, about 158 per row, which keeps the
                // million-pixel comparison cheap.
                for (uint32_t x = 0; x < w; x += 7) {
                    const uint8_t* want = pixels.data() + (size_t(fileRow) * w + x) * 3;
                    const Rgb got = PixelOf(b, x, y);
                    // Counting mismatches, not expecting on each pixel, keeps a failure to one
                    // line of output.
                    if (got.r != want[0] || got.g != want[1] || got.b != want[2]) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// Lossless data of a large picture is deflated in pieces as it is made: the
// bytes are those of one compress2 call over the whole format 5 block.
TEST_F(PixelTimeLimit, LargeLosslessDataIsTheDeflateOfTheWholeBlock)
{
    // 1300 x 1000 pixels at 4 bytes each is 5.2 million bytes of format 5.
    const uint32_t w = 1300, h = 1000;  // 5.2 MB of format 5: two pieces
    BitmapClass b;
    ASSERT_TRUE(b.CreateFilledAlpha(w, h, nullptr, 255));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            SetPixel(b, x, y, Rgb{uint8_t((x / 3) ^ y), uint8_t(x * y >> 6), uint8_t(y / 5)});
            // Every seventh column is fully transparent, the rest opaque, so premultiplying is
            // visible in the block.
            b.alphaPlane[size_t(y) * w + x] = uint8_t(x % 7 == 0 ? 0 : 255);
        }
    // Both of deflate's ways (level 1 is the fast one), with and without alpha.
    const struct {
        bool alpha;
        int level;
    } cases[] = {{false, 6}, {true, 1}, {true, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.alpha ? "alpha" : "opaque") + ", level " + std::to_string(c.level));
        Bytes block;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const Rgb p = PixelOf(b, x, y);
                // The opaque encoder is expected to write alpha 255 everywhere, whatever the
                // bitmap's plane holds.
                const uint8_t a = c.alpha ? AlphaOf(b, x, y) : 255;
                // Alpha 0 or 255 only: premultiplying keeps or clears.
                block.insert(block.end(), {a, uint8_t(a ? p.r : 0), uint8_t(a ? p.g : 0), uint8_t(a ? p.b : 0)});
            }
        // compressBound gives a size compress2 always fits into; the buffer is then cut to the
        // size compress2 reports.
        Bytes whole(compressBound(uLong(block.size())));
        uLongf size = uLongf(whole.size());
        ASSERT_EQ(compress2(whole.data(), &size, block.data(), uLong(block.size()), c.level), Z_OK);
        whole.resize(size);
        MFileClass out;
        ASSERT_EQ(c.alpha ? b.EncodeLosslessAlpha(&out, 0, 0, int32_t(w), int32_t(h), c.level)
                          : b.EncodeLossless(&out, 0, 0, int32_t(w), int32_t(h), c.level),
                  1);
        // The sizes are compared first, so a difference in length fails simply before the
        // byte-by-byte comparison.
        ASSERT_EQ(out.size, whole.size());
        EXPECT_EQ(Bytes(out.mgetstartpointer(), out.mgetstartpointer() + out.size), whole);
    }
}
