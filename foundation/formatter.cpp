// The system's own printf engine: outputs, conversion routines and the
// format scanner shared by the 8-bit and the wide grammar.
#include "foundation/formatter.h"

#include <climits>
#include <cmath>

#include "foundation/format_fields.h"

namespace {

using format_fields::boundedLength;
using format_fields::kMaxField;
using format_fields::readNumber;
using format_fields::widenByte;

// Once the output is marked full, every later character is dropped and 0 is returned, so callers
// can go on formatting without checking room after each put.
inline int put(llFormatOutput* out, char16_t c)
{
    if (out->full) {
        return 0;
    }
    return out->put(out, c);
}

// Stops early as soon as the output turns full, so a width up to kMaxField costs no work past the
// end of a fixed buffer.
void putRepeated(llFormatOutput* out, char16_t c, int32_t n)
{
    for (int32_t i = 0; i < n && !out->full; ++i) {
        put(out, c);
    }
}

// Tells formatString whether 8-bit text is shown through the Windows-1252 table or with each byte
// taken as the character of the same value.
enum class Widen { None, CP1252 };

// Prints text in a field of the given width, padded with spaces to the right by default or to the
// left when LL_FORMAT_LEFT is set; the zero flag is not honoured for strings.
template <typename CharT>
void formatString(llFormatOutput* out, const CharT* text, int32_t width, int32_t precision, uint32_t flags, Widen widen)
{
    // A null text prints this marker under the same width, precision and flags, without widening,
    // so "%.2s" of null gives "<N".
    static const char kNull[] = "<NULL>";
    if (text == nullptr) {
        formatString<char>(out, kNull, width, precision, flags, Widen::None);
        return;
    }
    // The precision cuts the text, and the padding fills only what is left of the width: width 6,
    // precision 2 of "hello" gives four spaces and "he".
    const int32_t length = boundedLength(text, precision);
    const int32_t padding = width > length ? width - length : 0;
    if (!(flags & LL_FORMAT_LEFT)) {
        putRepeated(out, u' ', padding);
    }
    for (int32_t i = 0; i < length && !out->full; ++i) {
        char16_t c;
        // For 8-bit text the byte is taken as unsigned first, so a signed char such as 0xE9
        // becomes 0x00E9 (or its Windows-1252 character) and never 0xFFE9.
        if (sizeof(CharT) == 1) {
            const uint8_t byte = static_cast<uint8_t>(text[i]);
            c = widen == Widen::CP1252 ? widenByte(byte) : char16_t(byte);
        } else {
            c = static_cast<char16_t>(text[i]);
        }
        put(out, c);
    }
    if (flags & LL_FORMAT_LEFT) {
        putRepeated(out, u' ', padding);
    }
}

// Writes a sign, zeros and digits as the integer and float routines share:
// `digits` is the text of the number (ASCII), `zeros` leading zeros of the
// precision, `padding` the rest of the width.
void putPadded(llFormatOutput* out, char sign, const char* digits, int32_t digitCount, int32_t padding, bool zeroPad,
               bool left)
{
    // Three layouts: with zeroPad the sign, then zeros, then digits (left is ignored);
    // right-justified, spaces, sign, digits; left-justified, sign, digits, spaces.
    if (zeroPad) {
        if (sign) {
            put(out, char16_t(sign));
        }
        putRepeated(out, u'0', padding);
    } else if (!left) {
        putRepeated(out, u' ', padding);
        if (sign) {
            put(out, char16_t(sign));
        }
    } else if (sign) {
        put(out, char16_t(sign));
    }
    for (int32_t i = 0; i < digitCount && !out->full; ++i) {
        put(out, char16_t(static_cast<uint8_t>(digits[i])));
    }
    if (!zeroPad && left) {
        putRepeated(out, u' ', padding);
    }
}

// A minus sign wins over '+', and '+' wins over ' ', as in C; 0 means no sign character.
char signFor(bool negative, uint32_t flags)
{
    if (negative) {
        return '-';
    }
    if (flags & LL_FORMAT_PLUS) {
        return '+';
    }
    if (flags & LL_FORMAT_SPACE) {
        return ' ';
    }
    return 0;
}

// Digits of v in the radix, most significant first; returns the count (1-22).
int32_t toDigits(uint64_t v, uint32_t radix, bool upper, char* digits)
{
    static const char kLower[] = "0123456789abcdef";
    static const char kUpper[] = "0123456789ABCDEF";
    const char* table = upper ? kUpper : kLower;
    char reversed[24];
    int32_t n = 0;
    // The do-while gives "0" for a zero value; digits come out least significant first, so they
    // are reversed into the caller's buffer, which must hold 22 characters (a full 64-bit value in
    // octal).
    do {
        reversed[n++] = table[v % radix];
        v /= radix;
    } while (v != 0);
    for (int32_t i = 0; i < n; ++i) {
        digits[i] = reversed[n - 1 - i];
    }
    return n;
}

// Any radix other than 8 or 16 is printed in decimal; the precision is the minimum digit count,
// made up with leading zeros.
void formatInt(llFormatOutput* out, int64_t value, uint32_t radix, int32_t width, int32_t precision, uint32_t flags)
{
    if (radix != 8 && radix != 16) {
        radix = 10;
    }
    bool negative = false;
    uint64_t magnitude;
    // With LL_FORMAT_UNSIGNED the 64-bit pattern is read as unsigned and no sign is ever printed,
    // not even for '+' or ' '.
    if (flags & LL_FORMAT_UNSIGNED) {
        magnitude = static_cast<uint64_t>(value);
    } else if (value < 0) {
        negative = true;
        // Negating in unsigned arithmetic keeps INT64_MIN in range: it becomes 9223372036854775808
        // with a '-' sign.
        magnitude = 0 - static_cast<uint64_t>(value);
    } else {
        magnitude = static_cast<uint64_t>(value);
    }
    const char sign = (flags & LL_FORMAT_UNSIGNED) ? 0 : signFor(negative, flags);
    char digits[24];
    const int32_t count = toDigits(magnitude, radix, (flags & LL_FORMAT_UPPER) != 0, digits);
    const int32_t p = precision > 0 ? precision : 0;
    const int32_t zeros = p > count ? p - count : 0;
    // The padding counts the sign and the longer of the digits and the precision: -42 with width 8
    // and precision 5 gives count 2, zeros 3, padding 2, printed as "  -00042".
    int32_t padding = width - (sign ? 1 : 0) - (p > count ? p : count);
    if (padding < 0) {
        padding = 0;
    }
    // With the zero flag the precision zeros and the width padding merge into one run of zeros
    // after the sign, and the left flag is not looked at.
    if (flags & LL_FORMAT_ZERO) {
        putPadded(out, sign, digits, count, padding > zeros ? padding : zeros, true, false);
        return;
    }
    const bool left = (flags & LL_FORMAT_LEFT) != 0;
    if (!left) {
        putRepeated(out, u' ', padding);
    }
    if (sign) {
        put(out, char16_t(sign));
    }
    putRepeated(out, u'0', zeros);
    for (int32_t i = 0; i < count && !out->full; ++i) {
        put(out, char16_t(digits[i]));
    }
    if (left) {
        putRepeated(out, u' ', padding);
    }
}

// Prints fixed-point text only, rounding the fraction half up to p digits; the upper-case flag
// does not change the digits.
void formatFloat(llFormatOutput* out, double value, int32_t width, int32_t precision, uint32_t flags)
{
    const bool left = (flags & LL_FORMAT_LEFT) != 0;
    // No precision means 6 digits; more than 9 are cut to 9 so that kPowers[p] stays in range and
    // the scaled fraction fits a uint32_t scale.
    int32_t p = precision < 0 ? 6 : precision;
    if (p > 9) {
        p = 9;
    }
    // Values that have no fixed-point form of at most 20 integer digits print
    // a fixed text, padded with spaces only.
    const char* special = nullptr;
    // NaN never shows a '-', while an infinity keeps its sign, so -inf prints "-inf".
    bool negative = value < 0;
    if (std::isnan(value)) {
        special = "nan";
        negative = false;
    } else if (std::isinf(value)) {
        special = "inf";
    } else if (std::fabs(value) >= 18446744073709551616.0) {
        special = "huge";
    }
    const char sign = signFor(negative, flags);
    if (special) {
        // The only four-letter special text is "huge"; the others are three letters long.
        const int32_t length = special[3] ? 4 : 3;
        int32_t padding = width - length - (sign ? 1 : 0);
        putPadded(out, sign, special, length, padding > 0 ? padding : 0, false, left);
        return;
    }
    const double magnitude = std::fabs(value);
    uint64_t integer = static_cast<uint64_t>(magnitude);  // magnitude < 2^64: in range
    static const uint32_t kPowers[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    const uint32_t scale = kPowers[p];
    // The fraction is scaled and rounded on its own: 1.05 with p 2 gives scaled 5, printed as
    // "1.05" once the leading zero is added.
    const double scaled = std::floor((magnitude - static_cast<double>(integer)) * static_cast<double>(scale) + 0.5);
    uint64_t fraction = scaled > 0 ? static_cast<uint64_t>(scaled) : 0;  // scaled <= scale
    // A fraction that rounds up to the whole scale carries into the integer part: 2.9999999 with p
    // 2 gives scaled 100, so fraction 0 and integer 3, printed "3.00"; the guard keeps the carry
    // from wrapping to 0.
    if (fraction >= scale) {
        fraction -= scale;
        if (integer != UINT64_MAX) {
            integer += 1;
        }
    }
    char text[40];
    int32_t length = toDigits(integer, 10, false, text);
    if (p > 0) {
        text[length++] = '.';
        char digits[24];
        const int32_t count = toDigits(fraction, 10, false, digits);
        // The fraction's own digits lack its leading zeros, so zeros are put first until p digits
        // are written in all; at most 20 integer digits, the point and 9 digits fit the 40
        // characters of text.
        for (int32_t i = count; i < p; ++i) {
            text[length++] = '0';
        }
        for (int32_t i = 0; i < count; ++i) {
            text[length++] = digits[i];
        }
    }
    int32_t padding = width - length - (sign ? 1 : 0);
    if (padding < 0) {
        padding = 0;
    }
    // Zeros pad the field only when the zero flag is set and the left flag is not.
    putPadded(out, sign, text, length, padding, (flags & LL_FORMAT_ZERO) && !left, left);
}

// Only the upper bound is applied; callers pass widths and precisions that are not negative.
int32_t clampField(int v) { return v > kMaxField ? kMaxField : static_cast<int32_t>(v); }

// One scanner for both grammars: wideGrammar decides only what %c and %s mean; the other letters
// read the same arguments for both character types.
template <typename CharT>
uint32_t formatEngine(llFormatOutput* out, const CharT* format, va_list args)
{
    constexpr bool wideGrammar = sizeof(CharT) == 2;
    // A null format writes nothing and returns the count the output already holds.
    if (format == nullptr) {
        return out->count;
    }
    const CharT* f = format;
    // Characters outside a specification are copied one by one; the scan ends at the terminator or
    // as soon as the output is full, and later arguments are never read.
    while (*f != 0 && !out->full) {
        if (*f != '%') {
            put(out, static_cast<char16_t>(*f));
            ++f;
            continue;
        }
        ++f;
        uint32_t flags = 0;
        // Flags may come in any order and repeat; each sets its bit once.
        for (;; ++f) {
            if (*f == '-') {
                flags |= LL_FORMAT_LEFT;
            } else if (*f == '+') {
                flags |= LL_FORMAT_PLUS;
            } else if (*f == ' ') {
                flags |= LL_FORMAT_SPACE;
            } else if (*f == '#') {
                flags |= LL_FORMAT_ALTERNATE;
            } else if (*f == '0') {
                flags |= LL_FORMAT_ZERO;
            } else {
                break;
            }
        }
        int32_t width = 0;
        if (*f == '*') {
            ++f;
            const int w = va_arg(args, int);
            if (w < 0) {
                // As the C runtime does: a negative width left-justifies.
                flags |= LL_FORMAT_LEFT;
                // Negating INT_MIN would overflow an int, so that width is taken as kMaxField
                // directly.
                width = w == INT_MIN ? kMaxField : clampField(-w);
            } else {
                width = clampField(w);
            }
        } else {
            width = readNumber(f);
        }
        int32_t precision = LL_FORMAT_NO_PRECISION;
        // A '.' followed by neither '*' nor a digit leaves the precision unset; a negative '*'
        // precision also means none.
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                ++f;
                const int p = va_arg(args, int);
                precision = p < 0 ? LL_FORMAT_NO_PRECISION : clampField(p);
            } else if (*f >= '0' && *f <= '9') {
                precision = readNumber(f);
            }
        }
        CharT modifier = 0;
        // At most one of the letters h, l or L is read as a size modifier.
        if (*f == 'h' || *f == 'l' || *f == 'L') {
            modifier = *f;
            ++f;
        }
        const CharT letter = *f;
        // The partial specification is dropped and no argument is read for it.
        if (letter == 0) {
            break;  // the format ends inside a specification
        }
        ++f;
        switch (letter) {
        case 'd':
        case 'i': {
            int v = va_arg(args, int);
            // With 'h' the int argument is cut to a short, so 65535 prints -1.
            if (modifier == 'h') {
                v = static_cast<short>(v);
            }
            formatInt(out, v, 10, width, precision, flags);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned v = va_arg(args, unsigned);
            if (modifier == 'h') {
                v = static_cast<unsigned short>(v);
            }
            // These four letters share one path and differ only in radix and, for 'X', upper-case
            // digits.
            const uint32_t radix = letter == 'u' ? 10 : letter == 'o' ? 8 : 16;
            formatInt(out, static_cast<int64_t>(v), radix, width, precision,
                      flags | LL_FORMAT_UNSIGNED | (letter == 'X' ? LL_FORMAT_UPPER : 0));
            break;
        }
        // The pointer prints in lower-case hexadecimal through the integer routine, with the
        // caller's width, precision and other flags.
        case 'p': {
            const void* v = va_arg(args, void*);
            const intptr_t signedValue = reinterpret_cast<intptr_t>(v);
            formatInt(out, static_cast<int64_t>(signedValue), 16, width, precision, flags & ~LL_FORMAT_UPPER);
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'E':
        case 'G': {
            // Each of the five float letters takes a double and is printed through formatFloat in
            // fixed-point form.
            const double v = va_arg(args, double);
            const bool upper = letter == 'E' || letter == 'G';
            formatFloat(out, v, width, precision, flags | (upper ? LL_FORMAT_UPPER : 0));
            break;
        }
        case 'c': {
            const int v = va_arg(args, int);
            const uint8_t byte = static_cast<uint8_t>(v);
            // The argument's low byte is the character; the wide grammar shows it through
            // Windows-1252, the 8-bit grammar as the byte itself.
            put(out, wideGrammar ? widenByte(byte) : char16_t(byte));
            break;
        }
        case 's': {
            // The wide grammar takes %s as wide text unless 'h' is given; the 8-bit grammar takes
            // it as 8-bit text unless 'l' is given, and only the wide grammar widens 8-bit text
            // through Windows-1252.
            const bool wideText = wideGrammar ? modifier != 'h' : modifier == 'l';
            if (wideText) {
                formatString(out, va_arg(args, const char16_t*), width, precision, flags, Widen::None);
            } else {
                formatString(out, va_arg(args, const char*), width, precision, flags,
                             wideGrammar ? Widen::CP1252 : Widen::None);
            }
            break;
        }
        case 'n':
            // The pointer is taken; nothing is ever stored through it.
            (void)va_arg(args, void*);
            break;
        case '%': put(out, u'%'); break;
        case 'w':
            // A 'w' skips the one character after it, unless that is the terminator, and reads no
            // argument.
            if (*f != 0) {
                ++f;
            }
            break;
        // An unknown letter prints nothing and reads no argument.
        default: break;
        }
    }
    // The count includes characters put by earlier calls on the same output, since it is never
    // reset here.
    return out->count;
}

// Store routine of a fixed buffer of CharT units; the last unit is kept for
// the terminator.
template <typename CharT>
int putIntoBuffer(llFormatOutput* out, char16_t c)
{
    // The last unit is kept for the terminator: with size 4, counts 0, 1 and 2 are stored and the
    // fourth character marks the output full.
    if (out->count + 1 >= out->size) {
        out->full = 1;
        return 0;
    }
    // With a null target the characters are only counted, up to the same limit.
    if (out->target) {
        static_cast<CharT*>(out->target)[out->count] = static_cast<CharT>(c);
    }
    ++out->count;
    return 1;
}

// The overloads pick the 8-bit or the wide store routine from the buffer's type.
void initBuffer(llFormatOutput* out, char* buffer, uint32_t sizeBytes) { llFormatOutputInitA(out, buffer, sizeBytes); }

void initBuffer(llFormatOutput* out, char16_t* buffer, uint32_t sizeBytes)
{
    llFormatOutputInitW(out, buffer, sizeBytes);
}

// Formats into a fixed buffer of sizeBytes bytes and terminates it; returns
// the characters stored.
template <typename CharT>
uint32_t formatIntoBuffer(CharT* buffer, uint32_t sizeBytes, const CharT* format, va_list args)
{
    llFormatOutput out;
    initBuffer(&out, buffer, sizeBytes);
    formatEngine(&out, format, args);
    llFormatTerminate(&out);
    return out.count;
}

}  // namespace

