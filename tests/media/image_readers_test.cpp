// The image file readers: BMP, PNG, JPEG, GIF (first frame), TIFF and the
// own container; probes, loaders and refusals.
#include <gtest/gtest.h>

#include "cmyk_jpeg_fixtures.h"
#include "foundation/media_type.h"
#include "image_fixtures.h"
#include "media/bitmap.h"
#include "media/image_readers.h"
#include "media_test_support.h"

using namespace mediatest;
using fixtures::Bmp;
using fixtures::BuildBmp;
using fixtures::BuildPng;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    std::u16string Write(const std::string& name, const Bytes& bytes)
    {
        WriteFile(dir.file(name), bytes);
        return dir.wide(name);
    }
    // Loads through the dispatch (mode 2: no compressed JPEG) and decodes.
    int Load(BitmapClass& b, const std::u16string& path)
    {
        const int result = b.Load(path.c_str(), 2);
        if (result != MEDIA_READ_OK) return result;
        return b.EnsurePixels();
    }
    ImageProbe Probe(const std::u16string& path, int* result, int32_t* type = nullptr)
    {
        uint32_t w = 0, h = 0, bits = 0, space = 0, native = 0, quality = 0, flags = 9;
        int32_t alpha = -1, media = 0;
        *result = ProbeImageFile(path.c_str(), &w, &h, &bits, &space, &alpha, &media, &native, &quality, &flags);
        if (type) *type = media;
        ImageProbe p;
        p.width = w;
        p.height = h;
        p.bits = bits;
        p.alpha = alpha;
        p.nativeType = native;
        p.jpegQuality = quality;
        return p;
    }
    TempDir dir;
};

// A 3 x 2 picture used for the pixel formats.
Rgb Sample(uint32_t x, uint32_t y) { return Rgb{uint8_t(10 + x * 100), uint8_t(20 + y * 100), uint8_t(30 + x + y)}; }

void ExpectSample(const BitmapClass& b)
{
    ASSERT_EQ(b.width, 3u);
    ASSERT_EQ(b.height, 2u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(b, x, y), Sample(x, y)) << x << "," << y;
}

}  // namespace

// --- BMP ------------------------------------------------------------------------------

TEST_F(ReaderTest, BmpPixelFormatsAndRowOrder)
{
    // 24 bits, bottom-up and top-down: the same picture.
    for (bool topDown : {false, true}) {
        Bmp bmp;
        bmp.width = 3;
        bmp.height = topDown ? -2 : 2;
        for (int row = 0; row < 2; ++row) {
            const uint32_t y = topDown ? uint32_t(row) : uint32_t(1 - row);
            for (uint32_t x = 0; x < 3; ++x) {
                const Rgb c = Sample(x, y);
                bmp.pixels.insert(bmp.pixels.end(), {c.b, c.g, c.r});
            }
            bmp.pixels.insert(bmp.pixels.end(), 3, 0);  // pad to 12
        }
        BitmapClass b;
        ASSERT_EQ(Load(b, Write("p24.bmp", BuildBmp(bmp))), MEDIA_READ_OK) << topDown;
        ExpectSample(b);
    }
    // 32 bits B, G, R, x.
    Bmp bmp32;
    bmp32.width = 3;
    bmp32.height = -2;
    bmp32.bits = 32;
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            const Rgb c = Sample(x, y);
            bmp32.pixels.insert(bmp32.pixels.end(), {c.b, c.g, c.r, 0x77});
        }
    BitmapClass b;
    ASSERT_EQ(Load(b, Write("p32.bmp", BuildBmp(bmp32))), MEDIA_READ_OK);
    ExpectSample(b);

    // 16 bits: 5-5-5 without masks; 5-6-5 through the file's bit fields.
    Bmp bmp16;
    bmp16.width = 2;
    bmp16.height = -1;
    bmp16.bits = 16;
    fixtures::Put16(bmp16.pixels, 0x7C00);  // red
    fixtures::Put16(bmp16.pixels, 0x03E0);  // green
    ASSERT_EQ(Load(b, Write("p555.bmp", BuildBmp(bmp16))), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{255, 0, 0}));  // 5 bits widened by repeating them
    EXPECT_EQ(PixelOf(b, 1, 0), (Rgb{0, 255, 0}));
    bmp16.compression = 3;
    fixtures::Put32(bmp16.masks, 0xF800);
    fixtures::Put32(bmp16.masks, 0x07E0);
    fixtures::Put32(bmp16.masks, 0x001F);
    bmp16.pixels.clear();
    fixtures::Put16(bmp16.pixels, 0xF800);
    fixtures::Put16(bmp16.pixels, 0x07E0);
    ASSERT_EQ(Load(b, Write("p565.bmp", BuildBmp(bmp16))), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelOf(b, 1, 0), (Rgb{0, 255, 0}));  // six green bits
    EXPECT_EQ(b.alphaPlane, nullptr);
}

TEST_F(ReaderTest, BmpBitFieldsAndAlpha)
{
    // One top-down row per case, as the movie's lossless data stores it.
    // Masks: red, green, blue, alpha; the alpha mask counts only in a
    // header of 56 bytes or more, and only with bit fields.
    struct Case {
        const char* name;
        uint32_t bits, compression, headerSize;
        std::vector<uint32_t> masks, pixels;
        std::vector<Stored> stored;
        bool alpha;
    };
    const Stored clear{0, 0, 0, 0};
    const std::vector<Case> cases = {
        {"5-5-5 without masks",
         16,
         0,
         40,
         {},
         {0x7C00, 0x4210, 0x0001},
         {Opaque(255, 0, 0), Opaque(132, 132, 132), Opaque(0, 0, 8)},
         false},
        {"5-6-5",
         16,
         3,
         40,
         {0xF800, 0x07E0, 0x001F},
         {0xF800, 0x07E0, 0x0020},
         {Opaque(255, 0, 0), Opaque(0, 255, 0), Opaque(0, 4, 0)},
         false},
        {"4-4-4-4, V5",
         16,
         3,
         124,
         {0x0F00, 0x00F0, 0x000F, 0xF000},
         {0xF0F0, 0x8F00, 0x0FFF},
         {Opaque(0, 255, 0), Stored{137, 135, 0, 0}, clear},
         true},
        {"5-5-5-1, V4",
         16,
         3,
         108,
         {0x7C00, 0x03E0, 0x001F, 0x8000},
         {0xFC00, 0x7C00},
         {Opaque(255, 0, 0), clear},
         true},
        {"2-3-1", 16, 3, 40, {0x30, 0x0E, 0x01}, {0x1B, 0x30}, {Opaque(85, 182, 255), Opaque(255, 0, 0)}, false},
        {"1-1-1", 16, 3, 40, {0x4, 0x2, 0x1}, {0x5, 0x2}, {Opaque(255, 0, 255), Opaque(0, 255, 0)}, false},
        {"8-8-8-8, V5",
         32,
         3,
         124,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {0x800A141E, 0xFFFF0000},
         {Stored{129, 5, 10, 15}, Opaque(255, 0, 0)},
         true},
        {"alpha mask 0, V5", 32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0}, {0x550A141E}, {Opaque(10, 20, 30)}, false},
        {"10-10-10-2, V3",
         32,
         3,
         56,
         {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
         {0xFFF80000, 0x40400401},
         {Opaque(255, 128, 0), Stored{86, 0, 0, 0}},
         true},
        {"7-18-7",
         32,
         3,
         40,
         {0xFE000000, 0x01FFFF80, 0x7F},
         {0xFFFFFF80, 0x81000001},
         {Opaque(255, 255, 0), Opaque(129, 128, 2)},
         false},
        {"no bit fields, V5 with an alpha mask",
         32,
         0,
         124,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {0x000A141E},
         {Opaque(10, 20, 30)},
         false},
    };
    for (const Case& c : cases) {
        Bmp bmp;
        bmp.width = int32_t(c.pixels.size());
        bmp.height = -1;
        bmp.bits = c.bits;
        bmp.compression = c.compression;
        bmp.headerSize = c.headerSize;
        for (uint32_t m : c.masks) fixtures::Put32(bmp.masks, m);
        for (uint32_t v : c.pixels) c.bits == 16 ? fixtures::Put16(bmp.pixels, v) : fixtures::Put32(bmp.pixels, v);
        bmp.pixels.resize((bmp.pixels.size() + 3) & ~size_t(3), 0);
        BitmapClass b;
        ASSERT_EQ(Load(b, Write("f.bmp", BuildBmp(bmp))), MEDIA_READ_OK) << c.name;
        EXPECT_EQ(b.hasAlphaPlane, c.alpha ? 1 : 0) << c.name;
        int result = 0;
        EXPECT_EQ(Probe(dir.wide("f.bmp"), &result).alpha, c.alpha ? 1 : 0) << c.name;
        EXPECT_EQ(StoredPixels(b), c.stored) << c.name;
    }
}

