/*
 * Holds a movie's characters. Each entry is taken from block-allocated pools and listed by index
 * in `entries`. Ordinary ids map to indexes through a flat table; negative and temporary ids use a
 * hash. Export names map through a case-insensitive hash, and object keys through `keys`, so equal
 * characters can be shared. Add picks an id, lists the entry and then registers it; entries are
 * never unlisted, so indexes stay fixed. Clear releases every object and rebuilds the empty state
 * that the constructor ends with.
 */
#include "movie/dictionary.h"

#include <cstring>
#include <new>

#include "engine/env_store.h"
#include "foundation/memory.h"
#include "foundation/mhash.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "movie/movie_clip.h"
#include "movie/movie_names.h"

namespace {

// Starting bucket counts of the id hash and the export-name hash.
constexpr uint32_t kIdBuckets = 101;
constexpr uint32_t kExportBuckets = 29;
// The id hash starts at 101 buckets and grows past two entries per bucket.
// It maps to entry indexes, so its growth changes no id and no order of
// definition.
constexpr uint32_t kMaxChainLoad = 2;
// Growth of the id table (bytes; 1,024 ids).
constexpr uint32_t kIdTableStep = 4096;

}  // namespace

DictionaryClass::DictionaryClass()
    : entries(400, 800, 1.5f),
      entryData(nullptr),
      count(0),
      idHash(nullptr),
      exportHash(nullptr),
      nextId(1),
      nextTempId(kFirstTempId),
      root(nullptr),
      env(nullptr),
      idTable(kIdTableStep, kIdTableStep, 1.5f),
      claimedIds(nullptr),
      refusedAdds(0),
      listedIds(64, 256, 2.0f),
      entryBlocks(64, 64, 2.0f),
      entryBlock(nullptr),
      entryBlockUsed(0),
      entryBlockSize(0)
{
    // entryData is read as the array of listed entry pointers (Clear, IndexOfEntry), so it is tied
    // to the vector before the vector is created.
    entries.msetowner(&entryData);
    entries.mcreate();
    CreateHashes();
    Clear();
}

DictionaryClass::~DictionaryClass()
{
    Clear();
    FreeHashes();
    llMemFree(claimedIds);
    entries.msetowner<DictionaryEntry*>(nullptr);
}

void DictionaryClass::CreateHashes()
{
    idHash = new (std::nothrow) MHashClass(kIdBuckets, MHASH_KEY_INT, 0);
    if (idHash) idHash->msetgrowth(kMaxChainLoad);
    exportHash = new (std::nothrow) MHashClass(kExportBuckets, MHASH_KEY_TEXTA_INSENSITIVE, 0);
}

void DictionaryClass::FreeHashes()
{
    delete idHash;
    delete exportHash;
    idHash = nullptr;
    exportHash = nullptr;
}

// Objects are released before the blocks are freed, because ReleaseEntry reads each entry.
void DictionaryClass::Clear()
{
    for (uint32_t i = 0; i < count; ++i) ReleaseEntry(entryData[i]);
    FreeEntryBlocks();
    entries.mclear();
    count = 0;
    idTable.mclear();
    FreeHashes();
    // The hashes are rebuilt rather than emptied. If an allocation fails, a hash stays null, and
    // Add then refuses with DICT_NO_MEMORY.
    CreateHashes();
    keys.Clear();
    nextId = 1;
    nextTempId = kFirstTempId;
    root = nullptr;
    llMemFree(claimedIds);
    claimedIds = nullptr;
    refusedAdds = 0;
}

// Returns the next free slot of the current block without taking it; Add advances entryBlockUsed
// only once the entry is listed. Each new block doubles from kFirstEntryBlock up to
// kLastEntryBlock, and old blocks are kept, so entry pointers stay valid.
DictionaryEntry* DictionaryClass::FreeEntry()
{
    if (entryBlock && entryBlockUsed < entryBlockSize) return entryBlock + entryBlockUsed;
    const uint32_t size = entryBlockSize == 0                ? kFirstEntryBlock
                          : entryBlockSize < kLastEntryBlock ? 2 * entryBlockSize
                                                             : kLastEntryBlock;
    DictionaryEntry* block = static_cast<DictionaryEntry*>(llMemAlloc(size * sizeof(DictionaryEntry)));
    if (!block) return nullptr;
    // The block is recorded so that FreeEntryBlocks can free it. If recording fails, the block is
    // freed here so nothing leaks.
    if (entryBlocks.mwrite(&block, sizeof(block)) != sizeof(block)) {
        llMemFree(block);
        return nullptr;
    }
    entryBlock = block;
    entryBlockUsed = 0;
    entryBlockSize = size;
    return block;
}

