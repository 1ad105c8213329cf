// Movies with text for the player check: a system font, a font file in the
// bin directory's "font/" folder, a markup <Font>, and the red log overlay.
// The font file is made by the tests' own TrueType writer, in a bin
// directory of its own under the output folder.
// usage: player_movies_text OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../movie/font/tiny_font.h"
#include "template_movies.h"
#include "output_folder.h"

namespace {

namespace fs = std::filesystem;

std::u16string Stage(const char16_t* rest)
{
    return std::u16string(u"<mml><Media width='200' height='100' color='#ffffff'/>") + rest + u"</mml>";
}

// A block glyph fills the em square above the baseline: with size 60 the
// text box's first line covers about 60 x 60 pixels from its top-left.
const std::vector<PixelMovie> kCases = {
    {"system_font",
     Stage(u"<Text font='DejaVu Sans' size='60' color='#cc0000' pos='20,10'>&#x2588;&#x2588;</Text>"),
     {{"40,40", "cc0000"}, {"190,90", "ffffff"}}},
    {"font_file",
     Stage(u"<Text font='Korvanix Block' size='60' color='#0000cc' pos='20,10'>AA</Text>"),
     {{"40,40", "0000cc"}, {"190,90", "ffffff"}}},
    {"markup_font",
     Stage(u"<Font font='Blocks' ascent='1024' descent='0'>"
           u"<Glyph char='A' advance='1024'><LineClear/><FillColor color='#000000'/>"
           u"<Rect pos='0,-1024' size='1024,1024'/></Glyph></Font>"
           u"<Text font='Blocks' size='60' color='#00aa00' pos='20,10'>AA</Text>"),
     {{"40,40", "00aa00"}, {"190,90", "ffffff"}}},
    // An unknown tag logs a warning; with the log shown in the movie, the
    // warning is red text over the stage's top-left corner.
    {"log_overlay", Stage(u"<NoSuchTag/>"), {{"190,90", "ffffff"}}, u"media"},
};

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const fs::path out = argv[1];
    const fs::path bin = out / "bin";
    fs::create_directories(bin / "font");
    fonttest::TinyFont block;
    block.family = "Korvanix Block";
    block.ascender = 1024;
    block.descender = 0;
    block.glyphs = {{uint16_t('A'), 1024, 1024}, {uint16_t(' '), 512, 0}};
    std::ofstream(bin / "font" / "block.ttf", std::ios::binary) << fonttest::TinyFontWriter::Build(block);

    PixelMovieSet set;
    set.group = "text";
    set.fields = ", \"width\": 200, \"height\": 100, \"ms\": 2500";
    set.bin = WideText(bin.string() + "/");
    return WritePixelMovies(out.string(), kCases, set);
}
