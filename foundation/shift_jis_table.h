// Lookup tables behind the Shift-JIS conversions of text_encoding.h
// (written by foundation/tools/gen_shift_jis_table.py into
// shift_jis_table.cpp). Internal to the foundation.
#pragma once

#include <cstdint>

// Marks an entry without a mapping.
constexpr uint16_t kSjisNone = 0xFFFF;

// A table indexed by (key - first) for keys first..last.
struct SjisTableRange {
    uint16_t first;
    uint16_t last;
    const uint16_t* table;
};

// Double-byte code -> character: 0x8140-0x9FFC, 0xE040-0xEEFC,
// 0xFA40-0xFC4B (code page 932), 0xF340-0xF7FC, 0xF89F-0xF9FC (pictograms).
constexpr int kSjisDecodeAreaCount = 5;
extern const SjisTableRange kSjisDecodeAreas[kSjisDecodeAreaCount];

// Character -> code (below 0x100 a single byte): U+0391-U+9FA0,
// U+E468-U+E5DF, U+E63E-U+E757, U+EA80-U+EB88, U+F929-U+FFE5.
constexpr int kSjisEncodeRangeCount = 5;
extern const SjisTableRange kSjisEncodeRanges[kSjisEncodeRangeCount];

// The only characters of U+0080-U+0390 that have a code.
struct SjisLatinCode {
    uint16_t character;
    uint16_t code;
};
constexpr int kSjisLatinCodeCount = 8;
extern const SjisLatinCode kSjisLatinCodes[kSjisLatinCodeCount];
