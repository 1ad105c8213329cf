// Movies with text for the player check: a system font, a font file in the
// bin directory's "font/" folder, a markup <Font>, and the red log overlay.
// The font file is made by the tests' own TrueType writer, in a bin
// directory of its own under the output folder.
// usage: player_movies_text OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../movie/font/tiny_font.h"
#include "engine/korvane.h"
#include "markup/engine_markup_road.h"
#include "manifest_json.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* logto;      // system.logto
    std::u16string markup;
    std::vector<std::pair<const char*, const char*>> pixels;  // "x,y", "rrggbb"
};

std::u16string Stage(const char16_t* rest)
{
    return std::u16string(u"<mml><Media width='200' height='100' color='#ffffff'/>") + rest + u"</mml>";
}

// A block glyph fills the em square above the baseline: with size 60 the
// text box's first line covers about 60 x 60 pixels from its top-left.
const std::vector<Case> kCases = {
    {"system_font", "none",
     Stage(u"<Text font='DejaVu Sans' size='60' color='#cc0000' pos='20,10'>&#x2588;&#x2588;</Text>"),
     {{"40,40", "cc0000"}, {"190,90", "ffffff"}}},
    {"font_file", "none",
     Stage(u"<Text font='Korvanix Block' size='60' color='#0000cc' pos='20,10'>AA</Text>"),
     {{"40,40", "0000cc"}, {"190,90", "ffffff"}}},
    {"markup_font", "none",
     Stage(u"<Font font='Blocks' ascent='1024' descent='0'>"
           u"<Glyph char='A' advance='1024'><LineClear/><FillColor color='#000000'/>"
           u"<Rect pos='0,-1024' size='1024,1024'/></Glyph></Font>"
           u"<Text font='Blocks' size='60' color='#00aa00' pos='20,10'>AA</Text>"),
     {{"40,40", "00aa00"}, {"190,90", "ffffff"}}},
    // An unknown tag logs a warning; with the log shown in the movie, the
    // warning is red text over the stage's top-left corner.
    {"log_overlay", "media", Stage(u"<NoSuchTag/>"), {{"190,90", "ffffff"}}},
};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path bin = out / "bin";
    fs::create_directories(bin / "font");
    fonttest::TinyFont block;
    block.family = "Korvanix Block";
    block.ascender = 1024;
    block.descender = 0;
    block.glyphs = {{uint16_t('A'), 1024, 1024}, {uint16_t(' '), 512, 0}};
    std::ofstream(bin / "font" / "block.ttf", std::ios::binary) << fonttest::TinyFontWriter::Build(block);

    std::ostringstream manifest;
    manifest << "[\n";
    int status = 0;
    bool first = true;
    for (const Case& c : kCases) {
        KorvaneClass engine(Wide(bin.string() + "/").c_str(), kHostKindWebComponent);
        engine.SetMarkupRoad(MarkupRoadForEngine());
        engine.SetVarString(u"system.logto", Wide(c.logto).c_str());
        const uint8_t* movie = nullptr;
        uint32_t size = 0;
        if (engine.ParseMML(c.markup.c_str(), nullptr) != 1 || engine.Generate(0, &movie, &size) != 1 || !movie) {
            std::fprintf(stderr, "%s: the template could not be rendered (error %d)\n", c.name, engine.GetLastError());
            status = 1;
            continue;
        }
        const std::string swf = std::string(c.name) + ".swf";
        std::ofstream(out / swf, std::ios::binary).write(reinterpret_cast<const char*>(movie), std::streamsize(size));
        manifest << (first ? "" : ",\n") << "  {\"name\": " << JsonString(std::string("text/") + c.name)
                 << ", \"swf\": " << JsonString(swf) << ", \"width\": 200, \"height\": 100, \"ms\": 2500"
                 << ", \"pixels\": {";
        for (size_t i = 0; i < c.pixels.size(); i++)
            manifest << (i ? ", " : "") << JsonString(c.pixels[i].first) << ": " << JsonString(c.pixels[i].second);
        manifest << "}}";
        first = false;
    }
    manifest << "\n]\n";
    std::ofstream(out / "manifest.json") << manifest.str();
    return status;
}
