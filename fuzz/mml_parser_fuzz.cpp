// Fuzzes whole templates through the engine, as a page renders them:
// ParseMML, then Generate to a movie in memory. The engine runs on an empty
// bin directory of its own in the temporary directory (removed at exit), so
// that nothing a template does reaches the source tree; the log goes
// nowhere.
//
// Input: the template, one character per byte (templates are mostly ASCII;
// the XML reader target covers wide text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/korvane.h"
#include "markup/engine_markup_road.h"
#include "fuzz/fuzz_text.h"

namespace {

constexpr size_t kMaxTemplate = 16384;

std::u16string binDirectory;
std::string binPath;

void RemoveBin()
{
    std::error_code ignored;
    if (!binPath.empty()) std::filesystem::remove_all(binPath, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char name[] = "/tmp/korvanix-mml-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    binPath = name;
    binDirectory.assign(binPath.begin(), binPath.end());
    binDirectory += u'/';
    std::atexit(RemoveBin);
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
    if (engine.ParseMML(text.c_str(), nullptr) != 1) return 0;
    const uint8_t* movie = nullptr;
    uint32_t movieSize = 0;
    if (engine.Generate(0, &movie, &movieSize) == 1) {
        // A finished movie starts with its signature and holds its own length.
        fuzz::Check(movie != nullptr && movieSize >= 8);
        fuzz::Check((movie[0] == 'F' || movie[0] == 'C') && movie[1] == 'W' && movie[2] == 'S');
    }
    return 0;
}
