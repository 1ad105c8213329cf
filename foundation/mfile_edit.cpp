// MFileClass: editing in place (delete, insert, move, replace).
#include <cstring>

#include "foundation/char_lower.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"

void MFileClass::mdelete(uint32_t from, uint32_t to)
{
    if (!buffer || from > to || to > size) return;
    std::memmove(buffer + from, buffer + to, size - to);
    size -= to - from;
    if (position > size) position = size;
}

uint32_t MFileClass::minsert(uint32_t from, uint32_t to)
{
    if (!buffer && size != 0) return 0;
    mrevive();
    if (from > size || to < from) return 0;
    uint32_t gap = to - from;
    if (gap > UINT32_MAX - size) return 0;
    uint32_t saved = position;
    position = size;
    if (!mroom(gap)) {
        position = saved;
        return 0;
    }
    if (gap) {
        std::memmove(buffer + to, buffer + from, size - from);
        std::memset(buffer + from, 0, gap);
    }
    size += gap;
    position = size;
    return gap;
}

void MFileClass::mmove(uint32_t from, uint32_t to, uint32_t destination)
{
    if (!buffer || from > to || to > size || destination > size) return;
    uint32_t length = to - from;
    // A destination inside the range (or at either end) leaves the bytes
    // where they are.
    if (length == 0 || (destination >= from && destination <= to)) return;
    if (minsert(destination, destination + length) != length) return;
    if (destination < from) {
        // The range moved up by the gap and now sits at [to, to + length).
        std::memmove(buffer + destination, buffer + to, length);
        mdelete(to, to + length);
    } else {
        std::memmove(buffer + destination, buffer + from, length);
        mdelete(from, to);
    }
}

namespace {

char16_t unitAt(const uint8_t* block, uint32_t offset)
{
    char16_t c;
    std::memcpy(&c, block + offset, 2);
    return c;
}

size_t wideLength(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

// Offset of the first case-insensitive match of search (length units) in
// [from, end), or -1.
int64_t findInsensitive(const uint8_t* block, uint32_t from, uint32_t end, const char16_t* search, uint32_t length)
{
    uint64_t bytes = uint64_t(length) * 2;
    for (uint64_t at = from; at + bytes <= end; at += 2) {
        uint32_t i = 0;
        while (i < length && CharLowerW(unitAt(block, uint32_t(at + 2 * i))) == CharLowerW(search[i])) ++i;
        if (i == length) return int64_t(at);
    }
    return -1;
}

}  // namespace

int MFileClass::mreplace(uint32_t start, const char16_t* search, const char16_t* replacement)
{
    start &= ~uint32_t(1);
    if (!buffer || start >= size) return 0;
    // The text ends at its terminator, which must lie inside the file.
    uint32_t end = start;
    while (end + 1 < size && unitAt(buffer, end) != 0) end += 2;
    if (end + 1 >= size) return 0;

    size_t searchLength = wideLength(search);
    size_t replaceLength = wideLength(replacement);
    if (searchLength == 0 || searchLength > size / 2 || replaceLength > UINT32_MAX / 4) {
        position = end;
        return 0;
    }
    // Private copies: either text may lie inside this file, which moves.
    char16_t* what = static_cast<char16_t*>(llMemDup(search, searchLength * 2));
    char16_t* with = static_cast<char16_t*>(llMemDup(replacement, replaceLength * 2));
    int count = 0;
    if (what && (with || replaceLength == 0)) {
        uint32_t at = start;
        uint32_t slen = uint32_t(searchLength), rlen = uint32_t(replaceLength);
        for (;;) {
            int64_t match = findInsensitive(buffer, at, end, what, slen);
            if (match < 0) break;
            uint32_t m = uint32_t(match);
            if (rlen > slen) {
                uint32_t extra = (rlen - slen) * 2;
                if (minsert(m, m + extra) != extra) break;
                end += extra;
            } else if (rlen < slen) {
                uint32_t fewer = (slen - rlen) * 2;
                mdelete(m, m + fewer);
                end -= fewer;
            }
            if (rlen) std::memcpy(buffer + m, with, size_t(rlen) * 2);
            at = m + rlen * 2;
            ++count;
        }
    }
    llMemFree(what);
    llMemFree(with);
    position = end;
    return count;
}
