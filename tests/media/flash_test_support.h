// Shared pieces of the Flash import tests: engines on a private bin
// directory that render templates and read movies back and a direct import
// of movie bytes into a dictionary; the SWF fixtures come from
// swf_fixtures.h.
#pragma once

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "korvane/global_settings.h"
#include "korvane/korvane.h"
#include "korvane/engine_markup_road.h"
#include "markup/media_factories.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/native_object.h"
#include "swf/flash_output.h"
#include "swf/swf_dump.h"
#include "tests/foundation/temp_dir.h"
#include "tests/media/swf_fixtures.h"

namespace flashtest {

inline std::u16string W(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::string N(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// With KORVANIX_SWF_SEEDS set to a folder, the movies the round-trip and
// import tests check are also saved there (the seeds of the Flash import
// fuzz target).
inline void SaveSeed(const std::string& name, const Bytes& movie)
{
    const char* folder = std::getenv("KORVANIX_SWF_SEEDS");
    if (!folder || movie.empty()) return;
    std::ofstream(std::string(folder) + "/" + name + ".swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
}

// The tag listing of a movie (SwfDump), for readable failures.
inline std::string Listing(const Bytes& movie)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream) return {};
    SwfDump(movie.data(), uint32_t(movie.size()), stream);
    fclose(stream);
    std::string out(text ? text : "", size);
    free(text);
    return out;
}

// One tag of a written movie: its code, its body, and whether it stands in
// a sprite's body.
struct TagView {
    uint32_t code;
    Bytes body;
    bool inSprite;
};

// The tags of a movie ("FWS" or "CWS"), those inside sprites right after
// their DefineSprite; empty when the movie cannot be read.
inline std::vector<TagView> TagsOf(const Bytes& movie)
{
    std::vector<TagView> tags;
    if (movie.size() < 8) return tags;
    Bytes file = movie;
    if (movie[0] == 'C') {
        uLongf size = uLongf(movie[4] | movie[5] << 8 | movie[6] << 16 | uint32_t(movie[7]) << 24);
        file.assign(size, 0);
        std::copy(movie.begin(), movie.begin() + 8, file.begin());
        uLongf body = size - 8;
        if (uncompress(file.data() + 8, &body, movie.data() + 8, uLong(movie.size() - 8)) != Z_OK) return tags;
    }
    size_t at = 8 + (((file[8] >> 3) * 4 + 5 + 7) / 8) + 4;  // the frame RECT, rate and count
    std::vector<size_t> ends = {file.size()};
    while (at + 2 <= ends.back()) {
        uint32_t header = file[at] | file[at + 1] << 8, length = header & 0x3f;
        at += 2;
        if (length == 0x3f) {
            if (at + 4 > file.size()) break;
            length = file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24;
            at += 4;
        }
        if (length > ends.back() - at) break;
        tags.push_back(
            TagView{header >> 6, Bytes(file.begin() + long(at), file.begin() + long(at + length)), ends.size() > 1});
        if (header >> 6 == 39 && length >= 4) {  // the sprite's own tags follow
            ends.push_back(at + length);
            at += 4;
            continue;
        }
        at += length;
        while (ends.size() > 1 && at >= ends.back()) ends.pop_back();
    }
    return tags;
}

// The bodies of the tags of a code, in the order of the movie.
inline std::vector<Bytes> BodiesOf(const Bytes& movie, uint32_t code)
{
    std::vector<Bytes> out;
    for (const TagView& t : TagsOf(movie))
        if (t.code == code) out.push_back(t.body);
    return out;
}

// The little-endian u16 at the offset, or 0xFFFFFFFF past the end.
inline uint32_t U16At(const Bytes& b, size_t at)
{
    return at + 1 < b.size() ? uint32_t(b[at] | b[at + 1] << 8) : 0xffffffffu;
}

// The character ids a movie defines and those its placements and button
// records name: every placed id should be defined.
struct MovieIds {
    std::set<uint32_t> defined, placed;
    std::string Dangling() const
    {
        std::string out;
        for (uint32_t id : placed)
            if (!defined.count(id)) out += (out.empty() ? "" : " ") + std::to_string(id);
        return out;
    }
};

inline MovieIds IdsOf(const Bytes& movie)
{
    static const std::set<uint32_t> kDefinitions = {2,  6,  7,  10, 11, 14, 20, 21, 22, 32, 33, 34, 35,
                                                    36, 37, 39, 46, 48, 60, 75, 83, 84, 87, 90, 91};
    MovieIds ids;
    for (const TagView& t : TagsOf(movie)) {
        const Bytes& b = t.body;
        if (kDefinitions.count(t.code) && b.size() >= 2) ids.defined.insert(b[0] | b[1] << 8);
        if (t.code == 4 && b.size() >= 2) ids.placed.insert(b[0] | b[1] << 8);
        if (t.code == 26 && b.size() >= 5 && (b[0] & 0x02)) ids.placed.insert(b[3] | b[4] << 8);
    }
    return ids;
}

// Where two movies first differ, with the bytes around it.
inline std::string FirstDifference(const Bytes& a, const Bytes& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "equal";
    auto around = [i](const Bytes& x) {
        std::string out;
        char hex[4];
        for (size_t k = i < 8 ? 0 : i - 8; k < x.size() && k < i + 16; ++k) {
            std::snprintf(hex, sizeof hex, k == i ? "[%02x" : " %02x", x[k]);
            out += hex;
        }
        return out;
    };
    return "offset " + std::to_string(i) + ": " + around(a) + " | " + around(b);
}

// A 1 x 1 DefineBitsLossless2 (format 5).
inline Bytes Lossless(uint32_t id)
{
    const uint8_t argb[] = {0xff, 0x10, 0x20, 0x30};
    uLongf size = compressBound(sizeof argb);
    Bytes packed(size);
    compress2(packed.data(), &size, argb, sizeof argb, 9);
    packed.resize(size);
    return Tag(36, Body().U16(id).U8(5).U16(1).U16(1).Raw(packed), true);
}

// --- engines -----------------------------------------------------------------------

class FlashEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalSettingsDiscard();
        for (const char* sub : {"cache", "lib", "font"}) std::filesystem::create_directories(dir.file(sub));
    }
    void TearDown() override { GlobalSettingsDiscard(); }

