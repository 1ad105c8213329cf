// MHashClass: the system's keyed lookup table. A chained hash table with a
// fixed number of buckets whose entries live in one growable array
// (MVector<hashentry>), so the whole table is two or three heap blocks and
// entries are addressed by index. Entries are never removed: an entry's
// index stays valid for the table's life.
//
// Layout of the entry array: entries 0 to buckets - 1 are the bucket heads
// (next == HASHENTRY_EMPTY while unused); every further entry is an overflow
// entry, appended in the order of addition and linked at the end of its
// bucket's chain. Users that list the table walk entries 0 to count - 1 and
// skip those whose next is HASHENTRY_EMPTY.
//
// A table may be allowed to grow (msetgrowth): once it holds more than a
// given number of entries per bucket, it is rebuilt with about twice the
// buckets, so that chains stay short in a table of many thousands of keys.
// Finding is unchanged by a rebuild (equal keys keep their order, so mfind
// still finds the first one added), but entries move: in a growing table an
// entry index is valid only until the next madd.
//
// One key kind per table:
//    0  8-bit text, exact                (hash of its bytes)
//   -1  wide text, exact                 (hash of its UTF-16LE bytes)
//   -2  8-bit text, case-insensitive     (llHashBytesInsensitive)
//   -3  wide text, case-insensitive      (each unit lowered by llCharLowerW,
//                                         then its UTF-16LE bytes hashed as
//                                         llHashBytesInsensitive takes them)
//   -4  32-bit integer, stored in the entry itself
//   m>0 byte strings of exactly m bytes
// Text keys are copied with their terminator into the key store; the entry's
// key is the copy's offset there. Values are pointer-sized: an index of the
// owner's arrays, or a pointer (a block from llMemAlloc that the table frees
// on destruction when it owns its values).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/mfile.h"
#include "foundation/mvector.h"

// PJW/ELF hash of a byte string (the bucket hash); below 2^28.
uint32_t llHashBytes(const void* bytes, size_t length);
// The same with each byte lowered by llCharLowerA and taken as a signed byte.
uint32_t llHashBytesInsensitive(const void* bytes, size_t length);

// Key kinds (byte-string tables give their key length instead, above 0).
enum : int32_t {
    MHASH_KEY_TEXTA = 0,
    MHASH_KEY_TEXTW = -1,
    MHASH_KEY_TEXTA_INSENSITIVE = -2,
    MHASH_KEY_TEXTW_INSENSITIVE = -3,
    MHASH_KEY_INT = -4,
};

// Values of hashentry.next besides the index of the next entry.
constexpr int32_t HASHENTRY_EMPTY = -2;  // an unused bucket head
constexpr int32_t HASHENTRY_END = -1;    // the last entry of its chain

// The value first, so that the entry holds no padding (16 bytes).
struct hashentry {
    uintptr_t value;  // the value stored with the key
    uint32_t key;     // offset of the key's copy in the key store, or the integer key
    int32_t next;     // HASHENTRY_EMPTY, HASHENTRY_END or the next entry's index
};
static_assert(sizeof(hashentry) <= 16, "a hash entry holds no padding");

class MHashClass {
public:
    // An empty table of `buckets` buckets (0 is taken as 1). The entry store
    // is created at once; mok() tells whether that worked (also 0 for a key
    // kind below -4). A table that is not ok refuses every madd and finds
    // nothing.
    MHashClass(uint32_t buckets, int32_t keykind, int ownsvalues);
    // Frees owned values (every used entry with a non-null value), then the
    // key store and the entries.
    ~MHashClass();
    MHashClass(const MHashClass&) = delete;
    MHashClass& operator=(const MHashClass&) = delete;

    // 1 when the table was built, 0 when memory ran out in construction.
    int mok() const;

    // Bucket index of a key: the hash of its bytes as the kind says, modulo
    // the bucket count. An empty (or null) text key gives 0. Integer tables
    // take the integer through the pointer-free overload (or, as the pointer
    // form, the integer cast to a pointer).
    uint32_t mhash(const void* key) const;
    uint32_t mhash(int32_t key) const;

    // Stores the pair; 1 on success, 0 when memory runs out or the key is an
    // empty text (the table is then unchanged). No duplicate check: a second
    // pair under the same key goes behind the first, and mfind keeps finding
    // the first.
    int madd(const void* key, uintptr_t value);
    int madd(int32_t key, uintptr_t value);

    // 1 and *value (when value is not null) of the first entry of the key's
    // chain whose key compares equal; 0 when there is none (*value untouched).
    int mfind(const void* key, uintptr_t* value) const;
    int mfind(int32_t key, uintptr_t* value) const;
    // Gives the entry that mfind finds for the key the new value: 1, or 0
    // when the key is not stored (nothing changes then).
    int mreplace(const void* key, uintptr_t value);

    // For callers that walk chains themselves (from entry mhash(key)):
    // 1 when entry `index` is used and its key equals `key`.
    int mkeyequal(uint32_t index, const void* key) const;
    // Address of the key copy of entry `index` (text and byte-string
    // tables; valid until the next madd), null for integer tables, unused
    // entries and indexes out of range.
    const void* mgetkey(uint32_t index) const;

    // Lets the bucket count grow: after an madd that leaves more than
    // `load` entries per bucket in use, the table is rebuilt with
    // 2 * buckets + 1 buckets (when memory for that is lacking, it stays as
    // it is and keeps working). 0, the default, keeps the count fixed.
    void msetgrowth(uint32_t load);
    // Entries in use (pairs added).
    uint32_t mused() const { return used; }

    // --- fields, in this order -------------------------------------------
    MFileClass* keystore = nullptr;  // key copies; null for integer keys; owned
    MVector<hashentry> entries;      // bucket heads, then overflow entries
    uint32_t buckets = 0;            // bucket count (fixed unless msetgrowth allows growth)
    int32_t keykind = 0;             // key kind, fixed at construction
    int32_t ownsvalues = 0;          // values are llMemAlloc blocks freed with the table

private:
    uint32_t maxload = 0;  // entries per bucket before a rebuild; 0 never
    uint32_t used = 0;     // pairs added

    // The index of the entry mfind finds for the key, or -1.
    int64_t mlocate(const void* key) const;
    uint32_t mhashkey(const void* key, uint32_t length) const;
    uint32_t mkeylength(const void* key) const;
    int mstorekey(const void* key, uint32_t length, uint32_t* stored);
    int mcompare(const hashentry& entry, const void* key) const;
    // The bucket of a stored entry's key.
    uint32_t mentrybucket(const hashentry& entry) const;
    // Rebuilds the entry array for the bucket count; 1, 0 (table unchanged)
    // when memory runs out.
    int mrebuild(uint32_t newbuckets);
};
