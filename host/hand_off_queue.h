// A queue of work for a pool of threads that hands each item straight to a
// thread waiting for one. A taker that finds the queue empty parks on a word
// of its own; a giver that finds a taker parked moves the item into the
// taker's hands and wakes that taker alone. So an item costs at most one
// wake and one wait (none while every taker is busy and items wait in
// order), and a taker never wakes to find the item gone or the queue's lock
// held by the thread that woke it. The taker parked last is handed the next
// item (its caches are the warmest); items waiting are taken in order.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace Korvane {

template <class Item>
class HandOffQueue {
public:
    // Any thread: to a taker parked, else to the end of the queue. Once
    // the queue is closed the item is dropped.
    void Give(Item item)
    {
        Parked* taker = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closed_) return;
            if (parked_.empty()) {
                items_.push_back(std::move(item));
                return;
            }
            taker = parked_.back();
            parked_.pop_back();
            *taker->hands = std::move(item);
        }
        Wake(taker, kHanded);
    }

    // A taker: the next item into *item, waiting for one; false once the
    // queue is closed.
    bool Take(Item* item)
    {
        Parked me;
        me.hands = item;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closed_) return false;
            if (!items_.empty()) {
                *item = std::move(items_.front());
                items_.pop_front();
                return true;
            }
            parked_.push_back(&me);
        }
        uint32_t state;
        while ((state = me.state.load(std::memory_order_acquire)) == kParked)
            syscall(SYS_futex, &me.state, FUTEX_WAIT_PRIVATE, kParked, nullptr, nullptr, 0);
        return state == kHanded;
    }

    // Every taker parked is woken, Take answers false from now on and the
    // items waiting are dropped.
    void Close()
    {
        std::vector<Parked*> woken;
        std::deque<Item> dropped;
        {
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
            woken.swap(parked_);
            dropped.swap(items_);
        }
        for (Parked* taker : woken) Wake(taker, kClosed);
    }

    // Opened again after Close (a server run again).
    void Open()
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = false;
    }

    // The items waiting for a taker.
    size_t Waiting()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return items_.size();
    }

private:
    enum : uint32_t { kParked, kHanded, kClosed };
    // On the stack of a taker while it waits.
    struct Parked {
        std::atomic<uint32_t> state{kParked};
        Item* hands = nullptr;
    };

    // Once the state is stored the taker may return and its Parked be gone:
    // only the word's address is used after (a wake of an address nobody
    // waits on, or a taker parked there anew, which finds itself still
    // parked and waits again).
    static void Wake(Parked* taker, uint32_t state)
    {
        std::atomic<uint32_t>* word = &taker->state;
        word->store(state, std::memory_order_release);
        syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

    std::mutex lock_;
    std::deque<Item> items_;
    std::vector<Parked*> parked_;  // in the order they parked
    bool closed_ = false;
};

}  // namespace Korvane
