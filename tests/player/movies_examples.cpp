// Renders every template in examples/ (*.mml) through the engine, as a page
// would, and writes the movies with the manifest.json that
// tests/player/check.mjs plays them from. Examples listed below carry the
// pixels they must show; any other example must load without errors.
// usage: player_movies_examples OUTPUT_FOLDER
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/korvane.h"
#include "korvane/engine_markup_road.h"
#include "manifest_json.h"
#include "output_folder.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
    int width;
    int height;
    int fps;
    std::vector<std::pair<const char*, const char*>> pixels;  // "x,y", "rrggbb"
};

// Pixels worked out from the templates (stage pixels, 20 twips each).
const std::map<std::string, Expected> kExpected = {
    // The first dot's left edge sits on the layout cursor (30, 30): its
    // centre is at (40, 30). The panel is white inside an orange frame
    // 2 pixels wide on x = 300; the gradient runs from #1a237e to #64b5f6.
    {"banner",
     {468,
      60,
      12,
      {{"40,30", "ffeb3b"}, {"375,30", "ffffff"}, {"300,30", "ff9800"}, {"2,30", "1a237e"}, {"466,55", "64b5f6"}}}},
    // The movie loops between its two frames, so only what both frames show
    // is checked: the background around the square and the circle.
    {"animation", {200, 100, 2, {{"10,10", "f0f0f0"}, {"190,90", "f0f0f0"}, {"100,90", "f0f0f0"}}}},
    // The yellow box placed at (150, 120), 100 x 60, on the blue stage.
    {"hello", {400, 300, 12, {{"200,150", "ffcc00"}, {"10,10", "336699"}, {"390,290", "336699"}}}},
    // Imported images: the JPEG's sky, the same sky in gray (luminance 188),
    // the PNG's orange disc on the light panel, the GIF's diamond with the
    // stage showing through its transparent corner, and two cells of the
    // tiled fill (each tile cell 8 pixels, from (90, 110)).
    {"gallery",
     {320,
      200,
      12,
      {{"20,20", "87ceeb"},
       {"110,20", "bcbcbc"},
       {"250,50", "ff9800"},
       {"195,15", "eceff1"},
       {"42,142", "e53935"},
       {"12,112", "263238"},
       {"94,114", "009688"},
       {"102,114", "ffc107"}}}},
    // The up state's fill, the white arrow above the button, the background.
    // The white panel inside its orange frame (2 pixels on x = 10), on the
    // cream stage; the greeting's text sits at (30, 28).
    {"greeting", {320, 80, 12, {{"5,5", "fff8e1"}, {"10,40", "ff9800"}, {"300,60", "ffffff"}, {"316,76", "fff8e1"}}}},
    {"button", {160, 80, 12, {{"50,40", "66bb6a"}, {"75,40", "ffffff"}, {"5,5", "ffffff"}, {"150,70", "ffffff"}}}},
    // The button's up state on the dark stage (the movie also plays a chime).
    {"sound", {160, 80, 12, {{"80,40", "ffca28"}, {"5,5", "263238"}}}},
    // The video plays and loops, so only the stage around it is checked
    // (tests/player/movies_video.cpp checks the pictures of its frames).
    {"video", {160, 120, 12, {{"5,5", "263238"}, {"155,115", "263238"}}}},
};

std::string SourceDir()
{
    if (const char* top = std::getenv("KORVANIX_SOURCE_DIR")) return top;
    return fs::path(__FILE__).parent_path().parent_path().parent_path().string();
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const fs::path out = argv[1];
    const fs::path top = SourceDir();
    std::vector<fs::path> templates;
    for (const auto& entry : fs::directory_iterator(top / "examples"))
        if (entry.path().extension() == ".mml") templates.push_back(entry.path());
    std::sort(templates.begin(), templates.end());

    const std::string bin = (top / "bin").string() + "/";
    std::ostringstream manifest;
    manifest << "[\n";
    int status = 0;
    bool first = true;
    for (const fs::path& path : templates) {
        const std::string name = path.stem().string();
        KorvaneClass engine(Wide(bin).c_str(), kHostKindWebComponent);
        engine.SetMarkupRoad(MarkupRoadForEngine());
        // The movies are checked for what the templates draw: no log file in
        // the shipped bin directory and no log overlay over the stage.
        engine.SetVarString(u"system.logto", u"none");
        const uint8_t* movie = nullptr;
        uint32_t size = 0;
        if (engine.LoadMedia(Wide(path.string()).c_str(), nullptr) != 1 || engine.Generate(0, &movie, &size) != 1 ||
            !movie) {
            int code = 0;
            const char16_t* message = nullptr;
            std::string text;
            if (engine.GetLastLogError(&code, &message, nullptr) && message)
                for (const char16_t* c = message; *c; ++c) text += *c < 128 ? char(*c) : '?';
            std::fprintf(stderr, "%s: the template could not be rendered (error %d: %s)\n", path.string().c_str(),
                         engine.GetLastError(), text.c_str());
            status = 1;
            continue;
        }
        const std::string swf = name + ".swf";
        std::ofstream(out / swf, std::ios::binary).write(reinterpret_cast<const char*>(movie), std::streamsize(size));

        manifest << (first ? "" : ",\n") << "  {\"name\": " << JsonString("examples/" + name)
                 << ", \"swf\": " << JsonString(swf) << ", \"version\": 4, \"ms\": 2500"
                 << ", \"refusedWarnings\": " << JsonString("sound|audio|mp3|mpa|adpcm|stream|decod");
        first = false;
        auto expected = kExpected.find(name);
        if (expected != kExpected.end()) {
            const Expected& e = expected->second;
            manifest << ", \"width\": " << e.width << ", \"height\": " << e.height << ", \"fps\": " << e.fps
                     << ", \"pixels\": {";
            for (size_t i = 0; i < e.pixels.size(); i++)
                manifest << (i ? ", " : "") << JsonString(e.pixels[i].first) << ": " << JsonString(e.pixels[i].second);
            manifest << "}";
        }
        manifest << "}";
    }
    manifest << "\n]\n";
    std::ofstream(out / "manifest.json") << manifest.str();
    return status;
}
