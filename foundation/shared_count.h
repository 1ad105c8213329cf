// The count of the holders of an object that threads share (the font store,
// the component registry): the creator is the first holder; each holder that
// lets go learns whether it was the last, which then deletes the object.
#pragma once

#include <atomic>
#include <cstdint>

class SharedCount {
public:
    void Add() { count.fetch_add(1, std::memory_order_relaxed); }
    // 1 when this was the last holder (what it held is now its own to delete).
    int Drop() { return count.fetch_sub(1, std::memory_order_acq_rel) == 1 ? 1 : 0; }

private:
    std::atomic<int32_t> count{1};
};
