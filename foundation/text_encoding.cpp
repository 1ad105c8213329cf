// Conversions between wide text and Windows-1252, UTF-8 and Shift-JIS.
#include "foundation/text_encoding.h"

#include <climits>

#include "foundation/memory.h"
#include "foundation/shift_jis_table.h"
#include "foundation/string_units.h"

namespace {

// ------------------------------------------------------------ Windows-1252

// Characters of the bytes 0x80-0x9F; 0 marks the five undefined bytes.
// Eight bytes a row, kept so by the formatter.
// clang-format off
const char16_t kCP1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
// clang-format on

// ------------------------------------------------------------------ UTF-8

const char16_t kReplacementCharacter = 0xFFFD;

// One decoded sequence of 8-bit text: the bytes it takes and the units it
// gives. bytes 0 means the text ends here (the terminator, or a sequence cut
// by it).
struct DecodeStep {
    int bytes;
    int units;
    char16_t unit[2];
};

const DecodeStep kTextEnd = {0, 0, {0, 0}};

DecodeStep step(int bytes, char16_t unit) { return DecodeStep{bytes, 1, {unit, 0}}; }

DecodeStep decodeU8(const unsigned char* p)
{
    const unsigned b = p[0];
    if (b == 0) return kTextEnd;
    if (b < 0x80) return step(1, static_cast<char16_t>(b));
    int need;
    unsigned int v;
    unsigned int least;
    if (b < 0xC0) {
        return step(1, kReplacementCharacter);  // stray continuation byte
    } else if (b < 0xE0) {
        need = 1, v = b & 0x1F, least = 0x80;
    } else if (b < 0xF0) {
        need = 2, v = b & 0x0F, least = 0x800;
    } else if (b < 0xF8) {
        need = 3, v = b & 0x07, least = 0x10000;
    } else {
        return step(1, kReplacementCharacter);
    }
    for (int i = 1; i <= need; ++i) {
        const unsigned c = p[i];
        if (c == 0) return kTextEnd;
        if ((c & 0xC0) != 0x80) return step(i, kReplacementCharacter);  // resume at the byte that broke it
        v = (v << 6) | (c & 0x3F);
    }
    if (v < least || v > 0x10FFFF) return step(need + 1, kReplacementCharacter);
    if (v < 0x10000) return step(need + 1, static_cast<char16_t>(v));  // 3-byte surrogates kept as units
    v -= 0x10000;
    const char16_t high = static_cast<char16_t>(0xD800 + (v >> 10));
    const char16_t low = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    return DecodeStep{need + 1, 2, {high, low}};
}

// ------------------------------------------------------------- Shift-JIS

uint16_t lookup(const SjisTableRange* ranges, int count, unsigned key)
{
    for (int i = 0; i < count; ++i)
        if (key >= ranges[i].first && key <= ranges[i].last) return ranges[i].table[key - ranges[i].first];
    return kSjisNone;
}

// ------------------------------------------------ the text conversions' loops

// Writes a text's characters as 8-bit sequences of at most MaxBytes bytes
// each (`encode` gives the bytes of the character at a position, their
// count and the units it took) into destination, n bytes with the
// terminator; a sequence that does not fit ends the text. Returns the bytes
// written without the terminator, -1 when n is below 1.
template <int MaxBytes, typename Encode>
int encodeCharacters(char* destination, const char16_t* text, int n, Encode encode)
{
    if (n < 1) return -1;
    int written = 0;
    if (text)
        while (*text) {
            char bytes[MaxBytes];
            int units = 1;
            const int k = encode(text, bytes, &units);
            if (written + k + 1 > n) break;
            for (int i = 0; i < k; ++i) destination[written++] = bytes[i];
            text += units;
        }
    destination[written] = 0;
    return written;
}

// The same for encodings of one unit at a time (`encode` gives a unit's
// bytes and their count).
template <int MaxBytes, typename Encode>
int encodeText(char* destination, const char16_t* text, int n, Encode encode)
{
    return encodeCharacters<MaxBytes>(destination, text, n, [&encode](const char16_t* p, char* bytes, int* units) {
        *units = 1;
        return encode(*p, bytes);
    });
}

// Writes the wide characters of 8-bit text, one sequence at a time as
// `decode` reads them, into destination, n bytes with the terminator; a
// sequence whose units do not fit ends the text. Returns the bytes written
// without the terminator, -1 when n is below 2.
template <typename Decode>
int decodeText(char16_t* destination, const char* text, int n, Decode decode)
{
    if (n < 2) return -1;
    const int room = n / 2 - 1;
    int written = 0;
    if (text) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        for (;;) {
            const DecodeStep s = decode(p);
            if (s.bytes == 0 || written + s.units > room) break;
            for (int i = 0; i < s.units; ++i) destination[written++] = s.unit[i];
            p += s.bytes;
        }
    }
    destination[written] = 0;
    return written * 2;
}

// A converted copy of a text in new memory: bytesPerUnit bytes for each of
// its units and terminatorBytes, filled by convert(copy, text, size). Null
// for a null text, a size beyond an int or no memory.
template <typename Out, typename In, typename Convert>
Out* convertedCopy(const In* text, int units, int bytesPerUnit, int terminatorBytes, Convert convert)
{
    if (!text) return nullptr;
    if (units > (INT_MAX - terminatorBytes) / bytesPerUnit) return nullptr;
    const int size = bytesPerUnit * units + terminatorBytes;
    Out* copy = static_cast<Out*>(llMemAlloc(static_cast<size_t>(size)));
    if (copy) convert(copy, text, size);
    return copy;
}

}  // namespace

