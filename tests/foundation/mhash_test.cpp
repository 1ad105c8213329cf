/*
 * Tests the byte hash functions and MHashClass, a hash table whose first entries are its buckets.
 * Further entries appended to the same store hold colliding or repeated keys, linked by their next
 * index. The key kind chosen at construction decides how keys are hashed, compared and stored:
 * integers sit in the entries themselves, while text and fixed-length byte strings are copied into
 * a separate key store. A table keeps its bucket count unless msetgrowth allows rebuilds, and a
 * table built with its third argument set to 1 frees its values when destroyed.
 */
#include "foundation/mhash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory.h"

namespace {

TEST(HashBytes, PjwElfValues)
{
    struct Case {
        const char* bytes;
        size_t length;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 0x6783},
        {"printf", 6, 0x77905a6},
        {"The quick brown fox", 19, 0x3ba7e18},
        {"\x01\x00\x00\x00", 4, 0x1000},
        {"\xff\xff\xff\xff", 4, 0x10ffef},
    };
    // The expected hashes are fixed reference values, and an empty input hashes to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(llHashBytes(c.bytes, c.length), c.hash);
    }
    const std::string longText(1000, '\xfe');
    // Whatever the input length, results stay below 2^28, so the top four bits of the 32-bit hash
    // stay clear.
    EXPECT_LT(llHashBytes(longText.data(), longText.size()), 1u << 28);
}

TEST(HashBytes, InsensitiveFoldsCaseAndTakesSignedBytes)
{
    // Folding case makes "ABC" hash as "abc" and "PrintF" as "printf".
    EXPECT_EQ(llHashBytesInsensitive("ABC", 3), llHashBytes("abc", 3));
    EXPECT_EQ(llHashBytesInsensitive("PrintF", 6), 0x77905a6u);
    // 0xC0 lowers to 0xE0; high bytes enter the hash sign-extended.
    EXPECT_EQ(llHashBytesInsensitive("\xC0\xC9"
                                     "abc",
                                     5),
              0xf010873u);
    // The same lowered bytes give a different value through llHashBytes, which takes them
    // unsigned, while the insensitive form takes them sign-extended.
    EXPECT_EQ(llHashBytes("\xE0\xE9"
                          "abc",
                          5),
              0xeef783u);
    EXPECT_LT(llHashBytesInsensitive("\xff\xff\xff\xff\xff\xff\xff\xff", 8), 1u << 28);
}

TEST(MHash, ConstructionSizesTheStores)
{
    // The table has 73 buckets of exact narrow text and does not own its values.
    MHashClass table(73, MHASH_KEY_TEXTA, 0);
    ASSERT_TRUE(table.mok());
    // 1.2 times the bucket count: 87 entries, a step of twice that, factor 1.5.
    EXPECT_EQ(table.entries.store->capacity, 87u * sizeof(hashentry));
    EXPECT_EQ(table.entries.store->growstep, 174u * sizeof(hashentry));
    EXPECT_FLOAT_EQ(table.entries.store->growfactor, 1.5f);
    // The entry count starts at the bucket count, with each bucket marked HASHENTRY_EMPTY, and
    // overflow entries are appended from index 73 on.
    EXPECT_EQ(table.entries.count, 73u);
    for (uint32_t i = 0; i < 73; ++i) {
        EXPECT_EQ(table.entries[i].next, HASHENTRY_EMPTY);
    }
    // The key store waits for the first key: 5 bytes per bucket, constant step.
    ASSERT_NE(table.keystore, nullptr);
    // 73 buckets * 5 bytes = 365.
    EXPECT_EQ(table.keystore->growstep, 365u);
    EXPECT_EQ(table.keystore->mgetstartpointer(), nullptr);

    MHashClass integers(73, MHASH_KEY_INT, 0);
    EXPECT_TRUE(integers.mok());
    // Integer keys need no key store.
    EXPECT_EQ(integers.keystore, nullptr);

    MHashClass unknown(73, -5, 0);
    // An unknown kind leaves the table unusable: mok is false, and add and find both return 0.
    EXPECT_FALSE(unknown.mok());
    EXPECT_EQ(unknown.madd("a", 1), 0);
    EXPECT_EQ(unknown.mfind("a", nullptr), 0);

    MHashClass none(0, MHASH_KEY_TEXTA, 0);  // no buckets: one bucket
    EXPECT_TRUE(none.mok());
    EXPECT_EQ(none.buckets, 1u);
    EXPECT_EQ(none.madd("a", 1), 1);
}

