// Writes movies whose Flash version comes from the template alone (no
// media.flashversion from the page), plus the manifest.json that
// tests/player/check.mjs plays them from: clip event scripts and <Param>
// written as docs/mml.md writes them, and frame scripts of Flash 5 and 6
// (clip members, an onEnterFrame handler, a generator's member script)
// and of Flash 7 (clip methods, whose names count case),
// which the player runs only when the header carries the version their tags
// and scripts raised; a compressed movie of
// version 6; and compression asked for below version 6, which is written
// uncompressed so that the player still reads it.
// usage: player_movies_versions OUTPUT_FOLDER
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output_folder.h"
#include "template_movies.h"

namespace {

struct VersionMovie {
    std::string name;
    std::u16string markup;  // the whole template
    int version;            // the header's version
    char signature;         // 'F' plain, 'C' compressed
    std::vector<std::string> traces;
    std::vector<std::pair<std::string, std::string>> pixels = {};  // "x,y", "rrggbb"
};

const char16_t kBox[] =
    u"<Shape id='box' flags='define'><FillColor color='#3366cc'/><Rect pos='0,0' size='40,40'/></Shape>";
const char16_t kMover[] =
    u"<MovieClip id='mover' flags='define'><Shape><LineClear/><FillColor color='#3366cc'/>"
    u"<Rect pos='0,0' size='20,20'/></Shape></MovieClip>";
const char16_t kGauge[] =
    u"<MovieClip id='gauge' flags='define'><Shape><FillColor color='#999999'/><Rect pos='0,0' size='20,20'/>"
    u"</Shape></MovieClip>"
    u"<Place id='gauge' instance='g' pos='10,10'><Param name='level' value='3'/><Param name='title' value='fuel'/>"
    u"</Place><Script>trace(g.level + \" \" + g.title);</Script>";

// A frame script long enough for compression to make the file smaller, of
// Flash 4 actions alone (concat, not the + of Flash 5).
std::u16string LongTrace(const char16_t* text)
{
    std::u16string code = u"<Script>s = \"";
    for (int i = 0; i < 40; i++) code += u"0123456789";
    return code + u"\"; trace(concat(\"" + text + u"\", length(s)));</Script>";
}

// The manifest's "pixels" member, or nothing for none.
std::string Pixels(const std::vector<std::pair<std::string, std::string>>& pixels)
{
    if (pixels.empty()) return "";
    std::string out = ", \"pixels\": {";
    for (size_t i = 0; i < pixels.size(); i++)
        out += (i ? ", " : "") + JsonString(pixels[i].first) + ": " + JsonString(pixels[i].second);
    return out + "}";
}

char Signature(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const char first = char(in.get());
    return in ? first : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const std::string dir = argv[1];
    const std::vector<VersionMovie> cases = {
        // The clip event raises the version to 5; the spinner stops itself
        // after three turns so that its traces are known.
        {"clip-event-raises-to-5",
         u"<mml><Media width='200' height='100'/>" + std::u16string(kBox) +
             u"<Place id='box' pos='150,30' instance='spinner' scale='0.5'><Script type='enterFrame'>"
             u"if (this._rotation &lt; 30) { this._rotation += 10; trace(\"rot \" + this._rotation); }"
             u"</Script></Place></mml>",
         5,
         'F',
         {"rot 10", "rot 20", "rot 30"}},
        {"param-with-version-6",
         u"<mml><Media width='100' height='50' version='6'/>" + std::u16string(kGauge) + u"</mml>",
         6,
         'F',
         {"3 fuel"}},
        {"param-raises-to-5",
         u"<mml><Media width='100' height='50'/>" + std::u16string(kGauge) + u"</mml>",
         5,
         'F',
         {"3 fuel"}},
        {"compressed-version-6",
         u"<mml><Media width='100' height='50' version='6' compress='9'/>" + LongTrace(u"compressed ") + u"</mml>",
         6,
         'C',
         {"compressed 400"}},
        {"compression-asked-below-6",
         u"<mml><Media width='100' height='50' compress='9'/>" + LongTrace(u"plain ") + u"</mml>",
         4,
         'F',
         {"plain 400"}},
        // Clip members are Flash 5: the script moves the clip and reads it.
        {"clip-members-raise-to-5",
         u"<mml><Media width='200' height='100' color='#ffffff'/>" + std::u16string(kMover) +
             u"<Place id='mover' instance='mover' pos='0,30'/>"
             u"<Script>mover._x = 50; trace(\"F \" + mover._x); trace(\"T \" + _root._totalframes);</Script></mml>",
         5,
         'F',
         {"F 50", "T 1"},
         {{"60,40", "3366cc"}, {"10,40", "ffffff"}}},
        // Only Flash 6 players call onEnterFrame: the square walks to x 100.
        {"on-enter-frame-raises-to-6",
         u"<mml><Media width='200' height='100' color='#ffffff'/>" + std::u16string(kMover) +
             u"<Place id='mover' instance='walker' pos='0,30'/>"
             u"<Script>walker.onEnterFrame = function () {\n"
             u"  if (this._x &lt; 100) { this._x += 20; if (this._x == 100) trace(\"arrived \" + this._x); }\n"
             u"};</Script></mml>",
         6,
         'F',
         {"arrived 100"},
         {{"110,40", "3366cc"}, {"10,40", "ffffff"}}},
        // Flash 7 players tell names apart by case: the clip's startDrag and
        // stopDrag are found only as they are spelled.
        {"clip-methods-in-version-7",
         u"<mml><Media width='200' height='100' version='7'/>" + std::u16string(kMover) +
             u"<Place id='mover' instance='mover' pos='0,30'/>"
             u"<Script>trace(typeof mover.startDrag + \" \" + typeof mover.stopDrag + \" \" + typeof mover.STOPDRAG);"
             u"mover.startDrag(); mover.stopDrag();</Script></mml>",
         7,
         'F',
         {"function function function"}},
        // A generator's member script sets each row's cell on its instance.
        {"member-script-raises-to-5",
         u"<mml><Media width='200' height='100' color='#ffffff'/>" + std::u16string(kMover) +
             u"<DataSet dataset='row'>\n&lt;_id, label&gt;\nmover,hello\nmover,world\n</DataSet>"
             u"<AutoImage dataset='row' defaultdx='40' pos='10,10' instance='grid'/></Frame>"
             u"<Script>trace(grid.row_0.label + \" \" + grid.row_1.label); stop();</Script></mml>",
         5,
         'F',
         {"hello world"},
         {{"15,15", "3366cc"}, {"55,15", "3366cc"}}},
    };
    const std::u16string bin = PlayerBinDirectory() + u"/";
    std::vector<std::string> entries;
    int status = 0;
    for (const VersionMovie& c : cases) {
        KorvaneClass engine(bin.c_str(), kHostKindWebComponent);
        engine.SetVarString(u"system.logto", u"none");
        const PlayerMovieResult rendered = RenderPlayerMovie(engine, dir, c.name, c.markup, kLogError | kLogWarning);
        if (rendered == kMovieUnwritable) return 1;
        if (rendered != kMovieWritten) status = 1;
        if (rendered == kMovieNotRendered) continue;
        const char signature = Signature(dir + "/" + c.name + ".swf");
        if (signature != c.signature) {
            std::fprintf(stderr, "%s: the movie begins with '%c', expected '%c'\n", c.name.c_str(), signature,
                         c.signature);
            status = 1;
        }
        entries.push_back("  {\"name\": " + JsonString("versions/" + c.name) +
                          ", \"swf\": " + JsonString(c.name + ".swf") + ", \"version\": " + std::to_string(c.version) +
                          ", \"ms\": 1200, \"traces\": " + JsonStringList(c.traces) + Pixels(c.pixels) + "}");
    }
    return WriteManifest(dir, entries) ? status : 1;
}
