// Reading multi-byte values stored in a fixed byte order, at any alignment.
#pragma once

#include <cstdint>

// The 32-bit value stored most significant byte first at p (4 bytes).
inline uint32_t llReadU32BE(const void* p)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
