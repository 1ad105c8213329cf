// Equality tests, orderings and prefix tests, exact and case-insensitive.
#include "foundation/string_functions.h"
#include "foundation/string_units.h"

using namespace text_units;

namespace {

template <class C>
int equal(const C* a, const C* b, bool fold)
{
    a = orEmpty(a);
    b = orEmpty(b);
    for (; *a && *b; ++a, ++b)
        if (fold ? lower(*a) != lower(*b) : *a != *b) return 0;
    return *a == *b ? 1 : 0;  // both ended: same length
}

template <class C>
int hasPrefix(const C* text, const C* prefix, bool fold)
{
    text = orEmpty(text);
    prefix = orEmpty(prefix);
    for (; *prefix; ++text, ++prefix) {
        if (!*text) return 0;
        if (fold ? lower(*text) != lower(*prefix) : *text != *prefix) return 0;
    }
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

int llStrCmpA(const char* a, const char* b) { return equal(a, b, false); }

int llStrCmpW(const char16_t* a, const char16_t* b) { return equal(a, b, false); }

int llStrOrderA(const char* a, const char* b)
{
    const int d = order(a, b);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int llStrOrderW(const char16_t* a, const char16_t* b) { return order(a, b); }

int llStrCmpPrefixA(const char* text, const char* prefix) { return hasPrefix(text, prefix, false); }

int llStrCmpPrefixW(const char16_t* text, const char16_t* prefix) { return hasPrefix(text, prefix, false); }

int llStrCmpInsensitiveA(const char* a, const char* b) { return equal(a, b, true); }

int llStrCmpInsensitiveW(const char16_t* a, const char16_t* b) { return equal(a, b, true); }

int llStrCmpInsensitiveWA(const char16_t* a, const char* b)
{
    a = orEmpty(a);
    b = orEmpty(b);
    for (; *a && *b; ++a, ++b)
        if ((llCharLowerW(*a) & 0xFF) != value(llCharLowerA(*b))) return 0;
    return (!*a && !*b) ? 1 : 0;
}

int llStrCmpPrefixInsensitiveA(const char* text, const char* prefix) { return hasPrefix(text, prefix, true); }

int llStrCmpPrefixInsensitiveW(const char16_t* text, const char16_t* prefix) { return hasPrefix(text, prefix, true); }
