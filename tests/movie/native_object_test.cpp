// The raw-tag character: payload, referenced ids, families and the ids it
// claims (how the writer copies it: tests/swf/native_object_tags_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/env_store.h"
#include "foundation/mfile.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/native_object.h"

namespace {

TEST(NativeObject, PayloadReferencesAndClear)
{
    // A new raw object has the native kind and no family until one is set.
    NativeObjectClass raw;
    EXPECT_EQ(raw.kind, OBJECT_NATIVE);
    EXPECT_EQ(raw.family, kNativeFamilyNone);
    const uint8_t bytes[] = {0x01, 0x02, 0x03};
    ASSERT_EQ(raw.SetData(bytes, sizeof bytes), 1);
    uint32_t size = 0;
    ASSERT_NE(raw.GetData(&size), nullptr);
    EXPECT_EQ(size, 3u);
    // GetData accepts a null size pointer and still returns the payload.
    EXPECT_EQ(std::memcmp(raw.GetData(nullptr), bytes, 3), 0);
    // AddIdReference returns 1 for a new id and 0 for one already held, so 7 is stored only once.
    EXPECT_EQ(raw.AddIdReference(7), 1);
    EXPECT_EQ(raw.AddIdReference(7), 0);
    EXPECT_EQ(raw.AddIdReference(9), 1);
    MFileClass ids;
    // CollectIds returns the count (2) and writes each id as a four-byte word, giving 8 bytes with
    // 7 first.
    EXPECT_EQ(raw.CollectIds(&ids), 2);
    ASSERT_EQ(ids.size, 8u);
    uint32_t first = 0;
    std::memcpy(&first, ids.mgetstartpointer(), 4);
    EXPECT_EQ(first, 7u);
    raw.family = kNativeFamilyFlash;
    raw.tagCode = 77;
    // Clear drops the payload and the references but keeps family and tagCode.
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

TEST(NativeObject, ClaimedIdsAreNeverHandedOutAgain)
{
    DictionaryClass dictionary;
    // After CreateRoot, ids are handed out from 1 upward.
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    EXPECT_EQ(dictionary.NextId(), 1);
    EXPECT_EQ(dictionary.ClaimId(3), 1);
    EXPECT_EQ(dictionary.ClaimId(3), 0);  // claimed already
    EXPECT_EQ(dictionary.ClaimId(1), 0);  // handed out
    // ClaimId fails for an id above the range as well as for claimed or issued ones.
    EXPECT_EQ(dictionary.ClaimId(65001), 0);
    EXPECT_EQ(dictionary.NextId(), 2);
    // NextId skips the claimed 3: after 2 comes 4.
    EXPECT_EQ(dictionary.NextId(), 4);
    int32_t given = 9;
    // Add with a given id takes 9 as asked, so a later claim of 9 fails.
    ASSERT_EQ(dictionary.Add(new NativeObjectClass(), 0, &given, nullptr, nullptr, 0, nullptr), DICT_ADDED);
    EXPECT_EQ(dictionary.ClaimId(9), 0);  // used
}

}  // namespace
