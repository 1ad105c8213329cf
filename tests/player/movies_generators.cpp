// Writes movies made by the generator tags and the example charts, plus the
// manifest.json that tests/player/check.mjs plays them from: grids of
// placements from data sets, the script members they set (traced), and the
// example column and bar charts, whose bars must end at the heights the
// data give (pixels worked out from the templates below and the chart types
// in examples/charts/chart/).
// usage: player_movies_generators OUTPUT_FOLDER
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvane/global_settings.h"
#include "korvane/korvane.h"
#include "manifest_json.h"
#include "output_folder.h"
#include "template_movies.h"
#include "korvane/engine_markup_road.h"
#include "tests/media/image_fixtures.h"

namespace {

struct Case {
    std::string name;
    std::string bin;      // "bin" or "examples/charts", under the repository
    std::string file;     // a template file under the repository, or empty
    std::u16string text;  // else the template itself
    int width, height;
    std::vector<std::pair<const char*, const char*>> pixels;  // "x,y", "rrggbb"
    std::vector<std::string> traces;
};

std::u16string Wide(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s) out += char16_t(c);
    return out;
}

std::string SourceDir()
{
    if (const char* top = std::getenv("KORVANIX_SOURCE_DIR")) return top;
    std::string file = __FILE__;
    const size_t at = file.rfind("/tests/player/");
    return at == std::string::npos ? std::string(".") : file.substr(0, at);
}

const char16_t kSquares[] =
    u"<Shape id='red' flags='define'><LineClear/><FillColor color='#ff0000'/><Rect pos='0,0' size='30,30'/></Shape>"
    u"<Shape id='green' flags='define'><LineClear/><FillColor color='#00ff00'/><Rect pos='0,0' size='30,30'/></Shape>"
    u"<Shape id='blue' flags='define'><LineClear/><FillColor color='#0000ff'/><Rect pos='0,0' size='30,30'/></Shape>";

