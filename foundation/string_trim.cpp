// Trimming, blank skipping and one-character case folding.
#include "foundation/char_lower.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/string_units.h"

using namespace text_units;

namespace {

// Removes the units with codes 0-32 at both ends, in place.
template <class C>
C* trim(C* text)
{
    if (!text) return text;
    // Trailing units are dropped first; value reads a char unsigned, so bytes of 0x80 and above
    // are kept.
    int end = length(text);
    while (end > 0 && value(text[end - 1]) <= 32) --end;
    // start never passes end, so an all-blank text ends with start equal to end and becomes empty.
    int start = 0;
    while (start < end && value(text[start]) <= 32) ++start;
    // The ranges overlap, hence llMemMove. For "  ab " end is 4 and start 2, so 2 units move and
    // the terminator goes at index 2.
    if (start > 0) llMemMove(text, text + start, static_cast<size_t>(end - start) * sizeof(C));
    text[end - start] = 0;
    return text;
}

template <class C>
void skipBlanks(const C** cursor)
{
    const C* p = *cursor;
    while (isBlank(*p)) ++p;
    *cursor = p;
}

}  // namespace

char* llStrTrimA(char* text) { return trim(text); }

char16_t* llStrTrimW(char16_t* text) { return trim(text); }

const char16_t* llCommaPieceW(const char16_t* text, const char16_t** start, const char16_t** end)
{
    // stop is the first comma or the terminator; it is returned so a caller can continue past the
    // comma.
    const char16_t* stop = text;
    while (*stop && *stop != u',') stop++;
    const char16_t* a = text;
    const char16_t* b = stop;
    while (a < b && *a <= 32) a++;
    while (b > a && b[-1] <= 32) b--;
    *start = a;
    *end = b;
    return stop;
}

char16_t* llStrTrimCharsW(char16_t* text, char16_t leading, char16_t trailing)
{
    if (!text) return text;
    int end = length(text);
    if (trailing)
        while (end > 0 && text[end - 1] == trailing) --end;
    // The terminator is placed before the move, so the move below can carry it along.
    text[end] = 0;
    int start = 0;
    if (leading)
        while (start < end && text[start] == leading) ++start;
    // The + 1 moves the terminator too. For "--ab==" with '-' and '=', end is 4 and start 2, so 3
    // units move, giving "ab".
    if (start > 0) llMemMove(text, text + start, static_cast<size_t>(end - start + 1) * sizeof(char16_t));
    return text;
}

const char16_t* llStrSkipBlanksW(const char16_t* text)
{
    // A null text reads as empty, so the result is never null; skipping stops at the terminator,
    // since isBlank excludes 0.
    text = orEmpty(text);
    skipBlanks(&text);
    return text;
}

char16_t* llStrSkipBlanksW(char16_t* text)
{
    return const_cast<char16_t*>(llStrSkipBlanksW(static_cast<const char16_t*>(text)));
}

// Blanks are 1-32 compared unsigned, so bytes of 0x80 and above stop it.
void llSkipBlanksA(const char** cursor) { skipBlanks(cursor); }

// Viewing char** as const char** lets the shared template advance the caller's own pointer.
void llSkipBlanksA(char** cursor) { skipBlanks(const_cast<const char**>(cursor)); }

void llSkipBlanksW(const char16_t** cursor) { skipBlanks(cursor); }

void llSkipBlanksW(char16_t** cursor) { skipBlanks(const_cast<const char16_t**>(cursor)); }

char16_t* llStrLowerW(char16_t* text)
{
    // Each unit is lowered in place through CharLowerW; a null text is returned unchanged.
    if (text)
        for (char16_t* p = text; *p; ++p) *p = CharLowerW(*p);
    return text;
}