TEST_F(ReaderTest, BmpPalettes)
{
    // 1 bit, colours used 0: two entries; 8 pixels in one byte, MSB first.
    Bmp mono;
    mono.width = 9;
    mono.height = 1;
    mono.bits = 1;
    mono.palette = {0, 0, 0, 0, 255, 255, 255, 0};
    mono.pixels = {0xA0, 0x80, 0, 0};
    BitmapClass b;
    ASSERT_EQ(b.Load(Write("mono.bmp", BuildBmp(mono)).c_str(), 2), MEDIA_READ_OK);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));
    EXPECT_EQ(b.paletteCount, 2);
    EXPECT_EQ((Bytes(b.indices, b.indices + 9)), (Bytes{1, 0, 1, 0, 0, 0, 0, 0, 1}));
    // A colours-used field beyond what the bits can index is cut to it.
    mono.colorsUsed = 300;
    mono.palette.resize(300 * 4);
    ASSERT_EQ(b.Load(Write("mono300.bmp", BuildBmp(mono)).c_str(), 2), MEDIA_READ_OK);
    EXPECT_EQ(b.paletteCount, 2);

    // 4 bits with 16 colours; the OS/2 header with 3-byte entries.
    for (bool core : {false, true}) {
        Bmp nibble;
        nibble.core = core;
        nibble.width = 3;
        nibble.height = 1;
        nibble.bits = 4;
        for (int k = 0; k < 16; ++k) {
            nibble.palette.insert(nibble.palette.end(), {uint8_t(k), uint8_t(2 * k), uint8_t(3 * k)});
            if (!core) nibble.palette.push_back(0);
        }
        nibble.pixels = {0x1F, 0x20, 0, 0};
        ASSERT_EQ(Load(b, Write("nibble.bmp", BuildBmp(nibble))), MEDIA_READ_OK) << core;
        EXPECT_EQ(b.paletteCount, 16);
        EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{3, 2, 1}));
        EXPECT_EQ(PixelOf(b, 1, 0), (Rgb{45, 30, 15}));
        EXPECT_EQ(PixelOf(b, 2, 0), (Rgb{6, 4, 2}));
    }

    // The OS/2 2.x header: 32-bit sides and 4-byte entries like the Windows
    // header, cut after any field (16 bytes at least: the fields it lacks
    // are 0), or 64 bytes long. 8 bits, 256 colours, two rows bottom-up.
    for (uint32_t size : {16u, 20u, 36u, 64u}) {
        Bmp os2;
        os2.headerSize = size;
        os2.width = 3;
        os2.height = 2;
        os2.bits = 8;
        for (int k = 0; k < 256; ++k) os2.palette.insert(os2.palette.end(), {uint8_t(k), uint8_t(255 - k), 7, 0});
        os2.pixels = {1, 2, 3, 0, 200, 201, 202, 0};
        const Bytes file = BuildBmp(os2);
        ASSERT_EQ(file.size(), 14 + size + 256 * 4 + 8) << size;
        int result = 0;
        const ImageProbe probe = Probe(Write("os2.bmp", file), &result);
        ASSERT_EQ(result, MEDIA_READ_OK) << size;
        EXPECT_EQ(probe.width, 3u) << size;
        EXPECT_EQ(probe.height, 2u) << size;
        ASSERT_EQ(Load(b, dir.wide("os2.bmp")), MEDIA_READ_OK) << size;
        EXPECT_EQ(b.paletteCount, 256) << size;
        EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{7, 55, 200})) << size;  // the last file row is the top one
        EXPECT_EQ(PixelOf(b, 2, 1), (Rgb{7, 252, 3})) << size;
    }
}

TEST_F(ReaderTest, PaletteIndicesBeyondAShortPalette)
{
    // An index beyond the palette shows its last entry, decoded and in the
    // movie, where the file's own palette passes through unchanged: a BMP
    // of 8 bits with 2 colours, a GIF of 4 colours coded with 3 bits.
    Bmp bmp;
    bmp.width = 3;
    bmp.height = 1;
    bmp.bits = 8;
    bmp.colorsUsed = 2;
    bmp.palette = {30, 20, 10, 0, 60, 50, 40, 0};
    bmp.pixels = {0, 1, 5, 0};
    fixtures::GifFrame frame;
    frame.width = 3;
    frame.indices = {0, 1, 6};
    frame.codeSize = 3;
    const struct {
        std::string name;
        Bytes file;
        Rgb last;  // the palette's last entry
    } files[] = {{"short.bmp", BuildBmp(bmp), {40, 50, 60}},
                 {"short.gif",
                  fixtures::BuildGif(3, 1, {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6}, {frame}),
                  {4, 5, 6}}};
    for (const auto& f : files) {
        BitmapClass b;
        ASSERT_EQ(b.Load(Write(f.name, f.file).c_str(), 1), MEDIA_READ_OK) << f.name;
        ASSERT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8)) << f.name;
        uint32_t format = 0;
        EXPECT_EQ(StoredPixels(b, &format),
                  (std::vector<Stored>{Opaque(10, 20, 30), Opaque(40, 50, 60), Opaque(f.last.r, f.last.g, f.last.b)}))
            << f.name;
        EXPECT_EQ(format, 3u) << f.name;
        ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
        EXPECT_EQ(PixelOf(b, 2, 0), f.last) << f.name;
    }
}

