// Helpers shared by the fuzz targets: fuzzer bytes as wide text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Bit 0 of the mode byte: wide text from little-endian byte pairs; else each
// byte is the character of the same value. Zero characters are kept, so a
// terminated reader stops at the first one.
inline std::u16string WideText(const uint8_t* data, size_t size, uint8_t mode)
{
    std::u16string text;
    if (mode & 1) {
        text.resize(size / 2);
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    } else {
        text.assign(data, data + size);
    }
    return text;
}

// A target's input as text: the mode byte (see WideText), then the text.
// false when there is no mode byte or the text has more than most units.
inline bool ModeText(const uint8_t* data, size_t size, size_t most, std::u16string* text)
{
    if (size < 1) return false;
    *text = WideText(data + 1, size - 1, data[0]);
    return text->size() <= most;
}

// Splits the text at the first unit U+0001 (the separator of the fields a
// target needs): the part before it goes to *head, the rest stays in text.
// Returns false when there is no separator.
inline bool SplitField(std::u16string* text, std::u16string* head)
{
    const size_t at = text->find(u'\x01');
    if (at == std::u16string::npos) return false;
    *head = text->substr(0, at);
    text->erase(0, at + 1);
    return true;
}

inline void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

inline size_t Length16(const char16_t* text)
{
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace fuzz
