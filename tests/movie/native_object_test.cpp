// The raw-tag character and how the writer copies it: payload, referenced
// ids, families, and raw tags kept in place inside a sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/env_store.h"
#include "foundation/mfile.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/native_object.h"
#include "swf/flash_output.h"
#include "swf/swf_dump.h"

namespace {

TEST(NativeObject, PayloadReferencesAndClear)
{
    NativeObjectClass raw;
    EXPECT_EQ(raw.kind, OBJECT_NATIVE);
    EXPECT_EQ(raw.family, kNativeFamilyNone);
    const uint8_t bytes[] = {0x01, 0x02, 0x03};
    ASSERT_EQ(raw.SetData(bytes, sizeof bytes), 1);
    uint32_t size = 0;
    ASSERT_NE(raw.GetData(&size), nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(raw.GetData(nullptr), bytes, 3), 0);
    EXPECT_EQ(raw.AddIdReference(7), 1);
    EXPECT_EQ(raw.AddIdReference(7), 0);
    EXPECT_EQ(raw.AddIdReference(9), 1);
    MFileClass ids;
    EXPECT_EQ(raw.CollectIds(&ids), 2);
    ASSERT_EQ(ids.size, 8u);
    uint32_t first = 0;
    std::memcpy(&first, ids.mgetstartpointer(), 4);
    EXPECT_EQ(first, 7u);
    raw.family = kNativeFamilyFlash;
    raw.tagCode = 77;
    raw.Clear();
    EXPECT_EQ(raw.GetData(&size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(raw.ReferenceCount(), 0u);
    EXPECT_EQ(raw.family, kNativeFamilyFlash);
    EXPECT_EQ(raw.tagCode, 77u);
    // AllocData keeps the old payload when it cannot make a new one; here
    // it can.
    uint8_t* block = raw.AllocData(4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(raw.GetData(&size), block);
    EXPECT_EQ(size, 4u);
}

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

TEST(NativeObject, ClaimedIdsAreNeverHandedOutAgain)
{
    DictionaryClass dictionary;
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    EXPECT_EQ(dictionary.NextId(), 1);
    EXPECT_EQ(dictionary.ClaimId(3), 1);
    EXPECT_EQ(dictionary.ClaimId(3), 0);   // claimed already
    EXPECT_EQ(dictionary.ClaimId(1), 0);   // handed out
    EXPECT_EQ(dictionary.ClaimId(65001), 0);
    EXPECT_EQ(dictionary.NextId(), 2);
    EXPECT_EQ(dictionary.NextId(), 4);
    int32_t given = 9;
    ASSERT_EQ(dictionary.Add(new NativeObjectClass(), 0, &given, nullptr, nullptr, 0, nullptr), DICT_ADDED);
    EXPECT_EQ(dictionary.ClaimId(9), 0);   // used
}

}  // namespace
