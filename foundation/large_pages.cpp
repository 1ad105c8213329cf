// Transparent huge pages for the heap of a one-shot process (large_pages.h).
#include "foundation/large_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Address space the heap grows by at a time, and the largest block taken
// from the heap instead of a mapping of its own.
constexpr int kHeapReserve = 256 << 20;
constexpr int kHeapBlockMax = 64 << 20;

}  // namespace

int llMemPreferLargePages()
{
    // Never trimmed, so the marked range stays the heap's; large blocks
    // from the heap, so that they are inside it.
    mallopt(M_TRIM_THRESHOLD, kHeapReserve * 2);
    mallopt(M_MMAP_THRESHOLD, kHeapBlockMax);
    mallopt(M_TOP_PAD, kHeapReserve);
    // A block larger than any free part of the heap makes it take the
    // reserve now; given back at once, it stays the heap's (untouched, it
    // costs no memory).
    void* probe = std::malloc(size_t(kHeapBlockMax) / 2);
    if (!probe) return 0;
    const uintptr_t top = reinterpret_cast<uintptr_t>(sbrk(0));
    const long page = sysconf(_SC_PAGESIZE);
    const uintptr_t start = reinterpret_cast<uintptr_t>(probe) & ~(uintptr_t(page > 0 ? page : 4096) - 1);
    std::free(probe);
    if (top <= start) return 0;
    return madvise(reinterpret_cast<void*>(start), top - start, MADV_HUGEPAGE) == 0 ? 1 : 0;
}
