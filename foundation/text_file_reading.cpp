// The choice of how a text file's bytes are read (see text_file_reading.h).
#include "foundation/text_file_reading.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/string_functions.h"

namespace {

// The declaration is looked for only this far into the file.
constexpr uint32_t kDeclarationReach = 512;

bool isSpace(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The declaration's characters (ASCII) read from the file, one byte each
// for the 8-bit form, the low byte of each unit for the UTF-16 forms.
struct DeclarationText {
    char text[kDeclarationReach + 1] = {0};
    uint32_t length = 0;
};

// The form of the declaration at the start of the bytes: 1 for 8-bit, 2 for
// UTF-16 LE, 3 for UTF-16 BE, 0 for none.
int declarationForm(const uint8_t* b, uint32_t n)
{
    static const char kStart[] = "<?xml";
    auto matches = [&](uint32_t step, uint32_t offset) {
        if (n < 6 * step) return false;
        for (uint32_t i = 0; i < 5; ++i) {
            if (b[i * step + offset] != static_cast<uint8_t>(kStart[i])) return false;
            for (uint32_t z = 0; z < step; ++z)
                if (z != offset && b[i * step + z] != 0) return false;
        }
        for (uint32_t z = 0; z < step; ++z)
            if (z != offset && b[5 * step + z] != 0) return false;
        return isSpace(b[5 * step + offset]);
    };
    if (matches(1, 0)) return 1;
    if (matches(2, 0)) return 2;
    if (matches(2, 1)) return 3;
    return 0;
}

// The declaration up to its "?>" (or as far as it is looked for).
DeclarationText declarationText(const uint8_t* b, uint32_t n, int form)
{
    DeclarationText d;
    const uint32_t step = form == 1 ? 1 : 2;
    const uint32_t offset = form == 3 ? 1 : 0;
    for (uint32_t i = offset; i < n && d.length < kDeclarationReach; i += step) {
        const uint8_t c = b[i];
        if (step == 2) {
            const uint32_t high = offset ? i - 1 : i + 1;
            if (high >= n || b[high] != 0) break;  // not ASCII: beyond the declaration
        }
        if (c == 0) break;
        d.text[d.length++] = char(c);
        if (c == '>' && d.length >= 2 && d.text[d.length - 2] == '?') break;
    }
    d.text[d.length] = 0;
    return d;
}

// The value of the encoding pseudo-attribute into name (room for size
// bytes); false when the declaration names none.
bool declaredEncoding(const DeclarationText& d, char* name, size_t size)
{
    static const char kKey[] = "encoding";
    const uint32_t keyLength = sizeof kKey - 1;
    for (uint32_t i = 1; i + keyLength < d.length; ++i) {
        if (!isSpace(static_cast<unsigned char>(d.text[i - 1]))) continue;
        uint32_t k = 0;
        while (k < keyLength && d.text[i + k] == kKey[k]) ++k;
        if (k < keyLength) continue;
        uint32_t p = i + keyLength;
        while (p < d.length && isSpace(static_cast<unsigned char>(d.text[p]))) ++p;
        if (p >= d.length || d.text[p] != '=') continue;
        ++p;
        while (p < d.length && isSpace(static_cast<unsigned char>(d.text[p]))) ++p;
        if (p >= d.length || (d.text[p] != '"' && d.text[p] != '\'')) return false;
        const char quote = d.text[p++];
        size_t w = 0;
        while (p < d.length && d.text[p] != quote) {
            const unsigned char c = static_cast<unsigned char>(d.text[p++]);
            if (w + 1 < size) name[w++] = c < 0x20 || c > 0x7e ? '?' : char(c);
        }
        name[w] = 0;
        return true;
    }
    return false;
}

// The encoding an 8-bit declaration's name stands for, -1 for a name that
// is not followed.
int namedEncoding(const char* name)
{
    static const struct {
        const char* name;
        int encoding;
    } kNames[] = {
        {"UTF-8", kTextUtf8},
        {"ISO-8859-1", kTextLatin1},
        {"windows-1252", kTextWindows1252},
        {"Shift_JIS", kTextShiftJIS},
    };
    for (const auto& entry : kNames)
        if (llStrCmpInsensitiveA(name, entry.name)) return entry.encoding;
    return -1;
}

void keepUnfollowed(TextReading* r, const char* name)
{
    size_t i = 0;
    for (; name[i] && i + 1 < sizeof r->unfollowed; ++i) r->unfollowed[i] = name[i];
    r->unfollowed[i] = 0;
    // A declaration that names nothing is still worth a word.
    if (!i) {
        static const char kEmpty[] = "(empty)";
        for (i = 0; kEmpty[i]; ++i) r->unfollowed[i] = kEmpty[i];
        r->unfollowed[i] = 0;
    }
}

}  // namespace

TextByteCheck llTextCheckBytes(const uint8_t* bytes, uint32_t n)
{
    TextByteCheck check;
    // UTF-16 by its mark, or by a declaration written in UTF-16, which the
    // reading follows (llTextDecideReading): its zero bytes are text.
    const bool marked = n >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    if (marked || declarationForm(bytes, n) >= 2) {
        check.utf16 = 1;
        return check;
    }
    constexpr uint64_t kSpaces = 0x2020202020202020ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // A UTF-8 mark is no text: a file of the mark and blanks is blank.
    // Offsets still count from the file's first byte.
    uint32_t i = n >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf ? 3 : 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the bytes below ' ', of them the stray ones
    // (the first ends the check), and whether any before it is above ' '.
    const __m128i below = _mm_set1_epi8(0x1f);
    const __m128i spaces = _mm_set1_epi8(' ');
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
        const uint32_t lowMask = static_cast<uint32_t>(_mm_movemask_epi8(low));
        uint32_t strays = 0;
        if (lowMask) {
            const __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                              _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
            strays = lowMask & ~static_cast<uint32_t>(_mm_movemask_epi8(allowed));
        }
        if (check.blank) {
            uint32_t above = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, spaces))));
            above &= strays ? (1u << __builtin_ctz(strays)) - 1 : 0xffffu;
            if (above) check.blank = 0;
        }
        if (strays) {
            const uint32_t at = i + static_cast<uint32_t>(__builtin_ctz(strays));
            check.stray = bytes[at];
            check.strayAt = at;
            return check;
        }
    }
