// Character dictionary: owns every character of one movie, gives them their
// ids and finds them by id, by content key and by export name. The root
// movie clip is the entry with id 0.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/log_codes.h"
#include "foundation/mfile.h"
#include "movie/dictionary_keys.h"
#include "movie/movie_object.h"

class MHashClass;
class EnvStoreClass;
class MovieClipClass;

// Output families an entry is defined for (bit n = family n); the Flash
// writer defines only entries with bit 0.
constexpr int32_t kDictionaryDefaultFamilies = 0x3b;

// Ordinary ids run from 1 to kLastOrdinaryId; temporary ids (characters
// written anew at each use) from kFirstTempId.
constexpr int32_t kLastOrdinaryId = 65000;
constexpr int32_t kFirstTempId = 0x10000;

// Add results.
enum DictionaryAddResult : int {
    DICT_ADDED = 1,
    DICT_EXISTS = 2,  // identical character returned; caller keeps (deletes) its object
    DICT_NO_MEMORY = -4,
    DICT_IDS_EXHAUSTED = -5,  // every ordinary id is taken (logged)
};

// The log codes of the "no character id left" error and of the warning
// that a reference cycle was cut: kDictionaryIdsExhaustedCode and
// kDictionaryCycleCode (engine/log_codes.h).

struct DictionaryEntry {
    MovieObjectClass* object;  // null after ReleaseEntry
    int32_t families;
};

class DictionaryClass {
public:
    DictionaryClass();
    ~DictionaryClass();

    DictionaryClass(const DictionaryClass&) = delete;
    DictionaryClass& operator=(const DictionaryClass&) = delete;

    // Where errors are logged (optional; not owned).
    void SetEnvironment(EnvStoreClass* environment) { env = environment; }

    // Adds a new character (see DictionaryAddResult). id: null or -1 asks for
    // the next ordinary id, -2 for the next temporary id, 0 or more is used as
    // given; on return it holds the id of the entry returned. With reuse and a
    // key, an existing character with that key is returned (result 2). With
    // registerKey the object's key is entered for later sharing; otherwise the
    // key is zeroed. outKey receives the object's key.
    int Add(MovieObjectClass* object, int reuse, int32_t* id, DictionaryEntry** outEntry, int32_t* outIndex,
            int registerKey, ObjectKey* outKey);

    // Deletes the entry's object (slot 0) and sets it to null; the entry, its
    // id and its registrations stay.
    void ReleaseEntry(DictionaryEntry* entry);

    // The next ordinary id (1 .. 65000) that is not claimed, or -1 once all
    // of them are taken.
    int32_t NextId();
    // Takes a given ordinary id out of turn (an imported movie keeps the ids
    // of its file where it can): 1 when the id is not handed out, claimed or
    // used yet and is now the caller's, so that NextId never gives it; 0
    // otherwise (also when memory runs out).
    int ClaimId(int32_t id);
    // The next temporary id (65536 upward).
    int32_t NextTempId();

    DictionaryEntry* FindById(int32_t id)
    {
        int32_t index = -1;
        return IndexOfId(id, &index) ? EntryAt(index) : nullptr;
    }
    DictionaryEntry* EntryAt(int32_t index)
    {
        return index < 0 || static_cast<uint32_t>(index) >= count ? nullptr : entryData[index];
    }
    uint32_t EntryCount() const { return count; }
    // The object of the first entry with the id when kind is 0 or matches.
    MovieObjectClass* GetObject(int32_t id, int32_t kind);
    DictionaryEntry* FindByKey(const ObjectKey* key);
    MovieObjectClass* FindObjectByKey(const ObjectKey* key);

    // Gives the entry's object the export name and registers it. 1; 0 when
    // the entry has no object, its id is unknown or the name cannot be stored.
    int SetExportName(DictionaryEntry* entry, const char* name);
    // Gives a registered export name to the entry's object instead of the
    // character that holds it (that one loses the name; the entry's object
    // takes it unless it has a name already, and is found by it from now
    // on). 1; 0 when the name is not registered or the entry has no object.
    int MoveExportName(const char* name, DictionaryEntry* entry);
    // Case-insensitive.
    DictionaryEntry* FindByExportName(const char* name);
    // The name converted to Windows-1252 (unmappable characters as blanks).
    DictionaryEntry* FindByExportNameW(const char16_t* name);

