// What a reader found in a variable store, kept until any variable of that
// store changes: a setting read for every tag costs a compare instead of a
// lookup, and a template that sets the variable between two tags is read
// anew.
#pragma once

#include <cstdint>

#include "engine/data_store.h"

template <typename T>
struct StoreMemo {
    uint64_t identity = 0;  // no store's
    uint64_t changes = 0;
    T value{};

    // 1 with the value kept when the store is the one it was read from and
    // nothing in it changed since.
    int Fresh(const DataStoreClass& store) const { return identity == store.Identity() && changes == store.Changes(); }
    // Keeps the value read from the store as it is now.
    void Keep(const DataStoreClass& store, T read)
    {
        identity = store.Identity();
        changes = store.Changes();
        value = read;
    }
};
