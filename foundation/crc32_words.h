// CRC-32 chains over 32-bit values a word at a time: the content keys of
// characters chain many small values (commands, coordinates, codes), and a
// byte at a time through a call each was most of their cost.
#pragma once

#include <cstdint>

// Four tables of the reflected polynomial 0xEDB88320: the first is the
// byte table, each further one that byte followed by one more zero byte.
struct CRC32WordTables {
    uint32_t entry[4][256];
};
extern const CRC32WordTables kCRC32WordTables;

// The same as llCRC32Value (hashes.h) for every state and value: the CRC of
// the value's four bytes, least significant first, from the state as given,
// complemented at the end.
inline uint32_t llCRC32Word(uint32_t state, uint32_t value)
{
    const uint32_t c = state ^ value;
    const auto& t = kCRC32WordTables.entry;
    return ~(t[3][c & 0xFFu] ^ t[2][(c >> 8) & 0xFFu] ^ t[1][(c >> 16) & 0xFFu] ^ t[0][c >> 24]);
}
