/*
 * Builds the four lookup tables at compile time. Table 0 takes eight shift-and-xor steps per byte,
 * and each later table passes the previous table's entry through one more zero byte.
 */
#include "foundation/crc32_words.h"

namespace {

constexpr CRC32WordTables MakeTables()
{
    CRC32WordTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        tables.entry[0][i] = c;
    }
    for (int t = 1; t < 4; ++t) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t c = tables.entry[t - 1][i];
            tables.entry[t][i] = (c >> 8) ^ tables.entry[0][c & 0xFFu];
        }
    }
    return tables;
}

}  // namespace

constexpr CRC32WordTables kCRC32WordTables = MakeTables();
