// The answers a page worker made, given back once written by the watching
// thread that wrote them, so that the worker frees their blocks itself. The
// C library keeps a heap per thread and a block goes back to the heap it
// came from, under that heap's lock: a watching thread freeing a worker's
// answer took the lock the worker's own allocations take, and they waited
// on each other. A worker frees what it was given before each page and
// before it waits for one; what it is given meanwhile is bounded, for each
// worker and for all of them (a worker parked holds its answers until its
// next page), and past a bound the giver frees the answer as before.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace Korvane {
namespace serving {

class SpentAnswers {
public:
    SpentAnswers() = default;
    SpentAnswers(const SpentAnswers&) = delete;
    SpentAnswers& operator=(const SpentAnswers&) = delete;
    ~SpentAnswers();

    // Any thread: the bytes of an answer this worker made, written. False
    // (bytes left as they are) when the worker holds its most already.
    bool Give(std::string& bytes);
    // The worker: frees what it was given.
    void Free();

    // What a worker may hold, given and not yet freed, and what all the
    // workers of the process may.
    static constexpr size_t kMostAnswers = 64;
    static constexpr size_t kMostBytes = size_t(1) << 20;
    static constexpr size_t kMostBytesOfAll = size_t(8) << 20;

private:
    std::mutex lock_;
    std::vector<std::string> given_;  // its room reserved by the worker, so that no giver allocates it
    size_t givenBytes_ = 0;
    std::vector<std::string> freeing_;  // the worker's own
};

}  // namespace serving
}  // namespace Korvane
