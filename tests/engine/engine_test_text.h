// Small helpers of the engine tests: wide text in readable assertions.
#pragma once

#include <string>

#include "foundation/mfile.h"

// UTF-16 to UTF-8 for readable assertion messages (surrogate pairs combined).
inline std::string U8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        uint32_t c = text[i];
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            i++;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

inline std::string U8(const char16_t* text) { return text ? U8(std::u16string(text)) : std::string("<null>"); }

// The wide text held in an MFileClass from offset 0 up to its position.
inline std::u16string TextOf(const MFileClass& file)
{
    const uint8_t* bytes = file.mgetstartpointer();
    std::u16string out;
    for (uint32_t i = 0; bytes && i + 1 < file.position + 1 && i + 2 <= file.position; i += 2)
        out += char16_t(bytes[i] | (bytes[i + 1] << 8));
    return out;
}