TEST_F(ReaderTest, BmpRunLengths)
{
    // RLE8: a run, a delta of (2, 1), a literal run of 3 (padded), end of line,
    // end of bitmap. Rows are bottom-up: the first file row is the last.
    Bmp rle;
    rle.width = 6;
    rle.height = 3;
    rle.bits = 8;
    rle.compression = 1;
    for (int k = 0; k < 8; ++k) rle.palette.insert(rle.palette.end(), {uint8_t(k), 0, 0, 0});
    rle.colorsUsed = 8;
    rle.pixels = {2, 5, 0, 2, 2, 1, 0, 3, 1, 2, 3, 0, 0, 0, 4, 7, 0, 1};
    BitmapClass b;
    ASSERT_EQ(b.Load(Write("rle8.bmp", BuildBmp(rle)).c_str(), 2), MEDIA_READ_OK);
    const uint32_t pitch = BitmapIndexPitch(6);
    auto row = [&](uint32_t y) { return Bytes(b.indices + pitch * y, b.indices + pitch * y + 6); };
    EXPECT_EQ(row(2), (Bytes{5, 5, 0, 0, 0, 0}));
    EXPECT_EQ(row(1), (Bytes{0, 0, 0, 0, 1, 2}));  // 3 is cut at the row end
    EXPECT_EQ(row(0), (Bytes{7, 7, 7, 7, 0, 0}));

    // RLE4: a literal of 3 pixels takes 2 bytes and no padding, one of 5
    // takes 3 bytes and a padding byte; a run alternates its nibbles.
    Bmp rle4 = rle;
    rle4.bits = 4;
    rle4.compression = 2;
    rle4.width = 8;
    rle4.height = 2;
    rle4.colorsUsed = 8;
    rle4.pixels = {0, 3, 0x12, 0x30, 3, 0x45, 0, 0, 0, 5, 0x67, 0x12, 0x30, 0, 0, 1};
    ASSERT_EQ(b.Load(Write("rle4.bmp", BuildBmp(rle4)).c_str(), 2), MEDIA_READ_OK);
    const uint32_t pitch4 = BitmapIndexPitch(8);
    EXPECT_EQ((Bytes(b.indices + pitch4, b.indices + pitch4 + 8)), (Bytes{1, 2, 3, 4, 5, 4, 0, 0}));
    EXPECT_EQ((Bytes(b.indices, b.indices + 8)), (Bytes{6, 7, 1, 2, 3, 0, 0, 0}));

    // A stream cut short is bad data.
    rle.pixels.resize(5);
    EXPECT_EQ(b.Load(Write("rlecut.bmp", BuildBmp(rle)).c_str(), 2), MEDIA_READ_BAD_DATA);
    EXPECT_EQ(b.nativeType, 0u);
}

TEST_F(ReaderTest, BmpRefusals)
{
    Bmp good;
    good.width = 1;
    good.height = 1;
    good.pixels = {1, 2, 3, 0};
    struct Case {
        const char* name;
        Bmp bmp;
        int result;
    };
    std::vector<Case> cases;
    Bmp planes = good;
    planes.planes = 2;
    cases.push_back({"planes", planes, MEDIA_READ_UNSUPPORTED});
    Bmp zero = good;
    zero.width = 0;
    cases.push_back({"width 0", zero, MEDIA_READ_BAD_DATA});
    Bmp wide = good;
    wide.width = 70000;
    cases.push_back({"width 70000", wide, MEDIA_READ_BAD_DATA});
    Bmp tall = good;
    tall.height = -70000;
    cases.push_back({"height -70000", tall, MEDIA_READ_BAD_DATA});
    Bmp depth = good;
    depth.bits = 7;
    cases.push_back({"7 bits", depth, MEDIA_READ_BAD_DATA});
    Bmp rle24 = good;
    rle24.compression = 1;
    cases.push_back({"RLE at 24 bits", rle24, MEDIA_READ_BAD_DATA});
    Bmp cut = good;
    cut.width = 100;
    cases.push_back({"rows cut short", cut, MEDIA_READ_BAD_DATA});
    // Compression 3 in an OS/2 2.x header is Huffman coding, not bit fields.
    Bmp huffman = good;
    huffman.headerSize = 20;
    huffman.bits = 16;
    huffman.compression = 3;
    cases.push_back({"OS/2 2.x Huffman", huffman, MEDIA_READ_UNSUPPORTED});
    // Depths no reader of ours takes (docs/media.md names them).
    Bmp two = good;
    two.bits = 2;
    two.palette.assign(16, 0);
    cases.push_back({"2 bits", two, MEDIA_READ_BAD_DATA});
    Bmp sixtyFour = good;
    sixtyFour.bits = 64;
    sixtyFour.pixels.assign(8, 0);
    cases.push_back({"64 bits", sixtyFour, MEDIA_READ_BAD_DATA});
    for (const Case& c : cases) {
        BitmapClass b;
        EXPECT_EQ(b.Load(Write("bad.bmp", BuildBmp(c.bmp)).c_str(), 2), c.result) << c.name;
        EXPECT_EQ(b.pixels, nullptr) << c.name;
    }
    // An OS/2 bitmap array ("BA", a list of bitmaps) is not a BMP picture.
    Bytes array = {'B', 'A', 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    fixtures::Append(array, BuildBmp(good));
    BitmapClass arrayBitmap;
    EXPECT_LT(arrayBitmap.Load(Write("array.bmp", array).c_str(), 2), 0);
    // A header size below 12.
    Bytes small = BuildBmp(good);
    small[14] = 8;
    BitmapClass b;
    EXPECT_EQ(b.Load(Write("small.bmp", small).c_str(), 2), MEDIA_READ_BAD_DATA);
    // A 10 x 10 picture above a pixel limit of 99.
    Bmp ten = good;
    ten.width = 10;
    ten.height = 10;
    ten.pixels.assign(320, 0);
    b.SetPixelLimit(99);
    EXPECT_EQ(b.Load(Write("ten.bmp", BuildBmp(ten)).c_str(), 2), MEDIA_READ_BAD_DATA);
    b.SetPixelLimit(100);
    EXPECT_EQ(b.Load(Write("ten.bmp", BuildBmp(ten)).c_str(), 2), MEDIA_READ_OK);
}

TEST_F(ReaderTest, BmpFromPilAgrees)
{
    const std::string script =
        "from PIL import Image\n"
        "im = Image.new(\"RGB\", (5, 3))\n"
        "im.putdata([(x * 50, y * 80, 7) for y in range(3) for x in range(5)])\n"
        "im.save(\"" +
        dir.file("pil24.bmp") +
        "\")\n"
        "p = Image.new(\"P\", (5, 3))\n"
        "colours = list(im.getdata())\n"
        "p.putpalette([c for rgb in colours for c in rgb])\n"
        "p.putdata(list(range(15)))\n"
        "p.save(\"" +
        dir.file("pil8.bmp") + "\")\n";
    WriteFile(dir.file("make.py"), Bytes(script.begin(), script.end()));
    ASSERT_TRUE(RunTool("/usr/bin/python3", dir.file("make.py")));
    for (const char* name : {"pil24.bmp", "pil8.bmp"}) {
        BitmapClass b;
        ASSERT_EQ(Load(b, dir.wide(name)), MEDIA_READ_OK) << name;
        EXPECT_EQ(b.width, 5u);
        EXPECT_EQ(PixelOf(b, 4, 2), (Rgb{200, 160, 7})) << name;
        EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{0, 0, 7})) << name;
    }
}

