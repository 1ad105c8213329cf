// Movies with imported images for the player check: a PNG, a JPEG kept
// as the file's own data, a GIF with a transparent colour, GIFs whose first
// frame lies at an offset on its screen, a GIF whose second block starts
// its second frame, a picture wider than the canvas, a TIFF, a PNG and a BMP with alpha
// over a coloured stage (lossless and as JPEG with alpha), CMYK and YCCK
// JPEGs, a TIFF stored on its side, and a shape tiled with a bitmap fill.
// The image files are written here (the JPEG by cjpeg from a picture
// written here, the CMYK ones with libjpeg).
// usage: player_movies_images OUTPUT_FOLDER
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../media/cmyk_jpeg_fixtures.h"
#include "../media/image_fixtures.h"
#include "template_movies.h"
#include "output_folder.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

struct Rgba {
    uint8_t r, g, b, a;
};
using Painter = std::function<Rgba(uint32_t, uint32_t)>;

void Save(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Png(uint32_t w, uint32_t h, bool alpha, const Painter& paint)
{
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < h; ++y) {
        Bytes row;
        for (uint32_t x = 0; x < w; ++x) {
            const Rgba c = paint(x, y);
            row.insert(row.end(), {c.r, c.g, c.b});
            if (alpha) row.push_back(c.a);
        }
        rows.push_back(row);
    }
    return fixtures::BuildPng(w, h, 8, alpha ? 6 : 2, rows);
}

Bytes Tiff(uint32_t w, uint32_t h, const Painter& paint)
{
    Bytes pixels;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Rgba c = paint(x, y);
            pixels.insert(pixels.end(), {c.r, c.g, c.b});
        }
    return fixtures::BuildTiff(w, h, 3, pixels);
}

