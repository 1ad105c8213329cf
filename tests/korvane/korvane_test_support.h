// Shared pieces of the engine object's tests: a private bin directory with
// the shipped files, a fresh process record per test, a fake output driver
// and a fake markup road that record what the engine hands them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data_store.h"
#include "korvane/global_settings.h"
#include "korvane/korvane.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/time_stamp.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "tests/foundation/temp_dir.h"

// Widens each byte to one char16_t, so only ASCII text comes through unchanged.
inline std::u16string W(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::string N(const char16_t* text)
{
    std::string out;
    // A null string becomes "<null>", so expectations can tell a null result from an empty one.
    if (!text) return "<null>";
    // Characters outside ASCII become '?', which keeps comparisons on plain ASCII strings.
    for (; *text; text++) out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// What the fakes saw.
struct RoadCall {
    int memory;  // 0 file, 1 memory
    // Set only for file calls. text and source are set only for memory calls.
    std::string path;
    std::u16string text;
    std::string source;
    int flags;
    uint32_t frame;
    DictionaryEntry* target;
};

struct FakeState {
    std::vector<RoadCall> calls;
    int parseResult = 1;  // what the road returns (files whose name holds "missing" always fail)
    int outputCalls = 0;
    int outputResult = KORVANE_OUTPUT_OK;
    std::string lastVersion, lastCompress;
};

inline FakeState& Fakes()
{
    // One state for all fakes and the whole process; SetUp resets it before every test.
    static FakeState state;
    return state;
}

inline int FakeParseFile(const char16_t* path, int flags, double, uint32_t frame, DictionaryEntry* target,
                         DictionaryClass*, EnvStoreClass*)
{
    // The call is recorded before it fails, so tests can look at what a failed load was handed.
    Fakes().calls.push_back({0, N(path), u"", "", flags, frame, target});
    std::string name = N(path);
    // Names holding "missing" or "korvanix.debug" fail even when parseResult is 1.
    if (name.find("missing") != std::string::npos || name.find("korvanix.debug") != std::string::npos) return 0;
    return Fakes().parseResult;
}

inline int FakeParseMemory(const void* data, uint32_t size, const char16_t* source, int flags, double, uint32_t frame,
                           DictionaryEntry* target, DictionaryClass*, EnvStoreClass*)
{
    const char16_t* text = static_cast<const char16_t*>(data);
    // size is in bytes, so size / 2 gives UTF-16 units, and a trailing zero unit is dropped. For
    // example, 18 bytes of "<Frame/>" with its terminator give 9 units, and 8 are kept.
    std::u16string copy(text, size / 2 && text[size / 2 - 1] == 0 ? size / 2 - 1 : size / 2);
    Fakes().calls.push_back({1, "", copy, N(source), flags, frame, target});
    return Fakes().parseResult;
}

inline const KorvaneMarkupRoad* FakeRoad()
{
    // The road table is static, so the pointer handed to the engine stays valid for every engine
    // in the test.
    static const KorvaneMarkupRoad road = {&FakeParseFile, &FakeParseMemory};
    return &road;
}

// A "movie" that shows which settings the writer would have read.
inline int FakeOutput(DictionaryClass*, DictionaryEntry*, EnvStoreClass* env, uint8_t** data, uint32_t* size)
{
    FakeState& state = Fakes();
    state.outputCalls++;
    // The settings are read at the moment of output, so a test sees what the writer would have
    // used then.
    state.lastVersion = N(env->data.GetVarString(u"media.flash.version"));
    state.lastCompress = N(env->data.GetVarString(u"media.compress"));
    // On a chosen failure the fake returns it without setting data or size.
    if (state.outputResult != KORVANE_OUTPUT_OK) return state.outputResult;
    // The text carries the call count, so tests can tell successive outputs apart; the buffer is a
    // llMemDup copy.
    std::string text = "FWS#" + std::to_string(state.outputCalls);
    *data = static_cast<uint8_t*>(llMemDup(text.data(), text.size()));
    *size = uint32_t(text.size());
    return KORVANE_OUTPUT_OK;
}

// A fixed local time for the clock source.
inline struct tm& FixedTime()
{
    static struct tm now;
    return now;
}

inline int FixedClock(struct tm* out)
{
    *out = FixedTime();
    // Always succeeds. NoClock below stands for a clock that fails.
    return 1;
}

inline int NoClock(struct tm*) { return 0; }

inline void SetFixedTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm& t = FixedTime();
    t = {};
    // struct tm counts years from 1900 and months from 0, so the values are shifted to fit.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Every later local-time read gets this fixed time until TearDown removes the source.
    llSetLocalTimeSource(&FixedClock);
}

class KorvaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Global settings are dropped so values from an earlier test cannot leak into this one.
        GlobalSettingsDiscard();
        Fakes() = FakeState();
        std::filesystem::create_directories(dir.file("cache"));
        std::filesystem::create_directories(dir.file("lib"));
        std::filesystem::create_directories(dir.file("font"));
        // Copies the two shipped plugin pages from the source tree's bin folder into the test's
        // bin directory.
        for (const char* name : {"flashplugin.htm", "pdfplugin.htm"})
            std::filesystem::copy_file(std::string(KORVANIX_SOURCE_DIR) + "/bin/" + name, dir.file(name));
    }
    void TearDown() override
    {
        // The engines are destroyed before the settings and clock source they may use are reset.
        engines.clear();
        GlobalSettingsDiscard();
        llSetLocalTimeSource(nullptr);
    }

    // The trailing slash marks the bin path as a directory for the engine.
    std::u16string Bin() const { return W(dir.path() + "/"); }

    void WriteFile(const std::string& name, const std::string& content)
    {
        // Parent folders are made first, so names such as "parts/a.mml" can be written directly.
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        std::ofstream out(dir.file(name), std::ios::binary);
        out << content;
    }
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> CacheFiles()
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("cache")))
            names.push_back(e.path().filename().string());
        // Sorted because directory_iterator gives no fixed order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // An engine over the test's bin directory with the fakes installed.
    KorvaneClass* MakeEngine(int fakes = 1)
    {
        // The fixture owns every engine, so the returned pointer stays valid until TearDown.
        engines.push_back(std::make_unique<KorvaneClass>(Bin().c_str(), kHostKindWebComponent));
        KorvaneClass* engine = engines.back().get();
        // Page paths resolve against the bin directory, as for a page there.
        engine->InitSession(nullptr, nullptr, nullptr);
        // With fakes at 0, the engine keeps its own markup road and output driver.
        if (fakes) {
            engine->SetMarkupRoad(FakeRoad());
            engine->SetOutputDriver(&FakeOutput);
        }
        return engine;
    }

    std::string Var(KorvaneClass* engine, const char16_t* name) { return N(engine->GetVarString(name)); }

    TempDir dir;
    std::vector<std::unique_ptr<KorvaneClass>> engines;
};
