// Booleans and the printing and parsing of integers, floating-point
// numbers, hexadecimal numbers and colours.
#include <cmath>
#include <limits>

#include "foundation/string_functions.h"
#include "foundation/string_units.h"

using namespace text_units;

namespace {

// Exact divisors for up to nine decimals.
const double kPowersOfTen[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Decimal digits: at most nine, a tenth only when the first digit is below
// firstLimit; reading stops after the tenth in any case.
template <class C>
unsigned int readDigits(const C*& p, unsigned firstLimit)
{
    unsigned int v = 0;
    unsigned first = 0;
    // Digits accumulate left to right; the first one is remembered to decide whether a tenth may
    // follow. With firstLimit '2', "2147483647" stops before its tenth digit: v is 214748364 and
    // the cursor is left on the '7', so a whole-text reader then rejects the text.
    for (int n = 0; isDigit(*p); ++n) {
        if (n == 0) first = value(*p);
        // Nine digits give at most 999,999,999. A tenth below '2' keeps the result within int, and
        // one below '4' keeps it within 32-bit unsigned. Either way the loop ends here, so an
        // eleventh digit is never consumed.
        if (n == 9) {
            if (first < firstLimit) {
                v = v * 10 + (value(*p) - '0');
                ++p;
            }
            break;
        }
        v = v * 10 + (value(*p) - '0');
        ++p;
    }
    return v;
}

template <class C>
int parseInt(const C** cursor)
{
    // The sign is consumed even when no digit follows, so "-" returns 0 with the cursor past it.
    const C* p = *cursor;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    const int magnitude = static_cast<int>(readDigits(p, '2'));  // at most 1,999,999,999
    *cursor = p;
    // Negating cannot overflow, since the magnitude never exceeds 1,999,999,999.
    return negative ? -magnitude : magnitude;
}

template <class C>
unsigned int parseUInt(const C** cursor)
{
    const C* p = *cursor;
    // A '-' is not accepted here: "-5" returns 0 and leaves the cursor on the '-'.
    if (*p == '+') ++p;
    const unsigned int v = readDigits(p, '4');
    *cursor = p;
    return v;
}

template <class C>
double parseDouble(const C** cursor)
{
    const C* p = *cursor;
    // The digits build one whole number, counting those after the point, and a single division
    // scales it. For "12.50", v is 1250 with 2 decimals, divided by 100 to give 12.5. A second '.'
    // ends the number.
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    double v = 0.0;
    bool point = false;
    int decimals = 0;
    for (;; ++p) {
        if (isDigit(*p)) {
            v = v * 10.0 + static_cast<double>(value(*p) - '0');
            if (point) ++decimals;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A value that overflowed to infinity stays infinite rather than
    // becoming NaN through infinity / infinity.
    if (decimals > 0 && std::isfinite(v)) v /= decimals < 10 ? kPowersOfTen[decimals] : std::pow(10.0, decimals);
    if (negative) v = -v;
    // An exponent is tried only when 'e' is followed by a digit, a sign or a '.', so "3em" stops
    // on the 'e'. After "e." no digit is read: the exponent is 0 and the cursor stops on the '.'.
    if ((*p == 'e' || *p == 'E') && (isDigit(p[1]) || p[1] == '+' || p[1] == '-' || p[1] == '.')) {
        const C* q = p + 1;
        const int exponent = parseInt(&q);
        // An exponent beyond ±308 is not applied and the cursor stays on the 'e'. For "1e400" the
        // value is 1 and a whole-text reader fails there.
        if (exponent >= -308 && exponent <= 308) {
            v *= std::pow(10.0, exponent);
            p = q;
        }
    }
    *cursor = p;
    return v;
}

// Narrows to float without leaving float's range: beyond it gives infinity.
float narrow(double v)
{
    const double limit = std::numeric_limits<float>::max();
    // NaN is tested first because it fails both range comparisons below and would otherwise reach
    // the plain cast.
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v > limit) return std::numeric_limits<float>::infinity();
    if (v < -limit) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

template <class C>
int parseHex(const C** cursor, unsigned int* result)
{
    const C* p = *cursor;
    // The prefix is skipped even when no digit follows: "0xg" reads no digits and leaves the
    // cursor after "0x". p[1] is read only after p[0] was '0', so never past the terminator.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    unsigned int v = 0;
    int n = 0;
    // Eight digits fill 32 bits exactly, so v cannot overflow; a ninth digit stays unread.
    for (; n < 8; ++n, ++p) {
        const int digit = llHexDigitValue(static_cast<int>(value(*p)));
        // llHexDigitValue gives up to 35 for letters and 16 for anything else, so any value above
        // 15 ends the digits.
        if (digit > 15) break;
        v = v * 16 + static_cast<unsigned int>(digit);
    }
    *cursor = p;
    // The value is stored even with no digits, as 0.
    if (result) *result = v;
    return n;
}

// Runs a cursor parser over a whole text: success only when it stops at the
// terminator (strict) or also at a blank.
template <class C, class T, class Parse>
int readWhole(const C* text, T* result, Parse parse, bool strict)
{
    // A null or empty text fails before parsing, leaving *result untouched.
    if (!text || !*text) return 0;
    const C* p = text;
    const T v = parse(&p);
    // Lenient mode also accepts a following blank: "12 px" reads 12, but "12px" fails.
    if (strict ? *p != 0 : !endsNumber(*p)) return 0;
    if (result) *result = v;
    return 1;
}

template <class C>
int colorResult(int digits, unsigned int v, unsigned int* result, bool always)
{
    // Fewer than six digits is kind 0, exactly six kind 1, seven or eight kind 2. "#F80" is kind
    // 0, and the value is stored only when always is set.
    const int kind = digits < 6 ? 0 : (digits == 6 ? 1 : 2);
    if ((kind != 0 || always) && result) *result = v;
    return kind;
}

template <class C>
int parseColor(const C** cursor, unsigned int* result, bool always)
{
    const C* p = *cursor;
    if (*p == '#') ++p;
    unsigned int v = 0;
    const int digits = parseHex(&p, &v);
    *cursor = p;
    return colorResult<C>(digits, v, result, always);
}

template <class C>
int intToText(unsigned int magnitude, bool negative, C* buffer, int radix)
{
    // Digits come out least significant first, then the sign, and the whole run is reversed. For
    // -255 in radix 16, "ff-" becomes "-ff". The do-while makes 0 print as "0".
    if (radix < 2 || radix > 36) radix = 10;
    int n = 0;
    do {
        const unsigned digit = magnitude % static_cast<unsigned>(radix);
        buffer[n++] = static_cast<C>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    if (negative) buffer[n++] = '-';
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const C t = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = t;
    }
    buffer[n] = 0;
    return n;
}

}  // namespace

int llStrBoolW(const char16_t* text, int def)
{
    // Only the first non-blank character counts, so "false", "no" and "0x" all give 0, "yes" gives
    // 1, and an all-blank text gives def.
    switch (llCharLowerW(*llStrSkipBlanksW(text))) {
    case u'0':
    case u'f':
    case u'n': return 0;
    case u'1':
    case u't':
    case u'y': return 1;
    default: return def;
    }
}

int llStrIsNumberW(const char16_t* text)
{
    double ignored;
    return llStrToDoubleStrictW(text, &ignored);
}

int llIntToStrA(unsigned int value, char* buffer, int radix) { return intToText(value, false, buffer, radix); }

int llIntToStrW(int value, char16_t* buffer, int radix)
{
    // The magnitude is taken in unsigned arithmetic so that the most negative int does not
    // overflow. 0u - 0x80000000 gives 2147483648.
    const unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    return intToText(magnitude, value < 0, buffer, radix);
}

int llHexDigitValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 16;
}

unsigned char llHexByteValue(int first, int second)
{
    // Each digit counts at most 16 before the mask: ('1','f') gives 31.
    return static_cast<unsigned char>((llHexDigitValue(first) * 16 + llHexDigitValue(second)) & 0xFF);
}

// ---------------------------------------------------------- cursor parsers

int llParseIntA(const char** cursor) { return parseInt(cursor); }
// The non-const forms view their cursor as a pointer to a const pointer, so one template moves
// both kinds of cursor.
int llParseIntA(char** cursor) { return parseInt(const_cast<const char**>(cursor)); }
int llParseIntW(const char16_t** cursor) { return parseInt(cursor); }
int llParseIntW(char16_t** cursor) { return parseInt(const_cast<const char16_t**>(cursor)); }

unsigned int llParseUIntA(const char** cursor) { return parseUInt(cursor); }
unsigned int llParseUIntA(char** cursor) { return parseUInt(const_cast<const char**>(cursor)); }
unsigned int llParseUIntW(const char16_t** cursor) { return parseUInt(cursor); }
unsigned int llParseUIntW(char16_t** cursor) { return parseUInt(const_cast<const char16_t**>(cursor)); }

double llParseDoubleA(const char** cursor) { return parseDouble(cursor); }
double llParseDoubleA(char** cursor) { return parseDouble(const_cast<const char**>(cursor)); }
double llParseDoubleW(const char16_t** cursor) { return parseDouble(cursor); }
double llParseDoubleW(char16_t** cursor) { return parseDouble(const_cast<const char16_t**>(cursor)); }

float llParseFloatA(const char** cursor) { return narrow(parseDouble(cursor)); }
float llParseFloatA(char** cursor) { return narrow(parseDouble(const_cast<const char**>(cursor))); }
float llParseFloatW(const char16_t** cursor) { return narrow(parseDouble(cursor)); }
float llParseFloatW(char16_t** cursor) { return narrow(parseDouble(const_cast<const char16_t**>(cursor))); }

int llParseHexA(const char** cursor, unsigned int* value) { return parseHex(cursor, value); }
int llParseHexA(char** cursor, unsigned int* value) { return parseHex(const_cast<const char**>(cursor), value); }
int llParseHexW(const char16_t** cursor, unsigned int* value) { return parseHex(cursor, value); }
int llParseHexW(char16_t** cursor, unsigned int* value)
{
    return parseHex(const_cast<const char16_t**>(cursor), value);
}

// ------------------------------------------------------ whole-text readers

int llStrToIntA(const char* text, int* value) { return readWhole(text, value, parseInt<char>, false); }
int llStrToIntW(const char16_t* text, int* value) { return readWhole(text, value, parseInt<char16_t>, false); }

int llStrToUIntA(const char* text, unsigned int* value) { return readWhole(text, value, parseUInt<char>, false); }
int llStrToUIntW(const char16_t* text, unsigned int* value)
{
    return readWhole(text, value, parseUInt<char16_t>, false);
}

int llStrToFloatA(const char* text, float* value)
{
    // The lambda narrows before readWhole stores, so a float is what reaches *value.
    return readWhole(
        text, value, [](const char** p) { return narrow(parseDouble(p)); }, false);
}

int llStrToFloatW(const char16_t* text, float* value)
{
    return readWhole(
        text, value, [](const char16_t** p) { return narrow(parseDouble(p)); }, false);
}

int llStrToDoubleW(const char16_t* text, double* value) { return readWhole(text, value, parseDouble<char16_t>, false); }

int llStrToDoubleStrictW(const char16_t* text, double* value)
{
    return readWhole(text, value, parseDouble<char16_t>, true);
}

int llStrToHexW(const char16_t* text, unsigned int* value)
{
    return readWhole(
        text, value,
        [](const char16_t** p) {
            unsigned int v = 0;
            parseHex(p, &v);
            return v;
        },
        false);
}

// ----------------------------------------------------------------- colours

int llStrToColorA(const char* text, unsigned int* value)
{
    // With always false, a colour of fewer than six digits leaves *value untouched.
    const char* p = orEmpty(text);
    return parseColor(&p, value, false);
}

int llStrToColorW(const char16_t* text, unsigned int* value)
{
    const char16_t* p = orEmpty(text);
    return parseColor(&p, value, false);
}

// The cursor forms store whatever was read, even for fewer than six digits.
int llParseColorA(const char** cursor, unsigned int* value) { return parseColor(cursor, value, true); }
int llParseColorA(char** cursor, unsigned int* value)
{
    return parseColor(const_cast<const char**>(cursor), value, true);
}
int llParseColorW(const char16_t** cursor, unsigned int* value) { return parseColor(cursor, value, true); }
int llParseColorW(char16_t** cursor, unsigned int* value)
{
    return parseColor(const_cast<const char16_t**>(cursor), value, true);
}
