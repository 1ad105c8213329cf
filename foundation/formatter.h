// Bounded formatter: the system's own printf engine.
//
// One grammar, one set of conversion routines, four outputs: a fixed 8-bit
// buffer, a fixed wide (UTF-16) buffer, and appending at the position of an
// MFileClass as 8-bit or wide text. Every output is an llFormatOutput: a
// store routine plus its target, so counting (null buffer), bounded writing
// and appending share one code path and nothing is allocated.
//
// Differences from the C runtime's printf, on purpose:
//   %e %E %f %g %G  fixed-point notation only, at most 9 decimals (default 6);
//                   NaN prints "nan", infinities "inf"/"-inf", finite values of
//                   2^64 and more print "huge"/"-huge" (padded with spaces)
//   %p              a pointer (64-bit) as signed lower-case hexadecimal, no prefix
//   %x %X %o %u     32-bit (16-bit with 'h'); '#' is ignored, no "0x" prefix
//   %d %i           32-bit int (short with 'h'); 'l' is accepted and ignored
//   %s              8-bit forms: 8-bit text, %ls wide text (low bytes written);
//                   wide forms: wide text, %hs 8-bit text; null prints "<NULL>"
//   %c              one character: the argument's low byte (widened as
//                   Windows-1252 in the wide forms, like %hs)
//   %n              takes its pointer argument and stores nothing
//   %w              prints nothing and skips the next format character
//   other letters   print nothing and take no argument
// Fixed-buffer forms take their size in bytes, never write past it, always
// terminate (when the size leaves room for a terminator) and cut silently.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Conversion flag bits handed to the conversion routines.
constexpr uint32_t LL_FORMAT_LEFT = 0x01;       // '-'
constexpr uint32_t LL_FORMAT_PLUS = 0x02;       // '+'
constexpr uint32_t LL_FORMAT_SPACE = 0x04;      // ' '
constexpr uint32_t LL_FORMAT_ALTERNATE = 0x08;  // '#', accepted and ignored
constexpr uint32_t LL_FORMAT_ZERO = 0x10;       // '0'
constexpr uint32_t LL_FORMAT_UPPER = 0x20;      // X, E, G
constexpr uint32_t LL_FORMAT_UNSIGNED = 0x40;   // u, o, x, X

// Precision value meaning "no precision given".
constexpr int32_t LL_FORMAT_NO_PRECISION = -1;

struct llFormatOutput;

// Stores one character into out->target. Returns 1 when the character was
// stored, 0 when it was dropped. The routine keeps out->count up to date (in
// characters for the fixed buffers, in bytes for MFileClass outputs) and sets
// out->full when nothing more will ever be stored (a full fixed buffer), which
// lets the engine stop early. 8-bit outputs store the low byte of c.
typedef int (*llFormatPutFunction)(llFormatOutput* out, char16_t c);

struct llFormatOutput {
    llFormatPutFunction put = nullptr;
    void* target = nullptr;  // char *, char16_t *, MFileClass *, or null (count only)
    uint32_t size = 0;       // fixed buffers: room in characters, terminator included
    uint32_t count = 0;      // what has been stored so far (see llFormatPutFunction)
    int full = 0;            // set when further characters can only be dropped
};

// Output set-up. The fixed-buffer forms take the buffer size in bytes (the
// wide one keeps size / 2 characters, terminator included); a null buffer
// counts what would be written, with the same cap. Neither writes the
// terminator: llFormatTerminate does.
void llFormatOutputInitA(llFormatOutput* out, char* buffer, uint32_t sizeBytes);
void llFormatOutputInitW(llFormatOutput* out, char16_t* buffer, uint32_t sizeBytes);
// Any other output: put stores into target. The MFileClass forms use this
// with a routine such as
//     int putByte(llFormatOutput *out, char16_t c) {
//         int n = static_cast<MFileClass *>(out->target)->mputc(c & 0xFF);
//         out->count += n;
//         return n != 0;   // a character memory could not hold is dropped
//     }
// (mputwc for the wide form), then llFormatVA / llFormatVW; count is then the
// bytes appended and full is never set.
void llFormatOutputInit(llFormatOutput* out, llFormatPutFunction put, void* target);
// Writes the terminator after the stored characters of a fixed buffer.
void llFormatTerminate(llFormatOutput* out);