// --- PNG --------------------------------------------------------------------------------

TEST_F(ReaderTest, PngColourTypes)
{
    const std::string script =
        "from PIL import Image\n"
        "d = \"" +
        dir.path() +
        "/\"\n"
        "rgb = Image.new(\"RGB\", (3, 2)); rgb.putdata([(10 + x * 100, 20 + y * 100, 30 + x + y) for y in range(2) for "
        "x in range(3)])\n"
        "rgb.save(d + \"rgb.png\")\n"
        "rgb.save(d + \"rgbt.png\", transparency=(110, 20, 31))\n"
        "a = rgb.convert(\"RGBA\"); a.putalpha(Image.new(\"L\", (3, 2), 100)); a.save(d + \"rgba.png\")\n"
        "g = Image.new(\"L\", (3, 2)); g.putdata([0, 50, 100, 150, 200, 250]); g.save(d + \"gray.png\")\n"
        "la = Image.merge(\"LA\", (g, Image.new(\"L\", (3, 2), 9))); la.save(d + \"la.png\")\n"
        "w = Image.new(\"I;16\", (2, 1)); w.putdata([0x1234, 0xFFFF]); w.save(d + \"gray16.png\")\n"
        "p = Image.new(\"P\", (4, 1)); p.putpalette([v for j in range(16) for v in (j * 16, 255 - j, 7)]); "
        "p.putdata([0, 1, 2, 15])\n"
        "p.save(d + \"pal.png\", transparency=bytes([0, 128]), bits=4)\n";
    WriteFile(dir.file("make.py"), Bytes(script.begin(), script.end()));
    ASSERT_TRUE(RunTool("/usr/bin/python3", dir.file("make.py")));

    BitmapClass b;
    ASSERT_EQ(Load(b, dir.wide("rgb.png")), MEDIA_READ_OK);
    ExpectSample(b);
    EXPECT_EQ(b.alphaPlane, nullptr);

    // An RGB tRNS colour becomes alpha 0 at that colour.
    ASSERT_EQ(Load(b, dir.wide("rgbt.png")), MEDIA_READ_OK);
    ExpectSample(b);
    ASSERT_NE(b.alphaPlane, nullptr);
    EXPECT_EQ(AlphaOf(b, 1, 0), 0);
    EXPECT_EQ(AlphaOf(b, 0, 0), 255);

    ASSERT_EQ(Load(b, dir.wide("rgba.png")), MEDIA_READ_OK);
    ExpectSample(b);
    EXPECT_EQ(AlphaOf(b, 2, 1), 100);

    // Gray: a palette image with a ramp.
    ASSERT_EQ(b.Load(dir.wide("gray.png").c_str(), 2), MEDIA_READ_OK);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));
    EXPECT_EQ(b.paletteCount, 256);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 2, 1), (Rgb{250, 250, 250}));

    ASSERT_EQ(Load(b, dir.wide("la.png")), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 1, 0), (Rgb{50, 50, 50}));
    EXPECT_EQ(AlphaOf(b, 1, 0), 9);

    ASSERT_EQ(Load(b, dir.wide("gray16.png")), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{0x12, 0x12, 0x12}));  // stripped to 8 bits
    EXPECT_EQ(PixelOf(b, 1, 0), (Rgb{255, 255, 255}));

    // A 2-entry tRNS on a 16-colour palette: entries 0 and 1 get its
    // alphas, the others 255.
    ASSERT_EQ(b.Load(dir.wide("pal.png").c_str(), 2), MEDIA_READ_OK);
    ASSERT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));
    EXPECT_EQ(b.paletteCount, 16);
    EXPECT_EQ(b.paletteHasAlpha, 1u);
    EXPECT_EQ(b.palette[3], 0);
    EXPECT_EQ(b.palette[7], 128);
    EXPECT_EQ(b.palette[4 * 15 + 3], 255);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 3, 0), (Rgb{240, 240, 7}));
    EXPECT_EQ(AlphaOf(b, 1, 0), 128);

    int result = 0;
    const ImageProbe p = Probe(dir.wide("pal.png"), &result);
    ASSERT_EQ(result, MEDIA_READ_OK);
    EXPECT_EQ(p.bits, 8u);
    EXPECT_EQ(p.alpha, 1);
    EXPECT_EQ(p.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));
    const ImageProbe q = Probe(dir.wide("rgba.png"), &result);
    EXPECT_EQ(q.bits, 24u);
    EXPECT_EQ(q.alpha, 1);
    EXPECT_EQ(q.nativeType, 0u);
    EXPECT_EQ(Probe(dir.wide("rgb.png"), &result).alpha, 0);
}

