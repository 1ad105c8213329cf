/*
 * Finds, strips and replaces the two marks in wide text. In UTF-8 text it finds marked regions by
 * comparing bytes with the marks' three-byte forms.
 */
#include "foundation/data_marks.h"

#include <cstring>

int llHasDataMarksW(const char16_t* text)
{
    if (!text) return 0;
    for (const char16_t* p = text; *p; p++)
        if (llIsDataMarkW(*p)) return 1;
    return 0;
}

uint32_t llStripDataMarksW(char16_t* text)
{
    if (!text) return 0;
    char16_t* w = text;
    // Compacts in place, and the write pointer never passes the read pointer. For example, open
    // mark, 'a', close mark becomes "a" with length 1.
    for (const char16_t* p = text; *p; p++)
        if (!llIsDataMarkW(*p)) *w++ = *p;
    *w = 0;
    return uint32_t(w - text);
}

void llReplaceDataMarksW(char16_t* text)
{
    if (!text) return;
    for (char16_t* p = text; *p; p++)
        if (llIsDataMarkW(*p)) *p = 0xFFFD;
}

int llIsDataMarkU8(const char* p)
{
    return p && (std::strncmp(p, kDataMarkOpenU8, kDataMarkU8Bytes) == 0 ||
                 std::strncmp(p, kDataMarkCloseU8, kDataMarkU8Bytes) == 0);
}

size_t llDataRegionBytesU8(const char* p)
{
    if (!p || std::strncmp(p, kDataMarkOpenU8, kDataMarkU8Bytes) != 0) return 0;
    const char* close = std::strstr(p + kDataMarkU8Bytes, kDataMarkCloseU8);
    // Without a close mark, the region runs to the terminator, which is strlen(p).
    if (!close) return kDataMarkU8Bytes + std::strlen(p + kDataMarkU8Bytes);
    return size_t(close - p) + kDataMarkU8Bytes;
}
