// MHashClass: chained hash table over one entry array and one key store,
// with a fixed bucket count unless the owner lets it grow.
#include "foundation/mhash.h"

#include <new>
#include <utility>

#include "foundation/memory.h"
#include "foundation/string_functions.h"

namespace {

// One step of the PJW/ELF hash; `c` is the byte as a 32-bit quantity
// (0-255, or sign-extended for the case-insensitive form).
inline uint32_t pjwStep(uint32_t h, uint32_t c)
{
    h = (h << 4) + c;
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) {
        h ^= g >> 24;
    }
    return h & ~g;
}

inline uint32_t signedByte(uint8_t b) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b))); }

// Links the entry at the end of its bucket's chain in the array (into the
// bucket head when that is unused). 1, 0 when the array cannot grow.
int linkEntry(MVector<hashentry>& array, uint32_t bucket, const hashentry& entry)
{
    if (array.data[bucket].next == HASHENTRY_EMPTY) {
        array.data[bucket] = entry;
        return 1;
    }
    uint32_t last = bucket;
    while (array.data[last].next != HASHENTRY_END) {
        last = uint32_t(array.data[last].next);
    }
    const int64_t index = array.count < uint32_t(INT32_MAX) ? array.madd(entry) : -1;
    if (index < 0) {
        return 0;
    }
    array.data[last].next = int32_t(index);
    return 1;
}

template <typename CharT>
uint32_t textLength(const CharT* text)
{
    uint32_t n = 0;
    while (text[n] != 0 && n < UINT32_MAX / 4) {
        ++n;
    }
    return n;
}

}  // namespace

uint32_t llHashBytes(const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) {
        h = pjwStep(h, p[i]);
    }
    return h;
}

uint32_t llHashBytesInsensitive(const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t lowered = static_cast<uint8_t>(llCharLowerA(static_cast<char>(p[i])));
        h = pjwStep(h, signedByte(lowered));
    }
    return h;
}

MHashClass::MHashClass(uint32_t bucketcount, int32_t kind, int owns)
    : entries(0, 0, 1.5f), buckets(bucketcount == 0 ? 1 : bucketcount), keykind(kind), ownsvalues(owns)
{
    // The entry store starts at 1.2 times the bucket count and grows by
    // twice that, by a factor of 1.5.
    const uint64_t m = uint64_t(buckets) * 12 / 10;
    const uint64_t initial = m * sizeof(hashentry);
    const uint64_t step = 2 * initial;
    if (keykind < MHASH_KEY_INT || step > UINT32_MAX || entries.store == nullptr) {
        buckets = 0;
        return;
    }
    if (!entries.store->mcreategrow(uint32_t(initial), uint32_t(step), 1.5f) || !entries.msetcount(buckets)) {
        buckets = 0;
        return;
    }
    for (uint32_t i = 0; i < buckets; ++i) {
        entries.data[i].key = 0;
        entries.data[i].value = 0;
        entries.data[i].next = HASHENTRY_EMPTY;
    }
    if (keykind > MHASH_KEY_INT) {
        // Keys get their block with the first key.
        const uint64_t keystep = uint64_t(buckets) * 5;
        if (keystep > UINT32_MAX) {
            buckets = 0;
            return;
        }
        keystore = new (std::nothrow) MFileClass(uint32_t(keystep), uint32_t(keystep), 1.0f);
        if (keystore == nullptr) {
            buckets = 0;
        }
    }
}

MHashClass::~MHashClass()
{
    if (ownsvalues && entries.data != nullptr) {
        for (uint32_t i = 0; i < entries.count; ++i) {
            const hashentry& entry = entries.data[i];
            if (entry.next != HASHENTRY_EMPTY && entry.value != 0) {
                llMemFree(reinterpret_cast<void*>(entry.value));
            }
        }
    }
    delete keystore;
}

int MHashClass::mok() const
{
    return buckets != 0 && entries.data != nullptr && (keykind <= MHASH_KEY_INT || keystore != nullptr);
}

// Length of a key in the units the kind counts (bytes, or units for wide
// text); 0 for an empty text.
uint32_t MHashClass::mkeylength(const void* key) const
{
    if (keykind > 0) {
        return uint32_t(keykind);
    }
    if (keykind == MHASH_KEY_INT) {
        return 4;
    }
    if (key == nullptr) {
        return 0;
    }
    if (keykind == MHASH_KEY_TEXTW || keykind == MHASH_KEY_TEXTW_INSENSITIVE) {
        return textLength(static_cast<const char16_t*>(key));
    }
    return textLength(static_cast<const char*>(key));
}