TEST(MHash, DuplicatesGoBehindTheFirst)
{
    MHashClass table(73, MHASH_KEY_TEXTA, 0);
    // A second add under the same key is not rejected. It takes the first overflow entry, index
    // 73, linked from the bucket, and find still returns the first value.
    EXPECT_EQ(table.madd("sprite", 1), 1);
    EXPECT_EQ(table.madd("sprite", 2), 1);
    EXPECT_EQ(table.entries.count, 74u);
    uintptr_t value = 0;
    EXPECT_EQ(table.mfind("sprite", &value), 1);
    EXPECT_EQ(value, 1u);
    const uint32_t bucket = table.mhash("sprite");
    EXPECT_EQ(table.entries[bucket].next, 73);
    // HASHENTRY_END closes the chain.
    EXPECT_EQ(table.entries[73].next, HASHENTRY_END);
    EXPECT_EQ(table.entries[73].value, 2u);
    // mgetkey returns the copy of the key kept for that entry.
    EXPECT_STREQ(static_cast<const char*>(table.mgetkey(73)), "sprite");
}

TEST(MHash, MissingKeysLeaveTheValueUntouched)
{
    MHashClass table(7, MHASH_KEY_TEXTA, 0);
    uintptr_t value = 77;
    // A miss returns 0 and leaves value at 77, both on an empty table and after an add.
    EXPECT_EQ(table.mfind("nothing", &value), 0);
    table.madd("a", 1);
    EXPECT_EQ(table.mfind("b", &value), 0);
    EXPECT_EQ(table.mfind("A", &value), 0);  // exact table
    EXPECT_EQ(value, 77u);
    // nullptr may be passed for the value when only presence matters.
    EXPECT_EQ(table.mfind("a", nullptr), 1);
}

TEST(MHash, EmptyTextKeysAreRefused)
{
    MHashClass narrow(73, MHASH_KEY_TEXTA_INSENSITIVE, 0);
    MHashClass wide(73, MHASH_KEY_TEXTW, 0);
    // Empty text and a null narrow pointer are refused with 0, and mhash returns 0 for empty text.
    // No entry and no key bytes are added.
    EXPECT_EQ(narrow.madd("", 1), 0);
    EXPECT_EQ(wide.madd(u"", 1), 0);
    EXPECT_EQ(narrow.madd(static_cast<const char*>(nullptr), 1), 0);
    EXPECT_EQ(narrow.mhash(""), 0u);
    EXPECT_EQ(wide.mhash(u""), 0u);
    EXPECT_EQ(narrow.mfind("", nullptr), 0);
    EXPECT_EQ(narrow.entries.count, 73u);
    EXPECT_EQ(narrow.keystore->size, 0u);
}

