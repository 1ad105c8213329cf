// The ll string functions over 8-bit text (suffix A, Windows-1252 bytes in
// char) and wide text (suffix W, UTF-16 units in char16_t; every unit is one
// character, surrogates are not combined).
//
// Conventions shared by every function here:
// - Texts are zero-terminated. A null text pointer given as input is read
//   as the empty text.
// - Bounded functions take the size of the destination in bytes, also for
//   wide text (2 bytes per character), always terminate when the size allows
//   one character and cut silently.
// - A blank is a character with a code from 1 to 32.
// - Case-insensitive operations lower one character at a time with
//   llCharLowerA / llCharLowerW (our own tables, never a C locale).
// - Duplicates come from llMemAlloc; the caller releases them with llMemFree.
// - Cursor functions take a pointer to a text pointer and move it past what
//   they read; each comes in a const and a non-const form.
//
// Encoding conversions are in text_encoding.h, the formatter in formatter.h.
#pragma once

#include "foundation/char_lower.h"

// ---------------------------------------------------------------- lengths
int llStrLenA(const char* text);      // bytes before the terminator
int llStrLenW(const char16_t* text);  // units before the terminator
// Characters of UTF-8 text: the bytes that are not continuation bytes
// 0x80-0xBF. (The number of UTF-16 units its decoding gives is
// llStrLenWU8 in text_encoding.h.)
int llStrLenU8(const char* text);

// ----------------------------------------------------------------- copies
// Copies with the terminator; returns the bytes copied including it.
int llStrCopyA(char* destination, const char* text);
// wcscpy: copies with the terminator; returns the destination.
char16_t* llStrCopyW(char16_t* destination, const char16_t* text);
// At most size - 1 bytes, then the terminator; nothing when size < 1.
// Returns the bytes copied without the terminator.
int llStrCopyNA(char* destination, const char* text, int size);
// At most size / 2 - 1 characters, then the terminator; nothing when
// size < 2. Returns the characters copied without the terminator.
int llStrCopyNW(char16_t* destination, const char16_t* text, int size);
// The same, but a cut never keeps the first half of a surrogate pair whose
// second half did not fit (one character less is copied then).
int llStrCopyWholeNW(char16_t* destination, const char16_t* text, int size);
// strcat / wcscat; return the destination.
char* llStrCatA(char* destination, const char* text);
char16_t* llStrCatW(char16_t* destination, const char16_t* text);
// size is the byte size of the whole destination. When length + 1 < size
// (characters: length + 1 < size / 2) appends what fits and terminates,
// otherwise leaves the destination alone. Return the resulting length, or
// -1 (nothing touched) when the destination holds no terminator within size.
int llStrCatNA(char* destination, const char* text, int size);
int llStrCatNW(char16_t* destination, const char16_t* text, int size);
// New copies from llMemAlloc; null when memory runs out or text is null.
char* llStrDupA(const char* text);
char16_t* llStrDupW(const char16_t* text);

// ------------------------------------------------------- trimming and case
// Remove the characters with codes 0-32 at both ends, in place; return text.
char* llStrTrimA(char* text);
char16_t* llStrTrimW(char16_t* text);
// Removes every trailing copy of trailing, then every leading copy of
// leading (moving the rest to the start), in place; returns text.
char16_t* llStrTrimCharsW(char16_t* text, char16_t leading, char16_t trailing);
// The piece of a comma-separated list that starts at text, without the
// characters with codes 0-32 at its ends, as [*start, *end); returns the
// comma after it or the terminator.
const char16_t* llCommaPieceW(const char16_t* text, const char16_t** start, const char16_t** end);
// Pointer to the first character that is not a blank (the terminator, when
// the text is all blanks).
const char16_t* llStrSkipBlanksW(const char16_t* text);
char16_t* llStrSkipBlanksW(char16_t* text);
// Advance the cursor over blanks; the 8-bit form also stops at any byte of
// 0x80 or above.
void llSkipBlanksA(const char** cursor);
void llSkipBlanksA(char** cursor);
void llSkipBlanksW(const char16_t** cursor);
void llSkipBlanksW(char16_t** cursor);
// Lowers every character with llCharLowerW, in place; returns text.
char16_t* llStrLowerW(char16_t* text);
// One character lowered (CharLowerA / CharLowerW of char_lower.h).
// Markup is mostly ASCII and its names are compared case-insensitively
// unit by unit, so ASCII is lowered inline; every other unit goes through
// the tables (which lower ASCII the same way).
inline char llCharLowerA(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) return (u >= 'A' && u <= 'Z') ? static_cast<char>(u + 0x20) : c;
    return static_cast<char>(CharLowerA(u));
}
inline char16_t llCharLowerW(char16_t c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    return CharLowerW(c);
}