    // Fills the list (an MFileClass of 32-bit ids written at its position,
    // emptied by the caller) with the id and everything it references,
    // transitively, each id once. The given id is the first element, and
    // walking the list from its last element back to its first meets every
    // character after all the characters it needs (the order in which the
    // Flash writer defines them): it is the breadth-first list in which each
    // listed character appends the ids its CollectIds reports, with every
    // id kept at its last place only. A reference cycle is cut (a warning,
    // code kDictionaryCycleCode). Time and memory are linear in the
    // characters and references met. Returns the number of ids in the list
    // (0 when memory fails).
    int CollectDependencies(int32_t id, MFileClass* idList);

    // Creates the root movie clip with id 0 (1 also when one exists; 0 on
    // failure).
    int CreateRoot();
    DictionaryEntry* RootEntry() const { return root; }
    MovieClipClass* Root() const;

    // Deletes every object and entry; ids start again at 1 and 65536.
    void Clear();

    // --- fields ------------------------------------------------------------
    MFileClass entries;  // DictionaryEntry* in order of addition
    DictionaryEntry** entryData;
    uint32_t count;
    MHashClass* idHash;      // id -> entry index, for ids outside the id table
    MHashClass* exportHash;  // export name (case-insensitive) -> entry index
    DictionaryKeys keys;     // content key -> entry index
    int32_t nextId;
    int32_t nextTempId;
    DictionaryEntry* root;
    EnvStoreClass* env;
    // Entry index + 1 of each id below kFirstTempId (0: none). Ordinary ids
    // are handed out one after the other, so a table indexed by id finds
    // them at once, where the integer hash of such small numbers leaves
    // chains of several entries at any bucket count.
    MFileClass idTable;
    // One bit per ordinary id claimed out of turn (null until the first claim).
    uint8_t* claimedIds;
    // Characters refused because every ordinary id was taken (the error is
    // logged at the first): a reader that sees the count grow while an
    // element failed leaves that element out and goes on with the rest.
    uint32_t refusedAdds;

private:
    // Entries are handed out from blocks of many (the first of
    // kFirstEntryBlock entries, each later one twice the one before, up to
    // kLastEntryBlock), so that a character costs no allocation of its own
    // for its entry, and the entries go in a few frees. An entry stays where
    // it is until Clear.
    static constexpr uint32_t kFirstEntryBlock = 32;
    static constexpr uint32_t kLastEntryBlock = 4096;
    // The next free entry of the current block (a new block when it is
    // full), not yet taken; null when memory runs out.
    DictionaryEntry* FreeEntry();
    void FreeEntryBlocks();
    // The ids the character CollectDependencies lists reports, kept from
    // one call to the next so that its block is taken once.
    MFileClass listedIds;
    MFileClass entryBlocks;       // DictionaryEntry* of each block, in order
    DictionaryEntry* entryBlock;  // the current block
    uint32_t entryBlockUsed;      // entries taken from it
    uint32_t entryBlockSize;      // entries it holds

    // Maps the id to the entry index unless it is mapped already (lookups
    // keep finding the first mapping). 1, 0 when memory runs out.
    int RegisterId(int32_t id, int32_t index);
    // 1 and the entry index of the id's first mapping, 0 when it has none.
    // An id below kFirstTempId is read from the id table here.
    int IndexOfId(int32_t id, int32_t* index)
    {
        if (id < 0 || id >= kFirstTempId) return IndexOfHashedId(id, index);
        const uint32_t offset = static_cast<uint32_t>(id) * 4;
        if (offset + 4 > idTable.size) return 0;
        int32_t stored = 0;
        std::memcpy(&stored, idTable.mgetstartpointer() + offset, 4);
        if (stored == 0) return 0;
        *index = stored - 1;
        return 1;
    }
    // IndexOfId of an id outside the id table, through idHash.
    int IndexOfHashedId(int32_t id, int32_t* index);
    // The index of the entry (which holds an object), or -1.
    int32_t IndexOfEntry(DictionaryEntry* entry);
    void CreateHashes();
    void FreeHashes();
    int LookupIndex(MHashClass* hash, const void* key, int32_t* index);
};
