// Lengths, copies, appends and duplicates of 8-bit and wide text.
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/string_units.h"

using namespace text_units;

namespace {

// Length of a destination, looking at no more than limit units; -1 when no
// terminator lies within them.
template <class C>
int boundedLength(const C* text, int limit)
{
    for (int i = 0; i < limit; ++i)
        if (!text[i]) return i;
    return -1;
}

// Copies at most room units of text and terminates; returns the count.
template <class C>
int copyAtMost(C* destination, const C* text, int room)
{
    text = orEmpty(text);
    int n = 0;
    while (n < room && text[n]) {
        destination[n] = text[n];
        ++n;
    }
    destination[n] = 0;
    return n;
}

// Appends to a destination of capacity units (terminator included).
template <class C>
int appendBounded(C* destination, const C* text, int capacity)
{
    const int len = boundedLength(destination, capacity);
    if (len < 0) return -1;  // not terminated within its size: leave it alone
    if (len + 1 >= capacity) return len;
    return len + copyAtMost(destination + len, text, capacity - len - 1);
}

template <class C>
C* duplicate(const C* text)
{
    if (!text) return nullptr;
    const size_t bytes = (static_cast<size_t>(length(text)) + 1) * sizeof(C);
    C* copy = static_cast<C*>(llMemAlloc(bytes));
    if (copy) llMemCopy(copy, text, bytes);
    return copy;
}

}  // namespace

int llStrLenA(const char* text) { return length(text); }

int llStrLenW(const char16_t* text) { return length(text); }

int llStrLenU8(const char* text)
{
    int n = 0;
    if (text)
        for (; *text; ++text)
            if ((static_cast<unsigned char>(*text) & 0xC0) != 0x80) ++n;
    return n;
}

int llStrCopyA(char* destination, const char* text) { return copyAtMost(destination, text, length(text)) + 1; }

char16_t* llStrCopyW(char16_t* destination, const char16_t* text)
{
    copyAtMost(destination, text, length(text));
    return destination;
}

int llStrCopyNA(char* destination, const char* text, int size)
{
    if (size < 1) return 0;
    return copyAtMost(destination, text, size - 1);
}

int llStrCopyNW(char16_t* destination, const char16_t* text, int size)
{
    if (size < 2) return 0;
    return copyAtMost(destination, text, size / 2 - 1);
}

int llStrCopyWholeNW(char16_t* destination, const char16_t* text, int size)
{
    if (size < 2) return 0;
    int n = copyAtMost(destination, text, size / 2 - 1);
    // Cut before a pair whose second half did not fit.
    if (n > 0 && text[n] && destination[n - 1] >= 0xD800 && destination[n - 1] <= 0xDBFF) destination[--n] = 0;
    return n;
}

char* llStrCatA(char* destination, const char* text)
{
    copyAtMost(destination + length(destination), text, length(text));
    return destination;
}

char16_t* llStrCatW(char16_t* destination, const char16_t* text)
{
    copyAtMost(destination + length(destination), text, length(text));
    return destination;
}

int llStrCatNA(char* destination, const char* text, int size)
{
    if (size < 1) return 0;
    return appendBounded(destination, text, size);
}

int llStrCatNW(char16_t* destination, const char16_t* text, int size)
{
    if (size < 2) return 0;
    return appendBounded(destination, text, size / 2);
}

char* llStrDupA(const char* text) { return duplicate(text); }

char16_t* llStrDupW(const char16_t* text) { return duplicate(text); }