// ---------------------------------------------------------------- searches
// Exact strstr / wcsstr (an empty pattern matches at the start).
const char* llStrStrA(const char* text, const char* pattern);
char* llStrStrA(char* text, const char* pattern);
const char16_t* llStrStrW(const char16_t* text, const char16_t* pattern);
char16_t* llStrStrW(char16_t* text, const char16_t* pattern);
// First position where the pattern matches with each pair lowered; null for
// an empty pattern or no match.
const char* llStrStrInsensitiveA(const char* text, const char* pattern);
char* llStrStrInsensitiveA(char* text, const char* pattern);
const char16_t* llStrStrInsensitiveW(const char16_t* text, const char16_t* pattern);
char16_t* llStrStrInsensitiveW(char16_t* text, const char16_t* pattern);
// Last such position; null when either text is empty or there is no match.
const char* llStrRStrInsensitiveA(const char* text, const char* pattern);
char* llStrRStrInsensitiveA(char* text, const char* pattern);
// First occurrence of c, or null (searching for the terminator gives null).
const char* llStrChrA(const char* text, char c);
char* llStrChrA(char* text, char c);
const char16_t* llStrChrW(const char16_t* text, char16_t c);
char16_t* llStrChrW(char16_t* text, char16_t c);
// Last occurrence of c; null for an empty text or none.
const char16_t* llStrRChrW(const char16_t* text, char16_t c);
char16_t* llStrRChrW(char16_t* text, char16_t c);
// The first character when it is c, else the first c not preceded by a
// backslash; null when none.
const char16_t* llStrChrUnescapedW(const char16_t* text, char16_t c);
char16_t* llStrChrUnescapedW(char16_t* text, char16_t c);
// Replace every c by replacement, in place; return the number replaced.
int llStrReplaceCharA(char* text, char c, char replacement);
int llStrReplaceCharW(char16_t* text, char16_t c, char16_t replacement);

// ------------------------------------------------------------- comparisons
// ...Cmp... answer equality (1 equal, 0 different); ...Order... an order.
int llStrCmpA(const char* a, const char* b);
int llStrCmpW(const char16_t* a, const char16_t* b);
// -1, 0 or 1 by the first differing byte compared unsigned.
int llStrOrderA(const char* a, const char* b);
// wcscmp: negative, 0 or positive by the first differing unit.
int llStrOrderW(const char16_t* a, const char16_t* b);
// 1 when text starts with prefix (an empty prefix always matches).
int llStrCmpPrefixA(const char* text, const char* prefix);
int llStrCmpPrefixW(const char16_t* text, const char16_t* prefix);
// 1 when both have the same length and every pair is equal after lowering.
int llStrCmpInsensitiveA(const char* a, const char* b);
int llStrCmpInsensitiveW(const char16_t* a, const char16_t* b);
// Wide a against 8-bit b: the low byte of each lowered wide character must
// equal the lowered byte.
int llStrCmpInsensitiveWA(const char16_t* a, const char* b);
// 1 when text starts with prefix, characters compared after lowering.
int llStrCmpPrefixInsensitiveA(const char* text, const char* prefix);
int llStrCmpPrefixInsensitiveW(const char16_t* text, const char16_t* prefix);

