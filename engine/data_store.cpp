// The variable store: entries in one growable buffer, chained per bucket of
// the name hash; values in a second buffer that only grows.
#include "engine/data_store.h"

#include <atomic>
#include <cstdint>
#include <ctime>

#include "foundation/data_marks.h"
#include "foundation/formatter.h"
#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "foundation/tick_count.h"

namespace {

// Offsets into the buffers are 32-bit signed values.
constexpr uint32_t kMaxOffset = 0x7fffffffu;

// Makes every store's seed differ, also for stores created in the same
// second on different threads.
std::atomic<uint32_t> storeSeedCounter{0};

// A name may start with a letter, '_' or '&', but not with a digit.
int IsNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'&'; }

// After the first character '#', '$', '.', '[' and ']' are allowed too, so cell names such as
// name$column.row pass; '&' is allowed only first.
int IsNameChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#' || c == u'$' ||
           c == u'.' || c == u'[' || c == u']' || c == u'_';
}

// A name that could be a data set's cell (name$column.row).
int HasDollar(const char16_t* name)
{
    // StoreEntry and DeleteEntry keep dollarentries equal to the number of named entries that pass
    // this test.
    for (; *name; name++)
        if (*name == u'$') return 1;
    return 0;
}

// SetTextTo's targets other than a cell of the cell store.
constexpr int32_t kByName = -1;     // a cell or an entry, as the name resolves
constexpr int32_t kEntryOnly = -2;  // an entry whatever the name

