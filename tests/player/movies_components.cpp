// Movies that use the component registry (an engine of host kind 10 reads
// the built-in list): a placed component whose parameters arrive through its
// initialize clip event, named and defaulted, and a data set injected into a
// component through its inject script. The player's trace lines must equal
// the expected ones.
// usage: player_movies_components OUTPUT_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "template_movies.h"
#include "output_folder.h"

namespace {

// A stand-in for the push button's clip: it shows what its parameters are.
const char16_t kButton[] =
    u"<MovieClip id='FPushButtonSymbol' flags='define'><Frame><Script>"
    u"trace(\"label=\" + this.label); trace(\"handler=\" + this.clickHandler);</Script></Frame></MovieClip>";

// Host kinds 10 to 14 read the component registry.
constexpr int kRegistryHostKind = 10;

}  // namespace

int main(int argc, char** argv)
{
    if (!HasOutputFolder(argc, argv)) return 2;
    const std::vector<TemplateMovie> movies = {
        {"component-parameters",
         u"",
         u"",
         std::u16string(kButton) +
             u"<Place component='PushButton'><Param name='Label' value='Say &quot;hi&quot;'/></Place>",
         {"label=Say \"hi\"", "handler="}},
        {"component-defaults",
         u"",
         u"",
         std::u16string(kButton) + u"<Place component='pushbutton'/>",
         {"label=Push Button", "handler="}},
        {"component-inject",
         u"",
         u"",
         u"<MovieClip id='FListBoxSymbol' flags='define'></MovieClip><Place id='FListBoxSymbol' name='list'/>"
         u"<Script>list.removeAll = function () { trace(\"cleared\"); };"
         u"list.addItem = function (label, data) { trace(label + \":\" + data); };</Script>"
         u"<InjectData dataset='fruit' instance='list'/>",
         {"cleared", "apple:1", "pear:2"}},
    };
    return WriteTemplateMovies(argv[1], movies, 6, 1500, kLogError | kLogWarning, "", kRegistryHostKind,
                               [](KorvaneClass& engine, size_t) {
                                   engine.CreateDataSetFromString(u"fruit", u"<name,code>\napple,1\npear,2\n");
                               });
}
