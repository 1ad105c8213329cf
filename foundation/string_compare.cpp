// Equality tests, orderings and prefix tests, exact and case-insensitive.
#include "foundation/string_functions.h"
#include "foundation/string_units.h"

using namespace text_units;

namespace {

// Whether two units are the same, lowered first when folding. The fold is
// a template argument, so that each loop below tests only what it compares.
template <bool Fold, class C>
inline bool same(C a, C b)
{
    if constexpr (Fold)
        return a == b || lower(a) == lower(b);
    else
        return a == b;
}

template <bool Fold, class C>
int equal(const C* a, const C* b)
{
    a = orEmpty(a);
    b = orEmpty(b);
    // A zero is the same only as a zero: both end there, of the same length.
    for (;; ++a, ++b) {
        const C x = *a;
        if (!same<Fold>(x, *b)) return 0;
        if (!x) return 1;
    }
}

template <bool Fold, class C>
int hasPrefix(const C* text, const C* prefix)
{
    text = orEmpty(text);
    prefix = orEmpty(prefix);
    // The text's zero is the same as no unit of the prefix.
    for (; *prefix; ++text, ++prefix)
        if (!same<Fold>(*text, *prefix)) return 0;
    return 1;
}

// Difference of the first differing units, compared unsigned.
template <class C>
int order(const C* a, const C* b)
{
    a = orEmpty(a);
    b = orEmpty(b);
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(value(*a)) - static_cast<int>(value(*b));
}

}  // namespace

int llStrCmpA(const char* a, const char* b) { return equal<false>(a, b); }

int llStrCmpW(const char16_t* a, const char16_t* b) { return equal<false>(a, b); }

int llStrOrderA(const char* a, const char* b)
{
    const int d = order(a, b);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int llStrOrderW(const char16_t* a, const char16_t* b) { return order(a, b); }

int llStrCmpPrefixA(const char* text, const char* prefix) { return hasPrefix<false>(text, prefix); }

int llStrCmpPrefixW(const char16_t* text, const char16_t* prefix) { return hasPrefix<false>(text, prefix); }

int llStrCmpInsensitiveA(const char* a, const char* b) { return equal<true>(a, b); }

int llStrCmpInsensitiveW(const char16_t* a, const char16_t* b) { return equal<true>(a, b); }

int llStrCmpInsensitiveWA(const char16_t* a, const char* b)
{
    a = orEmpty(a);
    b = orEmpty(b);
    for (; *a && *b; ++a, ++b)
        if ((llCharLowerW(*a) & 0xFF) != value(llCharLowerA(*b))) return 0;
    return (!*a && !*b) ? 1 : 0;
}

int llStrCmpPrefixInsensitiveA(const char* text, const char* prefix) { return hasPrefix<true>(text, prefix); }

int llStrCmpPrefixInsensitiveW(const char16_t* text, const char16_t* prefix) { return hasPrefix<true>(text, prefix); }
