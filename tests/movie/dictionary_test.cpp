/*
 * Tests DictionaryClass, which maps character ids to entries that hold movie objects. Add hands
 * out ordinary ids from 1, temporary ids from 65536 and requested ids, and reports when ordinary
 * ids run out. It shares identical shapes through their keys, keeps entries at fixed addresses and
 * registers case-insensitive export names, and CreateRoot adds a root with id 0.
 * CollectDependencies must list a character and each id it references once, so that a backwards
 * walk meets every id after the ids it needs, with cycles cut.
 */
#include "movie/dictionary.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "movie/button.h"
#include "movie/movie_clip.h"
#include "movie/shape.h"

namespace {

// Squares of the same size draw the same commands, so their keys match; that is what the sharing
// tests rely on.
ShapeClass* NewSquare(int32_t size)
{
    ShapeClass* shape = new ShapeClass();
    shape->SetSolidFill(0xff0000, SHAPE_SIDE_LEFT, 0);
    shape->Rectangle(0, 0, size, size, 1);
    return shape;
}

// In Add's arguments, the id pointer carries the requested id in and the assigned id out: -1 asks
// for the next ordinary id and -2 for a temporary one. The arguments after it are optional entry
// and index outputs, whether to register the object's key, and an optional key output.
int32_t AddObject(DictionaryClass& dict, MovieObjectClass* object, int32_t requested = -1, int reuse = 0)
{
    int32_t id = requested;
    // This helper insists on DICT_ADDED, so tests that expect DICT_EXISTS or exhaustion call Add
    // directly.
    int result = dict.Add(object, reuse, &id, nullptr, nullptr, 1, nullptr);
    EXPECT_EQ(result, DICT_ADDED);
    return id;
}

// CollectDependencies returns how many ids it wrote, each as 4 bytes at the list's position; these
// are copied from the buffer start into a vector.
std::vector<int32_t> Dependencies(DictionaryClass& dict, int32_t id)
{
    MFileClass list(64);
    int n = dict.CollectDependencies(id, &list);
    std::vector<int32_t> ids(static_cast<size_t>(n));
    if (n > 0) llMemCopy(ids.data(), list.mgetstartpointer(), 4u * static_cast<uint32_t>(n));
    return ids;
}

void Place(MovieClipClass* clip, uint32_t id, MovieObjectClass* object)
{
    // Each placement goes to the clip's next free depth, so placing one id twice makes two places
    // that CollectIds reports.
    ASSERT_EQ(clip->AddPlace(PLACE_ID, clip->NextDepth(), id, object, nullptr, nullptr, nullptr, 0, 0, nullptr), 1);
}

// Walking the list backwards (the writer's order) meets each id after the
// ids its character references.
void ExpectDependenciesFirst(DictionaryClass& dict, const std::vector<int32_t>& list)
{
    std::vector<int32_t> defined;
    // The walk runs from the end of the list toward the start. For the list {a, c, b, s} it visits
    // s, b, c, a, and each reference must already be in defined.
    for (size_t i = list.size(); i > 0; --i) {
        int32_t id = list[i - 1];
        DictionaryEntry* entry = dict.FindById(id);
        ASSERT_NE(entry, nullptr);
        MFileClass refs(64);
        int n = entry->object->CollectIds(&refs);
        for (int k = 0; k < n; ++k) {
            int32_t ref = 0;
            llMemCopy(&ref, refs.mgetstartpointer() + 4 * k, 4);
            if (ref == id) continue;  // a clip that places itself
            bool seen = false;
            for (int32_t d : defined) seen = seen || d == ref;
            // A reference to a character still being defined is a cycle.
            bool pending = false;
            // With j + 1 < i this scans indices 0 to i - 2, the ids that the backwards walk has
            // not reached yet.
            for (size_t j = 0; j + 1 < i; ++j) pending = pending || list[j] == ref;
            EXPECT_TRUE(seen || pending) << "id " << id << " needs " << ref;
        }
        for (int32_t d : defined) EXPECT_NE(d, id) << "id listed twice";
        defined.push_back(id);
    }
}

}  // namespace

