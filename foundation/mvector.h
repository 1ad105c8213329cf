// MVector<T>: a typed array view over an MFileClass store that it owns. The
// store's owner pointer is this vector's data field, so data always holds the
// block's current address. Elements are plain records (trivially copyable):
// they are moved by the store with byte copies.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "foundation/mfile.h"

template <class T>
class MVector {
    static_assert(std::is_trivially_copyable<T>::value, "MVector holds plain records that move by byte copies");

public:
    // The store gets the given growth parameters (in bytes); no block is
    // allocated until mcreate or the first growth.
    MVector() : MVector(32768, 32768, 1.0f) {}
    MVector(uint32_t initialbytes, uint32_t stepbytes, float factor)
    {
        store = new (std::nothrow) MFileClass(initialbytes, stepbytes, factor);
        if (store) store->msetowner(&data);
    }
    // Over a store the caller keeps (a member of the object that holds this
    // vector, declared before it): nothing is allocated, and the store is
    // left to its owner, its block too.
    explicit MVector(MFileClass& kept) : store(&kept), ownsstore(false) { store->msetowner(&data); }
    // Frees the store's block, then destroys and deletes the store (a kept
    // store is only let go).
    ~MVector()
    {
        if (store) {
            store->msetowner<T>(nullptr);
            if (ownsstore) delete store;
        }
    }
    MVector(const MVector&) = delete;
    MVector& operator=(const MVector&) = delete;

    // Allocates the store's initial block; count 0. 1, 0 on failure.
    int mcreate()
    {
        count = 0;
        return store && store->mcreate() ? 1 : 0;
    }

    // Makes the store hold at least n elements (absolute reservation), moves
    // its position and size to n elements and sets count = n. Elements that
    // are new are zero bytes. 1, 0 when memory runs out.
    int msetcount(uint32_t n)
    {
        if (!store) return 0;
        uint64_t bytes = uint64_t(n) * sizeof(T);
        if (bytes > UINT32_MAX) return 0;
        uint32_t b = uint32_t(bytes);
        if (!store->mreserve(b == 0 ? 1 : b)) return 0;
        store->mseek(b);
        store->mseteof();
        count = n;
        return 1;
    }

    // Appends one element at the store's position; its index, or -1 when
    // memory runs out.
    int64_t madd(const T& element)
    {
        if (!store || store->mwrite(&element, sizeof(T)) != sizeof(T)) return -1;
        count = store->position / uint32_t(sizeof(T));
        return int64_t(count) - 1;
    }

    // Element i (no check: i < count).
    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }

    // --- fields, in this order -------------------------------------------
    MFileClass* store = nullptr;  // holds the elements back to back; owned
    T* data = nullptr;            // first element, kept current by the store
    uint32_t count = 0;           // elements in use
    bool ownsstore = true;        // false over a store the caller keeps
};
