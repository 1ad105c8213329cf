// XML escaping of wide text and decoding of character and entity references.
#pragma once

#include <cstddef>

// Copies the text into `dest`, writing '"' as "&quot;", '&' as "&amp;",
// '\'' as "&apos;", '<' as "&lt;", '>' as "&gt;" and each character 1-31 as
// "&#x%02x;". `dest` must hold 6 characters per source character plus the
// terminator. Returns the number of characters written (without terminator).
size_t llXMLEscapeW(const char16_t* text, char16_t* dest);

// New buffer (llMemAlloc, free with llMemFree) holding the escaped text;
// null when memory runs out.
char16_t* llXMLEscapeDupW(const char16_t* text);

// In-place decoding of references, one left-to-right pass (a decoded '&'
// never starts another reference):
//   "&#" 1-5 decimal digits ";"          value 1-65535
//   "&#x" (or "&#X") 2-4 hex digits ";"  value 1-0xFFFF
//   the named entities amp lt gt quot apos nbsp deg and the HTML names of
//   the letters U+00C0-U+00FF (case-sensitive, with the ';').
// Anything else, including references with a value of 0, stays as written.
// Returns the new length in characters.
size_t llXMLUnescapeW(char16_t* text);

// The same for 8-bit text; a decoded value is stored as its low 8 bits, and
// a reference whose low 8 bits are 0 stays as written.
size_t llXMLUnescapeA(char* text);

// Decodes the numeric references only; every other '&' stays.
size_t llXMLUnescapeNumericW(char16_t* text);
