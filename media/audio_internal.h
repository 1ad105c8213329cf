// Helpers the sound character's source files share.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/mfile.h"

// Little-endian values at any alignment.
inline uint32_t AudioU16LE(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8; }
inline uint32_t AudioU32LE(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
// A 24-bit big-endian value (Flash video tag sizes).
inline uint32_t AudioU24BE(const uint8_t* b) { return uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[2]); }

// Exactly n bytes at the offset of the file: 1, else 0.
int AudioReadAt(FILE* file, uint64_t offset, void* out, uint32_t n);

// Appends n bytes to the end of the file without writing them: their
// address (valid until the file grows again), null when memory runs out.
inline uint8_t* AudioAppendRoom(MFileClass& file, uint32_t n)
{
    if (n == 0) {
        file.mseek(file.size);
        return file.mgetpointer() ? file.mgetpointer() : file.mgrow(1);
    }
    if (file.mreserveend(n) != n) return nullptr;
    uint8_t* at = file.mgetpointer();
    file.position += n;
    file.size = file.position;
    return at;
}
