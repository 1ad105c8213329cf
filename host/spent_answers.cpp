/*
 * Give parks a written answer under the worker's lock, charging its capacity to the worker's tally
 * and to a process-wide atomic one; Free swaps the list out under the lock and frees it only after
 * unlocking.
 */
#include "host/spent_answers.h"

#include <atomic>

namespace Korvane {
namespace serving {

namespace {

// The bytes all workers hold, given and not yet freed.
std::atomic<size_t> heldByAll{0};

}  // namespace

bool SpentAnswers::Give(std::string& bytes)
{
    const size_t size = bytes.capacity();
    std::lock_guard<std::mutex> hold(lock_);
    if (given_.size() >= given_.capacity() || givenBytes_ + size > kMostBytes) return false;
    if (heldByAll.fetch_add(size, std::memory_order_relaxed) + size > kMostBytesOfAll) {
        heldByAll.fetch_sub(size, std::memory_order_relaxed);
        return false;
    }
    givenBytes_ += size;
    given_.push_back(std::move(bytes));
    return true;
}

void SpentAnswers::Free()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Returns early only when nothing is parked and room is already reserved, so the first
        // call still reserves kMostAnswers.
        if (given_.empty() && given_.capacity()) return;
        given_.swap(freeing_);
        heldByAll.fetch_sub(givenBytes_, std::memory_order_relaxed);
        givenBytes_ = 0;
        if (given_.capacity() < kMostAnswers) given_.reserve(kMostAnswers);
    }
    freeing_.clear();
}

SpentAnswers::~SpentAnswers() { heldByAll.fetch_sub(givenBytes_, std::memory_order_relaxed); }

}  // namespace serving
}  // namespace Korvane