// ------------------------------------------------------------ Windows-1252

char llCharToCP1252(char16_t c, char replacement)
{
    if (c <= 0xFF) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kCP1252High[i] == c) return static_cast<char>(0x80 + i);
    return replacement;
}

char16_t llCharFromCP1252(unsigned char byte, char16_t replacement)
{
    if (byte < 0x80 || byte >= 0xA0) return byte;
    const char16_t c = kCP1252High[byte - 0x80];
    return c ? c : replacement;
}

int llStrConvertAW(char* destination, const char16_t* text, int n, char replacement)
{
    return encodeText<1>(destination, text, n, [replacement](char16_t c, char* bytes) {
        bytes[0] = llCharToCP1252(c, replacement);
        return 1;
    });
}

int llStrConvertWA(char16_t* destination, const char* text, int n, char16_t replacement)
{
    return decodeText(destination, text, n, [replacement](const unsigned char* p) {
        return *p ? step(1, llCharFromCP1252(*p, replacement)) : kTextEnd;
    });
}

char* llStrDupAW(const char16_t* text)
{
    const auto convert = [](char* copy, const char16_t* in, int size) { llStrConvertAW(copy, in, size, ' '); };
    return convertedCopy<char>(text, text_units::length(text), 1, 1, convert);
}

char16_t* llStrDupWA(const char* text)
{
    const auto convert = [](char16_t* copy, const char* in, int size) { llStrConvertWA(copy, in, size, u' '); };
    return convertedCopy<char16_t>(text, text_units::length(text), 2, 2, convert);
}

// ------------------------------------------------------------------ UTF-8

int llCodePointToU8(uint32_t cp, char* out)
{
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacementCharacter;  // half a character
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

int llCharToU8(char16_t c, char* out) { return llCodePointToU8(c, out); }

int llCharsToU8(const char16_t* text, char* out, int* units)
{
    const char16_t c = text[0];
    if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
        *units = 2;
        return llCodePointToU8(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00), out);
    }
    *units = 1;
    return llCodePointToU8(c, out);
}

int llStrConvertU8W(char* destination, const char16_t* text, int n)
{
    return encodeCharacters<4>(destination, text, n, llCharsToU8);
}

int llStrConvertWU8(char16_t* destination, const char* text, int n)
{
    return decodeText(destination, text, n, decodeU8);
}

int llStrLenWU8(const char* text)
{
    int units = 0;
    if (text) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        for (;;) {
            const DecodeStep s = decodeU8(p);
            if (s.bytes == 0) break;
            units += s.units;
            p += s.bytes;
        }
    }
    return units;
}

char* llStrDupU8W(const char16_t* text)
{
    return convertedCopy<char>(text, text_units::length(text), 8, 2, llStrConvertU8W);
}

char16_t* llStrDupWU8(const char* text)
{
    return convertedCopy<char16_t>(text, llStrLenWU8(text), 2, 2, llStrConvertWU8);
}

// -------------------------------------------------------------- Shift-JIS

uint16_t llCharToSJISCode(char16_t c, uint16_t replacement)
{
    if (c < 0x80) return c;
    if (c <= 0x390) {
        for (const SjisLatinCode& latin : kSjisLatinCodes)
            if (latin.character == c) return latin.code;
        return replacement;
    }
    const uint16_t code = lookup(kSjisEncodeRanges, kSjisEncodeRangeCount, c);
    return code == kSjisNone ? replacement : code;
}

int llCharToSJIS(char16_t c, char* out, uint16_t replacement)
{
    const uint16_t code = llCharToSJISCode(c, replacement);
    if (code < 0x100) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
}

int llStrConvertSJISW(char* destination, const char16_t* text, int n, uint16_t replacement)
{
    return encodeText<2>(destination, text, n,
                         [replacement](char16_t c, char* bytes) { return llCharToSJIS(c, bytes, replacement); });
}

int llCharFromSJIS(const char* bytes, char16_t* out, char16_t replacement)
{
    const unsigned b = static_cast<unsigned char>(bytes[0]);
    if (b < 0x80) {
        *out = static_cast<char16_t>(b);
        return 1;
    }
    if (b >= 0xA1 && b <= 0xDF) {
        *out = static_cast<char16_t>(b + 0xFEC0);  // half-width katakana
        return 1;
    }
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
        const unsigned t = static_cast<unsigned char>(bytes[1]);
        if (t < 0x40) {
            *out = replacement;
            return 1;
        }
        const uint16_t c = lookup(kSjisDecodeAreas, kSjisDecodeAreaCount, b * 256 + t);
        *out = c == kSjisNone ? replacement : c;
        return 2;
    }
    *out = replacement;
    return 1;
}

int llStrConvertWSJIS(char16_t* destination, const char* text, int n, char16_t replacement)
{
    return decodeText(destination, text, n, [replacement](const unsigned char* p) {
        if (!*p) return kTextEnd;
        char16_t c;
        const int bytes = llCharFromSJIS(reinterpret_cast<const char*>(p), &c, replacement);
        return step(bytes, c);
    });
}
