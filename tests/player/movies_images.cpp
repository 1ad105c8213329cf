// Movies with imported images for the player check: a PNG, a JPEG kept
// as the file's own data, a GIF with a transparent colour, a TIFF, a PNG
// with alpha over a coloured stage (lossless and as JPEG with alpha), and a
// shape tiled with a bitmap fill. The image files are written here (the
// JPEG by cjpeg from a picture written here).
// usage: player_movies_images OUTPUT_FOLDER
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
    const std::string command = "cjpeg -quality " + std::to_string(quality) + " -outfile '" + (folder / "out.jpg").string() +
                                "' '" + (folder / "in.ppm").string() + "'";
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
    const Bytes jpeg = Jpeg(media, 40, 40, 90, [&](uint32_t, uint32_t) { return green; });
    if (jpeg.empty()) {
        std::fprintf(stderr, "cjpeg failed: run scripts/install-deps.sh\n");
        return 1;
    }
    Save(media / "green.jpg", jpeg);

    const auto src = [&](const char* name) { return Wide((media / name).string()); };
    const std::vector<Case> cases = {
        {"png", u"<Image src='" + src("halves.png") + u"' encoding='zlib' pos='20,20'/>", u"#ffffff",
         {{"30,40", "ff0000"}, {"50,40", "0000ff"}, {"150,80", "ffffff"}}},
        // The JPEG's own bytes (its quality asked for), shared tables.
        {"jpeg", u"<Image src='" + src("green.jpg") + u"' encoding='jpeg,nat' encodingQuality='90' pos='20,20'/>",
         u"#ffffff", {{"40,40", "00c800"}, {"150,80", "ffffff"}}},
        {"gif", u"<Image src='" + src("cutout.gif") + u"' pos='20,20'/>", u"#0000ff",
         {{"30,40", "ff0000"}, {"50,40", "0000ff"}}},
        {"tiff", u"<Image src='" + src("yellow.tif") + u"' pos='20,20'/>", u"#ffffff",
         {{"40,40", "ffff00"}, {"150,80", "ffffff"}}},
        // White at half alpha over blue, as lossless data and as JPEG with
        // alpha.
        {"alpha", u"<Image src='" + src("veil.png") + u"' encoding='zlib' pos='20,20'/>" + u"<Image src='" +
                      src("veil.png") + u"' encoding='jpeg' pos='120,20'/>",
         u"#0000ff", {{"40,40", "8080ff"}, {"140,40", "8080ff"}, {"90,40", "0000ff"}}},
        // A rectangle tiled with a 20 x 20 picture, red and green halves.
        {"fill", u"<Shape pos='20,20'><LineClear/><FillBitmap src='" + src("tile.png") + u"' encoding='zlib'/>"
                 u"<Rect pos='0,0' size='80,40'/></Shape>",
         u"#ffffff", {{"25,30", "ff0000"}, {"35,30", "00c800"}, {"45,30", "ff0000"}, {"95,50", "00c800"}, {"150,80", "ffffff"}}},
    };

    std::vector<PixelMovie> movies;
    for (const Case& c : cases)
        movies.push_back({c.name, u"<mml><Media width='200' height='100' color='" + c.stageColor + u"'/>" + c.markup + u"</mml>",
                          c.pixels});
    PixelMovieSet set;
    set.group = "images";
    set.fields = ", \"width\": 200, \"height\": 100, \"ms\": 2500";
    return WritePixelMovies(out.string(), movies, set);
}