uint32_t MHashClass::mhashkey(const void* key, uint32_t length) const
{
    switch (keykind) {
    case MHASH_KEY_TEXTA: return llHashBytes(key, length);
    case MHASH_KEY_TEXTA_INSENSITIVE: return llHashBytesInsensitive(key, length);
    case MHASH_KEY_TEXTW:
    case MHASH_KEY_TEXTW_INSENSITIVE: {
        const char16_t* text = static_cast<const char16_t*>(key);
        const bool fold = keykind == MHASH_KEY_TEXTW_INSENSITIVE;
        uint32_t h = 0;
        for (uint32_t i = 0; i < length; ++i) {
            const char16_t unit = fold ? llCharLowerW(text[i]) : text[i];
            const uint8_t low = uint8_t(unit & 0xFF);
            const uint8_t high = uint8_t(unit >> 8);
            h = pjwStep(h, fold ? signedByte(low) : low);
            h = pjwStep(h, fold ? signedByte(high) : high);
        }
        return h;
    }
    case MHASH_KEY_INT: {
        const uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
        uint32_t h = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            h = pjwStep(h, (v >> shift) & 0xFF);
        }
        return h;
    }
    default: return keykind > 0 ? llHashBytes(key, length) : 0;
    }
}

uint32_t MHashClass::mhash(const void* key) const
{
    if (buckets == 0) {
        return 0;
    }
    if (keykind > 0 && key == nullptr) {
        return 0;
    }
    const uint32_t length = mkeylength(key);
    if (length == 0) {
        return 0;
    }
    return mhashkey(key, length) % buckets;
}

uint32_t MHashClass::mhash(int32_t key) const
{
    return mhash(reinterpret_cast<const void*>(static_cast<intptr_t>(key)));
}

// Copies a text or byte-string key to the end of the key store; *stored
// gets the copy's offset. 1, 0 when memory runs out (nothing written).
int MHashClass::mstorekey(const void* key, uint32_t length, uint32_t* stored)
{
    uint64_t bytes;
    if (keykind > 0) {
        bytes = length;
    } else if (keykind == MHASH_KEY_TEXTW || keykind == MHASH_KEY_TEXTW_INSENSITIVE) {
        bytes = (uint64_t(length) + 1) * 2;
    } else {
        bytes = uint64_t(length) + 1;
    }
    if (bytes > UINT32_MAX - keystore->size) {
        return 0;
    }
    keystore->mseek(keystore->size);
    const uint32_t offset = keystore->position;
    if (offset != keystore->size || keystore->mwrite(key, uint32_t(bytes)) != uint32_t(bytes)) {
        return 0;
    }
    *stored = offset;
    return 1;
}

int MHashClass::madd(const void* key, uintptr_t value)
{
    if (!mok()) {
        return 0;
    }
    if (keykind > 0 && key == nullptr) {
        return 0;
    }
    const uint32_t length = mkeylength(key);
    if (length == 0) {
        return 0;  // an empty text key
    }
    const uint32_t bucket = mhashkey(key, length) % buckets;

    // Key first, so that a failure leaves the entries untouched.
    uint32_t storedkey = 0;
    uint32_t keysize = 0;
    if (keykind == MHASH_KEY_INT) {
        storedkey = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
    } else {
        keysize = keystore->size;
        if (!mstorekey(key, length, &storedkey)) {
            return 0;
        }
    }

    hashentry entry;
    entry.key = storedkey;
    entry.value = value;
    entry.next = HASHENTRY_END;
    if (!linkEntry(entries, bucket, entry)) {
        if (keystore != nullptr) {
            keystore->mtruncate(keysize);
        }
        return 0;
    }
    ++used;
    if (maxload != 0 && uint64_t(used) > uint64_t(buckets) * maxload) {
        // A failed rebuild leaves the table as it was: still correct, only
        // with longer chains.
        const uint64_t grown = uint64_t(buckets) * 2 + 1;
        if ((grown + used) * sizeof(hashentry) <= UINT32_MAX / 2) {
            mrebuild(uint32_t(grown));
        }
    }
    return 1;
}

uint32_t MHashClass::mentrybucket(const hashentry& entry) const
{
    if (keykind == MHASH_KEY_INT) {
        return mhashkey(reinterpret_cast<const void*>(uintptr_t(entry.key)), 4) % buckets;
    }
    const void* key = keystore->mgetstartpointer() + entry.key;
    return mhashkey(key, mkeylength(key)) % buckets;
}

void MHashClass::msetgrowth(uint32_t load) { maxload = load; }