#endif
    while (i < n) {
        // Eight bytes at a time while none of them is below ' ' (most bytes
        // of a text): then none is stray, and one that is not a space is
        // above it.
        if (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if (!((word - kSpaces) & ~word & kHigh)) {
                if (word != kSpaces) check.blank = 0;
                i += 8;
                continue;
            }
        }
        for (const uint32_t stop = n - i >= 8 ? i + 8 : n; i < stop; i++) {
            const uint8_t b = bytes[i];
            if (b > ' ') {
                check.blank = 0;
            } else if (b != ' ' && b != '\t' && b != '\r' && b != '\n') {
                check.stray = b;
                check.strayAt = i;
                return check;
            }
        }
    }
    return check;
}

int llTextIsMultiByteUtf8(const uint8_t* b, uint32_t n)
{
    bool multiByte = false;
    uint32_t i = 0;
    while (i < n) {
        // Sixteen (else eight) bytes of ASCII other than zero at a time
        // (most texts are mostly ASCII).
#if defined(__SSE2__)
        if (n - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            if (!(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())))) {
                i += 16;
                continue;
            }
        }
#endif
        if (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, b + i, 8);
            const uint64_t high = 0x8080808080808080ull;
            if (!(word & high) && !((word - 0x0101010101010101ull) & ~word & high)) {
                i += 8;
                continue;
            }
        }
        const unsigned c = b[i];
        if (c == 0) return 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        uint32_t length;
        unsigned value;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            value = c & 0x07;
        } else {
            return 0;  // a continuation byte, C0, C1 or F5-FF
        }
        if (n - i < length) return 0;
        for (uint32_t k = 1; k < length; ++k) {
            const unsigned t = b[i + k];
            if ((t & 0xC0) != 0x80) return 0;
            value = (value << 6) | (t & 0x3F);
        }
        if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF))
            return 0;
        multiByte = true;
        i += length;
    }
    return multiByte ? 1 : 0;
}

TextReading llTextDecideReading(const uint8_t* b, uint32_t n, bool marksOnly)
{
    TextReading r;
    if (!b) return r;
    if (n > 2 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        r.encoding = kTextUtf8;
        r.basis = kTextByMark;
        r.skip = 3;
        return r;
    }
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        r.encoding = b[0] == 0xFF ? kTextUtf16LE : kTextUtf16BE;
        r.basis = kTextByMark;
        r.skip = 2;
        return r;
    }
    if (marksOnly) return r;

    if (const int form = declarationForm(b, n)) {
        char name[sizeof r.unfollowed];
        const bool named = declaredEncoding(declarationText(b, n, form), name, sizeof name);
        if (form != 1) {
            // Its own bytes say UTF-16, whatever it names.
            r.encoding = form == 2 ? kTextUtf16LE : kTextUtf16BE;
            r.basis = kTextByDeclaration;
            if (named && !llStrCmpInsensitiveA(name, "UTF-16")) keepUnfollowed(&r, name);
            return r;
        }
        if (named) {
            const int encoding = namedEncoding(name);
            if (encoding >= 0) {
                r.encoding = encoding;
                r.basis = kTextByDeclaration;
                return r;
            }
            keepUnfollowed(&r, name);
        }
    }
    if (llTextIsMultiByteUtf8(b, n)) {
        r.encoding = kTextUtf8;
        r.basis = kTextByContent;
    }
    return r;
}

const char* llTextEncodingName(int encoding)
{
    switch (encoding) {
    case kTextUtf8: return "UTF-8";
    case kTextUtf16LE: return "UTF-16 little-endian";
    case kTextUtf16BE: return "UTF-16 big-endian";
    case kTextWindows1252: return "windows-1252";
    case kTextShiftJIS: return "Shift_JIS";
    default: return "Latin-1";
    }
}
