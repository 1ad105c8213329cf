// DictionaryKeys: an open-addressed table of content keys.
#include "movie/dictionary_keys.h"

#include "foundation/memory.h"

namespace {

constexpr uint32_t kFirstSlots = 64;

bool SameKey(const ObjectKey& a, const ObjectKey& b)
{
    return a.checksum == b.checksum && a.tag == b.tag && a.count == b.count;
}

}  // namespace

DictionaryKeys::~DictionaryKeys() { llMemFree(slots); }

void DictionaryKeys::Clear()
{
    llMemFree(slots);
    slots = nullptr;
    mask = 0;
    used = 0;
}

DictionaryKeys::Slot* DictionaryKeys::Locate(const ObjectKey& key) const
{
    // The first slot from the words mixed, so that keys differing in their
    // tag or count alone (equal checksums) spread too.
    uint32_t h = key.checksum ^ (key.tag * 0x9E3779B9u) ^ (key.count * 0x85EBCA6Bu);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The table is never full, so the walk meets an empty slot.
    for (uint32_t i = h & mask;; i = (i + 1) & mask) {
        Slot* slot = slots + i;
        if (slot->entry == 0 || SameKey(slot->key, key)) return slot;
    }
}

int32_t DictionaryKeys::Find(const ObjectKey& key) const
{
    if (!slots) return -1;
    const Slot* slot = Locate(key);
    return slot->entry ? int32_t(slot->entry - 1) : -1;
}

int DictionaryKeys::Grow()
{
    const uint64_t count = slots ? uint64_t(mask) * 2 + 2 : kFirstSlots;
    if (count * sizeof(Slot) > UINT32_MAX) return 0;
    Slot* grown = static_cast<Slot*>(llMemAllocZero(size_t(count) * sizeof(Slot)));
    if (!grown) return 0;
    Slot* old = slots;
    const uint32_t oldCount = slots ? mask + 1 : 0;
    slots = grown;
    mask = uint32_t(count - 1);
    // Every key is held once, so each goes to the first empty slot of its
    // walk.
    for (uint32_t i = 0; i < oldCount; ++i)
        if (old[i].entry) *Locate(old[i].key) = old[i];
    llMemFree(old);
    return 1;
}

int DictionaryKeys::Add(const ObjectKey& key, int32_t index)
{
    if (index < 0) return 0;
    Slot* slot = slots ? Locate(key) : nullptr;
    if (slot && slot->entry) return 1;
    // At most three quarters of the slots are used.
    if (!slot || uint64_t(used) + 1 > (uint64_t(mask) + 1) / 4 * 3) {
        if (!Grow()) return 0;
        slot = Locate(key);
    }
    slot->key = key;
    slot->entry = uint32_t(index) + 1;
    ++used;
    return 1;
}