    std::unique_ptr<KorvaneClass> NewEngine()
    {
        const std::string bin = dir.path() + "/";
        auto engine = std::make_unique<KorvaneClass>(W(bin).c_str(), kHostKindWebComponent);
        engine->SetMarkupRoad(MarkupRoadForEngine());
        engine->SetVarString(u"system.logto", u"none");
        return engine;
    }
    static Bytes Generated(KorvaneClass& engine)
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (engine.Generate(0, &data, &size) != 1 || !data) return {};
        return Bytes(data, data + size);
    }
    // The movie of a template in a fresh session.
    Bytes RenderTemplate(const std::u16string& text)
    {
        auto engine = NewEngine();
        if (engine->ParseMML(text.c_str(), nullptr) != 1) return {};
        return Generated(*engine);
    }
    // A file (template or movie) loaded into a fresh session and generated.
    Bytes RenderFile(const std::string& path, std::string* errors = nullptr)
    {
        auto engine = NewEngine();
        const int loaded = engine->LoadMedia(W(path).c_str(), nullptr);
        if (errors) *errors = LogText(*engine);
        return loaded == 1 ? Generated(*engine) : Bytes{};
    }
    std::string Save(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // The first error of the engine's last operation, or "".
    static std::string LogText(KorvaneClass& engine)
    {
        int code = 0;
        const char16_t* message = nullptr;
        if (!engine.GetLastLogError(&code, &message, nullptr) || !message) return {};
        return std::to_string(code) + " " + N(message);
    }

    TempDir dir;
};

