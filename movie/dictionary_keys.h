// DictionaryKeys: the dictionary's entry indexes by content key, with which
// it shares equal characters. An open-addressed table of slots {key, entry
// index}; a key's first slot comes from its three words (the checksum is a
// CRC of the content already, so no hash of the key's bytes is needed), the
// next ones follow it. The slot count is a power of two that doubles once
// the table is three quarters full, so a lookup stays a few slots long in a
// table of many thousands of keys and the slots are moved as they are.
//
// A key is held once: the first entry registered with it is the one found,
// and registering it again adds nothing.
#pragma once

#include <cstdint>

#include "movie/movie_object.h"

class DictionaryKeys {
public:
    DictionaryKeys() = default;
    ~DictionaryKeys();
    DictionaryKeys(const DictionaryKeys&) = delete;
    DictionaryKeys& operator=(const DictionaryKeys&) = delete;

    // The entry index registered with the key, or -1.
    int32_t Find(const ObjectKey& key) const;
    // Registers the entry index (0 or more) with the key unless the key has
    // one. 1, 0 when memory runs out (the table is then as it was).
    int Add(const ObjectKey& key, int32_t index);
    // No keys; the slots go.
    void Clear();
    // Keys registered.
    uint32_t Count() const { return used; }

private:
    struct Slot {
        ObjectKey key;
        uint32_t entry;  // entry index + 1; 0 for an empty slot
    };
    // The slot holding the key, or the empty one where it would go (slots
    // must exist).
    Slot* Locate(const ObjectKey& key) const;
    // Moves the keys into twice the slots (the first 64 when there are
    // none). 1, 0 when memory runs out (the table is then as it was).
    int Grow();

    Slot* slots = nullptr;  // owned; mask + 1 of them
    uint32_t mask = 0;
    uint32_t used = 0;
};