// Only the low byte of each character is stored in an 8-bit buffer.
int llFormatPutCharA(llFormatOutput* out, char16_t c) { return putIntoBuffer<char>(out, c & 0xFF); }

int llFormatPutCharW(llFormatOutput* out, char16_t c) { return putIntoBuffer<char16_t>(out, c); }

void llFormatOutputInitA(llFormatOutput* out, char* buffer, uint32_t sizeBytes)
{
    out->put = llFormatPutCharA;
    out->target = buffer;
    out->size = sizeBytes;
    out->count = 0;
    // A buffer of 0 or 1 bytes has no room for a character besides the terminator, so it starts
    // out full.
    out->full = sizeBytes <= 1;
}

void llFormatOutputInitW(llFormatOutput* out, char16_t* buffer, uint32_t sizeBytes)
{
    out->put = llFormatPutCharW;
    out->target = buffer;
    // The size is counted in char16_t units; an odd byte count loses its last byte, so 9 bytes
    // give 4 units and room for 3 characters.
    out->size = sizeBytes / 2;
    out->count = 0;
    out->full = out->size <= 1;
}

// With a size of 0 the output is never full at the start; only the caller's put routine can set
// full, and llFormatTerminate writes no terminator for it.
void llFormatOutputInit(llFormatOutput* out, llFormatPutFunction put, void* target)
{
    out->put = put;
    out->target = target;
    out->size = 0;
    out->count = 0;
    out->full = 0;
}

