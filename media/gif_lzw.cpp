// The GIF variant of LZW, and the row order of interlaced frames. A
// minimum code size of 1 to 11 is read (codes grow to 12 bits); pixel
// values above 255, which no colour table holds, are written as 255.
#include <cstddef>

#include "media/gif_reader.h"
#include "media/pixel_time_check.h"

uint32_t GifInterlaceNextRow(uint32_t row, uint32_t height, int interlaced)
{
    if (!interlaced) return row + 1 < height ? row + 1 : 0;
    // The passes: first row and step.
    static const uint32_t kStart[4] = {0, 4, 2, 1};
    static const uint32_t kStep[4] = {8, 8, 4, 2};
    int pass = (row % 8 == 0) ? 0 : (row % 8 == 4) ? 1 : (row % 4 == 2) ? 2 : 3;
    uint32_t next = row + kStep[pass];
    while (next >= height) {
        if (++pass == 4) return 0;
        next = kStart[pass];
    }
    return next;
}

namespace {

constexpr uint32_t kTableSize = 4096;
constexpr int kMaxCodeWidth = 12;

struct BitSource {
    const uint8_t* data;
    uint32_t size;
    uint64_t bit = 0;
    // The next n bits, least significant first; false when they run out.
    bool Read(int n, uint32_t* value)
    {
        if (bit + uint64_t(n) > uint64_t(size) * 8) return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) v |= uint32_t((data[bit >> 3] >> (bit & 7)) & 1u) << i;
        *value = v;
        return true;
    }
};

struct PixelSink {
    uint8_t* out;
    uint32_t pitch, width, height;
    int interlaced;
    uint32_t row = 0, column = 0;
    uint64_t left;
    bool Put(uint16_t index)
    {
        if (!left) return false;
        out[size_t(row) * pitch + column] = index > 255 ? uint8_t(255) : uint8_t(index);
        --left;
        if (++column == width) {
            column = 0;
            row = GifInterlaceNextRow(row, height, interlaced);
        }
        return left != 0;
    }
};

}  // namespace

uint32_t GifReaderClass::DecodeLzw(const uint8_t* data, uint32_t size, uint8_t* out, int codeSize, uint32_t pitch,
                                   uint32_t width, uint32_t height, int interlaced)
{
    if (!data || !out || codeSize < 1 || codeSize > 11 || !width || !height) return 0;
    uint16_t prefix[kTableSize];
    uint16_t suffix[kTableSize];
    uint16_t stack[kTableSize + 1];
    const uint32_t clear = 1u << codeSize, end = clear + 1;
    uint32_t nextFree = clear + 2;
    int codeWidth = codeSize + 1;
    uint32_t limit = 1u << codeWidth;
    int64_t previous = -1;  // -1: the state right after a clear code
    uint16_t previousFirst = 0;
    BitSource bits{data, size};
    PixelSink sink{out, pitch, width, height, interlaced, 0, 0, uint64_t(width) * height};
    uint32_t code = 0;
    // A frame whose decoding outlasts the page's time ends there, as a
    // damaged one does; the page stops after it.
    PixelTimeCheck time;
    while (bits.Read(codeWidth, &code)) {
        if (code == clear) {
            nextFree = clear + 2;
            codeWidth = codeSize + 1;
            limit = 1u << codeWidth;
            previous = -1;
            continue;
        }
        if (code == end) break;
        if (previous < 0) {
            // The first code after a clear is one pixel.
            const uint16_t pixel = code < clear ? uint16_t(code) : 0;
            previous = pixel;
            previousFirst = pixel;
            if (!sink.Put(pixel)) break;
            continue;
        }
        uint32_t depth = 0;
        uint32_t c;
        if (code < nextFree) {
            c = code;
        } else if (code == nextFree) {
            // The previous string plus its own first byte.
            stack[depth++] = previousFirst;
            c = uint32_t(previous);
        } else {
            break;  // a code the table cannot hold yet: damaged data
        }
        while (c >= clear + 2 && depth < kTableSize) {
            stack[depth++] = suffix[c];
            c = prefix[c];
        }
        if (c >= clear) break;  // a chain that does not end in a pixel
        const uint16_t first = uint16_t(c);
        stack[depth++] = first;
        bool more = true;
        if (time.TimeUp(depth)) break;
        while (depth && more) more = sink.Put(stack[--depth]);
        if (!more) break;
        if (nextFree < limit && nextFree < kTableSize) {
            prefix[nextFree] = uint16_t(previous);
            suffix[nextFree] = first;
            ++nextFree;
        }
        if (nextFree >= limit && codeWidth < kMaxCodeWidth) {
            ++codeWidth;
            limit <<= 1;
        }
        previous = code;
        previousFirst = first;
    }
    return uint32_t(bits.bit);
}