TEST_F(ReaderTest, PngLowDepthGrayWithTransparency)
{
    // 4-bit gray, tRNS gray value 3: palette entry 3 (gray 51) transparent.
    const Bytes trns = {0, 3};
    const Bytes png = BuildPng(4, 1, 4, 0, {Bytes{0x03, 0xF1}}, {}, trns);
    BitmapClass b;
    ASSERT_EQ(b.Load(Write("g4.png", png).c_str(), 2), MEDIA_READ_OK);
    EXPECT_EQ(b.paletteCount, 16);
    EXPECT_EQ(b.paletteHasAlpha, 1u);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 1, 0), (Rgb{51, 51, 51}));
    EXPECT_EQ(AlphaOf(b, 1, 0), 0);
    EXPECT_EQ(PixelOf(b, 2, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(AlphaOf(b, 2, 0), 255);
}

TEST_F(ReaderTest, PngTransparencyAtEveryDepth)
{
    // Each tRNS form at each depth: a pixel of the transparent value, and
    // neighbours that differ from it only in their lowest bits (16 bits:
    // the same 8 bits after stripping), as the movie's lossless data
    // stores them.
    const Bytes plte = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    auto row16 = [](std::initializer_list<uint32_t> samples) {
        Bytes row;
        for (uint32_t v : samples) row.insert(row.end(), {uint8_t(v >> 8), uint8_t(v)});
        return row;
    };
    struct Case {
        const char* name;
        int depth, colorType;
        Bytes row, plte, trns;
        std::vector<Stored> stored;
    };
    const Stored clear{0, 0, 0, 0};
    const std::vector<Case> cases = {
        {"gray 1", 1, 0, {0x40}, {}, {0, 1}, {Opaque(0, 0, 0), clear, Opaque(0, 0, 0)}},
        {"gray 2", 2, 0, {0x1B}, {}, {0, 2}, {Opaque(0, 0, 0), Opaque(85, 85, 85), clear, Opaque(255, 255, 255)}},
        {"gray 4", 4, 0, {0x34, 0xF0}, {}, {0, 3}, {clear, Opaque(68, 68, 68), Opaque(255, 255, 255)}},
        {"gray 8", 8, 0, {100, 101, 99}, {}, {0, 100}, {clear, Opaque(101, 101, 101), Opaque(99, 99, 99)}},
        {"gray 16",
         16,
         0,
         row16({0x1234, 0x1235, 0x12FF, 0xFFFF}),
         {},
         {0x12, 0x34},
         {clear, Opaque(0x12, 0x12, 0x12), Opaque(0x12, 0x12, 0x12), Opaque(255, 255, 255)}},
        {"rgb 8", 8, 2, {10, 20, 30, 10, 20, 31}, {}, {0, 10, 0, 20, 0, 30}, {clear, Opaque(10, 20, 31)}},
        {"rgb 16",
         16,
         2,
         row16({0x0102, 0x0304, 0x0506, 0x0102, 0x0304, 0x0507}),
         {},
         {1, 2, 3, 4, 5, 6},
         {clear, Opaque(1, 3, 5)}},
        // Palettes: tRNS shorter than the palette, the rest opaque; a
        // half-transparent entry stored premultiplied.
        {"palette 1", 1, 3, {0x40}, Bytes(plte.begin(), plte.begin() + 6), {0}, {clear, Opaque(40, 50, 60), clear}},
        {"palette 2",
         2,
         3,
         {0x1B},
         plte,
         {255, 128},
         {Opaque(10, 20, 30), Stored{129, 20, 25, 30}, Opaque(70, 80, 90), Opaque(100, 110, 120)}},
        {"palette 4",
         4,
         3,
         {0x32, 0x10},
         plte,
         {255, 255, 0},
         {Opaque(100, 110, 120), clear, Opaque(40, 50, 60), Opaque(10, 20, 30)}},
        {"palette 8", 8, 3, {3, 1}, plte, {255, 0, 255, 0}, {clear, clear}},
    };
    for (const Case& c : cases) {
        const uint32_t width = uint32_t(c.stored.size());
        BitmapClass b;
        ASSERT_EQ(Load(b, Write("t.png", BuildPng(width, 1, c.depth, c.colorType, {c.row}, c.plte, c.trns))),
                  MEDIA_READ_OK)
            << c.name;
        int result = 0;
        EXPECT_EQ(Probe(dir.wide("t.png"), &result).alpha, 1) << c.name;
        ASSERT_NE(b.alphaPlane, nullptr) << c.name;
        EXPECT_EQ(StoredPixels(b), c.stored) << c.name;
    }
}

TEST_F(ReaderTest, PngRefusals)
{
    const Bytes good = BuildPng(2, 1, 8, 2, {Bytes{1, 2, 3, 4, 5, 6}});
    BitmapClass b;
    ASSERT_EQ(Load(b, Write("good.png", good)), MEDIA_READ_OK);
    // Cut anywhere, or with a broken chunk CRC: bad data, nothing printed.
    for (size_t cut : {size_t(20), size_t(40), good.size() - 13}) {
        EXPECT_EQ(b.Load(Write("cut.png", Bytes(good.begin(), good.begin() + long(cut))).c_str(), 2),
                  MEDIA_READ_BAD_DATA)
            << cut;
        EXPECT_EQ(b.pixels, nullptr);
    }
    Bytes crc = good;
    crc[29] ^= 0xFF;  // IHDR's CRC
    EXPECT_EQ(b.Load(Write("crc.png", crc).c_str(), 2), MEDIA_READ_BAD_DATA);
    // A palette image without PLTE, and one above the pixel limit.
    EXPECT_EQ(b.Load(Write("noplte.png", BuildPng(1, 1, 8, 3, {Bytes{0}})).c_str(), 2), MEDIA_READ_BAD_DATA);
    const Bytes huge = BuildPng(10000, 10000, 8, 0, {});
    int result = 0;
    const ImageProbe p = Probe(Write("huge.png", huge), &result);
    EXPECT_EQ(result, MEDIA_READ_OK);  // the probe reads the header only
    EXPECT_EQ(p.width, 10000u);
    EXPECT_EQ(b.Load(dir.wide("huge.png").c_str(), 2), MEDIA_READ_BAD_DATA);
}

// --- JPEG --------------------------------------------------------------------------------

TEST_F(ReaderTest, JpegProbesAndLoads)
{
    WriteFile(dir.file("baseline.jpg"), Cjpeg(dir, 20, 10, "-quality 75"));
    int result = 0;
    ImageProbe p = Probe(dir.wide("baseline.jpg"), &result);
    ASSERT_EQ(result, MEDIA_READ_OK);
    EXPECT_EQ((std::vector<uint32_t>{p.width, p.height, p.bits, p.nativeType, p.jpegQuality}),
              (std::vector<uint32_t>{20, 10, 24, BITMAP_NATIVE_JPEG, 75}));

    // Mode 1 keeps the file compressed; other modes decode it.
    BitmapClass kept, decoded;
    ASSERT_EQ(kept.Load(dir.wide("baseline.jpg").c_str(), 1), MEDIA_READ_OK);
    EXPECT_EQ(kept.nativeType, uint32_t(BITMAP_NATIVE_JPEG));
    EXPECT_EQ(kept.pixels, nullptr);
    ASSERT_EQ(decoded.Load(dir.wide("baseline.jpg").c_str(), 2), MEDIA_READ_OK);
    EXPECT_EQ(decoded.nativeType, 0u);
    ASSERT_NE(decoded.pixels, nullptr);
    ASSERT_EQ(kept.EnsurePixels(), MEDIA_READ_OK);
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(PixelOf(kept, x, y), PixelOf(decoded, x, y));

    // A progressive file is not kept compressed (Flash cannot carry it)
    // but loads through the library.
    WriteFile(dir.file("progressive.jpg"), Cjpeg(dir, 20, 10, "-progressive"));
    p = Probe(dir.wide("progressive.jpg"), &result);
    ASSERT_EQ(result, MEDIA_READ_OK);
    EXPECT_EQ(p.nativeType, 0u);
    BitmapClass progressive;
    ASSERT_EQ(progressive.Load(dir.wide("progressive.jpg").c_str(), 1), MEDIA_READ_OK);
    EXPECT_EQ(progressive.nativeType, 0u);
    EXPECT_EQ(progressive.width, 20u);
    EXPECT_NE(progressive.pixels, nullptr);

    // Gray: 8 bits, so a palette type by the probe's rule; loads as RGB.
    WriteFile(dir.file("gray.jpg"), Cjpeg(dir, 4, 4, "-grayscale"));
    p = Probe(dir.wide("gray.jpg"), &result);
    EXPECT_EQ(p.bits, 8u);
    EXPECT_EQ(p.nativeType, uint32_t(BITMAP_NATIVE_BITMAP8));
    BitmapClass gray;
    EXPECT_EQ(gray.Load(dir.wide("gray.jpg").c_str(), 1), MEDIA_READ_OK);
    EXPECT_NE(gray.pixels, nullptr);

    // Arithmetic coding is refused.
    WriteFile(dir.file("arith.jpg"), Cjpeg(dir, 8, 8, "-arithmetic"));
    Probe(dir.wide("arith.jpg"), &result);
    EXPECT_EQ(result, MEDIA_READ_JPEG_PROCESS);

    // Damaged: a header cut short.
    const Bytes jpeg = ReadFile(dir.file("baseline.jpg"));
    WriteFile(dir.file("cut.jpg"), Bytes(jpeg.begin(), jpeg.begin() + 30));
    Probe(dir.wide("cut.jpg"), &result);
    EXPECT_EQ(result, MEDIA_READ_BAD_DATA);
    BitmapClass cut;
    EXPECT_EQ(cut.Load(dir.wide("cut.jpg").c_str(), 2), MEDIA_READ_BAD_DATA);
}

// --- TIFF ---------------------------------------------------------------------------------

TEST_F(ReaderTest, TiffThroughTheRgbaInterface)
{
    const std::string script =
        "from PIL import Image\n"
        "d = \"" +
        dir.path() +
        "/\"\n"
        "rgb = Image.new(\"RGB\", (3, 2)); rgb.putdata([(10 + x * 100, 20 + y * 100, 30 + x + y) for y in range(2) for "
        "x in range(3)])\n"
        "rgb.save(d + \"rgb.tif\")\n"
        "rgb.save(d + \"lzw.tif\", compression=\"tiff_lzw\")\n"
        "a = rgb.convert(\"RGBA\"); a.putalpha(Image.new(\"L\", (3, 2), 100)); a.save(d + \"rgba.tif\")\n"
        "Image.new(\"F\", (2, 2)).save(d + \"float.tif\")\n";
    WriteFile(dir.file("make.py"), Bytes(script.begin(), script.end()));
    ASSERT_TRUE(RunTool("/usr/bin/python3", dir.file("make.py")));
    ASSERT_TRUE(RunTool("tiffcp", "-c zip -t " + dir.file("rgb.tif") + " " + dir.file("tiled.tif")));
    for (const char* name : {"rgb.tif", "lzw.tif", "tiled.tif"}) {
        BitmapClass b;
        ASSERT_EQ(Load(b, dir.wide(name)), MEDIA_READ_OK) << name;
        ExpectSample(b);
        EXPECT_EQ(b.alphaPlane, nullptr) << name;
    }
    BitmapClass a;
    ASSERT_EQ(Load(a, dir.wide("rgba.tif")), MEDIA_READ_OK);
    ASSERT_NE(a.alphaPlane, nullptr);
    EXPECT_EQ(AlphaOf(a, 2, 1), 100);
    int result = 0;
    const ImageProbe p = Probe(dir.wide("rgba.tif"), &result);
    EXPECT_EQ(p.alpha, 1);
    EXPECT_EQ(p.bits, 24u);
    // Floating-point samples: the RGBA interface refuses them.
    Probe(dir.wide("float.tif"), &result);
    EXPECT_EQ(result, MEDIA_READ_UNSUPPORTED);
    // A file that is not a TIFF behind the signature.
    Probe(Write("junk.tif", Bytes{'I', 'I', 0x2A, 0, 0xFF, 0xFF, 0xFF, 0x7F}), &result);
    EXPECT_LT(result, 0);
}

TEST_F(ReaderTest, CmykAndYcckJpegsReadAsTheirColours)
{
    // Left half red ink-wise (magenta and yellow), right half half-black,
    // the bottom two rows cyan: read, they are those colours, and never stored
    // data passed on (Flash reads only YCbCr).
    const auto paint = [](uint32_t x, uint32_t y) {
        if (y >= 6) return fixtures::Inks{255, 0, 0, 0};
        return x < 8 ? fixtures::Inks{0, 255, 255, 0} : fixtures::Inks{0, 0, 0, 128};
    };
    struct Case {
        const char* name;
        bool ycck;
        bool adobe;
    };
    const Case cases[] = {{"CMYK, Adobe", false, true}, {"YCCK, Adobe", true, true}, {"CMYK, no marker", false, false}};
    for (const Case& c : cases) {
        const std::u16string path = Write("cmyk.jpg", fixtures::CmykJpeg(16, 8, c.ycck, c.adobe, paint));
        int result = 0;
        const ImageProbe probe = Probe(path, &result);
        ASSERT_EQ(result, MEDIA_READ_OK) << c.name;
        EXPECT_EQ(probe.width, 16u) << c.name;
        EXPECT_EQ(probe.height, 8u) << c.name;
        EXPECT_NE(probe.nativeType, uint32_t(BITMAP_NATIVE_JPEG)) << c.name;
        // The loader that keeps JPEG files compressed decodes these.
        BitmapClass b;
        ASSERT_EQ(b.Load(path.c_str(), 1), MEDIA_READ_OK) << c.name;
        ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK) << c.name;
        EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_NONE)) << c.name;
        auto near = [](const Rgb& a, const Rgb& e) {
            return std::abs(a.r - e.r) <= 6 && std::abs(a.g - e.g) <= 6 && std::abs(a.b - e.b) <= 6;
        };
        const Rgb red = PixelOf(b, 2, 2), gray = PixelOf(b, 13, 2), cyan = PixelOf(b, 3, 7);
        EXPECT_TRUE(near(red, Rgb{255, 0, 0})) << c.name << " " << int(red.r) << "," << int(red.g) << "," << int(red.b);
        EXPECT_TRUE(near(gray, Rgb{127, 127, 127}))
            << c.name << " " << int(gray.r) << "," << int(gray.g) << "," << int(gray.b);
        EXPECT_TRUE(near(cyan, Rgb{0, 255, 255}))
            << c.name << " " << int(cyan.r) << "," << int(cyan.g) << "," << int(cyan.b);
    }
}

