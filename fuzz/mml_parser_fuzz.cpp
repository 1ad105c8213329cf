// Fuzzes whole templates through the engine, as a page renders them:
// ParseMML, then Generate to a movie in memory. The engine runs on a bin
// directory of its own in the temporary directory (removed at exit), so
// that nothing a template does reaches the source tree; the log goes
// nowhere. The bin directory holds two chart types for <Chart>: "column",
// whose templates use every chart variable in attributes, text and
// expressions, and "plain" with only a bar template.
//
// Input: the template, one character per byte (templates are mostly ASCII;
// the XML reader target covers wide text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvane/korvane.h"
#include "korvane/engine_markup_road.h"
#include "fuzz/fuzz_template_run.h"
#include "fuzz/fuzz_flags.h"
#include "fuzz/fuzz_text.h"

namespace {

constexpr size_t kMaxTemplate = 16384;

std::u16string binDirectory;

// The chart types: folder, file and template text.
const char* const kChartFiles[][3] = {
    {"column", "framebackground.mml",
     "<Shape><FillColor color='#eeeeee'/><Rect pos='0,0' size='{_framewidth},{_frameheight}'/></Shape>"
     "<Text>{_defaultFontName} {_defaultFontHeight} {_defaultFontStyle} {_threeddepthx}</Text>"},
    {"column", "framelabel.mml", "<Text pos='-30,{_framelabely}'>{_framelabelvalue}</Text>"},
    {"column", "bar.mml",
     "<Shape pos='{_barx},{= _bary - _barheight0 }'><FillColor color='{_barcolor}'/>"
     "<Rect pos='0,0' size='{_barwidth},{_barheight0}'/></Shape>"
     "<Text pos='{_barx},{_bary}' instance='{_barLabel}'>{_barLabel} {_barvalue} {_currentpercentagevalue}"
     " {_bartooltip} {_barURL} {_barheight1} {_currentsumvalue} {_nextsumvalue} {_sumvalues}</Text>"},
    {"column", "frame.mml", "<Shape><Rect pos='0,0' size='1,{_frameheight}'/></Shape>"},
    {"plain", "bar.mml", "<Place id='{_barLabel}' pos='{_barx},0' alpha='{_barvalue}'/>"},
};

}  // namespace

// libFuzzer's entropic schedule weighs the inputs by their rare features
// after every run; over the tens of thousands of features templates reach,
// that took most of each run's time. The target runs without it unless its
// command line asks for it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::DefaultFlag(argc, argv, "-entropic=0");
    const fuzz::BinDirectory& bin = fuzz::MakeBinDirectory("/tmp/korvanix-mml-fuzz-XXXXXX");
    binDirectory = bin.wide;
    for (const auto& file : kChartFiles) {
        const std::string folder = bin.path + "/chart/" + file[0];
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + file[1], std::ios::binary) << file[2];
    }
    // Templates reach no network: "http://" paths fail at once.
    EnvStoreClass::SetDefaultDownloader(nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxTemplate) return 0;
    const std::u16string text = fuzz::WideText(data, size, 0);

    KorvaneClass engine(binDirectory.c_str(), kHostKindWebComponent);
    engine.SetMarkupRoad(MarkupRoadForEngine());
    engine.SetVarString(u"system.logto", u"none");
    fuzz::RunTemplate(engine, text);
    return 0;
}
