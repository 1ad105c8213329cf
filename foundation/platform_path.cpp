/*
 * Converts between the program's UTF-16 text and the UTF-8 the platform uses. llPlatformPathU8
 * first counts with a null output, so it rejects a path that would not fit before writing
 * anything. The decoder fails rather than replace bad input.
 */
#include "foundation/platform_path.h"

#include <cstdint>

#include "foundation/text_encoding.h"

size_t llPlatformU8FromU16(const char16_t* text, size_t units, char* out)
{
    size_t n = 0;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = text[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        char bytes[4];
        const int count = llCodePointToU8(c, bytes);
        for (int k = 0; k < count; ++k, ++n)
            if (out) out[n] = bytes[k];
    }
    return n;
}

int llPlatformPathU8(const char16_t* path, char* out, size_t size)
{
    if (!path || !out || size == 0) return 0;
    size_t units = 0;
    while (path[units]) ++units;
    size_t bytes = llPlatformU8FromU16(path, units, nullptr);
    if (bytes + 1 > size) return 0;
    llPlatformU8FromU16(path, units, out);
    out[bytes] = 0;
    return 1;
}

long llPlatformNameU16(const char* name, char16_t* out, size_t units)
{
    if (!name || !out || units == 0) return -1;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
    size_t n = 0;
    while (*s) {
        uint32_t c = *s;
        int extra;
        uint32_t minimum;
        if (c < 0x80) {
            extra = 0;
            minimum = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            minimum = 0x80;
            c &= 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            minimum = 0x800;
            c &= 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            minimum = 0x10000;
            c &= 0x07;
        } else {
            return -1;
        }
        ++s;
        for (int i = 0; i < extra; ++i, ++s) {
            // A continuation byte must be 10xxxxxx. The terminator fails this test, so a sequence
            // cut short at the end returns -1 without reading past it.
            if ((*s & 0xC0) != 0x80) return -1;
            c = (c << 6) | (*s & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 decodes below 0x800) and encoded surrogates.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
        size_t need = c >= 0x10000 ? 2 : 1;
        if (n + need + 1 > units) return -1;
        if (need == 2) {
            c -= 0x10000;
            out[n++] = char16_t(0xD800 + (c >> 10));
            out[n++] = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = char16_t(c);
        }
    }
    out[n] = 0;
    return long(n);
}
