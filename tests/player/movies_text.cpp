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
    // A template saved as UTF-8 without a byte-order mark, as Linux editors
    // save it: the block, the accent and the Cyrillic are one character
    // each. Read one byte a character, the block would be "\u00E2\u2013\u02C6".
    {"bare_utf8_template",
     u"",
     {{"25,15", "cc0000"}, {"50,60", "cc0000"}, {"190,95", "ffffff"}},
     u"none",
     {"caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
     "<mml><Media width='200' height='100' color='#ffffff' version='6'/>"
     "<Text font='DejaVu Sans' size='60' color='#cc0000' pos='10,10'>\xE2\x96\x88</Text>"
     "<Text font='DejaVu Sans' size='16' color='#000000' pos='80,30'>caf\xC3\xA9 "
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</Text>"
     "<Script>trace(\"caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\");</Script></mml>"},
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
