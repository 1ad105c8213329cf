// Fuzzes the import of whole Flash files ("FWS" and "CWS"): the file is
// read, merged into a movie as a base movie and once more as an include,
// and the movie is written. Any input must give a movie or a logged error,
// never a crash, a hang, a leak or a write past a buffer. Markup found in
// imported text fields is not compiled here (the template target covers
// markup, and markup may name files of this machine).
//
// Seeds (fuzz/corpus/swf_import/): the movies that the round-trip test
// checks (the shipped examples, templates with texts, fonts, text fields,
// buttons, sprites, scripts and sounds, movies with every bitmap tag, and a
// compressed movie built in code with a morph shape, init actions, a raw
// sound and a button), and the fixtures of the import tests of the later
// format and of what real movies hold (DefineShape4 and DefineMorphShape2,
// DefineFont3 with its zones, name, texts and fields, a clip without End,
// FileAttributes, texts before their fonts, buttons with filters, a name
// exported twice, UTF-8 names, placements of what is left out, later tags
// that name ids), written there by
//   KORVANIX_SWF_SEEDS=fuzz/corpus/swf_import build-test/tests/media_tests \
//     --gtest_filter='FlashRound*:FlashLaterTags.*:FlashImport.*:FlashCharacters.*'
#include <cstddef>
#include <cstdint>

#include "engine/env_store.h"
#include "fuzz/fuzz_text.h"
#include "markup/media_factories.h"
#include "media/flash_media_input.h"
#include "movie/dictionary.h"
#include "movie/font/font_store.h"
#include "swf/flash_output.h"

namespace {

constexpr size_t kMaxMovie = 1 << 20;

// One store of system fonts for every run, as the engine keeps one per
// process.
FontStore* fonts = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fonts = new FontStore();
    fonts->sourceFlags = FONT_SOURCE_SYSTEM_FONTS | FONT_SOURCE_DEFAULT_FAMILIES;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxMovie) return 0;
    EnvStoreClass env;
    env.fontstore = fonts->Share();
    env.data.SetVarString(kImportTextMarkupVariable, u"0");
    {
        DictionaryClass dictionary;
        dictionary.SetEnvironment(&env);
        if (!dictionary.CreateRoot()) return 0;
        for (uint32_t flags : {kIncludeFlagsLoad, kIncludeFlagsTagInclude})
            ParseMemoryMedia(data, uint32_t(size), u"*/fuzz.swf", flags, nullptr, 20.0, 0, nullptr, &dictionary, &env);
        FlashOutputClass output;
        output.SetDictionary(&dictionary);
        if (output.SetEnvironment(dictionary.RootEntry()) && output.ReadSettings(&env) && output.WriteAllFrames() &&
            output.Finish()) {
            uint32_t movieSize = 0;
            const uint8_t* movie = output.GetData(&movieSize);
            fuzz::Check(movie != nullptr && movieSize >= 8);
            fuzz::Check((movie[0] == 'F' || movie[0] == 'C') && movie[1] == 'W' && movie[2] == 'S');
            const uint32_t length =
                uint32_t(movie[4]) | uint32_t(movie[5]) << 8 | uint32_t(movie[6]) << 16 | uint32_t(movie[7]) << 24;
            fuzz::Check(movie[0] == 'C' || length == movieSize);
        } else {
            // A movie that cannot be written says why.
            fuzz::Check(env.GetLogCount() > 0 || output.FailureCode() == kFlashErrorNoMemory);
        }
    }
    FontStore::Unshare(env.fontstore);
    env.fontstore = nullptr;
    return 0;
}
