// Movies made from other Flash movies for the player check: a library movie
// written from a template (its clip exported), a template that includes the
// library and places the exported clip, the library read back as the base
// of a page that adds a shape to it; and a movie of the later format built
// tag by tag (a text field in a DefineFont3 font with its zones and name, a
// clip whose tags end without End, a DefineShape4, FileAttributes), and two
// movies of sprite frames and clip-event masks that players take as their
// files have them, each played as it is and as Korvanix writes it again,
// with the same traces; and a movie whose header declares two frames and
// which shows one, tracing _totalframes, as it is and written again; and
// shapes that fill their second square from their new styles (selected in
// the record of the new styles, and kept from the first), as they are and
// written again.
// usage: player_movies_flash_import OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/korvane.h"
#include "manifest_json.h"
#include "output_folder.h"
#include "korvane/engine_markup_road.h"
#include "template_movies.h"
#include "tests/media/swf_fixtures.h"

namespace {

namespace fs = std::filesystem;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The repository's bin folder, next to this file's folder.
std::u16string BinDirectory()
{
    std::string file = __FILE__;
    const size_t at = file.rfind("/tests/player/");
    return Wide((at == std::string::npos ? std::string(".") : file.substr(0, at)) + "/bin/");
}

// A page's engine: Load (a file, when given), then Create (markup, when
// given), then Generate. The movie, empty on failure and when an error or
// warning was logged (something of the movie was left out).
std::string Page(const std::string& file, const std::u16string& markup)
{
    KorvaneClass engine(BinDirectory().c_str(), kHostKindWebComponent);
    engine.SetMarkupRoad(MarkupRoadForEngine());
    engine.SetVarString(u"system.logto", u"none");
    if (!file.empty() && engine.LoadMedia(Wide(file).c_str(), nullptr) != 1) return {};
    if (!markup.empty() && engine.ParseMML(markup.c_str(), nullptr) != 1) return {};
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    if (engine.Generate(0, &movie, &size) != 1 || !movie) return {};
    if (ReportLogRecords(engine, file, kLogError | kLogWarning)) return {};
    return std::string(reinterpret_cast<const char*>(movie), size);
}

struct Case {
    const char* name;
    std::string movie;
    std::vector<std::pair<const char*, const char*>> pixels;  // "x,y", "rrggbb"
    int width = 200;
    int height = 100;
    int version = 6;
    std::vector<std::string> traces = {};  // checked when given
};

using namespace flashtest;

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const fs::path out = argv[1];
    // The library: a green badge clip, exported by its id, on a grey stage.
    const std::string library =
        Page("",
             u"<mml><Var>\nmedia.flashversion=6\n</Var><Media width='200' height='100' color='#dddddd'/>"
             u"<MovieClip id='badge' pos='0,0'><Shape><LineClear/><FillColor color='#2e7d32'/>"
             u"<Rect pos='0,0' size='40,40'/></Shape></MovieClip></mml>");
    if (library.empty()) {
        std::fprintf(stderr, "the library movie could not be made\n");
        return 1;
    }
    const std::string libraryPath = (out / "library.swf").string();
    std::ofstream(libraryPath, std::ios::binary) << library;