void llFormatTerminate(llFormatOutput* out)
{
    if (out->target == nullptr || out->size == 0) {
        return;
    }
    // The built-in store routines stop at size - 1, so the terminator goes just after the last
    // character stored.
    const uint32_t at = out->count < out->size ? out->count : out->size - 1;
    // The routine is recognised by its address; an output with any other put routine gets no
    // terminator.
    if (out->put == llFormatPutCharW) {
        static_cast<char16_t*>(out->target)[at] = 0;
    } else if (out->put == llFormatPutCharA) {
        static_cast<char*>(out->target)[at] = 0;
    }
}

// No terminator is written here; call llFormatTerminate when the text is done.
uint32_t llFormatVA(llFormatOutput* out, const char* format, va_list args) { return formatEngine(out, format, args); }

uint32_t llFormatVW(llFormatOutput* out, const char16_t* format, va_list args)
{
    return formatEngine(out, format, args);
}

void llFormatStrA(llFormatOutput* out, const char* text, int32_t width, int32_t precision, uint32_t flags)
{
    formatString(out, text, width, precision, flags, Widen::None);
}

// Unlike llFormatStrA, 8-bit text is shown through Windows-1252, for wide output.
void llFormatStrWA(llFormatOutput* out, const char* text, int32_t width, int32_t precision, uint32_t flags)
{
    formatString(out, text, width, precision, flags, Widen::CP1252);
}

