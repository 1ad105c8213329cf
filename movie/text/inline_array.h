// InlineArray<T, N>: a growable array of plain records whose first N lie in
// the array itself, so that a short list (the commands of a short text, the
// runs of a line of a few words) takes no allocation of its own; past them
// the records move to a block (llMemAlloc) that grows by half. Every size is
// checked: a growth past 2^32 bytes fails and leaves the array as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/memory.h"

template <class T, uint32_t N>
class InlineArray {
    static_assert(std::is_trivially_copyable<T>::value, "the records move by byte copies");
    static_assert(N >= 2, "growth by half needs room for two");

public:
    // Records held in the array itself before it takes a block.
    static constexpr uint32_t kInline = N;

    InlineArray() = default;
    ~InlineArray()
    {
        if (data != room) llMemFree(data);
    }
    InlineArray(const InlineArray&) = delete;
    InlineArray& operator=(const InlineArray&) = delete;

    // Appends a record; its index, or -1 when memory runs out (the array is
    // then as it was).
    int64_t madd(const T& record)
    {
        if (count == capacity) {
            const T copy = record;  // it may lie in the block that moves
            if (!Reserve(uint64_t(count) + 1)) return -1;
            data[count] = copy;
        } else {
            data[count] = record;
        }
        return int64_t(count++);
    }
    // Appends `more` records left for the caller to fill; the first of them,
    // or null when memory runs out (the array is then as it was).
    T* mextend(uint32_t more)
    {
        if (more > capacity - count && !Reserve(uint64_t(count) + more)) return nullptr;
        T* first = data + count;
        count += more;
        return first;
    }
    // Drops the records after the first n (n <= count).
    void mtruncate(uint32_t n) { count = n; }
    // No records; a block taken for more than N is kept for reuse.
    void Empty() { count = 0; }

    // Record i (no check: i < count).
    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }

    // --- fields, in this order -------------------------------------------
    T* data = room;  // room, or an owned llMemAlloc block
    uint32_t count = 0;
    uint32_t capacity = N;

private:
    // Room for at least `needed` records: the capacity grows by half, or to
    // `needed` when that is more. 1, 0 when memory runs out.
    int Reserve(uint64_t needed)
    {
        uint64_t grown = uint64_t(capacity) + capacity / 2;
        if (grown < needed) grown = needed;
        if (grown > UINT32_MAX / sizeof(T)) return 0;
        const size_t bytes = size_t(grown) * sizeof(T);
        T* block;
        if (data == room) {
            block = static_cast<T*>(llMemAlloc(bytes));
            if (block) std::memcpy(block, room, size_t(count) * sizeof(T));
        } else {
            block = static_cast<T*>(llMemRealloc(data, bytes));
        }
        if (!block) return 0;
        data = block;
        capacity = uint32_t(grown);
        return 1;
    }

    T room[N];
};
