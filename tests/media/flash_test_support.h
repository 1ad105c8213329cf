// Shared pieces of the Flash import tests: engines on a private bin
// directory that render templates and read movies back, a direct import of
// movie bytes into a dictionary, and a small writer of SWF fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "engine/global_settings.h"
#include "engine/korvane.h"
#include "markup/engine_markup_road.h"
#include "markup/media_factories.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/native_object.h"
#include "movie/swf/flash_output.h"
#include "movie/swf/swf_dump.h"
#include "tests/foundation/temp_dir.h"

namespace flashtest {

inline std::u16string W(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::string N(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
    return out;
}

using Bytes = std::vector<uint8_t>;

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

// --- the fixture writer ---------------------------------------------------------

// Bits, most significant first, into whole bytes.
class BitPacker {
public:
    void Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            current = uint8_t(current << 1 | ((value >> i) & 1));
            if (++used == 8) Flush();
        }
    }
    void PutSigned(int32_t value, int n) { Put(uint32_t(value), n); }
    Bytes Take()
    {
        if (used) {
            current = uint8_t(current << (8 - used));
            Flush();
        }
        Bytes out;
        out.swap(bytes);
        return out;
    }

private:
    void Flush()
    {
        bytes.push_back(current);
        current = 0;
        used = 0;
    }
    Bytes bytes;
    uint8_t current = 0;
    int used = 0;
};

// Little-endian bytes of a tag body or a whole movie.
struct Body {
    Bytes b;
    Body& U8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    Body& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Body& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Body& Raw(const Bytes& bytes) { b.insert(b.end(), bytes.begin(), bytes.end()); return *this; }
    Body& Str(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return U8(0); }
    // A RECT of four values with the given field size.
    Body& Rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int bits = 16)
    {
        BitPacker p;
        p.Put(uint32_t(bits), 5);
        for (int32_t v : {xmin, xmax, ymin, ymax}) p.PutSigned(v, bits);
        return Raw(p.Take());
    }
    // A MATRIX with only a translation (16-bit fields), or the identity.
    Body& Matrix(int32_t tx = 0, int32_t ty = 0)
    {
        BitPacker p;
        p.Put(0, 1);
        p.Put(0, 1);
        const int bits = (tx || ty) ? 16 : 0;
        p.Put(uint32_t(bits), 5);
        p.PutSigned(tx, bits);
        p.PutSigned(ty, bits);
        return Raw(p.Take());
    }
};

// A tag with the short header when its body allows, else the long one.
inline Bytes Tag(uint32_t code, const Bytes& body, bool forceLong = false)
{
    Body out;
    if (body.size() < 63 && !forceLong) {
        out.U16(code << 6 | uint32_t(body.size()));
    } else {
        out.U16(code << 6 | 0x3f).U32(uint32_t(body.size()));
    }
    return out.Raw(body).b;
}
inline Bytes Tag(uint32_t code, const Body& body, bool forceLong = false) { return Tag(code, body.b, forceLong); }

// A whole "FWS" movie of the tags (End appended), stage in pixels.
inline Bytes Movie(const std::vector<Bytes>& tags, int version = 6, int width = 200, int height = 100,
                   uint32_t rate = 0x0c00, uint32_t frames = 1)
{
    Body body;
    body.Rect(0, width * 20, 0, height * 20).U16(rate).U16(frames);
    for (const Bytes& t : tags) body.Raw(t);
    body.Raw(Tag(0, Bytes{}));
    Body movie;
    movie.U8('F').U8('W').U8('S').U8(uint32_t(version)).U32(uint32_t(body.b.size() + 8)).Raw(body.b);
    return movie.b;
}

// A solid red square of `size` twips from (0, 0) as a DefineShape2 body.
inline Body SquareShape(uint32_t id, int32_t size, uint32_t rgb = 0xff0000)
{
    Body body;
    body.U16(id).Rect(0, size, 0, size);
    body.U8(1).U8(0x00).U8(rgb >> 16).U8(rgb >> 8).U8(rgb);  // one solid fill
    body.U8(0);                                             // no line styles
    BitPacker p;
    p.Put(1, 4);  // fill index bits
    p.Put(0, 4);  // line index bits
    // style change: fill 0 = 1 (no move)
    p.Put(0, 1);
    p.Put(0x02, 5);
    p.Put(1, 1);
    for (int k = 0; k < 4; ++k) {  // four straight edges
        p.Put(1, 1);
        p.Put(1, 1);
        p.Put(16 - 2, 4);
        p.Put(0, 1);                // not general
        p.Put(k % 2, 1);            // vertical for odd edges
        const int32_t d = (k < 2) ? size : -size;
        p.PutSigned(d, 16);
    }
    p.Put(0, 6);  // end
    body.Raw(p.Take());
    return body;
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
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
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
        return ParseMemoryMedia(movie.data(), uint32_t(movie.size()), u"*/test.swf", flags, nullptr, 20.0,
                                frame, target, &dictionary, &env);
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
            case CONTROL_REMOVE:
                out += "R@" + std::to_string(r->remove.depth);
                break;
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
            case CONTROL_SHOW_FRAME:
                out += "|";
                break;
            case CONTROL_LABEL:
                out += std::string("L:") + r->label.label;
                break;
            case CONTROL_EXPORT:
                out += "E" + std::to_string(r->exportAsset.id) + ":" + r->exportAsset.exportName;
                break;
            default:
                out += "?";
                break;
            }
        }
        return out;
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
        if (!output.SetEnvironment(dictionary.RootEntry()) || !output.ReadSettings(&env) ||
            !output.WriteAllFrames() || !output.Finish())
            return {};
        uint32_t size = 0;
        const uint8_t* data = output.GetData(&size);
        return data ? Bytes(data, data + size) : Bytes{};
    }
};

}  // namespace flashtest
