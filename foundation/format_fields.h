// Internal helpers that the two printf engines (formatter.cpp, the system's
// own, and formatter_runtime.cpp, the C runtime's conventions) share: field
// numbers, string lengths and 8-bit text in wide output.
#pragma once

#include <cstdint>

#include "foundation/text_encoding.h"

namespace format_fields {

// Widths and precisions beyond this are taken as this; it keeps the digit
// parser free of overflow and a runaway width from padding forever.
constexpr int32_t kMaxField = 1 << 20;

// Reads a decimal field; saturates instead of overflowing.
template <typename CharT>
int32_t readNumber(const CharT*& f)
{
    int32_t n = 0;
    while (*f >= '0' && *f <= '9') {
        if (n < kMaxField) {
            n = n * 10 + (*f - '0');
        }
        ++f;
    }
    return n > kMaxField ? kMaxField : n;
}

// Text of a string conversion, cut to the precision (negative: none); never
// reads past the precision, so an unterminated text with a precision is fine.
template <typename CharT>
int32_t boundedLength(const CharT* text, int32_t precision)
{
    int32_t n = 0;
    while ((precision < 0 || n < precision) && text[n] != 0) {
        if (n == INT32_MAX) {
            break;
        }
        ++n;
    }
    return n;
}

// 8-bit text shown in wide output: Windows-1252, the code page the callers'
// 8-bit names were made with; its five undefined bytes keep their value.
inline char16_t widenByte(uint8_t byte) { return llCharFromCP1252(byte, char16_t(byte)); }

}  // namespace format_fields