// --------------------------------------------------------- words, numbers
// Blanks skipped, first character lowered: '0' 'f' 'n' give 0, '1' 't' 'y'
// give 1, anything else (also an empty text) gives def.
int llStrBoolW(const char16_t* text, int def);
// 1 when llStrToDoubleStrictW accepts the whole text.
int llStrIsNumberW(const char16_t* text);
// Digits of value in radix (2-36, others print in 10), lowercase letters
// above 9, no sign; returns the length. buffer needs 33 bytes at most.
int llIntToStrA(unsigned int value, char* buffer, int radix);
// '-' and the digits of the magnitude for a negative value; returns the
// length in characters. buffer needs 34 characters at most.
int llIntToStrW(int value, char16_t* buffer, int radix);
// '0'-'9' give 0-9, letters 'a'/'A' 10 ... 'z'/'Z' 35, anything else 16
// (also wide characters above 0xFF). Only values up to 15 are hex digits.
int llHexDigitValue(int c);
// llHexDigitValue(first) * 16 + llHexDigitValue(second), as a byte.
unsigned char llHexByteValue(int first, int second);

// Whole-text number readers: 0 for an empty text; otherwise run the cursor
// parser from the start and succeed (1, value stored) only when it stops at
// the terminator or at a blank; else 0 and the value untouched.
int llStrToIntA(const char* text, int* value);
int llStrToIntW(const char16_t* text, int* value);
int llStrToUIntA(const char* text, unsigned int* value);
int llStrToUIntW(const char16_t* text, unsigned int* value);
int llStrToFloatA(const char* text, float* value);
int llStrToFloatW(const char16_t* text, float* value);
int llStrToDoubleW(const char16_t* text, double* value);
// As llStrToDoubleW, but only the terminator may follow the number.
int llStrToDoubleStrictW(const char16_t* text, double* value);
int llStrToHexW(const char16_t* text, unsigned int* value);

// Colours: one optional '#', then hexadecimal digits (llParseHexA/W).
// 0 for fewer than 6 digits (value untouched), 1 for exactly 6 (0xRRGGBB),
// 2 for 7 or 8 (0xAARRGGBB); whatever follows is ignored.
int llStrToColorA(const char* text, unsigned int* value);
int llStrToColorW(const char16_t* text, unsigned int* value);
// The same on a cursor: the value is stored in every case and the cursor
// left after the digits.
int llParseColorA(const char** cursor, unsigned int* value);
int llParseColorA(char** cursor, unsigned int* value);
int llParseColorW(const char16_t** cursor, unsigned int* value);
int llParseColorW(char16_t** cursor, unsigned int* value);

// Cursor parsers: never fail, read what is there and move the cursor past it.
// Optional '-' or '+', then at most nine decimal digits, a tenth only when
// the first digit is below '2' (so at most 1,999,999,999 in magnitude).
int llParseIntA(const char** cursor);
int llParseIntA(char** cursor);
int llParseIntW(const char16_t** cursor);
int llParseIntW(char16_t** cursor);
// Optional '+', then the same digits with a tenth only below '4'.
unsigned int llParseUIntA(const char** cursor);
unsigned int llParseUIntA(char** cursor);
unsigned int llParseUIntW(const char16_t** cursor);
unsigned int llParseUIntW(char16_t** cursor);
// Optional sign, digits with at most one '.', optional exponent of at most
// 308 in magnitude ('e' or 'E', then what llParseIntA/W reads).
double llParseDoubleA(const char** cursor);
double llParseDoubleA(char** cursor);
double llParseDoubleW(const char16_t** cursor);
double llParseDoubleW(char16_t** cursor);
// The double parser narrowed to float (beyond float range: infinity).
float llParseFloatA(const char** cursor);
float llParseFloatA(char** cursor);
float llParseFloatW(const char16_t** cursor);
float llParseFloatW(char16_t** cursor);
// Optional "0x" or "0X", then at most 8 hexadecimal digits; returns the
// number of digits and stores the value (0 when there are none).
int llParseHexA(const char** cursor, unsigned int* value);
int llParseHexA(char** cursor, unsigned int* value);
int llParseHexW(const char16_t** cursor, unsigned int* value);
int llParseHexW(char16_t** cursor, unsigned int* value);
