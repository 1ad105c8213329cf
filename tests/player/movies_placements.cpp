// Movies whose placements change for the player check: fades written with
// <Move> that end at the full colour, after a <Place> that faded or tinted
// the square. The movie stops on its last frame, where the white square
// must show white on the black stage.
// usage: player_movies_placements OUTPUT_FOLDER
#include <string>
#include <vector>

#include "output_folder.h"
#include "template_movies.h"

namespace {

// A white square of 60 placed at depth 1 with the attributes, then moved
// twice: halfway, and to the last attributes, where the movie stops.
std::u16string Fade(const char16_t* placed, const char16_t* halfway, const char16_t* last)
{
    return std::u16string(
               u"<mml><Media width='100' height='100' color='#000000' framerate='8'/>"
               u"<Shape id='sq' flags='define'><LineClear/><FillColor color='#ffffff'/>"
               u"<Rect pos='0,0' size='60,60'/></Shape>"
               u"<Place id='sq' depth='1' pos='20,20' ") +
           placed + u"/></Frame><Move depth='1' pos='20,20' " + halfway + u"/></Frame><Move depth='1' pos='20,20' " +
           last + u"/><Script>stop();</Script></mml>";
}

const std::vector<PixelMovie> kCases = {
    {"fade_in_to_100", Fade(u"alpha='40'", u"alpha='70'", u"alpha='100'"), {{"50,50", "ffffff"}, {"5,5", "000000"}}},
    {"tint_to_none",
     Fade(u"tint='#ff0000:80'", u"tint='#ff0000:40'", u"tint='#ff0000:0'"),
     {{"50,50", "ffffff"}, {"5,5", "000000"}}},
};

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    PixelMovieSet set;
    set.group = "placements";
    set.fields = ", \"width\": 100, \"height\": 100, \"ms\": 1500";
    set.failingLevels = kEveryLogRecord;
    return WritePixelMovies(argv[1], kCases, set);
}