TEST(MHash, TextKindsCompareAsTheirKindSays)
{
    struct Probe {
        int32_t kind;
        const void* stored;
        const void* lookup;
        bool found;
    };
    const Probe probes[] = {
        {MHASH_KEY_TEXTA, "Arial", "Arial", true},
        {MHASH_KEY_TEXTA, "Arial", "ARIAL", false},
        {MHASH_KEY_TEXTA_INSENSITIVE, "Arial", "ARIAL", true},
        {MHASH_KEY_TEXTA_INSENSITIVE, "\xC9t\xE9", "\xE9T\xC9", true},
        {MHASH_KEY_TEXTW, u"Arial", u"Arial", true},
        {MHASH_KEY_TEXTW, u"Arial", u"ARIAL", false},
        {MHASH_KEY_TEXTW_INSENSITIVE, u"Arial", u"ARIAL", true},
        // Outside the Windows-1252 range each unit is lowered before hashing.
        {MHASH_KEY_TEXTW_INSENSITIVE, u"\u041F\u0420\u0418\u0412\u0415\u0422", u"\u043F\u0440\u0438\u0432\u0435\u0442",
         true},
        {MHASH_KEY_TEXTW_INSENSITIVE, u"\u0141\u00D3D\u0179", u"\u0142\u00F3d\u017A", true},
        {MHASH_KEY_TEXTW_INSENSITIVE, u"Arial", u"Arial Black", false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.kind);
        // Each probe uses a fresh table of 513 buckets. For a match, both spellings must land in
        // the same bucket before the comparison can find them.
        MHashClass table(513, p.kind, 0);
        ASSERT_EQ(table.madd(p.stored, 5), 1);
        if (p.found) {
            EXPECT_EQ(table.mhash(p.stored), table.mhash(p.lookup));
        }
        uintptr_t value = 0;
        EXPECT_EQ(table.mfind(p.lookup, &value), p.found ? 1 : 0);
        EXPECT_EQ(value, p.found ? 5u : 0u);
    }
}

TEST(MHash, IntegerKeysLiveInTheEntries)
{
    MHashClass table(11, MHASH_KEY_INT, 0);
    // Integer keys, including 0 and -1, are kept as they are in the entry's key field.
    EXPECT_EQ(table.madd(0, 100), 1);
    EXPECT_EQ(table.madd(-1, 101), 1);
    EXPECT_EQ(table.madd(65536, 102), 1);
    uintptr_t value = 0;
    EXPECT_EQ(table.mfind(0, &value), 1);
    EXPECT_EQ(value, 100u);
    EXPECT_EQ(table.mfind(-1, &value), 1);
    EXPECT_EQ(value, 101u);
    EXPECT_EQ(table.mfind(65536, &value), 1);
    EXPECT_EQ(value, 102u);
    EXPECT_EQ(table.mfind(1, &value), 0);
    // -1 is kept as its 32-bit pattern 0xFFFFFFFF.
    EXPECT_EQ(table.entries[table.mhash(-1)].key, 0xFFFFFFFFu);
    // The pointer form passes the integer in place of the key.
    EXPECT_EQ(table.mfind(reinterpret_cast<const void*>(intptr_t(-1)), &value), 1);
    // An integer table keeps no key copy, so mgetkey returns nullptr.
    EXPECT_EQ(table.mgetkey(table.mhash(0)), nullptr);
}

TEST(MHash, ByteStringKeysOfFixedLength)
{
    // A positive kind of 6 makes every key a fixed 6-byte string. Such keys may contain zeros and
    // are compared over all 6 bytes.
    MHashClass table(31, 6, 0);
    const uint8_t a[6] = {1, 0, 2, 0, 3, 0};
    const uint8_t b[6] = {1, 0, 2, 0, 3, 1};
    EXPECT_EQ(table.madd(a, 1), 1);
    EXPECT_EQ(table.madd(b, 2), 1);
    EXPECT_EQ(table.keystore->size, 12u);  // copied without terminator
    uintptr_t value = 0;
    EXPECT_EQ(table.mfind(b, &value), 1);
    EXPECT_EQ(value, 2u);
    // The bucket is the byte hash modulo the bucket count.
    EXPECT_EQ(table.mhash(a), llHashBytes(a, 6) % 31);
    // A null key is refused.
    EXPECT_EQ(table.madd(nullptr, 3), 0);
}