void DictionaryClass::FreeEntryBlocks()
{
    const uint8_t* blocks = entryBlocks.mgetstartpointer();
    for (uint32_t offset = 0; blocks && offset + sizeof(DictionaryEntry*) <= entryBlocks.size;
         offset += sizeof(DictionaryEntry*)) {
        DictionaryEntry* block = nullptr;
        std::memcpy(&block, blocks + offset, sizeof(block));
        llMemFree(block);
    }
    entryBlocks.mclear();
    entryBlock = nullptr;
    entryBlockUsed = 0;
    entryBlockSize = 0;
}

// Skips claimed ids. With nextId 5 and ids 5 and 6 claimed, it returns 7 and leaves nextId at 8.
// Past kLastOrdinaryId it returns -1.
int32_t DictionaryClass::NextId()
{
    while (claimedIds && nextId <= kLastOrdinaryId && (claimedIds[nextId >> 3] >> (nextId & 7)) & 1) ++nextId;
    if (nextId > kLastOrdinaryId) return -1;
    return nextId++;
}

int DictionaryClass::ClaimId(int32_t id)
{
    // Only ids not yet reached by NextId and within the ordinary range can be claimed, so NextId
    // later steps over them.
    if (id < nextId || id > kLastOrdinaryId) return 0;
    if (!claimedIds) {
        // One bit per ordinary id, allocated zeroed on the first claim. Id 13 is bit 5 of byte 1.
        const uint32_t bytes = uint32_t(kLastOrdinaryId) / 8 + 1;
        claimedIds = static_cast<uint8_t*>(llMemAllocZero(bytes));
        if (!claimedIds) return 0;
    }
    uint8_t& bits = claimedIds[id >> 3];
    const uint8_t bit = uint8_t(1u << (id & 7));
    if (bits & bit) return 0;
    int32_t index = 0;
    if (IndexOfId(id, &index)) return 0;
    bits = uint8_t(bits | bit);
    return 1;
}

int32_t DictionaryClass::NextTempId()
{
    // Stopping at INT32_MAX keeps the increment from overflowing.
    if (nextTempId == INT32_MAX) return -1;
    return nextTempId++;
}

int DictionaryClass::LookupIndex(MHashClass* hash, const void* key, int32_t* index)
{
    uintptr_t value = 0;
    if (!hash || !hash->mfind(key, &value)) return 0;
    *index = static_cast<int32_t>(value);
    return 1;
}

int DictionaryClass::Add(MovieObjectClass* object, int reuse, int32_t* id, DictionaryEntry** outEntry,
                         int32_t* outIndex, int registerKey, ObjectKey* outKey)
{
    if (!object) return DICT_NO_MEMORY;
    int hasKey = object->ComputeKey() != 0;

    // With reuse, an object whose key matches a live entry is not added. The caller gets the
    // existing id and entry, and keeps its own object.
    if (reuse && hasKey) {
        DictionaryEntry* found = EntryAt(keys.Find(object->key));
        // A released entry has nothing left to share.
        if (found && found->object) {
            if (id) *id = found->object->id;
            if (outEntry) *outEntry = found;
            if (outKey) *outKey = object->key;
            return DICT_EXISTS;
        }
    }

    // A requested id of 0 or more is used as given, -2 asks for a temporary id, and any other
    // value asks for the next ordinary id.
    int32_t requested = id ? *id : -1;
    int32_t newId;
    if (requested >= 0)
        newId = requested;
    else if (requested == -2)
        newId = NextTempId();
    else
        newId = NextId();
    if (newId < 0) {
        // Only the first refused add is logged; refusedAdds counts them all.
        if (env && !refusedAdds++)
            env->Log(1, -1, kDictionaryIdsExhaustedCode,
                     u"No character id left: a movie holds at most %i characters, the later ones are left out",
                     kLastOrdinaryId);
        return DICT_IDS_EXHAUSTED;
    }
    if (!idHash || !exportHash) return DICT_NO_MEMORY;

    DictionaryEntry* entry = FreeEntry();
    if (!entry) return DICT_NO_MEMORY;
    entry->object = object;
    entry->families = kDictionaryDefaultFamilies;
    object->id = newId;

    int32_t index = static_cast<int32_t>(count);
    // The entry is taken once it is listed.
    if (entries.mwrite(&entry, sizeof(entry)) != sizeof(entry)) return DICT_NO_MEMORY;
    ++entryBlockUsed;
    ++count;

    // From here on the entry stays; a failed registration leaves it without
    // an object, so that the caller keeps (and deletes) its object.
    if (!RegisterId(newId, index)) {
        entry->object = nullptr;
        return DICT_NO_MEMORY;
    }
    if (hasKey && registerKey) {
        if (!keys.Add(object->key, index)) {
            entry->object = nullptr;
            return DICT_NO_MEMORY;
        }
    } else {
        // A key that is not registered is zeroed, so outKey reports no key.
        ObjectKeyZero(&object->key);
    }

    if (id) *id = newId;
    if (outEntry) *outEntry = entry;
    if (outIndex) *outIndex = index;
    if (outKey) *outKey = object->key;
    return DICT_ADDED;
}

