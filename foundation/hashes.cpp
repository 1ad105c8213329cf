/*
 * Computes 32-bit hashes: the standard reflected CRC-32 over bytes and over 32-bit values,
 * case-insensitive string hashes as CRC-32 of lowered characters, and a shift-xor hash of lowered
 * wide names reduced modulo a bucket count. One compile-time table serves every CRC routine
 * through CrcByte.
 */
#include "foundation/hashes.h"

#include "foundation/char_lower.h"
#include "foundation/crc32_words.h"

namespace {

// The table is built by a constexpr constructor, so kCrcTable is filled at compile time and no
// start-up initialisation order matters.
struct Crc32Table {
    uint32_t entry[256];
    constexpr Crc32Table() : entry()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            entry[i] = c;
        }
    }
};

constexpr Crc32Table kCrcTable;

// This is one table-driven CRC step: the low byte of crc xor the input byte selects the entry, and
// the remaining 24 bits shift down into it.
inline uint32_t CrcByte(uint32_t crc, unsigned char byte) { return kCrcTable.entry[(crc ^ byte) & 0xFFu] ^ (crc >> 8); }

inline uint32_t NameHashStep(uint32_t h, char16_t c) { return uint32_t(CharLowerW(c)) ^ (h >> 27) ^ (h << 5); }

}  // namespace

// The state is used as given and the result is complemented. Passing 0xFFFFFFFF gives the usual
// CRC-32. To continue over more data, pass ~result as the next state, not the result itself.
uint32_t llCRC32(uint32_t state, const void* bytes, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    uint32_t crc = state;
    for (size_t i = 0; i < n; ++i) crc = CrcByte(crc, p[i]);
    return ~crc;
}

uint32_t llCRC32Value(uint32_t state, uint32_t value)
{
    // The value is fed as little-endian bytes regardless of host byte order, so the hash is the
    // same on every platform.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return llCRC32(state, bytes, 4);
}

uint32_t llCRC32Values(uint32_t state, const uint32_t* values, size_t n)
{
    uint32_t crc = state;
    // Each word is chained through llCRC32Word, and no final complement is applied here, unlike
    // llCRC32.
    for (size_t i = 0; i < n; ++i) crc = llCRC32Word(crc, values[i]);
    return crc;
}

uint32_t llHashStrInsensitiveA(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    // A null text hashes the same as a string with no characters.
    if (text) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            crc = CrcByte(crc, CharLowerA(*p));
    }
    return ~crc;
}

uint32_t llHashStrInsensitiveW(const char16_t* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (text) {
        for (const char16_t* p = text; *p; ++p) {
            char16_t c = CharLowerW(*p);
            // Each lowered unit is fed low byte first, then high byte, so ASCII text does not hash
            // the same as in the 8-bit form.
            crc = CrcByte(crc, static_cast<unsigned char>(c & 0xFFu));
            crc = CrcByte(crc, static_cast<unsigned char>(c >> 8));
        }
    }
    return ~crc;
}

uint32_t llHashStrLowercaseNW(const char16_t* text, size_t length, uint32_t n)
{
    // The seed is the length times 11, so strings of different lengths start from different
    // states.
    uint32_t h = uint32_t(length) * 11u;
    for (size_t i = 0; i < length; ++i) h = NameHashStep(h, text[i]);
    // With n of 0 the raw hash is returned; otherwise it is reduced to a bucket index in 0..n-1.
    return n ? h % n : h;
}

uint32_t llHashStrLowercaseW(const char16_t* text, uint32_t n)
{
    size_t length = 0;
    // A null text counts as length 0 and is never dereferenced.
    if (text)
        while (text[length]) ++length;
    return llHashStrLowercaseNW(text, length, n);
}
