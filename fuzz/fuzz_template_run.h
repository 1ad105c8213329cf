// What the fuzz targets that run whole templates through the engine share:
// the bin directory, an empty folder of their own in the temporary
// directory, made once per process and removed with what was put in it at
// the process's exit (so that nothing a template does reaches the source
// tree), and the run of one template to a movie in memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_text.h"
#include "korvane/korvane.h"

namespace fuzz {

struct BinDirectory {
    std::string path;     // without a trailing '/'
    std::u16string wide;  // with one, as the engine takes it
};

// `pattern` ("/tmp/korvanix-NAME-fuzz-XXXXXX") names the folder on the first
// call only; the process ends when it cannot be made.
inline const BinDirectory& MakeBinDirectory(const char* pattern)
{
    static BinDirectory bin = [pattern] {
        std::string name(pattern);
        if (!mkdtemp(name.data())) std::abort();
        BinDirectory made{name, std::u16string(name.begin(), name.end()) + u'/'};
        return made;
    }();
    static const bool removed = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(bin.path, ignored);
        });
        return true;
    }();
    (void)removed;
    return bin;
}

// Parses the template on the engine (set up by the caller) and generates
// its movie; a movie made must start with its signature and hold at least
// its header.
inline void RunTemplate(KorvaneClass& engine, const std::u16string& text)
{
    if (engine.ParseMML(text.c_str(), nullptr) != 1) return;
    const uint8_t* movie = nullptr;
    uint32_t movieSize = 0;
    if (engine.Generate(0, &movie, &movieSize) != 1) return;
    Check(movie != nullptr && movieSize >= 8);
    Check((movie[0] == 'F' || movie[0] == 'C') && movie[1] == 'W' && movie[2] == 'S');
}

}  // namespace fuzz