TEST(Dictionary, OrdinaryAndTemporaryIdsRestartAfterClear)
{
    DictionaryClass dict;
    EXPECT_EQ(AddObject(dict, new MovieClipClass()), 1);
    EXPECT_EQ(AddObject(dict, new MovieClipClass()), 2);
    EXPECT_EQ(AddObject(dict, new MovieClipClass()), 3);
    // Passing -2 takes temporary ids from 65536 upward, counted apart from the ordinary ids 1, 2,
    // 3.
    EXPECT_EQ(AddObject(dict, new MovieClipClass(), -2), 65536);
    EXPECT_EQ(AddObject(dict, new MovieClipClass(), -2), 65537);
    EXPECT_EQ(AddObject(dict, new MovieClipClass(), 500), 500);
    EXPECT_EQ(dict.EntryCount(), 6u);
    dict.Clear();
    EXPECT_EQ(dict.EntryCount(), 0u);
    EXPECT_EQ(dict.FindById(1), nullptr);
    EXPECT_EQ(AddObject(dict, new MovieClipClass()), 1);
    EXPECT_EQ(AddObject(dict, new MovieClipClass(), -2), 65536);
    // A null id pointer asks for the next ordinary id.
    DictionaryEntry* entry = nullptr;
    int32_t index = -1;
    // With a null id pointer, the next ordinary id is 2 after Clear (1 is taken). Its index is 2,
    // because id 1 sits at index 0 and 65536 at index 1.
    EXPECT_EQ(dict.Add(new MovieClipClass(), 0, nullptr, &entry, &index, 0, nullptr), DICT_ADDED);
    EXPECT_EQ(entry->object->id, 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(entry->families, 0x3b);
}

TEST(Dictionary, OrdinaryIdsRunOutWithALoggedError)
{
    DictionaryClass dict;
    EnvStoreClass env;
    dict.SetEnvironment(&env);
    // Ordinary ids 1 to 65000 are handed out in order. The next request fails with
    // DICT_IDS_EXHAUSTED, NextId turns -1 and exactly one error record is logged.
    for (int i = 1; i <= 65000; ++i) {
        int32_t id = -1;
        ASSERT_EQ(dict.Add(new MovieObjectClass(), 0, &id, nullptr, nullptr, 0, nullptr), DICT_ADDED);
        ASSERT_EQ(id, i);
    }
    MovieObjectClass* extra = new MovieObjectClass();
    int32_t id = -1;
    EXPECT_EQ(dict.Add(extra, 0, &id, nullptr, nullptr, 0, nullptr), DICT_IDS_EXHAUSTED);
    EXPECT_EQ(extra->id, -1);  // not taken: the caller deletes it
    // Add did not take the refused object and left its id at -1, so the test deletes it itself.
    extra->Delete(1);
    EXPECT_EQ(dict.NextId(), -1);
    ASSERT_EQ(env.GetLogCount(), 1u);
    EXPECT_EQ(env.GetLogRecordAt(0)->code, kDictionaryIdsExhaustedCode);
    EXPECT_EQ(env.GetLogRecordAt(0)->flags, 1);
    // Temporary and explicit ids still work.
    id = -2;
    EXPECT_EQ(dict.Add(new MovieObjectClass(), 0, &id, nullptr, nullptr, 0, nullptr), DICT_ADDED);
    EXPECT_EQ(id, 65536);
    dict.Clear();
    // Clear restarts the ordinary counter after exhaustion.
    EXPECT_EQ(dict.NextId(), 1);
}

TEST(Dictionary, SharesIdenticalShapesByKey)
{
    DictionaryClass dict;
    // With reuse and key registration, the first square's key is stored for later lookups.
    int32_t first = AddObject(dict, NewSquare(100), -1, 1);

    ShapeClass* same = NewSquare(100);
    int32_t id = -1;
    DictionaryEntry* entry = nullptr;
    ObjectKey key{};
    // An equal square added with reuse is not stored. Add returns DICT_EXISTS, the existing id and
    // entry, and the key through the last argument.
    EXPECT_EQ(dict.Add(same, 1, &id, &entry, nullptr, 1, &key), DICT_EXISTS);
    EXPECT_EQ(id, first);
    EXPECT_EQ(entry, dict.FindById(first));
    EXPECT_EQ(key.tag, 2u);
    same->Delete(1);  // refused: stays with its creator

    // Without reuse a new entry is made; the key hash still returns the first.
    ShapeClass* copy = NewSquare(100);
    int32_t second = AddObject(dict, copy, -1, 0);
    EXPECT_NE(second, first);
    // The key lookup keeps the first object registered for a key, even after an equal object gets
    // its own entry.
    EXPECT_EQ(dict.FindObjectByKey(&copy->key)->id, first);

    // A different drawing is not shared.
    EXPECT_NE(AddObject(dict, NewSquare(200), -1, 1), first);

    // Without key registration the key is zeroed and never found.
    ShapeClass* unregistered = NewSquare(300);
    id = -1;
    // With registration off, Add zeroes the key. The next equal square therefore finds no match
    // and is added as a new entry.
    EXPECT_EQ(dict.Add(unregistered, 1, &id, nullptr, nullptr, 0, nullptr), DICT_ADDED);
    EXPECT_TRUE(ObjectKeyIsZero(unregistered->key));
    EXPECT_EQ(dict.Add(NewSquare(300), 1, &id, nullptr, nullptr, 1, nullptr), DICT_ADDED);
}

// Reuse has no effect on clips and buttons: four adds give four entries with distinct ids.
TEST(Dictionary, KindsWithoutKeyAreNeverShared)
{
    DictionaryClass dict;
    int32_t a = AddObject(dict, new MovieClipClass(), -1, 1);
    int32_t b = AddObject(dict, new MovieClipClass(), -1, 1);
    int32_t c = AddObject(dict, new ButtonClass(), -1, 1);
    int32_t d = AddObject(dict, new ButtonClass(), -1, 1);
    EXPECT_NE(a, b);
    EXPECT_NE(c, d);
    EXPECT_EQ(dict.EntryCount(), 4u);
}

TEST(Dictionary, ReleasedEntryIsNotShared)
{
    DictionaryClass dict;
    DictionaryEntry* entry = nullptr;
    int32_t id = -1;
    ASSERT_EQ(dict.Add(NewSquare(10), 1, &id, &entry, nullptr, 1, nullptr), DICT_ADDED);
    // ReleaseEntry clears the entry's object but leaves the entry findable by id. GetObject then
    // returns null, and an equal square added later gets a new id.
    dict.ReleaseEntry(entry);
    EXPECT_EQ(entry->object, nullptr);
    EXPECT_EQ(dict.GetObject(id, 0), nullptr);
    EXPECT_NE(dict.FindById(id), nullptr);
    int32_t again = -1;
    EXPECT_EQ(dict.Add(NewSquare(10), 1, &again, nullptr, nullptr, 1, nullptr), DICT_ADDED);
    EXPECT_NE(again, id);
}

TEST(Dictionary, GetObjectChecksKind)
{
    DictionaryClass dict;
    int32_t id = AddObject(dict, NewSquare(10));
    EXPECT_EQ(dict.GetObject(id, OBJECT_MOVIECLIP), nullptr);
    ASSERT_NE(dict.GetObject(id, 0), nullptr);
    EXPECT_EQ(dict.GetObject(id, OBJECT_SHAPE)->kind, OBJECT_SHAPE);
    EXPECT_EQ(dict.GetObject(999, 0), nullptr);
    // EntryAt indexes entries in insertion order. With one entry, only index 0 is valid, and
    // negative indices give null.
    EXPECT_EQ(dict.EntryAt(1), nullptr);
    EXPECT_NE(dict.EntryAt(0), nullptr);
    EXPECT_EQ(dict.EntryAt(-1), nullptr);
}

TEST(Dictionary, RequestedIdTakenTwiceFindsTheFirst)
{
    DictionaryClass dict;
    MovieClipClass* first = new MovieClipClass();
    MovieClipClass* second = new MovieClipClass();
    AddObject(dict, first, 7);
    // Requesting id 7 twice makes two entries. Lookup by id returns the first, and the second is
    // still reachable through EntryAt(1).
    AddObject(dict, second, 7);
    EXPECT_EQ(dict.GetObject(7, 0), first);
    // The second entry still gets its export name registered.
    ASSERT_EQ(dict.SetExportName(dict.EntryAt(1), "second"), 1);
    EXPECT_EQ(dict.FindByExportName("SECOND"), dict.EntryAt(1));
}

// Ids below 65536 are found through a table indexed by id, the others
// through the id hash; both keep the first mapping of an id given twice.
TEST(Dictionary, IdsOfEveryRangeFindTheirFirstEntry)
{
    DictionaryClass dict;
    std::vector<MovieObjectClass*> objects;
    // The 3000 ordinary ids and 65535 go through the id-indexed table, while 65536 and 70000 go
    // through the hash. 65535 and 70000 are each added twice to check that the first mapping wins.
    for (int i = 0; i < 3000; ++i) {
        objects.push_back(new MovieObjectClass());
        ASSERT_EQ(AddObject(dict, objects.back()), i + 1);
    }
    MovieObjectClass* lastSlot = new MovieObjectClass();
    MovieObjectClass* lastSlotAgain = new MovieObjectClass();
    MovieObjectClass* beyond = new MovieObjectClass();
    MovieObjectClass* beyondAgain = new MovieObjectClass();
    MovieObjectClass* temporary = new MovieObjectClass();
    AddObject(dict, lastSlot, 65535);
    AddObject(dict, lastSlotAgain, 65535);
    AddObject(dict, beyond, 70000);
    AddObject(dict, beyondAgain, 70000);
    EXPECT_EQ(AddObject(dict, temporary, -2), 65536);

    for (int i = 0; i < 3000; ++i) ASSERT_EQ(dict.GetObject(i + 1, 0), objects[size_t(i)]) << i + 1;
    EXPECT_EQ(dict.GetObject(65535, 0), lastSlot);
    EXPECT_EQ(dict.GetObject(70000, 0), beyond);
    EXPECT_EQ(dict.GetObject(65536, 0), temporary);
    // The missing ids cover gaps next to stored ids, the ends of each range, and negative and
    // extreme values.
    for (int32_t missing : {0, 3001, 40000, 65534, 65537, 69999, -1, INT32_MAX})
        EXPECT_EQ(dict.FindById(missing), nullptr) << missing;

    dict.Clear();
    // Clear empties both the table and the hash, and the next ordinary id is again 1.
    for (int32_t gone : {1, 3000, 65535, 65536, 70000}) EXPECT_EQ(dict.FindById(gone), nullptr) << gone;
    MovieObjectClass* fresh = new MovieObjectClass();
    EXPECT_EQ(AddObject(dict, fresh), 1);
    EXPECT_EQ(dict.GetObject(1, 0), fresh);
}

// Entries are handed out from blocks: an entry a caller holds stays where it
// is however many characters follow, until the dictionary is cleared.
TEST(Dictionary, EntriesStayWhereTheyAreAsTheDictionaryGrows)
{
    // Two rounds show that after Clear the dictionary gives the same guarantees again.
    DictionaryClass dict;
    for (int round = 0; round < 2; ++round) {
        std::vector<DictionaryEntry*> held;
        std::vector<MovieObjectClass*> objects;
        for (int i = 0; i < 9000; ++i) {
            objects.push_back(new MovieObjectClass());
            int32_t id = -1;
            DictionaryEntry* entry = nullptr;
            ASSERT_EQ(dict.Add(objects.back(), 0, &id, &entry, nullptr, 1, nullptr), DICT_ADDED);
            ASSERT_NE(entry, nullptr);
            held.push_back(entry);
        }
        for (size_t i = 0; i < held.size(); ++i) {
            ASSERT_EQ(held[i]->object, objects[i]) << i;
            ASSERT_EQ(dict.FindById(int32_t(i) + 1), held[i]) << i;
            // Ids were assigned in order, so the entry at index i is the one for id i + 1.
            ASSERT_EQ(dict.EntryAt(int32_t(i)), held[i]) << i;
        }
        // The released entry keeps its address and id mapping; only its object becomes null.
        dict.ReleaseEntry(held[17]);
        EXPECT_EQ(held[17]->object, nullptr);
        EXPECT_EQ(dict.FindById(18), held[17]);
        dict.Clear();
        EXPECT_EQ(dict.EntryCount(), 0u);
    }
}

TEST(Dictionary, ExportNamesAreCaseInsensitive)
{
    DictionaryClass dict;
    DictionaryEntry* entry = nullptr;
    ASSERT_EQ(dict.Add(new MovieClipClass(), 0, nullptr, &entry, nullptr, 0, nullptr), DICT_ADDED);
    ASSERT_EQ(dict.SetExportName(entry, "MyClip"), 1);
    // The name is stored as given, while lookups through the narrow or wide functions ignore
    // letter case.
    EXPECT_STREQ(entry->object->exportName, "MyClip");
    EXPECT_EQ(dict.FindByExportName("myclip"), entry);
    EXPECT_EQ(dict.FindByExportNameW(u"MYCLIP"), entry);
    EXPECT_EQ(dict.FindByExportName("other"), nullptr);
    // An empty name returns 0, and so does an entry whose object is null.
    EXPECT_EQ(dict.SetExportName(entry, ""), 0);
    DictionaryEntry released{nullptr, 1};
    EXPECT_EQ(dict.SetExportName(&released, "x"), 0);

    // A 300-character wide name behaves like its Windows-1252 form.
    std::string narrow;
    std::u16string wide;
    for (int i = 0; i < 300; ++i) {
        narrow += static_cast<char>('a' + i % 26);
        wide += static_cast<char16_t>(u'A' + i % 26);
    }
    narrow[150] = static_cast<char>(0x80);  // the euro sign
    wide[150] = u'\u20ac';
    DictionaryEntry* longEntry = nullptr;
    ASSERT_EQ(dict.Add(new MovieClipClass(), 0, nullptr, &longEntry, nullptr, 0, nullptr), DICT_ADDED);
    ASSERT_EQ(dict.SetExportName(longEntry, narrow.c_str()), 1);
    // The wide lookup must match the whole 300-character name, including the non-ASCII character
    // at position 150, in any letter case.
    EXPECT_EQ(dict.FindByExportNameW(wide.c_str()), longEntry);
}

// CreateRoot adds a movie clip with id 0. A second call returns 1 and keeps the same entry, the
// root takes no ordinary id (the next add still gets 1), and Clear removes it.
TEST(Dictionary, CreateRootOnceWithIdZero)
{
    DictionaryClass dict;
    ASSERT_EQ(dict.CreateRoot(), 1);
    ASSERT_NE(dict.Root(), nullptr);
    EXPECT_EQ(dict.Root()->id, 0);
    EXPECT_EQ(dict.GetObject(0, OBJECT_MOVIECLIP), dict.Root());
    DictionaryEntry* root = dict.RootEntry();
    EXPECT_EQ(dict.CreateRoot(), 1);
    EXPECT_EQ(dict.RootEntry(), root);
    EXPECT_EQ(AddObject(dict, new MovieClipClass()), 1);
    dict.Clear();
    EXPECT_EQ(dict.RootEntry(), nullptr);
}

// The requested id always comes first, even when no entry has that id.
TEST(DictionaryDependencies, CharacterWithoutReferencesListsItself)
{
    DictionaryClass dict;
    int32_t id = AddObject(dict, NewSquare(10));
    EXPECT_EQ(Dependencies(dict, id), std::vector<int32_t>{id});
    // An unknown id is listed too (the writer skips it).
    EXPECT_EQ(Dependencies(dict, 4242), std::vector<int32_t>{4242});
}

// Here b places the shape, c places b and the shape, and a places b, c and b again. The result
// must name each id once.
TEST(DictionaryDependencies, SharedSubClipsAreListedOnceAfterTheirNeeds)
{
    DictionaryClass dict;
    ShapeClass* shape = NewSquare(10);
    int32_t s = AddObject(dict, shape);
    MovieClipClass* b = new MovieClipClass();
    int32_t bId = AddObject(dict, b);
    MovieClipClass* c = new MovieClipClass();
    int32_t cId = AddObject(dict, c);
    MovieClipClass* a = new MovieClipClass();
    int32_t aId = AddObject(dict, a);
    Place(b, static_cast<uint32_t>(s), shape);
    Place(c, static_cast<uint32_t>(bId), b);
    Place(c, static_cast<uint32_t>(s), shape);
    Place(a, static_cast<uint32_t>(bId), b);
    Place(a, static_cast<uint32_t>(cId), c);
    Place(a, static_cast<uint32_t>(bId), b);

    std::vector<int32_t> list = Dependencies(dict, aId);
    // The given id first; backwards: shape, b, c, then a.
    EXPECT_EQ(list, (std::vector<int32_t>{aId, cId, bId, s}));
    ExpectDependenciesFirst(dict, list);
}

TEST(DictionaryDependencies, DeepSharingStaysLinear)
{
    DictionaryClass dict;
    // Each clip places the next one twice: a naive walk lists 2^30 ids.
    const int kDepth = 30;
    std::vector<MovieClipClass*> clips;
    std::vector<int32_t> ids;
    for (int i = 0; i < kDepth; ++i) {
        clips.push_back(new MovieClipClass());
        ids.push_back(AddObject(dict, clips.back()));
    }
    // Each clip places the next one twice. The list must still hold the 30 ids once each, from the
    // outermost clip to the deepest.
    for (int i = 0; i + 1 < kDepth; ++i) {
        Place(clips[i], static_cast<uint32_t>(ids[i + 1]), clips[i + 1]);
        Place(clips[i], static_cast<uint32_t>(ids[i + 1]), clips[i + 1]);
    }
    std::vector<int32_t> list = Dependencies(dict, ids[0]);
    ASSERT_EQ(list.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(list.front(), ids[0]);
    EXPECT_EQ(list.back(), ids[kDepth - 1]);
    ExpectDependenciesFirst(dict, list);
}

TEST(DictionaryDependencies, CyclesAreCut)
{
    DictionaryClass dict;
    ShapeClass* shape = NewSquare(10);
    int32_t s = AddObject(dict, shape);
    MovieClipClass* self = new MovieClipClass();
    int32_t selfId = AddObject(dict, self);
    // A clip placing itself is skipped, so only the shape follows it in the list.
    Place(self, static_cast<uint32_t>(selfId), self);
    Place(self, static_cast<uint32_t>(s), shape);
    EXPECT_EQ(Dependencies(dict, selfId), (std::vector<int32_t>{selfId, s}));

    // Two clips placing each other, and a button showing the first.
    MovieClipClass* x = new MovieClipClass();
    MovieClipClass* y = new MovieClipClass();
    int32_t xId = AddObject(dict, x);
    int32_t yId = AddObject(dict, y);
    Place(x, static_cast<uint32_t>(yId), y);
    Place(y, static_cast<uint32_t>(xId), x);
    Place(y, static_cast<uint32_t>(s), shape);
    ButtonClass* button = new ButtonClass();
    // The button's up state shows x, and x and y place each other. The walk lists x and y once,
    // then the shape that y places.
    button->AddRecord(BUTTON_STATE_UP, xId, x, 1, nullptr, nullptr);
    int32_t buttonId = AddObject(dict, button);
    std::vector<int32_t> list = Dependencies(dict, buttonId);
    EXPECT_EQ(list, (std::vector<int32_t>{buttonId, xId, yId, s}));
}

TEST(DictionaryDependencies, AppendsAtTheListPosition)
{
    DictionaryClass dict;
    int32_t id = AddObject(dict, NewSquare(10));
    MFileClass list(64);
    int32_t marker = 77;
    list.mwrite(&marker, 4);
    EXPECT_EQ(dict.CollectDependencies(id, &list), 1);
    // Writing starts at the list's current position, after the 4-byte marker, so one id leaves the
    // position at 8.
    EXPECT_EQ(list.position, 8u);
}

TEST(DictionaryDependencies, OneReferenceListsBothOrWalks)
{
    // A clip placing one character: one that references nothing, an unknown
    // id, itself (the cycle is cut), and one that references another.
    DictionaryClass dict;
    ShapeClass* shape = NewSquare(10);
    int32_t s = AddObject(dict, shape);
    MovieClipClass* plain = new MovieClipClass();
    int32_t plainId = AddObject(dict, plain);
    Place(plain, static_cast<uint32_t>(s), shape);
    MovieClipClass* unknown = new MovieClipClass();
    int32_t unknownId = AddObject(dict, unknown);
    // The placed id 4242 has no entry and no object, yet it is still listed after the clip.
    Place(unknown, 4242u, nullptr);
    MovieClipClass* self = new MovieClipClass();
    int32_t selfId = AddObject(dict, self);
    Place(self, static_cast<uint32_t>(selfId), self);
    MovieClipClass* outer = new MovieClipClass();
    int32_t outerId = AddObject(dict, outer);
    Place(outer, static_cast<uint32_t>(plainId), plain);
    const struct {
        int32_t id;
        std::vector<int32_t> expected;
    } cases[] = {
        {plainId, {plainId, s}},
        {unknownId, {unknownId, 4242}},
        {selfId, {selfId}},
        {outerId, {outerId, plainId, s}},
    };
    for (const auto& c : cases) {
        MFileClass list(64);
        const int32_t marker = 77;
        list.mwrite(&marker, 4);
        const int n = dict.CollectDependencies(c.id, &list);
        ASSERT_EQ(n, static_cast<int>(c.expected.size())) << c.id;
        // The marker stays in place, and the position advances 4 bytes for each listed id.
        EXPECT_EQ(list.position, 4u + 4u * static_cast<uint32_t>(n)) << c.id;
        std::vector<int32_t> ids(c.expected.size());
        llMemCopy(ids.data(), list.mgetstartpointer() + 4, 4u * static_cast<uint32_t>(n));
        EXPECT_EQ(ids, c.expected) << c.id;
    }
}
