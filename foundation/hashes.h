// CRC-32 and the name hashes used for content keys, cache keys and hash buckets.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 (reflected, polynomial 0xEDB88320) of n bytes, started from `state`
// as given (not complemented first) and complemented at the end. With the
// state 0xFFFFFFFF this is the standard CRC-32. `bytes` may be null when n is 0.
uint32_t llCRC32(uint32_t state, const void* bytes, size_t n);

// llCRC32 of the value's four bytes, least significant first. Chains start
// from 0xFFFFFFFF and pass each result on as the next state.
uint32_t llCRC32Value(uint32_t state, uint32_t value);

// A whole chain in one call: the result of passing the state through
// llCRC32Value with each of the n values in turn (the state itself when n
// is 0), a word at a time. `values` may be null when n is 0.
uint32_t llCRC32Values(uint32_t state, const uint32_t* values, size_t n);

// Standard CRC-32 of the text with every byte lowered by llCharLowerA.
// A null text hashes like the empty text.
uint32_t llHashStrInsensitiveA(const char* text);

// Standard CRC-32 of the text's UTF-16 little-endian bytes, every unit
// lowered by llCharLowerW first. A null text hashes like the empty text.
uint32_t llHashStrInsensitiveW(const char16_t* text);

// The name hash: h = length * 11, then for each unit
// h = lower(c) ^ (h >> 27) ^ (h << 5) (32-bit unsigned, lowered by
// llCharLowerW); returns h modulo n. An n of 0 returns the full 32-bit hash.
uint32_t llHashStrLowercaseW(const char16_t* text, uint32_t n);

// The same over exactly `length` units (the text need not be terminated).
uint32_t llHashStrLowercaseNW(const char16_t* text, size_t length, uint32_t n);