TEST_F(ReaderTest, TiffOrientationsAllShowThePictureUpright)
{
    // The 3 x 2 sample stored in each of the eight orientations (the
    // stored row r, column c of each holds the shown pixel the tag's
    // definition names): every file shows the sample, at 3 x 2.
    struct Case {
        uint16_t orientation;
        bool turned;  // rows are shown columns: stored 2 wide, 3 high
        // The shown (x, y) of stored (c, r); w, h the stored sides.
        void (*shown)(uint32_t c, uint32_t r, uint32_t w, uint32_t h, uint32_t* x, uint32_t* y);
    };
    const Case cases[] = {
        {1, false, [](uint32_t c, uint32_t r, uint32_t, uint32_t, uint32_t* x, uint32_t* y) { *x = c, *y = r; }},
        {2, false,
         [](uint32_t c, uint32_t r, uint32_t w, uint32_t, uint32_t* x, uint32_t* y) { *x = w - 1 - c, *y = r; }},
        {3, false,
         [](uint32_t c, uint32_t r, uint32_t w, uint32_t h, uint32_t* x, uint32_t* y) {
             *x = w - 1 - c, *y = h - 1 - r;
         }},
        {4, false,
         [](uint32_t c, uint32_t r, uint32_t, uint32_t h, uint32_t* x, uint32_t* y) { *x = c, *y = h - 1 - r; }},
        {5, true, [](uint32_t c, uint32_t r, uint32_t, uint32_t, uint32_t* x, uint32_t* y) { *x = r, *y = c; }},
        {6, true,
         [](uint32_t c, uint32_t r, uint32_t, uint32_t h, uint32_t* x, uint32_t* y) { *x = h - 1 - r, *y = c; }},
        {7, true,
         [](uint32_t c, uint32_t r, uint32_t w, uint32_t h, uint32_t* x, uint32_t* y) {
             *x = h - 1 - r, *y = w - 1 - c;
         }},
        {8, true,
         [](uint32_t c, uint32_t r, uint32_t w, uint32_t, uint32_t* x, uint32_t* y) { *x = r, *y = w - 1 - c; }},
    };
    for (const Case& c : cases) {
        fixtures::Tiff t;
        t.width = c.turned ? 2 : 3;
        t.height = c.turned ? 3 : 2;
        t.orientation = c.orientation;
        for (uint32_t r = 0; r < t.height; ++r) {
            for (uint32_t col = 0; col < t.width; ++col) {
                uint32_t x = 0, y = 0;
                c.shown(col, r, t.width, t.height, &x, &y);
                const Rgb p = Sample(x, y);
                t.pixels.insert(t.pixels.end(), {p.r, p.g, p.b});
            }
        }
        const std::u16string path = Write("o" + std::to_string(c.orientation) + ".tif", fixtures::BuildTiff(t));
        int result = 0;
        const ImageProbe probe = Probe(path, &result);
        ASSERT_EQ(result, MEDIA_READ_OK) << c.orientation;
        EXPECT_EQ(probe.width, 3u) << c.orientation;
        EXPECT_EQ(probe.height, 2u) << c.orientation;
        BitmapClass b;
        ASSERT_EQ(Load(b, path), MEDIA_READ_OK) << c.orientation;
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        ExpectSample(b);
    }
}