// Store identities, never used twice in a process (0 is none).
std::atomic<uint64_t> storeIdentities{1};
// Relaxed order suffices, since only distinct values are needed.
uint64_t NextStoreIdentity() { return storeIdentities.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

// Scratch gets half of valueBytes but at least 128 bytes: valueBytes 100 gives 128, 4096 gives
// 2048. The entry buffer starts with room for entryCount entries.
DataStoreClass::DataStoreClass(uint32_t entryCount, uint32_t valueBytes)
    : entries(entryCount * uint32_t(sizeof(datastoreentry)), entryCount * uint32_t(sizeof(datastoreentry)), 2.0f),
      values(valueBytes, valueBytes, 2.0f),
      scratch(valueBytes / 2 < 128 ? 128 : valueBytes / 2, valueBytes / 2 < 128 ? 128 : valueBytes / 2, 2.0f),
      buckets(nullptr),
      bucketcount(0),
      columnnames(512, 1024, 1.5f),
      columncells(256, 512, 1.5f),
      columncount(0),
      dollarentries(0),
      datasetrow(-1),
      colorresult(0),
      deferredsource(nullptr),
      deferredcontext(nullptr),
      identity(NextStoreIdentity())
{
    entries.mcreate();
    values.mcreate();
    scratch.mcreate();
    columnnames.mcreate();
    llMemSet(&cellentry, 0, sizeof(cellentry));
    buckettable.msetowner(&buckets);
    ResetBuckets(kBucketCount);
    datasetname[0] = 0;

    // The counter adds 7919 per store, so stores seeded in the same second and tick still get
    // different seeds; the sum may wrap, as uint32_t arithmetic allows.
    uint32_t seed = uint32_t(time(nullptr)) + uint32_t(llRandom()) + llTickCount() + storeSeedCounter.fetch_add(7919u);
    llRandomSeed(&random, seed);
    MakeRandomDigits(sessionrandom);
}

DataStoreClass::~DataStoreClass()
{
    // Column names of an open data set are owned by the store.
    const uint8_t* block = columnnames.mgetstartpointer();
    if (block) {
        for (uint32_t i = 0; i < columncount && (i + 1) * sizeof(char16_t*) <= columnnames.size; i++) {
            char16_t* name;
            llMemCopy(&name, block + i * sizeof(char16_t*), sizeof(name));
            llMemFree(name);
        }
    }
}

// Six digits from two draws of 0-999: the draw below 500 comes first.
void DataStoreClass::MakeRandomDigits(char16_t* out)
{
    // Each draw is cut to 0-999 and printed zero-padded to three digits by precision 3: first 42
    // and second 873 give "042873", first 731 and second 15 give "015731".
    unsigned first = unsigned(llRandomNext(&random)) % 1000u;
    unsigned second = unsigned(llRandomNext(&random)) % 1000u;
    char text[16];
    if (first < 500)
        llSPrintfA(text, sizeof(text), "%.*u%.*u", 3, first, 3, second);
    else
        llSPrintfA(text, sizeof(text), "%.*u%.*u", 3, second, 3, first);
    llStrConvertWA(out, text, 7 * 2, u' ');
}

void DataStoreClass::SetSessionRandom(const char16_t* digits)
{
    llStrCopyNW(sessionrandom, digits ? digits : u"", int(sizeof(sessionrandom)));
}

datastoreentry* DataStoreClass::EntryAt(int32_t offset) const
{
    // Null for -1 (end of chain, not found) and for any offset whose whole entry is not inside the
    // buffer, so EntryAt(FindEntry(name)) is null for an absent name. The pointer holds only until
    // the entries buffer next grows.
    if (offset < 0 || !entries.buffer || uint32_t(offset) + sizeof(datastoreentry) > entries.size) return nullptr;
    return reinterpret_cast<datastoreentry*>(entries.buffer + offset);
}

int DataStoreClass::ResetBuckets(uint32_t count)
{
    // When the table cannot grow, the old count is kept and its chains are still cleared; 0 only
    // when there is no table at all.
    if (!buckettable.mreserve(count * uint32_t(sizeof(int32_t)))) {
        if (!bucketcount) return 0;
        count = bucketcount;  // the table there is stays
    }
    buckettable.mfill(0, 0xff, count * uint32_t(sizeof(int32_t)));
    bucketcount = count;
    return 1;
}

void DataStoreClass::GrowBuckets()
{
    // count includes emptied slots, so deleted names still push the table to grow.
    const uint32_t count = entries.size / uint32_t(sizeof(datastoreentry));
    // Grows once there are more than two entries per bucket: 31 buckets and a 63rd entry give 63
    // buckets. The cap keeps the grown table's bytes within a 31-bit offset.
    if (count <= bucketcount * 2 || bucketcount > (kMaxOffset - 1) / 8) return;
    const uint32_t grown = bucketcount * 2 + 1;
    if (!buckettable.mreserve(grown * uint32_t(sizeof(int32_t)))) return;
    ResetBuckets(grown);
    // Chained anew in entry order, so every chain keeps its order.
    int32_t* tails = nullptr;
    MFileClass tailtable;
    if (tailtable.mreserve(grown * uint32_t(sizeof(int32_t)))) {
        tailtable.mfill(0, 0xff, grown * uint32_t(sizeof(int32_t)));
        tails = reinterpret_cast<int32_t*>(tailtable.mgetstartpointer());
    }
    // Every slot loses its link; emptied slots are left out of all chains, so StoreEntry, which
    // reuses only slots it meets in a chain, no longer reuses them.
    for (uint32_t i = 0; i < count; i++) {
        const int32_t offset = int32_t(i * sizeof(datastoreentry));
        datastoreentry* e = EntryAt(offset);
        e->next = -1;
        if (!e->name[0]) continue;
        const uint32_t bucket = llHashStrLowercaseW(e->name, bucketcount);
        if (!tails) {
            // Without room for the tails: in front (the order within a chain
            // does not decide any lookup, as names are unique).
            e->next = buckets[bucket];
            buckets[bucket] = offset;
        } else if (tails[bucket] < 0) {
            buckets[bucket] = offset;
            tails[bucket] = offset;
        } else {
            EntryAt(tails[bucket])->next = offset;
            tails[bucket] = offset;
        }
    }
}

int32_t DataStoreClass::FindEntry(const char16_t* name) const
{
    // -1 for a missing, empty or too-long name, or before any table exists.
    if (!name || !name[0] || llStrLenW(name) > kMaxNameLength || !bucketcount) return -1;
    int32_t offset = buckets[llHashStrLowercaseW(name, bucketcount)];
    while (offset >= 0) {
        const datastoreentry* e = EntryAt(offset);
        if (!e) return -1;
        // Hash and compare both ignore case, so "Total" and "total" are one entry; emptied slots
        // are passed over.
        if (e->name[0] && llStrCmpInsensitiveW(e->name, name)) return offset;
        offset = e->next;
    }
    return -1;
}

// Appends a value on an even offset. The bytes may lie inside the values
// buffer itself (a value copied from another variable).
int DataStoreClass::AppendValue(const void* bytes, uint32_t length, int32_t* offset)
{
    // Values start on even offsets so text can be read as char16_t: a buffer of 7 bytes gets a
    // zero pad byte and the value lands at 8.
    uint32_t start = values.size + (values.size & 1u);
    if (start > kMaxOffset || length > kMaxOffset - start) return 0;

    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    int inside = 0;
    uint32_t sourceOffset = 0;
    // A source inside the buffer is kept as an offset, because mgrow may move the buffer and leave
    // the pointer pointing at freed memory.
    if (source && values.buffer && source >= values.buffer && source < values.buffer + values.size) {
        inside = 1;
        sourceOffset = uint32_t(source - values.buffer);
    }

    // The buffer only grows: a value that outgrows its room is appended anew and its old bytes
    // stay in place.
    values.mseek(values.size);
    if (!values.mgrow(start - values.size + length)) return 0;
    if (inside) source = values.buffer + sourceOffset;
    if (start != values.size) values.mputc(0);
    // Without bytes the room is left zeroed, for the caller to fill.
    if (length && source)
        values.mwrite(source, length);
    else if (length)
        values.mfill(start, 0, length);
    *offset = int32_t(start);
    return 1;
}

int DataStoreClass::SetVar(const char16_t* name, const void* bytes, uint32_t length)
{
    return SetVarFlagged(name, bytes, length, 0);
}

int DataStoreClass::SetVarFlagged(const char16_t* name, const void* bytes, uint32_t length, uint32_t flags)
{
    // Null bytes are accepted only with length 0, storing an empty value.
    if (!bytes && length) return 0;
    return StoreValue(name, bytes, length, flags) ? 1 : 0;
}

uint8_t* DataStoreClass::StoreValue(const char16_t* name, const void* bytes, uint32_t length, uint32_t flags)
{
    int32_t column, row;
    // A name the cell store resolves to a column and row becomes a cell, any other an entry. The
    // pointer returned lies in the values buffer and holds until it next grows.
    if (name && cells.Resolve(name, &column, &row)) return StoreCell(column, row, bytes, length, flags);
    return StoreEntry(name, bytes, length, flags);
}

uint8_t* DataStoreClass::StoreCell(int32_t column, int32_t row, const void* bytes, uint32_t length, uint32_t flags)
{
    changes++;
    char16_t name[kMaxNameLength + 1];
    DataSetCell* cell = cells.Reach(column, row);
    // The name is built when the cell has no slot in reach, or when any entry name holds '$', so
    // that an entry of the same name can be deleted.
    if (!cell || dollarentries) {
        if (!cells.MakeName(column, row, name)) return nullptr;
        // Out of the column's reach: an entry of its own.
        if (!cell) return StoreEntry(name, bytes, length, flags);
        // A name is a cell or an entry, never both.
        DeleteEntry(name);
    }
    // That bit of valuelength marks outside data, so a length reaching it cannot be kept.
    if (length >= DataSetCellStore::kCellOutsideData) return nullptr;
    const uint32_t held = cell->valuelength & ~DataSetCellStore::kCellOutsideData;
    // The room held is only the last length: a 20-byte value overwritten with 12 bytes keeps 12,
    // and a later 16-byte value is appended anew.
    if (cell->valueoffset < 0 || length > held) {
        int32_t valueOffset;
        if (!AppendValue(bytes, length, &valueOffset)) return nullptr;
        // Counted only when the cell gets its first value, matching the count DeleteVar takes
        // back.
        if (cell->valueoffset < 0) cells.CountCell(column, 1);
        cell->valueoffset = valueOffset;
    } else if (length && bytes) {
        llMemMove(values.buffer + cell->valueoffset, bytes, length);
    } else if (length) {
        llMemSet(values.buffer + cell->valueoffset, 0, length);
    }
    cell->valuelength = length | ((flags & kEntryOutsideData) ? DataSetCellStore::kCellOutsideData : 0u);
    return values.buffer + cell->valueoffset;
}

uint8_t* DataStoreClass::StoreEntry(const char16_t* name, const void* bytes, uint32_t length, uint32_t flags)
{
    changes++;
    if (!name || !name[0] || !bucketcount) return nullptr;
    int nameLength = llStrLenW(name);
    if (nameLength > kMaxNameLength) return nullptr;
    // The name may point into the entries buffer, which may move below.
    char16_t ownName[kMaxNameLength + 1];
    llStrCopyNW(ownName, name, int(sizeof(ownName)));

    uint32_t bucket = llHashStrLowercaseW(ownName, bucketcount);
    int32_t found = -1, reusable = -1, last = -1;
    // The matching entry wins; otherwise the first emptied slot met in the chain is reused,
    // keeping its link and value room, and else a new entry is appended at the chain's end.
    for (int32_t offset = buckets[bucket]; offset >= 0;) {
        datastoreentry* e = EntryAt(offset);
        if (!e) break;
        if (e->name[0]) {
            if (llStrCmpInsensitiveW(e->name, ownName)) {
                found = offset;
                break;
            }
        } else if (reusable < 0) {
            reusable = offset;
        }
        last = offset;
        offset = e->next;
    }

    int32_t target = found >= 0 ? found : reusable;
    if (target < 0) {
        if (entries.size > kMaxOffset - sizeof(datastoreentry)) return nullptr;
        datastoreentry fresh;
        llMemSet(&fresh, 0, sizeof(fresh));
        fresh.valueoffset = -1;
        fresh.valuelength = 0;
        fresh.next = -1;
        entries.mseek(entries.size);
        if (entries.mwrite(&fresh, sizeof(fresh)) != sizeof(fresh)) return nullptr;
        target = int32_t(entries.size - sizeof(fresh));
        if (last < 0)
            buckets[bucket] = target;
        else
            EntryAt(last)->next = target;
    }

    datastoreentry* e = EntryAt(target);
    if (e->valueoffset < 0 || length > e->valuelength) {
        int32_t valueOffset;
        if (!AppendValue(bytes, length, &valueOffset)) return nullptr;
        e = EntryAt(target);
        e->valueoffset = valueOffset;
    } else if (length && bytes) {
        llMemMove(values.buffer + e->valueoffset, bytes, length);
    } else if (length) {
        llMemSet(values.buffer + e->valueoffset, 0, length);
    }
    e->valuelength = length;
    // Flags are replaced, so any entry write clears kEntryDeferred; SetVarDeferred sets it after
    // writing.
    e->flags = flags;
    if (found < 0) {
        llStrCopyNW(e->name, ownName, int(sizeof(e->name)));
        if (HasDollar(ownName)) dollarentries++;
        GrowBuckets();  // with the new entry named
    }
    return values.buffer + e->valueoffset;
}

int DataStoreClass::SetVarString(const char16_t* name, const char16_t* value)
{
    // A null value deletes the variable and still returns 1.
    if (!value) {
        DeleteVar(name);
        return 1;
    }
    return SetTextTo(name, kByName, 0, value);
}

int DataStoreClass::SetPieceTo(const char16_t* name, int32_t column, int32_t row, const char16_t* a, const char16_t* b)
{
    // The piece needs a closing zero that [a, b) lacks; scratch is also used by AddColumnToList,
    // so its contents do not survive this call.
    scratch.mclear();
    const uint32_t bytes = uint32_t(b - a) * 2;
    if ((bytes && scratch.mwrite(a, bytes) != bytes) || !scratch.mputwc(0)) return 0;
    return SetTextTo(name, column, row, reinterpret_cast<const char16_t*>(scratch.mgetstartpointer()));
}

int DataStoreClass::SetTextTo(const char16_t* name, int32_t column, int32_t row, const char16_t* value)
{
    uint32_t length = uint32_t(llStrLenW(value));
    if (length >= kMaxOffset / 2) return 0;
    char16_t* bare = nullptr;
    uint32_t flags = 0;
    // Marked text is stored without its marks and flagged kEntryOutsideData; the marks are
    // stripped in a copy, not in the caller's text.
    if (llHasDataMarksW(value)) {
        bare = llStrDupW(value);
        if (!bare) return 0;
        length = llStripDataMarksW(bare);
        value = bare;
        flags = kEntryOutsideData;
    }
    const uint32_t bytes = (length + 1) * 2;
    int ok;
    // column >= 0 is a cell-store column, kEntryOnly forces an entry, and kByName (or the -1 of a
    // failed registration) resolves the name.
    if (column >= 0)
        ok = StoreCell(column, row, value, bytes, flags) != nullptr;
    else if (column == kEntryOnly)
        ok = StoreEntry(name, value, bytes, flags) != nullptr;
    else
        ok = SetVarFlagged(name, value, bytes, flags);
    llMemFree(bare);
    return ok;
}

int DataStoreClass::SetVarOutside(const char16_t* name, const char16_t* value)
{
    const uint32_t length = value ? uint32_t(llStrLenW(value)) : 0;
    // Unlike SetVarString, a null value is refused rather than deleting.
    if (!value || length >= kMaxOffset / 2) return 0;
    uint8_t* bytes = StoreValue(name, value, (length + 1) * 2, kEntryOutsideData);
    if (!bytes) return 0;
    // The marks are handled in the stored copy, which is always flagged as outside data.
    llReplaceDataMarksW(reinterpret_cast<char16_t*>(bytes));
    return 1;
}

int DataStoreClass::SetVarOutsideU8(const char16_t* name, const char* value)
{
    if (!value) return 0;
    // Counted, then decoded once into its place in the store.
    const int units = llStrLenWU8(value);
    if (units < 0 || uint32_t(units) >= kMaxOffset / 2 - 1) return 0;
    uint8_t* bytes = StoreValue(name, nullptr, (uint32_t(units) + 1) * 2, kEntryOutsideData);
    if (!bytes) return 0;
    char16_t* text = reinterpret_cast<char16_t*>(bytes);
    llStrConvertWU8(text, value, (units + 1) * 2);
    llReplaceDataMarksW(text);
    return 1;
}

datastoreentry* DataStoreClass::GetEntry(const char16_t* name)
{
    checkBuiltIns(name);
    int32_t column, row;
    // A cell's value is reported through the single cellentry member, so the pointer returned for
    // one cell is overwritten by the next cell lookup; the outside-data bit moves from the length
    // into flags.
    if (cells.Resolve(name, &column, &row)) {
        const DataSetCell* cell = cells.Find(column, row);
        if (cell && cell->valueoffset >= 0) {
            cells.MakeName(column, row, cellentry.name);
            cellentry.valueoffset = cell->valueoffset;
            cellentry.valuelength = cell->valuelength & ~DataSetCellStore::kCellOutsideData;
            cellentry.flags = (cell->valuelength & DataSetCellStore::kCellOutsideData) ? kEntryOutsideData : 0;
            cellentry.next = -1;
            return &cellentry;
        }
    }
    int32_t offset = FindEntry(name);
    datastoreentry* e = EntryAt(offset);
    if (e && (e->flags & kEntryDeferred)) {
        // The flag is cleared before the source runs, so this entry is computed only once.
        ComputeDeferred(offset);
        e = EntryAt(offset);  // the entry stays where it is; the buffer may move
        // A source that stored a data set's cell of the name moved it there.
        if (e && !e->name[0]) return GetEntry(name);
    }
    return e;
}

void DataStoreClass::SetDeferredSource(DataStoreDeferredSource source, void* context)
{
    deferredsource = source;
    deferredcontext = context;
}

int DataStoreClass::SetVarDeferred(const char16_t* name, const char16_t* standIn)
{
    if (!standIn) return 0;
    // Only an entry can wait for its value: a cell of the name gives way.
    int32_t column, row;
    // A name resolving to a cell has its cell deleted and the text written with kEntryOnly, so the
    // flag below lands on an entry.
    if (cells.Resolve(name, &column, &row)) {
        DeleteVar(name);
        if (!SetTextTo(name, kEntryOnly, 0, standIn)) return 0;
    } else if (!SetVarString(name, standIn)) {
        return 0;
    }
    datastoreentry* e = EntryAt(FindEntry(name));
    if (!e) return 0;
    // Set after the write, since StoreEntry replaces the flags.
    e->flags |= kEntryDeferred;
    changes++;
    return 1;
}

int DataStoreClass::IsDeferred(const char16_t* name) const
{
    const datastoreentry* e = EntryAt(FindEntry(name));
    return e && (e->flags & kEntryDeferred) ? 1 : 0;
}

void DataStoreClass::ComputeDeferred(int32_t offset)
{
    datastoreentry* e = EntryAt(offset);
    if (!e) return;
    // Cleared first: a source that reads the variable gets the stand-in.
    e->flags &= ~kEntryDeferred;
    changes++;
    if (!deferredsource) return;
    char16_t name[kMaxNameLength + 1];
    // Copied because the source may write to the store and move the entries buffer.
    llStrCopyNW(name, e->name, int(sizeof(name)));
    deferredsource(deferredcontext, this, name);
}

const uint8_t* DataStoreClass::GetVarBin(const char16_t* name, uint32_t* length)
{
    datastoreentry* e = GetEntry(name);
    if (!e || e->valueoffset < 0 || !values.buffer) return nullptr;
    if (length) *length = e->valuelength;
    return values.buffer + e->valueoffset;
}

const char16_t* DataStoreClass::GetVarString(const char16_t* name)
{
    uint32_t length = 0;
    const uint8_t* bytes = GetVarBin(name, &length);
    // Text is whole UTF-16 units ending in a zero unit; values start on even
    // offsets, so the pointer is aligned.
    if (!bytes || length < 2 || (length & 1u) || bytes[length - 1] || bytes[length - 2]) return nullptr;
    return reinterpret_cast<const char16_t*>(bytes);
}

int DataStoreClass::GetVarDouble(const char16_t* name, double* out)
{
    const char16_t* text = GetVarString(name);
    if (!text) return 0;
    return llStrToDoubleW(text, out) ? 1 : 0;
}

int DataStoreClass::DeleteVar(const char16_t* name)
{
    checkBuiltIns(name);
    int32_t column, row;
    if (cells.Resolve(name, &column, &row)) {
        DataSetCell* cell = cells.Find(column, row);
        // The value bytes stay in the values buffer; only the cell's link to them is dropped.
        if (cell && cell->valueoffset >= 0) {
            cell->valueoffset = -1;
            changes++;
            cell->valuelength = 0;
            cells.CountCell(column, -1);
            return 1;
        }
    }
    return DeleteEntry(name);
}

int DataStoreClass::DeleteEntry(const char16_t* name)
{
    datastoreentry* e = EntryAt(FindEntry(name));
    if (!e) return 0;
    if (HasDollar(e->name)) dollarentries--;
    changes++;
    // The slot stays in its chain with an empty name, so StoreEntry can reuse it and its value
    // room for a later name of the same bucket.
    e->name[0] = 0;
    return 1;
}

int DataStoreClass::CopyFrom(const DataStoreClass& other)
{
    // Entries, values, cells and the bucket table are copied byte for byte, so every offset stays
    // valid; the open data set, the deferred source and the random state are not copied.
    if (&other == this) return 1;
    changes++;
    entries.mclear();
    values.mclear();
    int ok = 1;
    if (other.entries.size && entries.mwrite(other.entries.buffer, other.entries.size) != other.entries.size) ok = 0;
    if (ok && other.values.size && values.mwrite(other.values.buffer, other.values.size) != other.values.size) ok = 0;
    // Reserved before the cells are copied, so the bucket write below has its room.
    if (ok && !buckettable.mreserve(other.bucketcount * uint32_t(sizeof(int32_t)))) ok = 0;
    if (ok && !cells.CopyFrom(other.cells)) ok = 0;
    // On failure this store is left empty, not as it was, with its bucket chains cleared.
    if (!ok) {
        entries.mclear();
        values.mclear();
        cells.Clear();
        dollarentries = 0;
        ResetBuckets(bucketcount);
        return 0;
    }
    buckettable.mclear();
    buckettable.mwrite(other.buckets, other.bucketcount * uint32_t(sizeof(int32_t)));
    bucketcount = other.bucketcount;
    dollarentries = other.dollarentries;
    return 1;
}

int DataStoreClass::CheckName(const char16_t* text, int mustExist)
{
    if (!text) return 0;
    const char16_t* p = text;
    // An optional '{' opens the name, which ends at the end of the text or at '}'; text after '}'
    // is not checked.
    if (*p == u'{') p++;
    if (!IsNameStart(*p)) return 0;
    p++;
    while (*p && *p != u'}') {
        if (!IsNameChar(*p)) return 0;
        p++;
    }
    if (p - text > kMaxNameLength) return 0;
    if (!mustExist) return 1;
    char16_t name[kMaxNameLength + 1];
    // GetRefName drops '{' and a leading '&', so "{&total}" is looked up as "total".
    GetRefName(text, name);
    return GetEntry(name) ? 1 : 0;
}

int DataStoreClass::GetRefName(const char16_t* reference, char16_t* outName)
{
    const char16_t* p = reference ? reference : u"";
    // '&' is dropped after '{' or at the start: "{&total}", "&total" and "total}" all give
    // "total".
    if (*p == u'{') {
        p++;
        if (*p == u'&') p++;
    } else if (*p == u'&') {
        p++;
    }
    int n = 0;
    while (p[n] && p[n] != u'}') {
        // outName needs kMaxNameLength + 1 units; a longer name leaves its first kMaxNameLength
        // characters there and returns 0.
        if (n == kMaxNameLength) {
            outName[n] = 0;
            return 0;
        }
        outName[n] = p[n];
        n++;
    }
    outName[n] = 0;
    return 1;
}