    // Built tag by tag, saved, and read back as the base of a page.
    auto saved = [&out](const char* name, const Bytes& movie) {
        const std::string path = (out / (std::string(name) + ".swf")).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
        return path;
    };
    const Bytes later = LaterFormatMovie();
    const std::string laterPath = saved("later_format_original", later);
    const Bytes frames = SpriteFramesMovie(), masks = EventMaskMovie();
    const std::string framesPath = saved("sprite_frames_original", frames);
    const std::string masksPath = saved("event_mask_original", masks);
    // Shapes whose second square is filled from their new styles (players
    // take the new green fill): selected in the record of the new styles,
    // and kept from the first square, placed at (10, 10).
    auto newStylesMovie = [](uint32_t withNewStyles) {
        return Movie({Tag(22, NewStylesShape(1, 1000, 1, withNewStyles, 0)),
                      Tag(4, Body().U16(1).U16(1).Matrix(200, 200)), Tag(1, Bytes{})});
    };
    const Bytes newStyles = newStylesMovie(kRecordFill0), keptStyles = newStylesMovie(0);
    const std::string newStylesPath = saved("new_styles_original", newStyles);
    const std::string keptStylesPath = saved("kept_styles_original", keptStyles);
    const std::vector<std::pair<const char*, const char*>> newStylesPixels = {{"35,35", "ff0000"},
                                                                              {"135,35", "00ff00"},
                                                                              {"85,35", "ffffff"}};
    const Bytes declared = DeclaredFramesMovie(2, 1);
    const std::string declaredPath = saved("declared_frames_original", declared);
    // Players count the frames the header declares.
    const std::vector<std::string> declaredTraces = {"2"};
    // A sprite of one frame runs its trailing action once and never loops;
    // one of two frames without End plays once.
    const std::vector<std::string> framesTraces = {"held", "open 1", "open 2", "trailing"};
    // The mask lets only the load event of the first clip run.
    const std::vector<std::string> masksTraces = {"shown load"};
    const std::vector<std::pair<const char*, const char*>> laterPixels = {
        {"39,40", "1565c0"}, {"79,40", "1565c0"}, {"260,40", "c62828"}, {"160,80", "ffffff"}, {"300,80", "ffffff"}};
    const std::vector<std::string> laterTraces = {"clip frame", "AA", "40"};
    const std::vector<Case> cases = {
        {"later_format_original", std::string(later.begin(), later.end()), laterPixels, 320, 100, 8, laterTraces},
        {"later_format_imported", Page(laterPath, u""), laterPixels, 320, 100, 8, laterTraces},
        {"sprite_frames_original", std::string(frames.begin(), frames.end()), {}, 200, 100, 6, framesTraces},
        {"sprite_frames_imported", Page(framesPath, u""), {}, 200, 100, 6, framesTraces},
        {"event_mask_original", std::string(masks.begin(), masks.end()), {}, 200, 100, 6, masksTraces},
        {"event_mask_imported", Page(masksPath, u""), {}, 200, 100, 6, masksTraces},
        {"new_styles_original", std::string(newStyles.begin(), newStyles.end()), newStylesPixels},
        {"new_styles_imported", Page(newStylesPath, u""), newStylesPixels},
        {"kept_styles_original", std::string(keptStyles.begin(), keptStyles.end()), newStylesPixels},
        {"kept_styles_imported", Page(keptStylesPath, u""), newStylesPixels},
        {"declared_frames_original", std::string(declared.begin(), declared.end()), {}, 200, 100, 6, declaredTraces},
        {"declared_frames_imported", Page(declaredPath, u""), {}, 200, 100, 6, declaredTraces},
        {"library", library, {{"20,20", "2e7d32"}, {"100,50", "dddddd"}}},
        // Included: only the definitions come in; the page places the clip
        // it exports on its own white stage.
        {"include_exported_clip",
         Page("",
              u"<mml><Var>\nmedia.flashversion=6\n</Var><Media width='200' height='100' color='#ffffff'/>"
              u"<Include src='" +
                  Wide(libraryPath) + u"'/><Place id='badge' pos='120,40'/></mml>"),
         {{"140,60", "2e7d32"}, {"20,20", "ffffff"}, {"190,90", "ffffff"}}},
        // The base of a page: its stage, colour and placements, and a red
        // square the page adds.
        {"base_movie_extended",
         Page(libraryPath,
              u"<mml><Shape pos='150,40'><LineClear/><FillColor color='#c62828'/>"
              u"<Rect pos='0,0' size='30,30'/></Shape></mml>"),
         {{"20,20", "2e7d32"}, {"165,55", "c62828"}, {"100,80", "dddddd"}}},
    };
    std::ostringstream manifest;
    manifest << "[\n";
    int status = 0;
    bool first = true;
    for (const Case& c : cases) {
        if (c.movie.empty()) {
            std::fprintf(stderr, "%s: the movie could not be made\n", c.name);
            status = 1;
            continue;
        }
        const std::string swf = std::string(c.name) + ".swf";
        std::ofstream(out / swf, std::ios::binary) << c.movie;
        manifest << (first ? "" : ",\n") << "  {\"name\": " << JsonString(std::string("flash_import/") + c.name)
                 << ", \"swf\": " << JsonString(swf) << ", \"width\": " << c.width << ", \"height\": " << c.height
                 << ", \"version\": " << c.version << ", \"ms\": 2500, \"pixels\": {";
        for (size_t i = 0; i < c.pixels.size(); i++)
            manifest << (i ? ", " : "") << JsonString(c.pixels[i].first) << ": " << JsonString(c.pixels[i].second);
        manifest << "}";
        if (!c.traces.empty()) manifest << ", \"traces\": " << JsonStringList(c.traces);
        manifest << "}";
        first = false;
    }
    manifest << "\n]\n";
    std::ofstream(out / "manifest.json") << manifest.str();
    return status;
}
