// The one allocator and the byte copies and fills every block of the
// system goes through.
#pragma once

#include <cstddef>
#include <cstdint>

// malloc(n); null on failure.
void* llMemAlloc(size_t n);
// llMemAlloc, then n bytes set to 0; null on failure.
void* llMemAllocZero(size_t n);
// realloc; null on failure (the old block is then still valid).
void* llMemRealloc(void* block, size_t n);
// free; a null block is accepted.
void llMemFree(void* block);

// Copies n bytes forward; the ranges must not overlap (a destination below
// the source is safe). Returns the destination. n = 0 touches nothing, so
// null pointers are accepted then.
void* llMemCopy(void* destination, const void* source, size_t n);
// Copies n bytes, correct for any overlap. Returns the destination.
void* llMemMove(void* destination, const void* source, size_t n);
// Fills n bytes with the low byte of value. Returns the destination.
void* llMemSet(void* destination, int value, size_t n);
// 1 when the first n bytes are equal (also for n = 0), else 0.
int llMemEqual(const void* a, const void* b, size_t n);
// New block of n bytes holding a copy of the source; null on failure.
void* llMemDup(const void* source, size_t n);