TEST_F(ReaderTest, TiffAlphaAssociatedAndNot)
{
    // Two pixels per case: half-transparent and opaque, as the movie's
    // lossless data stores them. Associated alpha holds premultiplied
    // colours (stored as they are), unassociated alpha plain ones; an
    // unspecified extra sample is alpha from 4 samples on.
    struct Case {
        const char* name;
        uint16_t photometric, samples, bits, planar;
        std::vector<uint16_t> extra;
        std::vector<uint32_t> samplesOfPixels;  // pixel by pixel, sample by sample
        std::vector<Stored> stored;
    };
    const Stored half{129, 100, 50, 25};
    const std::vector<Case> cases = {
        {"RGBA 8, unassociated", 2, 4, 8, 1, {2}, {200, 100, 50, 128, 10, 20, 30, 255}, {half, Opaque(10, 20, 30)}},
        {"RGBA 8, associated", 2, 4, 8, 1, {1}, {100, 50, 25, 128, 10, 20, 30, 255}, {half, Opaque(10, 20, 30)}},
        {"RGBA 16, unassociated", 2, 4, 16, 1, {2}, {200, 100, 50, 128, 10, 20, 30, 255}, {half, Opaque(10, 20, 30)}},
        {"RGBA 16, associated", 2, 4, 16, 1, {1}, {100, 50, 25, 128, 10, 20, 30, 255}, {half, Opaque(10, 20, 30)}},
        {"RGBA 8 in planes, unassociated",
         2,
         4,
         8,
         2,
         {2},
         {200, 100, 50, 128, 10, 20, 30, 255},
         {half, Opaque(10, 20, 30)}},
        {"RGBA 8 in planes, associated", 2, 4, 8, 2, {1}, {100, 50, 25, 128, 0, 0, 0, 0}, {half, Stored{0, 0, 0, 0}}},
        {"gray and alpha, unassociated",
         1,
         2,
         8,
         1,
         {2},
         {100, 128, 7, 255},
         {Stored{129, 50, 50, 50}, Opaque(7, 7, 7)}},
        {"gray and alpha, associated", 1, 2, 8, 1, {1}, {50, 128, 7, 255}, {Stored{129, 50, 50, 50}, Opaque(7, 7, 7)}},
        {"RGB and an unspecified sample",
         2,
         4,
         8,
         1,
         {0},
         {200, 100, 50, 128, 10, 20, 30, 255},
         {half, Opaque(10, 20, 30)}},
        {"gray and an unspecified sample",
         1,
         2,
         8,
         1,
         {0},
         {100, 128, 7, 255},
         {Opaque(100, 100, 100), Opaque(7, 7, 7)}},
    };
    for (const Case& c : cases) {
        fixtures::Tiff t;
        t.width = 2;
        t.photometric = c.photometric;
        t.samples = c.samples;
        t.bits = c.bits;
        t.planar = c.planar;
        t.extra = c.extra;
        // Samples as 8-bit values; 16-bit files hold each times 257.
        for (uint32_t plane = 0; plane < (c.planar == 2 ? c.samples : 1u); ++plane)
            for (size_t i = 0; i < c.samplesOfPixels.size(); ++i) {
                if (c.planar == 2 && i % c.samples != plane) continue;
                const uint32_t v = c.samplesOfPixels[i];
                if (c.bits == 16)
                    fixtures::Put16(t.pixels, v * 257);
                else
                    t.pixels.push_back(uint8_t(v));
            }
        BitmapClass b;
        ASSERT_EQ(Load(b, Write("a.tif", fixtures::BuildTiff(t))), MEDIA_READ_OK) << c.name;
        const bool alpha = c.stored[0].a != 255;
        EXPECT_EQ(b.hasAlphaPlane, alpha ? 1 : 0) << c.name;
        int result = 0;
        EXPECT_EQ(Probe(dir.wide("a.tif"), &result).alpha, alpha ? 1 : 0) << c.name;
        EXPECT_EQ(StoredPixels(b), c.stored) << c.name;
    }

    // Refused (error 21 at the tag): 32-bit integer samples, which the RGBA
    // interface cannot convert, and BigTIFF, which is not taken for a TIFF.
    fixtures::Tiff wide;
    wide.bits = 32;
    wide.pixels = Bytes(12, 1);
    int result = 0;
    Probe(Write("wide.tif", fixtures::BuildTiff(wide)), &result);
    EXPECT_EQ(result, MEDIA_READ_UNSUPPORTED);
    Bytes big = fixtures::BuildTiff(fixtures::Tiff{});
    big[2] = 43;
    Probe(Write("big.tif", big), &result);
    EXPECT_EQ(result, MEDIA_READ_UNSUPPORTED);
}

// --- the own container --------------------------------------------------------------------

