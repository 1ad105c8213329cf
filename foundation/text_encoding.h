// Conversions between wide text (UTF-16 units) and the byte encodings the
// engine meets: Windows-1252, UTF-8 and Shift-JIS (code page 932 plus two
// pictogram areas of our own in private use).
//
// Encoders work one 16-bit unit at a time, except that UTF-8 writes a
// surrogate pair as the one 4-byte sequence of its character (a surrogate
// unit without its other half becomes U+FFFD). Buffer sizes are in bytes in both directions; every
// converter terminates its output and stops before a character that would
// not fit together with the terminator. Converters return the bytes written
// without the terminator (2 per wide character), or -1 when the buffer has
// no room for the terminator. Duplicates come from llMemAlloc (release with
// llMemFree) and are null when memory runs out or the text is null.
// All tables are constant data; every function is safe from any thread.
#pragma once

#include <cstdint>

// ------------------------------------------------------------ Windows-1252
// U+0000-U+00FF unchanged; the 27 characters of the 0x80-0x9F row to their
// bytes; anything else the replacement.
char llCharToCP1252(char16_t c, char replacement);
// 0x00-0x7F and 0xA0-0xFF unchanged; 0x80-0x9F through the code page; the
// undefined 0x81, 0x8D, 0x8F, 0x90 and 0x9D the replacement.
char16_t llCharFromCP1252(unsigned char byte, char16_t replacement);
// Wide text to at most n - 1 Windows-1252 bytes; -1 when n < 1.
int llStrConvertAW(char* destination, const char16_t* text, int n, char replacement);
// Windows-1252 text to at most n / 2 - 1 wide characters; -1 when n < 2.
int llStrConvertWA(char16_t* destination, const char* text, int n, char16_t replacement);
// New 8-bit / wide copies; unmappable characters and undefined bytes
// become a space.
char* llStrDupAW(const char16_t* text);
char16_t* llStrDupWA(const char* text);

// ------------------------------------------------------------------ UTF-8
// 1 to 4 bytes of a code point (at most U+10FFFF) into out (room for 4);
// returns the count. A surrogate is half a character: U+FFFD's 3 bytes.
int llCodePointToU8(uint32_t cp, char* out);
// 1, 2 or 3 bytes of one unit into out (room for 3); returns the count. A
// surrogate unit alone is half a character: U+FFFD's 3 bytes.
int llCharToU8(char16_t c, char* out);
// The bytes of the character that starts at text (not at its terminator)
// into out (room for 4); returns the count and sets *units to the units it
// took: 2 for a surrogate pair (4 bytes), else 1.
int llCharsToU8(const char16_t* text, char* out, int* units);
// Wide text to UTF-8 in n bytes; a character is written only when its
// bytes and the terminator still fit (a pair as a whole); -1 when n < 1.
int llStrConvertU8W(char* destination, const char16_t* text, int n);
// UTF-8 to at most n / 2 - 1 units; -1 when n < 2. Decoding: a sequence of
// 2 or 3 bytes gives one unit (3-byte surrogates included); a 4-byte
// sequence gives a surrogate pair (never split at the end of the buffer);
// an overlong form, a value above U+10FFFF, a stray continuation byte, a
// lead byte without its continuation bytes or a byte 0xF8-0xFF gives
// U+FFFD. A sequence cut by the end of the text ends the decoding.
int llStrConvertWU8(char16_t* destination, const char* text, int n);
// Number of UTF-16 units llStrConvertWU8 makes of the whole text (buffers
// for decoded text need 2 * this + 2 bytes).
int llStrLenWU8(const char* text);
// New UTF-8 text (buffer of 8 bytes per character + 2).
char* llStrDupU8W(const char16_t* text);
// New wide text holding the whole decoding (llStrLenWU8 + 1 units).
char16_t* llStrDupWU8(const char* text);

// -------------------------------------------------------------- Shift-JIS
// The code as a 16-bit number: below 0x100 for a one-byte code, else lead
// byte * 256 + trail byte; replacement for characters without a code.
uint16_t llCharToSJISCode(char16_t c, uint16_t replacement);
// The same code written into out (room for 2) as 1 byte or 2 bytes lead
// first; returns the count.
int llCharToSJIS(char16_t c, char* out, uint16_t replacement);
// Wide text to Shift-JIS bytes in n bytes; a character is written only
// when its bytes and the terminator still fit; -1 when n < 1.
int llStrConvertSJISW(char* destination, const char16_t* text, int n, uint16_t replacement);
// Decodes one character at bytes into *out; returns the bytes consumed
// (1 or 2). Never reads past a terminator.
int llCharFromSJIS(const char* bytes, char16_t* out, char16_t replacement);
// Shift-JIS text to at most n / 2 - 1 wide characters; -1 when n < 2.
int llStrConvertWSJIS(char16_t* destination, const char* text, int n, char16_t replacement);
