// How the writer copies raw-tag characters: families, and raw tags kept in
// place inside a sprite.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/env_store.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/native_object.h"
#include "swf/flash_output.h"
#include "swf/swf_dump.h"

namespace {

struct Written {
    int ok;
    std::string listing;
};

Written Write(DictionaryClass& dictionary, EnvStoreClass& env)
{
    FlashOutputClass output;
    output.SetDictionary(&dictionary);
    Written w = {0, {}};
    w.ok = output.SetEnvironment(dictionary.RootEntry()) && output.ReadSettings(&env) && output.WriteAllFrames() &&
           output.Finish();
    uint32_t size = 0;
    const uint8_t* data = w.ok ? output.GetData(&size) : nullptr;
    if (!data) return w;
    char* text = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&text, &length);
    SwfDump(data, size, stream);
    fclose(stream);
    w.listing.assign(text, length);
    free(text);
    return w;
}

// A raw tag of code `code` with `body` as its payload (whole tag).
NativeObjectClass* Raw(uint32_t code, std::initializer_list<uint8_t> body, int32_t family)
{
    NativeObjectClass* raw = new NativeObjectClass();
    std::string bytes = {char((code << 6 | uint32_t(body.size())) & 0xff), char((code << 6) >> 8)};
    for (uint8_t b : body) bytes += char(b);
    raw->SetData(bytes.data(), uint32_t(bytes.size()));
    raw->family = family;
    raw->tagCode = code;
    return raw;
}

TEST(NativeObject, TheWriterCopiesRawTagsWhereTheyStand)
{
    EnvStoreClass env;
    DictionaryClass dictionary;
    dictionary.SetEnvironment(&env);
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    // A raw tag under a temporary id is written at each REF: twice at the
    // root, and inside the sprite where its REF stands.
    int32_t temporary = -2;
    ASSERT_EQ(dictionary.Add(Raw(200, {0xaa}, kNativeFamilyFlash), 0, &temporary, nullptr, nullptr, 0, nullptr),
              DICT_ADDED);
    MovieClipClass* clip = new MovieClipClass();
    clip->AddRef(uint32_t(temporary));
    clip->ShowFrame();
    int32_t clipId = -1;
    ASSERT_EQ(dictionary.Add(clip, 0, &clipId, nullptr, nullptr, 0, nullptr), DICT_ADDED);
    // One that nothing claimed for Flash is not written and fails nothing.
    int32_t unclaimed = -1;
    ASSERT_EQ(dictionary.Add(Raw(201, {0xbb}, kNativeFamilyNone), 0, &unclaimed, nullptr, nullptr, 0, nullptr),
              DICT_ADDED);
    MovieClipClass* root = dictionary.Root();
    root->AddRef(uint32_t(temporary));
    root->AddRef(uint32_t(unclaimed));
    root->AddPlace(PLACE_ID, 1, uint32_t(clipId), clip, nullptr, nullptr, nullptr, 0, 0, nullptr);
    root->AddRef(uint32_t(temporary));
    const Written w = Write(dictionary, env);
    ASSERT_TRUE(w.ok);
    EXPECT_NE(w.listing.find("Tag200 code=200 length=1\nDefineSprite code=39 length=13\n  Tag200 code=200 length=1\n"
                             "  ShowFrame code=1 length=0\n  ShowFrame code=1 length=0\n  End code=0 length=0\n"
                             "PlaceObject code=4 length=5\nTag200 code=200 length=1\nShowFrame"),
              std::string::npos)
        << w.listing;
    EXPECT_EQ(w.listing.find("Tag201"), std::string::npos) << w.listing;

    // A raw tag for Flash without a payload fails the movie.
    DictionaryClass empty;
    ASSERT_EQ(empty.CreateRoot(), 1);
    NativeObjectClass* nothing = new NativeObjectClass();
    nothing->family = kNativeFamilyFlash;
    int32_t id = -1;
    ASSERT_EQ(empty.Add(nothing, 0, &id, nullptr, nullptr, 0, nullptr), DICT_ADDED);
    empty.Root()->AddPlace(PLACE_ID, 1, uint32_t(id), nothing, nullptr, nullptr, nullptr, 0, 0, nullptr);
    EXPECT_FALSE(Write(empty, env).ok);
}

}  // namespace