// A w x h picture of one colour, written as PNG; its path.
std::string WritePicture(const std::string& path, uint32_t w, uint32_t h, uint32_t rgb)
{
    std::vector<fixtures::Bytes> rows(h);
    for (fixtures::Bytes& row : rows)
        for (uint32_t x = 0; x < w; x++) row.insert(row.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    const fixtures::Bytes png = fixtures::BuildPng(w, h, 8, 2, rows);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const std::string dir = argv[1];
    const std::string top = SourceDir();
    const std::string red = WritePicture(dir + "/red.png", 20, 10, 0xff0000);
    const std::string blue = WritePicture(dir + "/blue.png", 10, 10, 0x0000ff);

    const std::vector<Case> cases = {
        // Six rows in lines of three, 40 pixels apart, the clip at (20, 30);
        // each row's price is set on its instance by the generated script.
        {"automedia-grid",
         "bin",
         "",
         u"<mml><Var>\nmedia.flashversion=6\n</Var><Media width='200' height='150' color='#ffffff'/>" +
             std::u16string(kSquares) +
             u"<DataSet dataset='cells'>\n&lt;_id, price&gt;\nred,5\ngreen,6\nblue,7\nblue,8\nred,9\ngreen,a 'b' "
             u"&lt;c&gt; &amp; d\n"
             u"</DataSet>"
             u"<AutoMedia dataset='cells' defaulttag='place' defaultdx='40' defaultdy='40' cols='3' pos='20,30'"
             u" instance='grid'/></Frame>"
             u"<Script>trace(grid.cells_0.price); trace(grid.cells_4.price); trace(grid.cells_5.price); "
             u"stop();</Script>"
             u"</mml>",
         200,
         150,
         {{"35,45", "ff0000"},
          {"75,45", "00ff00"},
          {"115,45", "0000ff"},
          {"35,85", "0000ff"},
          {"75,85", "ff0000"},
          {"115,85", "00ff00"},
          {"150,130", "ffffff"},
          {"55,45", "ffffff"}},
         {"5", "9", "a 'b' <c> & d"}},
        // Placements scaled and faded by the rows: red twice its size, blue
        // three times as high at half alpha, 80 pixels to the right.
        {"autoimage-scaled",
         "bin",
         "",
         u"<mml><Media width='200' height='120' color='#ffffff'/>" + std::u16string(kSquares) +
             u"<DataSet dataset='im'>\n&lt;_id, _scalex, _scaley, _alpha&gt;\nred,2,2,\nblue,1,3,50\n</DataSet>"
             u"<AutoImage dataset='im' defaultdx='80' pos='10,10'/></mml>",
         200,
         120,
         {{"65,65", "ff0000"}, {"72,40", "ffffff"}, {"105,90", "7f7fff"}, {"105,105", "ffffff"}},
         {}},
        // Image files per row: red as it is (20 x 10) at (10, 10), blue
        // fitted into 30 x 30 at (60, 10).
        {"autoimage-files",
         "bin",
         "",
         Wide("<mml><Media width='120' height='60' color='#ffffff'/><DataSet dataset='pics'>\n"
              "&lt;_imagesrc, _width, _height&gt;\n" +
              red + ",,\n" + blue +
              ",30,30\n</DataSet>"
              "<AutoImage dataset='pics' defaultdx='50' pos='10,10'/></mml>"),
         120,
         60,
         {{"20,15", "ff0000"}, {"35,15", "ffffff"}, {"75,25", "0000ff"}, {"95,25", "ffffff"}, {"75,45", "ffffff"}},
         {}},
        // The example column chart: 300 x 200 at (60, 50), 0 to 200, so a
        // value is its height in pixels above the axis at y 250; five slots
        // of 60 with the front face in their middle 42 pixels. Inside each
        // column just under its top, and above its 3-D top (7 pixels).
        {"chart-columns",
         "examples/charts",
         "examples/charts/column_chart.mml",
         u"",
         400,
         300,
         {{"90,133", "1e88e5"},
          {"90,117", "f3f5f8"},
          {"150,163", "1e88e5"},
          {"150,147", "f3f5f8"},
          {"210,103", "43a047"},
          {"210,87", "f3f5f8"},
          {"270,193", "e53935"},
          {"270,177", "f3f5f8"},
          {"330,73", "43a047"},
          {"330,57", "f3f5f8"},
          {"90,247", "1e88e5"}},
         {}},
        // The example bar chart: 290 x 180 at (95, 60), 0 to 60, three slots
        // of 60 pixels down the frame; a bar of value v is 290 * v / 60
        // pixels long: 169.2, 241.7 and 72.5.
        {"chart-bars",
         "examples/charts",
         "examples/charts/bar_chart.mml",
         u"",
         400,
         300,
         {{"260,90", "fb8c00"},
          {"269,90", "f7f4ef"},
          {"332,150", "fb8c00"},
          {"341,150", "f7f4ef"},
          {"163,210", "fb8c00"},
          {"172,210", "f7f4ef"},
          {"100,75", "fb8c00"}},
         {}},
    };

    std::ostringstream manifest;
    manifest << "[\n";
    int status = 0;
    bool first = true;
    for (const Case& c : cases) {
        // The bin directory is process-wide: each case starts afresh.
        GlobalSettingsDiscard();
        KorvaneClass engine(Wide(top + "/" + c.bin + "/").c_str(), kHostKindWebComponent);
        engine.SetMarkupRoad(MarkupRoadForEngine());
        engine.SetVarString(u"system.logto", u"none");
        int loaded;
        if (c.file.empty())
            loaded = engine.ParseMML(c.text.c_str(), nullptr);
        else
            loaded = engine.LoadMedia(Wide(top + "/" + c.file).c_str(), nullptr);
        const uint8_t* movie = nullptr;
        uint32_t size = 0;
        if (loaded != 1 || engine.Generate(0, &movie, &size) != 1 || !movie) {
            std::fprintf(stderr, "%s: the engine failed (error %d)\n", c.name.c_str(), engine.GetLastError());
            status = 1;
            continue;
        }
        // The movies are checked for what the data draw: no message at all.
        if (ReportLogRecords(engine, c.name, kLogError | kLogWarning)) status = 1;
        const std::string swf = c.name + ".swf";
        std::ofstream(dir + "/" + swf, std::ios::binary)
            .write(reinterpret_cast<const char*>(movie), std::streamsize(size));

        manifest << (first ? "" : ",\n") << "  {\"name\": " << JsonString(c.name) << ", \"swf\": " << JsonString(swf)
                 << ", \"width\": " << c.width << ", \"height\": " << c.height << ", \"ms\": 2500, \"pixels\": {";
        first = false;
        for (size_t i = 0; i < c.pixels.size(); i++)
            manifest << (i ? ", " : "") << JsonString(c.pixels[i].first) << ": " << JsonString(c.pixels[i].second);
        manifest << "}";
        if (!c.traces.empty()) manifest << ", \"traces\": " << JsonStringList(c.traces);
        manifest << "}";
    }
    manifest << "\n]\n";
    std::ofstream(dir + "/manifest.json") << manifest.str();
    return status;
}