TEST_F(ReaderTest, BagChunks)
{
    const uint32_t pitch = BitmapPitch(3);
    auto band = [&](uint32_t rows, uint8_t value) { return Bytes(size_t(pitch) * rows, value); };
    Bytes bag = fixtures::BagHeader();
    fixtures::Append(bag, fixtures::BagChunk(3, 10, band(10, 1)));
    fixtures::Append(bag, fixtures::BagChunk(3, 6, band(6, 2)));
    BitmapClass b;
    ASSERT_EQ(Load(b, Write("two.bag", bag)), MEDIA_READ_OK);
    EXPECT_EQ(b.width, 3u);
    EXPECT_EQ(b.height, 16u);
    EXPECT_EQ(PixelOf(b, 2, 9), (Rgb{1, 1, 1}));
    EXPECT_EQ(PixelOf(b, 0, 10), (Rgb{2, 2, 2}));

    struct Case {
        const char* name;
        Bytes file;
        int result;
    };
    std::vector<Case> cases;
    Bytes otherWidth = fixtures::BagHeader();
    fixtures::Append(otherWidth, fixtures::BagChunk(3, 2, band(2, 1)));
    fixtures::Append(otherWidth, fixtures::BagChunk(4, 2, Bytes(size_t(BitmapPitch(4)) * 2, 1)));
    cases.push_back({"another width", otherWidth, MEDIA_READ_BAD_DATA});
    Bytes shortLength = fixtures::BagHeader();
    fixtures::Append(shortLength, fixtures::BagChunk(3, 2, band(2, 1), 4));
    cases.push_back({"length below 8", shortLength, MEDIA_READ_BAD_DATA});
    Bytes pastEnd = fixtures::BagHeader();
    fixtures::Append(pastEnd, fixtures::BagChunk(3, 2, band(2, 1), 0x7FFFFFF0));
    cases.push_back({"length past the end", pastEnd, MEDIA_READ_BAD_DATA});
    Bytes version = fixtures::BagHeader(2);
    fixtures::Append(version, fixtures::BagChunk(3, 2, band(2, 1)));
    cases.push_back({"version 2", version, MEDIA_READ_BAD_DATA});
    cases.push_back({"no chunk", fixtures::BagHeader(), MEDIA_READ_BAD_DATA});
    Bytes wrongRows = fixtures::BagHeader();
    fixtures::Append(wrongRows, fixtures::BagChunk(3, 4, band(2, 1)));  // inflates to 2 rows, claims 4
    cases.push_back({"rows and data disagree", wrongRows, MEDIA_READ_BAD_DATA});
    cases.push_back({"zlib checksum changed", fixtures::DamagedBag(), MEDIA_READ_BAD_DATA});
    for (const Case& c : cases) {
        // Loaded at once, and probed first then loaded on demand: nothing
        // of a half-read file is kept, and every later ask fails alike.
        const std::u16string path = Write("bad.bag", c.file);
        BitmapClass bad;
        EXPECT_EQ(Load(bad, path), c.result) << c.name;
        BitmapClass probed;
        std::vector<BitmapClass*> failed = {&bad};
        if (probed.Load(path.c_str(), 0) == MEDIA_READ_OK) {
            EXPECT_EQ(probed.EnsurePixels(), c.result) << c.name;
            failed.push_back(&probed);
        }
        for (BitmapClass* b : failed) {
            EXPECT_EQ(b->pixels, nullptr) << c.name;
            EXPECT_EQ(b->EnsurePixels(), c.result) << c.name;
            EXPECT_EQ(b->EnsureLoaded(), c.result) << c.name;
            EXPECT_EQ(b->pixels, nullptr) << c.name;
        }
    }
    // A bitmap that failed goes back to its probe after a movie and reads
    // the file again: mended in between, it loads.
    const std::u16string path = Write("mended.bag", fixtures::DamagedBag());
    BitmapClass mended;
    ASSERT_EQ(mended.Load(path.c_str(), 0), MEDIA_READ_OK);
    EXPECT_EQ(mended.EnsurePixels(), MEDIA_READ_BAD_DATA);
    mended.ReleaseAfterWriting();
    Write("mended.bag", fixtures::DamagedBag(false));
    ASSERT_EQ(mended.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(mended, 3, 3), (Rgb{60, 120, 180}));
}

// --- dispatch -------------------------------------------------------------------------------

TEST_F(ReaderTest, AProbeHandedOverIsNotReadAgain)
{
    // The tag's probe given to the bitmap: loaded on demand by the type
    // sniffed then. A file replaced by one of another type since reads as
    // damaged (its reader checks its own signature), never as the probe.
    const std::u16string path = Write("h.png", BuildPng(2, 2, 8, 2, {Bytes(6, 40), Bytes(6, 80)}));
    uint32_t w = 0, h = 0, space = 0;
    int32_t alpha = -1, type = 0;
    ASSERT_EQ(ProbeImageFile(path.c_str(), &w, &h, nullptr, &space, &alpha, &type, nullptr, nullptr, nullptr),
              MEDIA_READ_OK);
    BitmapClass b;
    ASSERT_EQ(b.SetProbe(path.c_str(), w, h, alpha, space, type), MEDIA_READ_OK);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_REMOTE));
    EXPECT_EQ(b.width, 2u);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 1, 1), (Rgb{80, 80, 80}));
    b.ReleaseAfterWriting();
    Bmp bmp;
    bmp.width = 2;
    bmp.height = 2;
    bmp.pixels = Bytes(16, 7);
    Write("h.png", BuildBmp(bmp));
    EXPECT_EQ(b.EnsurePixels(), MEDIA_READ_BAD_DATA);
    EXPECT_EQ(b.pixels, nullptr);
}

TEST_F(ReaderTest, ProbeKeepsThePathAndLoadsOnDemand)
{
    const std::u16string path = Write("p.png", BuildPng(2, 2, 8, 2, {Bytes(6, 40), Bytes(6, 80)}));
    BitmapClass b;
    ASSERT_EQ(b.Load(path.c_str(), 0), MEDIA_READ_OK);
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_REMOTE));
    EXPECT_EQ(b.width, 2u);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(std::u16string(b.location), path);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 1, 1), (Rgb{80, 80, 80}));
    EXPECT_EQ(b.location, nullptr);

    // After a movie wrote it, it is a probe again and loads again.
    b.ReleaseAfterWriting();
    EXPECT_EQ(b.nativeType, uint32_t(BITMAP_NATIVE_REMOTE));
    EXPECT_EQ(b.pixels, nullptr);
    ASSERT_EQ(b.EnsurePixels(), MEDIA_READ_OK);
    EXPECT_EQ(PixelOf(b, 0, 0), (Rgb{40, 40, 40}));

    // A file that vanished after the probe.
    b.ReleaseAfterWriting();
    std::remove(dir.file("p.png").c_str());
    EXPECT_EQ(b.EnsurePixels(), MEDIA_READ_CANNOT_OPEN);

    int result = 0;
    int32_t type = 0;
    Probe(dir.wide("missing.png"), &result);
    EXPECT_EQ(result, MEDIA_READ_CANNOT_OPEN);
    Probe(Write("zqi.img", Bytes{'z', 'q', 'i', 0, 0, 0}), &result, &type);
    EXPECT_EQ(result, MEDIA_READ_UNSUPPORTED);
    Probe(Write("text.txt", Bytes{'h', 'e', 'l', 'l', 'o'}), &result);
    EXPECT_EQ(result, MEDIA_READ_UNSUPPORTED);
}