int MHashClass::mrebuild(uint32_t newbuckets)
{
    // A new entry array with room for every pair outside the bucket heads,
    // so that linking cannot fail half-way; the old one is dropped whole.
    const uint32_t room = uint32_t((uint64_t(newbuckets) + used) * sizeof(hashentry));
    MVector<hashentry> grown(room, room / 2, 1.5f);
    if (grown.store == nullptr || !grown.store->mcreate() || !grown.msetcount(newbuckets)) {
        return 0;
    }
    for (uint32_t i = 0; i < newbuckets; ++i) {
        grown.data[i].key = 0;
        grown.data[i].value = 0;
        grown.data[i].next = HASHENTRY_EMPTY;
    }
    const uint32_t oldbuckets = buckets;
    buckets = newbuckets;  // mentrybucket hashes for the new count
    // Chain by chain, each from its head: equal keys share a chain, so they
    // keep the order they were added in and mfind keeps finding the first.
    for (uint32_t b = 0; b < oldbuckets; ++b) {
        if (entries.data[b].next == HASHENTRY_EMPTY) {
            continue;
        }
        for (uint32_t i = b;;) {
            hashentry entry = entries.data[i];
            const int32_t next = entry.next;
            entry.next = HASHENTRY_END;
            linkEntry(grown, mentrybucket(entry), entry);
            if (next < 0 || uint32_t(next) >= entries.count) {
                break;
            }
            i = uint32_t(next);
        }
    }
    // The table takes the new array; the old one goes with `grown`.
    std::swap(entries.store, grown.store);
    std::swap(entries.data, grown.data);
    std::swap(entries.count, grown.count);
    entries.store->msetowner(&entries.data);
    grown.store->msetowner(&grown.data);
    return 1;
}

int MHashClass::madd(int32_t key, uintptr_t value)
{
    return madd(reinterpret_cast<const void*>(static_cast<intptr_t>(key)), value);
}

int MHashClass::mcompare(const hashentry& entry, const void* key) const
{
    if (keykind == MHASH_KEY_INT) {
        return entry.key == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
    }
    const uint8_t* copy = keystore->mgetstartpointer();
    if (copy == nullptr || entry.key >= keystore->size) {
        return 0;
    }
    copy += entry.key;
    switch (keykind) {
    case MHASH_KEY_TEXTA: return llStrCmpA(reinterpret_cast<const char*>(copy), static_cast<const char*>(key));
    case MHASH_KEY_TEXTW: return llStrCmpW(reinterpret_cast<const char16_t*>(copy), static_cast<const char16_t*>(key));
    case MHASH_KEY_TEXTA_INSENSITIVE:
        return llStrCmpInsensitiveA(reinterpret_cast<const char*>(copy), static_cast<const char*>(key));
    case MHASH_KEY_TEXTW_INSENSITIVE:
        return llStrCmpInsensitiveW(reinterpret_cast<const char16_t*>(copy), static_cast<const char16_t*>(key));
    default: return llMemEqual(copy, key, size_t(keykind));
    }
}

int64_t MHashClass::mlocate(const void* key) const
{
    if (!mok()) {
        return -1;
    }
    if (keykind != MHASH_KEY_INT && (key == nullptr || mkeylength(key) == 0)) {
        return -1;
    }
    uint32_t index = mhash(key);
    if (entries.data[index].next == HASHENTRY_EMPTY) {
        return -1;
    }
    for (;;) {
        const hashentry& entry = entries.data[index];
        if (mcompare(entry, key)) {
            return index;
        }
        if (entry.next < 0 || uint32_t(entry.next) >= entries.count) {
            return -1;
        }
        index = uint32_t(entry.next);
    }
}

int MHashClass::mfind(const void* key, uintptr_t* value) const
{
    const int64_t index = mlocate(key);
    if (index < 0) {
        return 0;
    }
    if (value != nullptr) {
        *value = entries.data[index].value;
    }
    return 1;
}

int MHashClass::mfind(int32_t key, uintptr_t* value) const
{
    return mfind(reinterpret_cast<const void*>(static_cast<intptr_t>(key)), value);
}

int MHashClass::mreplace(const void* key, uintptr_t value)
{
    const int64_t index = mlocate(key);
    if (index < 0) {
        return 0;
    }
    entries.data[index].value = value;
    return 1;
}

int MHashClass::mkeyequal(uint32_t index, const void* key) const
{
    if (!mok() || index >= entries.count || entries.data[index].next == HASHENTRY_EMPTY) {
        return 0;
    }
    if (keykind != MHASH_KEY_INT && key == nullptr) {
        return 0;
    }
    return mcompare(entries.data[index], key);
}

const void* MHashClass::mgetkey(uint32_t index) const
{
    if (!mok() || keykind == MHASH_KEY_INT || index >= entries.count || entries.data[index].next == HASHENTRY_EMPTY) {
        return nullptr;
    }
    const uint8_t* start = keystore->mgetstartpointer();
    if (start == nullptr || entries.data[index].key >= keystore->size) {
        return nullptr;
    }
    return start + entries.data[index].key;
}