// cjpeg of a PPM written here; empty when cjpeg fails.
Bytes Jpeg(const fs::path& folder, uint32_t w, uint32_t h, int quality, const Painter& paint)
{
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Rgba c = paint(x, y);
            ppm += char(c.r);
            ppm += char(c.g);
            ppm += char(c.b);
        }
    std::ofstream(folder / "in.ppm", std::ios::binary) << ppm;
    const std::string command = "cjpeg -quality " + std::to_string(quality) + " -outfile '" +
                                (folder / "out.jpg").string() + "' '" + (folder / "in.ppm").string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(folder / "out.jpg", std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Case {
    std::string name;
    std::u16string markup;  // after the stage
    std::u16string stageColor;
    std::vector<std::pair<std::string, std::string>> pixels;  // "x,y", "rrggbb"
};

std::u16string Wide(const std::string& s) { return WideText(s); }

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const fs::path out = argv[1];
    const fs::path media = out / "media";
    fs::create_directories(media);
    const auto halves = [](uint32_t width, Rgba left, Rgba right) {
        return [=](uint32_t x, uint32_t) { return x < width / 2 ? left : right; };
    };
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 200, 0, 255}, yellow{255, 255, 0, 255};
    Save(media / "halves.png", Png(40, 40, false, halves(40, red, blue)));
    Save(media / "yellow.tif", Tiff(40, 40, [&](uint32_t, uint32_t) { return yellow; }));
    Save(media / "veil.png", Png(40, 40, true, [](uint32_t, uint32_t) { return Rgba{255, 255, 255, 128}; }));
    Save(media / "tile.png", Png(20, 20, false, halves(20, red, green)));
    // A GIF of 40 x 40: red on the left, the transparent index 0 on the right.
    fixtures::GifFrame frame;
    frame.width = frame.height = 40;
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 40; ++x) frame.indices.push_back(x < 20 ? 1 : 0);
    frame.delay = 10;
    frame.transparent = 0;
    Save(media / "cutout.gif", fixtures::BuildGif(40, 40, {0, 0, 0, 255, 0, 0}, {frame}));
    // GIFs of a 40 x 40 screen whose first frame is a red square of 20 at
    // (10, 10): the screen around it is transparent, though the file names
    // a background colour (green, index 2), and so are the square's top
    // rows of the second file's transparent colour.
    fixtures::GifFrame inset;
    inset.left = inset.top = 10;
    inset.width = inset.height = 20;
    inset.indices.assign(400, 1);
    for (uint32_t i = 0; i < 100; ++i) inset.indices[i] = 3;  // its 5 top rows yellow, transparent in the second file
    const Bytes insetPalette = {0, 0, 0, 255, 0, 0, 0, 200, 0, 255, 255, 0};
    Save(media / "inset.gif", fixtures::BuildGif(40, 40, insetPalette, {inset}, -1, 2));
    inset.delay = 10;
    inset.transparent = 3;
    Save(media / "inset-clear.gif", fixtures::BuildGif(40, 40, insetPalette, {inset}, -1, 2));
    // A GIF whose image (red, 40 x 40) has a delay, followed by a block
    // without a control of its own (green, the right half): the block
    // starts the next frame, so the picture is red all over.
    fixtures::GifFrame delayed;
    delayed.width = delayed.height = 40;
    delayed.indices.assign(1600, 1);
    delayed.delay = 10;
    fixtures::GifFrame after;
    after.left = 20;
    after.width = 20;
    after.height = 40;
    after.indices.assign(800, 2);
    Save(media / "delayed.gif", fixtures::BuildGif(40, 40, insetPalette, {delayed, after}));
    // A picture of 4000 x 40 pixels, wider than the canvas (3276.75
    // pixels): red up to column 3200, blue up to 3276, green beyond (never
    // shown).
    Save(media / "wide.png", Png(4000, 40, false, [&](uint32_t x, uint32_t) {
             return x < 3200 ? red : x < 3276 ? blue : green;
         }));
    // A 32-bit BMP with bit fields and an alpha mask (V5 header): red on
    // the left, white at alpha 128 on the right.
    fixtures::Bmp veilBmp;
    veilBmp.width = veilBmp.height = 40;
    veilBmp.bits = 32;
    veilBmp.compression = 3;
    veilBmp.headerSize = 124;
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) fixtures::Put32(veilBmp.masks, mask);
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 40; ++x) fixtures::Put32(veilBmp.pixels, x < 20 ? 0xFFFF0000u : 0x80FFFFFFu);
    Save(media / "veil.bmp", fixtures::BuildBmp(veilBmp));
    const Bytes jpeg = Jpeg(media, 40, 40, 90, [&](uint32_t, uint32_t) { return green; });
    if (jpeg.empty()) {
        std::fprintf(stderr, "cjpeg failed: run scripts/install-deps.sh\n");
        return 1;
    }
    Save(media / "green.jpg", jpeg);
    // CMYK and YCCK JPEGs as Adobe's programs write them: red ink-wise on
    // the left, blue on the right.
    const auto inks = [](uint32_t x, uint32_t) {
        return x < 20 ? fixtures::Inks{0, 255, 255, 0} : fixtures::Inks{255, 255, 0, 0};
    };
    Save(media / "cmyk.jpg", fixtures::CmykJpeg(40, 40, false, true, inks));
    Save(media / "ycck.jpg", fixtures::CmykJpeg(40, 40, true, true, inks));
    // A TIFF stored on its side (orientation 6: its rows are the shown
    // columns, right to left): shown 40 x 20, red on the left, blue on the
    // right.
    fixtures::Tiff turned;
    turned.width = 20;
    turned.height = 40;
    turned.orientation = 6;
    for (uint32_t r = 0; r < 40; ++r)
        for (uint32_t c = 0; c < 20; ++c) {
            const uint32_t shownX = 39 - r;
            const Rgba colour = shownX < 20 ? red : blue;
            turned.pixels.insert(turned.pixels.end(), {colour.r, colour.g, colour.b});
        }
    Save(media / "turned.tif", fixtures::BuildTiff(turned));

    const auto src = [&](const char* name) { return Wide((media / name).string()); };
    const std::vector<Case> cases = {
        {"png",
         u"<Image src='" + src("halves.png") + u"' encoding='zlib' pos='20,20'/>",
         u"#ffffff",
         {{"30,40", "ff0000"}, {"50,40", "0000ff"}, {"150,80", "ffffff"}}},
        // The JPEG's own bytes (its quality asked for), shared tables.
        {"jpeg",
         u"<Image src='" + src("green.jpg") + u"' encoding='jpeg,nat' encodingQuality='90' pos='20,20'/>",
         u"#ffffff",
         {{"40,40", "00c800"}, {"150,80", "ffffff"}}},
        {"gif",
         u"<Image src='" + src("cutout.gif") + u"' pos='20,20'/>",
         u"#0000ff",
         {{"30,40", "ff0000"}, {"50,40", "0000ff"}}},
        // The offset frames: the stage around the square (and in the
        // second's transparent top rows).
        {"gif-offset",
         u"<Image src='" + src("inset.gif") + u"' encoding='zlib' pos='20,20'/>" + u"<Image src='" +
             src("inset-clear.gif") + u"' encoding='zlib' pos='120,20'/>",
         u"#0000ff",
         {{"25,25", "0000ff"},
          {"40,45", "ff0000"},
          {"55,55", "0000ff"},
          {"40,32", "ffff00"},
          {"125,25", "0000ff"},
          {"140,45", "ff0000"},
          {"140,32", "0000ff"},
          {"155,55", "0000ff"},
          {"90,80", "0000ff"}}},
        // The first frame of a GIF whose second block follows a delayed
        // image: red all over, never the green block.
        {"gif-delayed",
         u"<Image src='" + src("delayed.gif") + u"' encoding='zlib' pos='20,20'/>",
         u"#0000ff",
         {{"30,40", "ff0000"}, {"50,40", "ff0000"}, {"55,25", "ff0000"}, {"90,40", "0000ff"}}},
        // The 4000-pixel picture placed so that columns 3100 to 3300 lie on
        // the stage: it shows up to the canvas's edge, the stage beyond;
        // placed at (20, 60), nothing of it left of its corner.
        {"wide-image",
         u"<Image src='" + src("wide.png") + u"' encoding='zlib' pos='-3100,10'/><Image src='" + src("wide.png") +
             u"' encoding='zlib' pos='20,60'/>",
         u"#ffffff",
         {{"10,30", "ff0000"},
          {"90,30", "ff0000"},
          {"150,30", "0000ff"},
          {"172,30", "0000ff"},
          {"185,30", "ffffff"},
          {"10,80", "ffffff"},
          {"30,80", "ff0000"},
          {"190,80", "ff0000"},
          {"100,55", "ffffff"}}},
        {"tiff",
         u"<Image src='" + src("yellow.tif") + u"' pos='20,20'/>",
         u"#ffffff",
         {{"40,40", "ffff00"}, {"150,80", "ffffff"}}},
        // Stored on its side, shown upright: 40 wide, 20 high.
        {"tiff-turned",
         u"<Image src='" + src("turned.tif") + u"' encoding='zlib' pos='20,20'/>",
         u"#ffffff",
         {{"30,30", "ff0000"}, {"50,30", "0000ff"}, {"30,50", "ffffff"}, {"50,50", "ffffff"}}},
        // CMYK and YCCK, converted and written as new JPEG data (the
        // file's own data asked for where it could be kept).
        {"jpeg-cmyk",
         u"<Image src='" + src("cmyk.jpg") + u"' encoding='jpeg,nat' encodingQuality='90' pos='20,20'/>" +
             u"<Image src='" + src("ycck.jpg") + u"' encoding='jpeg' encodingQuality='90' pos='120,20'/>",
         u"#ffffff",
         {{"30,40", "ff0000"}, {"50,40", "0000ff"}, {"130,40", "ff0000"}, {"150,40", "0000ff"}, {"90,40", "ffffff"}}},
        // White at half alpha over blue, as lossless data and as JPEG with
        // alpha.
        {"alpha",
         u"<Image src='" + src("veil.png") + u"' encoding='zlib' pos='20,20'/>" + u"<Image src='" + src("veil.png") +
             u"' encoding='jpeg' pos='120,20'/>",
         u"#0000ff",
         {{"40,40", "8080ff"}, {"140,40", "8080ff"}, {"90,40", "0000ff"}}},
        // The BMP's alpha, as lossless data and as JPEG with alpha.
        {"bmp-alpha",
         u"<Image src='" + src("veil.bmp") + u"' encoding='zlib' pos='20,20'/>" + u"<Image src='" + src("veil.bmp") +
             u"' encoding='jpeg' pos='120,20'/>",
         u"#0000ff",
         {{"30,40", "ff0000"}, {"50,40", "8080ff"}, {"130,40", "ff0000"}, {"150,40", "8080ff"}, {"90,40", "0000ff"}}},
        // A rectangle tiled with a 20 x 20 picture, red and green halves.
        {"fill",
         u"<Shape pos='20,20'><LineClear/><FillBitmap src='" + src("tile.png") +
             u"' encoding='zlib'/>"
             u"<Rect pos='0,0' size='80,40'/></Shape>",
         u"#ffffff",
         {{"25,30", "ff0000"}, {"35,30", "00c800"}, {"45,30", "ff0000"}, {"95,50", "00c800"}, {"150,80", "ffffff"}}},
    };

    std::vector<PixelMovie> movies;
    for (const Case& c : cases)
        movies.push_back(
            {c.name, u"<mml><Media width='200' height='100' color='" + c.stageColor + u"'/>" + c.markup + u"</mml>",
             c.pixels});
    PixelMovieSet set;
    set.group = "images";
    set.fields = ", \"width\": 200, \"height\": 100, \"ms\": 2500";
    return WritePixelMovies(out.string(), movies, set);
}
