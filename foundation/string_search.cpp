// Searches for characters and patterns, exact and case-insensitive, and
// replacement of characters.
#include "foundation/string_functions.h"
#include "foundation/string_units.h"

using namespace text_units;

namespace {

// 1 when pattern matches at text (pattern non-empty), pairs compared
// exactly or after lowering.
template <class C>
bool matchesAt(const C* text, const C* pattern, bool fold)
{
    for (; *pattern; ++text, ++pattern) {
        // A text that ends before the pattern cannot match; text "ab" against pattern "abc" stops
        // here.
        if (!*text) return false;
        // With fold each pair goes through lower first, so 'A' and 'a' compare equal.
        if (fold ? lower(*text) != lower(*pattern) : *text != *pattern) return false;
    }
    return true;
}

template <class C>
const C* findPattern(const C* text, const C* pattern, bool fold)
{
    // A null text or pattern reads as empty, so neither is dereferenced below.
    text = orEmpty(text);
    pattern = orEmpty(pattern);
    // An empty pattern gives different results by mode: the exact search returns the start of the
    // text, while the folded search returns null.
    if (!*pattern) return fold ? nullptr : text;
    // Each start position is tried in order, so the leftmost match wins.
    for (; *text; ++text)
        if (matchesAt(text, pattern, fold)) return text;
    return nullptr;
}

template <class C>
const C* findChar(const C* text, C c)
{
    // A zero character finds nothing, so the terminator is never returned.
    if (!text || !c) return nullptr;
    for (; *text; ++text)
        if (*text == c) return text;
    return nullptr;
}

template <class C>
int replaceChar(C* text, C c, C replacement)
{
    // Counts the replaced units; a null text or a zero c leaves the text untouched and gives 0.
    int n = 0;
    if (text && c)
        for (; *text; ++text)
            if (*text == c) {
                *text = replacement;
                ++n;
            }
    return n;
}

}  // namespace

const char* llStrStrA(const char* text, const char* pattern) { return findPattern(text, pattern, false); }

// The const_cast only hands back a mutable pointer into the caller's own mutable text.
char* llStrStrA(char* text, const char* pattern) { return const_cast<char*>(findPattern<char>(text, pattern, false)); }

const char16_t* llStrStrW(const char16_t* text, const char16_t* pattern) { return findPattern(text, pattern, false); }

char16_t* llStrStrW(char16_t* text, const char16_t* pattern)
{
    return const_cast<char16_t*>(findPattern<char16_t>(text, pattern, false));
}

const char* llStrStrInsensitiveA(const char* text, const char* pattern) { return findPattern(text, pattern, true); }

char* llStrStrInsensitiveA(char* text, const char* pattern)
{
    return const_cast<char*>(findPattern<char>(text, pattern, true));
}

const char16_t* llStrStrInsensitiveW(const char16_t* text, const char16_t* pattern)
{
    return findPattern(text, pattern, true);
}

char16_t* llStrStrInsensitiveW(char16_t* text, const char16_t* pattern)
{
    return const_cast<char16_t*>(findPattern<char16_t>(text, pattern, true));
}

const char* llStrRStrInsensitiveA(const char* text, const char* pattern)
{
    const int len = length(text);
    // length reads null as 0, so a null or empty text or pattern gives null.
    if (len == 0 || length(pattern) == 0) return nullptr;
    // Starts are tried from the last unit backwards, so the first hit is the rightmost match:
    // "abAB" with "ab" returns text + 2.
    for (int start = len - 1; start >= 0; --start)
        if (matchesAt(text + start, pattern, true)) return text + start;
    return nullptr;
}

char* llStrRStrInsensitiveA(char* text, const char* pattern)
{
    return const_cast<char*>(llStrRStrInsensitiveA(static_cast<const char*>(text), pattern));
}

const char* llStrChrA(const char* text, char c) { return findChar(text, c); }

char* llStrChrA(char* text, char c) { return const_cast<char*>(findChar<char>(text, c)); }

const char16_t* llStrChrW(const char16_t* text, char16_t c) { return findChar(text, c); }

char16_t* llStrChrW(char16_t* text, char16_t c) { return const_cast<char16_t*>(findChar<char16_t>(text, c)); }

const char16_t* llStrRChrW(const char16_t* text, char16_t c)
{
    // last is overwritten on every hit, so it ends at the last occurrence, or stays null.
    const char16_t* last = nullptr;
    if (text && c)
        for (; *text; ++text)
            if (*text == c) last = text;
    return last;
}

char16_t* llStrRChrW(char16_t* text, char16_t c)
{
    return const_cast<char16_t*>(llStrRChrW(static_cast<const char16_t*>(text), c));
}

const char16_t* llStrChrUnescapedW(const char16_t* text, char16_t c)
{
    if (!text || !c || !*text) return nullptr;
    // The first unit has no unit before it, so it matches without the backslash check.
    if (text[0] == c) return text;
    for (const char16_t* p = text + 1; *p; ++p)
        if (*p == c && p[-1] != u'\\') return p;
    return nullptr;
}

char16_t* llStrChrUnescapedW(char16_t* text, char16_t c)
{
    return const_cast<char16_t*>(llStrChrUnescapedW(static_cast<const char16_t*>(text), c));
}

int llStrReplaceCharA(char* text, char c, char replacement) { return replaceChar(text, c, replacement); }

int llStrReplaceCharW(char16_t* text, char16_t c, char16_t replacement) { return replaceChar(text, c, replacement); }
