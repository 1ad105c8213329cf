// Internal helpers that let the 8-bit and wide string functions share one
// template: the unsigned value of a unit, lowering, and the blank test.
#pragma once

#include "foundation/string_functions.h"

namespace text_units {

inline unsigned value(char c) { return static_cast<unsigned char>(c); }
inline unsigned value(char16_t c) { return c; }

inline char lower(char c) { return llCharLowerA(c); }
inline char16_t lower(char16_t c) { return llCharLowerW(c); }

// A blank is a character with a code from 1 to 32.
template <class C>
inline bool isBlank(C c)
{
    return value(c) >= 1 && value(c) <= 32;
}

// The end of a whole-text number: the terminator or a blank.
template <class C>
inline bool endsNumber(C c)
{
    return value(c) <= 32;
}

template <class C>
inline bool isDigit(C c)
{
    return value(c) >= '0' && value(c) <= '9';
}

// Null texts read as empty.
template <class C>
inline const C* orEmpty(const C* text)
{
    static const C empty[1] = {0};
    return text ? text : empty;
}

template <class C>
inline int length(const C* text)
{
    int n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

}  // namespace text_units