TEST(MHash, ManyKeysSurviveGrowthAndCanBeListed)
{
    // Without msetgrowth the table keeps 7 buckets, so 1993 of the 2000 keys go to overflow
    // entries.
    MHashClass table(7, MHASH_KEY_TEXTW_INSENSITIVE, 0);
    const int kKeys = 2000;
    for (int i = 0; i < kKeys; ++i) {
        const std::u16string key =
            u"Name" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(i / 26 + 1, u'x');
        ASSERT_EQ(table.madd(key.c_str(), uintptr_t(i)), 1);
    }
    // The lookups flip the case of every letter, which the insensitive kind must still match.
    for (int i = 0; i < kKeys; ++i) {
        const std::u16string key =
            u"NAME" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(i / 26 + 1, u'X');
        uintptr_t value = 0;
        ASSERT_EQ(table.mfind(key.c_str(), &value), 1) << i;
        EXPECT_EQ(value, uintptr_t(i));
    }
    int used = 0;
    // Unused entries keep HASHENTRY_EMPTY, so counting the other entries counts the stored pairs.
    for (uint32_t i = 0; i < table.entries.count; ++i) {
        if (table.entries[i].next != HASHENTRY_EMPTY) {
            ++used;
        }
    }
    EXPECT_EQ(used, kKeys);
    EXPECT_EQ(table.entries.count, uint32_t(kKeys));  // all 7 buckets used, the rest overflow
}

// A growing table: more buckets once it holds more than the load per
// bucket, every key still found, the first of equal keys still first.
TEST(MHash, GrowingTablesRebuildAndKeepFindingTheFirst)
{
    MHashClass ids(101, MHASH_KEY_INT, 0);
    // msetgrowth(2) lets the table rebuild with more buckets once it holds more than 2 pairs per
    // bucket.
    ids.msetgrowth(2);
    ASSERT_EQ(ids.madd(7, 1), 1);
    ASSERT_EQ(ids.madd(7, 2), 1);  // a second pair under the same key
    const int kKeys = 20000;
    for (int i = 8; i < kKeys; ++i) {
        ASSERT_EQ(ids.madd(i, uintptr_t(i) * 10), 1);
    }
    ASSERT_EQ(ids.madd(7, 3), 1);  // after the rebuilds
    // The 20000 - 8 integer keys plus the three pairs under 7 make 19995 pairs.
    EXPECT_EQ(ids.mused(), uint32_t(kKeys - 8 + 3));
    EXPECT_GT(ids.buckets, uint32_t(kKeys) / 2);
    EXPECT_LE(ids.mused(), ids.buckets * 2);
    // The bucket counts the rebuilds reach here are odd.
    EXPECT_EQ(ids.buckets % 2, 1u);  // 101, 203, 407, ...
    uintptr_t value = 0;
    ASSERT_EQ(ids.mfind(7, &value), 1);
    EXPECT_EQ(value, 1u);
    for (int i = 8; i < kKeys; ++i) {
        ASSERT_EQ(ids.mfind(i, &value), 1) << i;
        ASSERT_EQ(value, uintptr_t(i) * 10);
    }
    EXPECT_EQ(ids.mfind(kKeys, &value), 0);
    EXPECT_EQ(ids.mfind(-7, &value), 0);

    // The three pairs under 7 share one chain, in the order they were added.
    std::vector<uintptr_t> sevens;
    // The walk starts at 7's bucket and follows next until a negative marker ends the chain,
    // skipping any other keys that share it.
    for (uint32_t j = ids.mhash(7);;) {
        ASSERT_NE(ids.entries[j].next, HASHENTRY_EMPTY);
        if (ids.entries[j].key == 7) sevens.push_back(ids.entries[j].value);
        if (ids.entries[j].next < 0) break;
        j = uint32_t(ids.entries[j].next);
    }
    EXPECT_EQ(sevens, (std::vector<uintptr_t>{1, 2, 3}));

    // Listing the entries meets every pair once.
    uint32_t listed = 0;
    for (uint32_t i = 0; i < ids.entries.count; ++i) {
        if (ids.entries[i].next != HASHENTRY_EMPTY) ++listed;
    }
    EXPECT_EQ(listed, ids.mused());
}

