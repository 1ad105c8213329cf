// Conversions between wide text and Windows-1252, UTF-8 and Shift-JIS.
#include "foundation/text_encoding.h"

#include <climits>

#include "foundation/memory.h"
#include "foundation/shift_jis_table.h"

namespace {

// ------------------------------------------------------------ Windows-1252

// Characters of the bytes 0x80-0x9F; 0 marks the five undefined bytes.
const char16_t kCP1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// ------------------------------------------------------------------ UTF-8

const char16_t kReplacementCharacter = 0xFFFD;

// One decoded sequence: the bytes it takes and the units it gives. bytes 0
// means the text ends here (the terminator, or a sequence cut by it).
struct U8Step {
    int bytes;
    int units;
    char16_t unit[2];
};

U8Step step(int bytes, char16_t unit) { return U8Step{bytes, 1, {unit, 0}}; }

U8Step decodeU8(const unsigned char* p)
{
    const unsigned b = p[0];
    if (b == 0)
        return U8Step{0, 0, {0, 0}};
    if (b < 0x80)
        return step(1, static_cast<char16_t>(b));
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
        if (c == 0)
            return U8Step{0, 0, {0, 0}};
        if ((c & 0xC0) != 0x80)
            return step(i, kReplacementCharacter);  // resume at the byte that broke it
        v = (v << 6) | (c & 0x3F);
    }
    if (v < least || v > 0x10FFFF)
        return step(need + 1, kReplacementCharacter);
    if (v < 0x10000)
        return step(need + 1, static_cast<char16_t>(v));  // 3-byte surrogates kept as units
    v -= 0x10000;
    return U8Step{need + 1, 2, {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))}};
}

// ------------------------------------------------------------- Shift-JIS

uint16_t lookup(const SjisTableRange* ranges, int count, unsigned key)
{
    for (int i = 0; i < count; ++i)
        if (key >= ranges[i].first && key <= ranges[i].last)
            return ranges[i].table[key - ranges[i].first];
    return kSjisNone;
}

int textLength(const char16_t* text)
{
    int n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

int textLength(const char* text)
{
    int n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

}  // namespace

// ------------------------------------------------------------ Windows-1252

char llCharToCP1252(char16_t c, char replacement)
{
    if (c <= 0xFF)
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kCP1252High[i] == c)
            return static_cast<char>(0x80 + i);
    return replacement;
}

char16_t llCharFromCP1252(unsigned char byte, char16_t replacement)
{
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const char16_t c = kCP1252High[byte - 0x80];
    return c ? c : replacement;
}

int llStrConvertAW(char* destination, const char16_t* text, int n, char replacement)
{
    if (n < 1)
        return -1;
    int written = 0;
    if (text)
        for (; text[written] && written < n - 1; ++written)
            destination[written] = llCharToCP1252(text[written], replacement);
    destination[written] = 0;
    return written;
}

int llStrConvertWA(char16_t* destination, const char* text, int n, char16_t replacement)
{
    if (n < 2)
        return -1;
    const int room = n / 2 - 1;
    int written = 0;
    if (text)
        for (; text[written] && written < room; ++written)
            destination[written] = llCharFromCP1252(static_cast<unsigned char>(text[written]), replacement);
    destination[written] = 0;
    return written * 2;
}

char* llStrDupAW(const char16_t* text)
{
    if (!text)
        return nullptr;
    const int len = textLength(text);
    if (len > INT_MAX - 1)
        return nullptr;
    char* copy = static_cast<char*>(llMemAlloc(static_cast<size_t>(len) + 1));
    if (copy)
        llStrConvertAW(copy, text, len + 1, ' ');
    return copy;
}

char16_t* llStrDupWA(const char* text)
{
    if (!text)
        return nullptr;
    const int len = textLength(text);
    if (len > (INT_MAX - 2) / 2)
        return nullptr;
    char16_t* copy = static_cast<char16_t*>(llMemAlloc(2 * static_cast<size_t>(len) + 2));
    if (copy)
        llStrConvertWA(copy, text, 2 * len + 2, u' ');
    return copy;
}

// ------------------------------------------------------------------ UTF-8

int llCharToU8(char16_t c, char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

int llStrConvertU8W(char* destination, const char16_t* text, int n)
{
    if (n < 1)
        return -1;
    int written = 0;
    if (text)
        for (; *text; ++text) {
            char bytes[3];
            const int k = llCharToU8(*text, bytes);
            if (written + k + 1 > n)
                break;
            for (int i = 0; i < k; ++i)
                destination[written++] = bytes[i];
        }
    destination[written] = 0;
    return written;
}

int llStrConvertWU8(char16_t* destination, const char* text, int n)
{
    if (n < 2)
        return -1;
    const int room = n / 2 - 1;
    int written = 0;
    if (text) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        for (;;) {
            const U8Step s = decodeU8(p);
            if (s.bytes == 0 || written + s.units > room)
                break;
            for (int i = 0; i < s.units; ++i)
                destination[written++] = s.unit[i];
            p += s.bytes;
        }
    }
    destination[written] = 0;
    return written * 2;
}

int llStrLenWU8(const char* text)
{
    int units = 0;
    if (text) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        for (;;) {
            const U8Step s = decodeU8(p);
            if (s.bytes == 0)
                break;
            units += s.units;
            p += s.bytes;
        }
    }
    return units;
}

char* llStrDupU8W(const char16_t* text)
{
    if (!text)
        return nullptr;
    const int len = textLength(text);
    if (len > (INT_MAX - 2) / 8)
        return nullptr;
    const int size = 8 * len + 2;
    char* copy = static_cast<char*>(llMemAlloc(static_cast<size_t>(size)));
    if (copy)
        llStrConvertU8W(copy, text, size);
    return copy;
}

char16_t* llStrDupWU8(const char* text)
{
    if (!text)
        return nullptr;
    const int units = llStrLenWU8(text);
    if (units > (INT_MAX - 2) / 2)
        return nullptr;
    const int size = 2 * units + 2;
    char16_t* copy = static_cast<char16_t*>(llMemAlloc(static_cast<size_t>(size)));
    if (copy)
        llStrConvertWU8(copy, text, size);
    return copy;
}

// -------------------------------------------------------------- Shift-JIS

uint16_t llCharToSJISCode(char16_t c, uint16_t replacement)
{
    if (c < 0x80)
        return c;
    if (c <= 0x390) {
        for (const SjisLatinCode& latin : kSjisLatinCodes)
            if (latin.character == c)
                return latin.code;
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
    if (n < 1)
        return -1;
    int written = 0;
    if (text)
        for (; *text; ++text) {
            char bytes[2];
            const int k = llCharToSJIS(*text, bytes, replacement);
            if (written + k + 1 > n)
                break;
            for (int i = 0; i < k; ++i)
                destination[written++] = bytes[i];
        }
    destination[written] = 0;
    return written;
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
    if (n < 2)
        return -1;
    const int room = n / 2 - 1;
    int written = 0;
    if (text)
        while (*text && written < room) {
            char16_t c;
            text += llCharFromSJIS(text, &c, replacement);
            destination[written++] = c;
        }
    destination[written] = 0;
    return written * 2;
}