void llFormatStrAW(llFormatOutput* out, const char16_t* text, int32_t width, int32_t precision, uint32_t flags)
{
    formatString(out, text, width, precision, flags, Widen::None);
}

void llFormatStrW(llFormatOutput* out, const char16_t* text, int32_t width, int32_t precision, uint32_t flags)
{
    formatString(out, text, width, precision, flags, Widen::None);
}

// The integer and float routines share one body across A and W; the output's put routine decides
// how each character is stored.
void llFormatIntA(llFormatOutput* out, int64_t value, uint32_t radix, int32_t width, int32_t precision, uint32_t flags)
{
    formatInt(out, value, radix, width, precision, flags);
}

void llFormatIntW(llFormatOutput* out, int64_t value, uint32_t radix, int32_t width, int32_t precision, uint32_t flags)
{
    formatInt(out, value, radix, width, precision, flags);
}

void llFormatFloatA(llFormatOutput* out, double value, int32_t width, int32_t precision, uint32_t flags)
{
    formatFloat(out, value, width, precision, flags);
}

void llFormatFloatW(llFormatOutput* out, double value, int32_t width, int32_t precision, uint32_t flags)
{
    formatFloat(out, value, width, precision, flags);
}

// Returns the characters stored, the terminator not counted; text that did not fit is cut and its
// length is not told.
uint32_t llStrVFormatA(char* buffer, uint32_t sizeBytes, const char* format, va_list args)
{
    return formatIntoBuffer(buffer, sizeBytes, format, args);
}

// sizeBytes is the buffer's size in bytes, terminator included.
uint32_t llStrFormatA(char* buffer, uint32_t sizeBytes, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t n = llStrVFormatA(buffer, sizeBytes, format, args);
    va_end(args);
    return n;
}

uint32_t llStrVFormatW(char16_t* buffer, uint32_t sizeBytes, const char16_t* format, va_list args)
{
    return formatIntoBuffer(buffer, sizeBytes, format, args);
}

uint32_t llStrFormatW(char16_t* buffer, uint32_t sizeBytes, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t n = llStrVFormatW(buffer, sizeBytes, format, args);
    va_end(args);
    return n;
}