TEST(MHash, GrowingTablesOfStoredKeys)
{
    // Byte strings, case-insensitive wide text, owned values: the keys stay
    // in the key store through the rebuilds, and each value is freed once.
    MHashClass bytes(3, 12, 0);
    // A load of 1 rebuilds once the pairs outnumber the buckets.
    bytes.msetgrowth(1);
    MHashClass names(3, MHASH_KEY_TEXTW_INSENSITIVE, 1);
    names.msetgrowth(1);
    const int kKeys = 500;
    for (int i = 0; i < kKeys; ++i) {
        uint8_t key[12] = {};
        // The loop index fills the first 4 bytes of each 12-byte key and the rest stay zero, so
        // every key differs.
        std::memcpy(key, &i, sizeof i);
        ASSERT_EQ(bytes.madd(key, uintptr_t(i)), 1);
        const std::u16string name = u"Font" + std::u16string(size_t(i % 7) + 1, char16_t(u'A' + i % 26)) +
                                    std::u16string(1, char16_t(u'0' + i / 26));
        // names owns its values, so each 8-byte block must be freed once when the table is
        // destroyed, even after the rebuilds.
        ASSERT_EQ(names.madd(name.c_str(), reinterpret_cast<uintptr_t>(llMemAlloc(8))), 1);
    }
    EXPECT_GE(bytes.buckets, uint32_t(kKeys));
    EXPECT_GE(names.buckets, uint32_t(kKeys) / 2);
    for (int i = 0; i < kKeys; ++i) {
        uint8_t key[12] = {};
        std::memcpy(key, &i, sizeof i);
        uintptr_t value = 0;
        ASSERT_EQ(bytes.mfind(key, &value), 1) << i;
        EXPECT_EQ(value, uintptr_t(i));
        std::u16string name = u"FONT" + std::u16string(size_t(i % 7) + 1, char16_t(u'a' + i % 26)) +
                              std::u16string(1, char16_t(u'0' + i / 26));
        EXPECT_EQ(names.mfind(name.c_str(), nullptr), 1) << i;
    }
}

TEST(MHash, TablesKeepTheirBucketCountUnlessAllowedToGrow)
{
    MHashClass table(5, MHASH_KEY_INT, 0);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(table.madd(i, 1), 1);
    }
    // No growth was allowed, so 5 buckets carry all 100 pairs through their chains.
    EXPECT_EQ(table.buckets, 5u);
    EXPECT_EQ(table.entries.count, 100u);
    EXPECT_EQ(table.mused(), 100u);
}

TEST(MHash, PointerValuesKeepAllSixtyFourBits)
{
    MHashClass table(5, MHASH_KEY_TEXTA, 0);
    // A value wider than 32 bits checks that the value field keeps a full uintptr_t.
    const uintptr_t big = uintptr_t(0x7fffdeadbeefULL);
    table.madd("p", big);
    uintptr_t value = 0;
    ASSERT_EQ(table.mfind("p", &value), 1);
    EXPECT_EQ(value, big);
}

TEST(MHash, OwnedValuesAreFreedOnceAndOthersLeftAlone)
{
    {
        MHashClass owning(3, MHASH_KEY_TEXTA, 1);
        for (int i = 0; i < 10; ++i) {
            const std::string key = "k" + std::to_string(i);
            owning.madd(key.c_str(), reinterpret_cast<uintptr_t>(llMemAlloc(16)));
        }
        owning.madd("null", 0);
        // Leaving the scope frees the ten blocks (the sanitizer reports a leak
        // or a double free otherwise).
    }
    void* block = llMemAlloc(16);
    {
        MHashClass borrowing(3, MHASH_KEY_TEXTA, 0);
        // A table built with 0 does not own its values, so the block outlives it and is still
        // written and freed by the test.
        borrowing.madd("b", reinterpret_cast<uintptr_t>(block));
    }
    std::memset(block, 0, 16);  // still ours
    llMemFree(block);
}

}  // namespace