// The engine. The 8-bit grammar reads %s as 8-bit text and %ls as wide text;
// the wide grammar reads %s as wide text and %hs as 8-bit text. Both return
// out->count after the last conversion. The argument list is consumed
// (callers that need it again pass a va_copy).
uint32_t llFormatVA(llFormatOutput* out, const char* format, va_list args);
uint32_t llFormatVW(llFormatOutput* out, const char16_t* format, va_list args);

// Store routines of the fixed buffers (targets of llFormatOutputInitA/W).
int llFormatPutCharA(llFormatOutput* out, char16_t c);
int llFormatPutCharW(llFormatOutput* out, char16_t c);

// Conversion routines; any output works with any of them. Width 0 means no
// padding; precision LL_FORMAT_NO_PRECISION means none was given.
//   llFormatStrA   8-bit text, bytes passed unchanged (for 8-bit outputs)
//   llFormatStrWA  8-bit text widened (for wide outputs): 0x00-0x7F keep
//                  their value, 0x80-0xFF map as Windows-1252
//   llFormatStrAW  wide text into an 8-bit output (low byte of each unit)
//   llFormatStrW   wide text
// A null text prints "<NULL>".
void llFormatStrA(llFormatOutput* out, const char* text, int32_t width, int32_t precision, uint32_t flags);
void llFormatStrWA(llFormatOutput* out, const char* text, int32_t width, int32_t precision, uint32_t flags);
void llFormatStrAW(llFormatOutput* out, const char16_t* text, int32_t width, int32_t precision, uint32_t flags);
void llFormatStrW(llFormatOutput* out, const char16_t* text, int32_t width, int32_t precision, uint32_t flags);
// Integer in radix 8, 10 or 16. With LL_FORMAT_UNSIGNED the value is taken as
// an unsigned 64-bit quantity (callers pass 32-bit values zero-extended);
// otherwise it is signed.
void llFormatIntA(llFormatOutput* out, int64_t value, uint32_t radix, int32_t width, int32_t precision, uint32_t flags);
void llFormatIntW(llFormatOutput* out, int64_t value, uint32_t radix, int32_t width, int32_t precision, uint32_t flags);
// Fixed-point floating point (all of e, f, g).
void llFormatFloatA(llFormatOutput* out, double value, int32_t width, int32_t precision, uint32_t flags);
void llFormatFloatW(llFormatOutput* out, double value, int32_t width, int32_t precision, uint32_t flags);

// Fixed-buffer forms. buffer may be null (count only). Return the number of
// characters written, at most size - 1 (wide: size / 2 - 1); the buffer is
// always terminated when size allows one character (wide: 2 bytes).
uint32_t llStrFormatA(char* buffer, uint32_t sizeBytes, const char* format, ...);
uint32_t llStrVFormatA(char* buffer, uint32_t sizeBytes, const char* format, va_list args);
uint32_t llStrFormatW(char16_t* buffer, uint32_t sizeBytes, const char16_t* format, ...);
uint32_t llStrVFormatW(char16_t* buffer, uint32_t sizeBytes, const char16_t* format, va_list args);

// The C runtime's conventions (for example "%.16g" for exact numbers), bounded:
// sizeBytes is the buffer size in bytes (2 per wide character); the output is
// always terminated and cut silently; the result is the characters stored
// (0 for a null buffer or a size without room for the terminator). Numbers
// print exactly as the C library prints them, with C's length modifiers
// (hh h l ll j z t L); %p is the library's 64-bit pointer form; %n stores
// nothing; a null string prints "(null)".
// Text: llSPrintfA takes %s and %hs as 8-bit text and %ls as wide (char16_t)
// text (units above 0xFF print as '?'); llSPrintfW follows the runtime's wide
// conventions: %s and %ls wide, %hs 8-bit (widened as Windows-1252); %c
// likewise.
uint32_t llSPrintfA(char* buffer, uint32_t sizeBytes, const char* format, ...);
uint32_t llVSPrintfA(char* buffer, uint32_t sizeBytes, const char* format, va_list args);
uint32_t llSPrintfW(char16_t* buffer, uint32_t sizeBytes, const char16_t* format, ...);
uint32_t llVSPrintfW(char16_t* buffer, uint32_t sizeBytes, const char16_t* format, va_list args);