void DictionaryClass::ReleaseEntry(DictionaryEntry* entry)
{
    if (!entry || !entry->object) return;
    entry->object->Delete(1);
    entry->object = nullptr;
}

// Ordinary ids go in the flat table, which stores index + 1 so that zero means unmapped. For
// example, id 5 at index 2 puts 3 at offset 20. An id that is already mapped keeps its first index
// and still reports success.
int DictionaryClass::RegisterId(int32_t id, int32_t index)
{
    if (id < 0 || id >= kFirstTempId) return idHash->madd(id, static_cast<uintptr_t>(index));
    const uint32_t offset = static_cast<uint32_t>(id) * 4;
    // The table reaches past the largest id registered to the next whole
    // step of it, so that ids handed out in turn grow it once a step; the
    // bytes it grows by are zero (no mapping).
    if (offset + 4 > idTable.size) {
        // Offset 4096 gives a reach of 8192, so the table grows by one whole 4096-byte step. If
        // the fill falls short, the registration fails.
        const uint32_t reach = (offset / kIdTableStep + 1) * kIdTableStep;
        idTable.mfill(idTable.size, 0, reach - idTable.size);
        if (offset + 4 > idTable.size) return 0;
    }
    uint8_t* slot = idTable.mgetstartpointer() + offset;
    int32_t stored = 0;
    std::memcpy(&stored, slot, 4);
    if (stored != 0) return 1;
    stored = index + 1;
    std::memcpy(slot, &stored, 4);
    return 1;
}

int DictionaryClass::IndexOfHashedId(int32_t id, int32_t* index)
{
    uintptr_t value = 0;
    if (!idHash || !idHash->mfind(id, &value)) return 0;
    *index = static_cast<int32_t>(value);
    return 1;
}

MovieObjectClass* DictionaryClass::GetObject(int32_t id, int32_t kind)
{
    DictionaryEntry* entry = FindById(id);
    if (!entry || !entry->object) return nullptr;
    if (kind != 0 && entry->object->kind != kind) return nullptr;
    return entry->object;
}

DictionaryEntry* DictionaryClass::FindByKey(const ObjectKey* key)
{
    if (!key) return nullptr;
    return EntryAt(keys.Find(*key));
}

MovieObjectClass* DictionaryClass::FindObjectByKey(const ObjectKey* key)
{
    DictionaryEntry* entry = FindByKey(key);
    return entry ? entry->object : nullptr;
}

// Tries the entry's id mapping first. When that id maps to another entry, because the first
// mapping of a repeated id is kept, it searches the list linearly.
int32_t DictionaryClass::IndexOfEntry(DictionaryEntry* entry)
{
    int32_t index = -1;
    if (!entry->object || !IndexOfId(entry->object->id, &index)) return -1;
    if (EntryAt(index) == entry) return index;
    // The id was given twice; find this entry itself.
    for (uint32_t i = 0; i < count; ++i)
        if (entryData[i] == entry) return static_cast<int32_t>(i);
    return -1;
}

