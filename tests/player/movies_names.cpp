// Movies whose scripts reach what the template named beyond Windows-1252: a
// placement by its instance name, a frame by its label, a clip by its export
// name and a text field by its variable. The player's trace lines must equal
// the expected ones.
// usage: player_movies_names OUTPUT_FOLDER
#include <string>
#include <vector>

#include "output_folder.h"
#include "template_movies.h"

namespace {

const char16_t kClip[] =
    u"<Shape id='box' flags='define'><FillColor color='#3366cc'/><Rect pos='0,0' size='20,20'/></Shape>"
    u"<MovieClip id='clip' flags='define'><Place id='box'/></MovieClip>";

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const std::vector<TemplateMovie> movies = {
        {"names-instance",
         u"",
         u"",
         std::u16string(kClip) + u"<Place id='clip' instance='\u65e5\u672c' pos='33,10'/><Place id='clip' "
                                 u"instance='caf\u00e9' pos='44,10'/>"
                                 u"<Script>trace(_root[\"\u65e5\u672c\"]._x); trace(_root[\"caf\u00e9\"]._x);</Script>",
         {"33", "44"}},
        {"names-label",
         u"",
         u"",
         u"<Script>trace(\"one\"); gotoAndStop(\"\u30e9\u30d9\u30eb\");</Script></Frame>"
         u"<Script>trace(\"two\");</Script></Frame>"
         u"<Label name='\u30e9\u30d9\u30eb'/><Script>trace(\"three \" + _currentframe);</Script>",
         {"one", "three 3"}},
        {"names-export",
         u"",
         u"",
         std::u16string(kClip) +
             u"<Place id='clip' export='\u8f38\u51fa' flags='define'/>"
             u"<Script>_root.attachMovie(\"\u8f38\u51fa\", \"attached\", 5); trace(typeof(attached));</Script>",
         {"movieclip"}},
        {"names-variable",
         u"",
         u"",
         u"<TextField size='80,20' variable='\u5909\u6570'>ok</TextField>"
         u"<Script>trace(_root[\"\u5909\u6570\"]);</Script>",
         {"ok"}},
    };
    return WriteTemplateMovies(argv[1], movies, 6, 1500, kLogError | kLogWarning, "");
}