// --- direct import -----------------------------------------------------------------

// A dictionary with a root clip and an environment, into which movies are
// imported with the factories and from which a movie is written again.
struct ImportedMovie {
    DictionaryClass dictionary;
    EnvStoreClass env;

    ImportedMovie()
    {
        dictionary.SetEnvironment(&env);
        dictionary.CreateRoot();
    }
    int Import(const Bytes& movie, uint32_t flags, DictionaryEntry* target = nullptr, uint32_t frame = 0)
    {
        return ParseMemoryMedia(movie.data(), uint32_t(movie.size()), u"*/test.swf", flags, nullptr, 20.0, frame,
                                target, &dictionary, &env);
    }
    MovieClipClass* Root() { return dictionary.Root(); }
    // The clip's records: P<id>@<depth> placement, M[<id>]@<depth> move,
    // R@<depth> removal, A a frame script, T<code> a raw tag, X<id> a
    // definition kept in place, L:<label>, E<id>:<name> an export, |
    // the end of a frame.
    std::string Timeline(MovieClipClass* clip = nullptr)
    {
        if (!clip) clip = Root();
        std::string out;
        for (uint32_t i = 0; i < clip->records.count; ++i) {
            const ControlRecord* r = clip->RecordAt(i);
            if (!out.empty()) out += ' ';
            switch (r->type) {
            case CONTROL_PLACE:
                out += (r->place.flags & PLACE_MOVE) ? "M" : "P";
                if (r->place.flags & PLACE_ID) out += std::to_string(r->place.id);
                out += "@" + std::to_string(r->place.depth);
                break;
            case CONTROL_REMOVE: out += "R@" + std::to_string(r->remove.depth); break;
            case CONTROL_REF: {
                MovieObjectClass* object = dictionary.GetObject(int32_t(r->ref.id), 0);
                if (object && object->kind == OBJECT_SCRIPT)
                    out += "A";
                else if (object && object->kind == OBJECT_NATIVE)
                    out += "T" + std::to_string(static_cast<NativeObjectClass*>(object)->tagCode);
                else
                    out += "X" + std::to_string(r->ref.id);
                break;
            }
            case CONTROL_SHOW_FRAME: out += "|"; break;
            case CONTROL_LABEL: out += std::string("L:") + r->label.label; break;
            case CONTROL_EXPORT:
                out += "E" + std::to_string(r->exportAsset.id) + ":" + r->exportAsset.exportName;
                break;
            default: out += "?"; break;
            }
        }
        return out;
    }
    // The ids 1 to `count` taken, so that the file's ids are renumbered.
    void TakeIds(int count)
    {
        for (int i = 0; i < count; ++i) dictionary.NextId();
    }
    template <class T>
    T* Object(int32_t id, int32_t kind)
    {
        return static_cast<T*>(dictionary.GetObject(id, kind));
    }
    std::string Var(const char16_t* name)
    {
        const char16_t* value = env.data.GetVarString(name);
        return value ? N(value) : "<unset>";
    }
    // The log messages, one a line.
    std::string Messages()
    {
        std::string out;
        for (uint32_t i = 0; i < env.GetLogCount(); ++i) {
            const LogRecord* record = env.GetLogRecordAt(i);
            if (record) out += std::to_string(record->code) + " " + N(record->message) + "\n";
        }
        return out;
    }
    // The movie written from the dictionary (the settings from the
    // variables, as the engine's output driver reads them).
    Bytes Write()
    {
        FlashOutputClass output;
        output.SetDictionary(&dictionary);
        if (!output.SetEnvironment(dictionary.RootEntry()) || !output.ReadSettings(&env) || !output.WriteAllFrames() ||
            !output.Finish())
            return {};
        uint32_t size = 0;
        const uint8_t* data = output.GetData(&size);
        return data ? Bytes(data, data + size) : Bytes{};
    }
};

}  // namespace flashtest