int DictionaryClass::SetExportName(DictionaryEntry* entry, const char* name)
{
    if (!entry || !entry->object || !name || !exportHash) return 0;
    const int32_t index = IndexOfEntry(entry);
    if (index < 0) return 0;
    if (!entry->object->SetAlias(name)) return 0;
    // The alias is set before the hash entry is added.
    if (!exportHash->madd(name, static_cast<uintptr_t>(index))) return 0;
    return 1;
}

int DictionaryClass::MoveExportName(const char* name, DictionaryEntry* entry)
{
    DictionaryEntry* holder = FindByExportName(name);
    if (!holder || !entry || !entry->object) return 0;
    if (holder == entry) return 1;
    const int32_t index = IndexOfEntry(entry);
    if (index < 0) return 0;
    if (holder->object && holder->object->exportName && llStrCmpInsensitiveA(holder->object->exportName, name))
        holder->object->SetAlias(nullptr);
    // An entry that already has an export name keeps it; only the hash is pointed at this entry's
    // index.
    if (!entry->object->exportName && !entry->object->SetAlias(name)) return 0;
    return exportHash->mreplace(name, static_cast<uintptr_t>(index));
}

DictionaryEntry* DictionaryClass::FindByExportName(const char* name)
{
    if (!name) return nullptr;
    int32_t index = -1;
    // A miss retries with the name in its UTF-8 form, prefixed with the template mark or the
    // imported mark depending on the `lacking` character MovieNameUtf8 reports.
    if (LookupIndex(exportHash, name, &index)) return EntryAt(index);
    // A name held as UTF-8 is the same name in the other form: a template's
    // and an imported movie's mark differ (movie_names.h).
    char lacking = 0;
    const char* utf8 = MovieNameUtf8(name, &lacking);
    if (!utf8) return nullptr;
    const char* mark = lacking == '?' ? kUtf8TemplateNameMark : kUtf8NameMark;
    const size_t markBytes = lacking == '?' ? kUtf8TemplateNameMarkBytes : kUtf8NameMarkBytes;
    const size_t bytes = std::strlen(utf8);
    char* other = static_cast<char*>(llMemAlloc(markBytes + bytes + 1));
    if (!other) return nullptr;
    llMemCopy(other, mark, markBytes);
    llMemCopy(other + markBytes, utf8, bytes + 1);
    const int found = LookupIndex(exportHash, other, &index);
    llMemFree(other);
    return found ? EntryAt(index) : nullptr;
}

DictionaryEntry* DictionaryClass::FindByExportNameW(const char16_t* name)
{
    if (!name) return nullptr;
    int length = llStrLenW(name);
    // Names of up to 255 characters are converted into a stack buffer; longer ones use a heap copy
    // sized to the length.
    if (length <= 255) {
        char buffer[256];
        llStrConvertAW(buffer, name, sizeof(buffer), ' ');
        return FindByExportName(buffer);
    }
    char* copy = static_cast<char*>(llMemAlloc(static_cast<size_t>(length) + 1));
    if (!copy) return nullptr;
    llStrConvertAW(copy, name, length + 1, ' ');
    DictionaryEntry* entry = FindByExportName(copy);
    llMemFree(copy);
    return entry;
}

int DictionaryClass::CreateRoot()
{
    if (root) return 1;
    MovieClipClass* clip = new (std::nothrow) MovieClipClass();
    if (!clip) return 0;
    // Requesting id 0 makes Add give the root id 0 rather than a fresh ordinary id. It is added
    // without reuse or key registration.
    int32_t id = 0;
    DictionaryEntry* entry = nullptr;
    if (Add(clip, 0, &id, &entry, nullptr, 0, nullptr) != DICT_ADDED) {
        // Add leaves a refused object with its caller, so the clip is deleted here.
        clip->Delete(1);
        return 0;
    }
    root = entry;
    return 1;
}

MovieClipClass* DictionaryClass::Root() const
{
    // Returns null unless the root entry still holds an object and that object is a movie clip.
    if (!root || !root->object || root->object->kind != OBJECT_MOVIECLIP) return nullptr;
    return static_cast<MovieClipClass*>(root->object);
}
