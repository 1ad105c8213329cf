#include "foundation/memory.h"

#include <cstdlib>
#include <cstring>

void* llMemAlloc(size_t n) { return std::malloc(n); }

void* llMemAllocZero(size_t n)
{
    void* block = llMemAlloc(n);
    if (block && n) std::memset(block, 0, n);
    return block;
}

void* llMemRealloc(void* block, size_t n) { return std::realloc(block, n); }

void llMemFree(void* block) { std::free(block); }

void* llMemCopy(void* destination, const void* source, size_t n)
{
    // Callers rely on a destination below the source being safe, which
    // memcpy does not promise; memmove keeps every overlap correct at the
    // same speed. n = 0 must not reach it with a null pointer.
    if (n) std::memmove(destination, source, n);
    return destination;
}

void* llMemMove(void* destination, const void* source, size_t n)
{
    if (n) std::memmove(destination, source, n);
    return destination;
}

void* llMemSet(void* destination, int value, size_t n)
{
    if (n) std::memset(destination, value & 0xff, n);
    return destination;
}

int llMemEqual(const void* a, const void* b, size_t n)
{
    if (n == 0) return 1;
    return std::memcmp(a, b, n) == 0 ? 1 : 0;
}

void* llMemDup(const void* source, size_t n)
{
    void* block = llMemAlloc(n ? n : 1);
    if (block) llMemCopy(block, source, n);
    return block;
}
