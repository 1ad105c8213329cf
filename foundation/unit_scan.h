// The scan of a wide text for one character or a zero: the reader looks
// for the '<' of the next tag and the '>' that ends one, the markup input
// whether a whole template holds a brace (one without any expands to
// itself) or a '<' that starts an element the pre-pass acts on. Where the
// processor has SSE2 (every x86-64) it compares eight units at a time; it
// never reads past the count it is given.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The index of the first unit of text[from, count) that is the unit or a
// zero; count when there is none.
inline uint32_t llFindUnitOrZeroW(const char16_t* text, uint32_t from, uint32_t count, char16_t unit)
{
    if (from >= count) return count;
    uint32_t i = from;
#if defined(__SSE2__)
    const __m128i units = _mm_set1_epi16(static_cast<short>(unit));
    const __m128i zeros = _mm_setzero_si128();
    // Two mask bits a unit: the lowest set one is the first unit found.
    auto hits = [&](uint32_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(block, units), _mm_cmpeq_epi16(block, zeros)));
    };
    for (; count - i >= 16; i += 16) {
        const uint32_t mask = static_cast<uint32_t>(hits(i)) | static_cast<uint32_t>(hits(i + 8)) << 16;
        if (mask) return i + static_cast<uint32_t>(__builtin_ctz(mask)) / 2;
    }
    if (count - i >= 8) {
        if (const int mask = hits(i)) return i + static_cast<uint32_t>(__builtin_ctz(static_cast<uint32_t>(mask))) / 2;
        i += 8;
    }
#endif
    for (; i < count; ++i)
        if (!text[i] || text[i] == unit) return i;
    return count;
}
