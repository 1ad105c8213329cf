// Image files written by the tests themselves: BMP (any header, depth and
// compression, given the pixel bytes), PNG (any colour type and depth,
// given the filtered-free rows), GIF (frames coded with literal LZW codes
// only, which every decoder reads) and the own bitmap container.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/byte_writers.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;
using ::Put16;
using ::Put32;
using ::Put32BE;
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline Bytes Deflate(const Bytes& raw)
{
    uLongf size = compressBound(raw.size());
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), raw.size(), 6);
    out.resize(size);
    return out;
}

// --- BMP ---------------------------------------------------------------------------

struct Bmp {
    int32_t width = 1;
    int32_t height = 1;        // negative: top-down
    uint32_t bits = 24;
    uint32_t compression = 0;  // 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t colorsUsed = 0;
    uint32_t planes = 1;
    bool core = false;         // the OS/2 12-byte header
    Bytes palette;             // B, G, R(, 0) entries as the file holds them
    Bytes masks;               // 12 bytes after the header for bit fields
    Bytes pixels;              // the pixel data as the file holds it
};

inline Bytes BuildBmp(const Bmp& b)
{
    const uint32_t headerSize = b.core ? 12 : 40;
    const uint32_t offset = 14 + headerSize + uint32_t(b.masks.size() + b.palette.size());
    Bytes out = {'B', 'M'};
    Put32(out, offset + uint32_t(b.pixels.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, headerSize);
    if (b.core) {
        Put16(out, uint32_t(b.width));
        Put16(out, uint32_t(b.height));
        Put16(out, b.planes);
        Put16(out, b.bits);
    } else {
        Put32(out, uint32_t(b.width));
        Put32(out, uint32_t(b.height));
        Put16(out, b.planes);
        Put16(out, b.bits);
        Put32(out, b.compression);
        Put32(out, uint32_t(b.pixels.size()));
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, b.colorsUsed);
        Put32(out, 0);
    }
    Append(out, b.masks);
    Append(out, b.palette);
    Append(out, b.pixels);
    return out;
}

// --- PNG ---------------------------------------------------------------------------

inline void PngChunk(Bytes& out, const char* type, const Bytes& data)
{
    Put32BE(out, uint32_t(data.size()));
    Bytes body(type, type + 4);
    Append(body, data);
    Append(out, body);
    Put32BE(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// rows: the packed pixel rows without filter bytes (filter 0 is added).
inline Bytes BuildPng(uint32_t w, uint32_t h, int depth, int colorType, const std::vector<Bytes>& rows,
                      const Bytes& plte = {}, const Bytes& trns = {})
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    Put32BE(ihdr, w);
    Put32BE(ihdr, h);
    ihdr.push_back(uint8_t(depth));
    ihdr.push_back(uint8_t(colorType));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    PngChunk(out, "IHDR", ihdr);
    if (!plte.empty()) PngChunk(out, "PLTE", plte);
    if (!trns.empty()) PngChunk(out, "tRNS", trns);
    Bytes raw;
    for (const Bytes& row : rows) {
        raw.push_back(0);
        Append(raw, row);
    }
    PngChunk(out, "IDAT", Deflate(raw));
    PngChunk(out, "IEND", {});
    return out;
}

// --- GIF ---------------------------------------------------------------------------

// LZW data of the indices with a clear code before every code width change
// would be needed, so that every code is a literal of codeSize + 1 bits.
inline Bytes LiteralLzw(const Bytes& indices, int codeSize, bool leadingClear = true, bool endCode = true)
{
    const uint32_t clear = 1u << codeSize;
    const int width = codeSize + 1;
    // After a clear, codes clear + 2 .. are added one per code after the
    // first; the width grows when the next free code reaches 2^width.
    const uint32_t room = (1u << width) - (clear + 2);
    Bytes out;
    uint64_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code) {
        acc |= uint64_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    if (leadingClear) put(clear);
    uint32_t sinceClear = 0;
    for (uint8_t index : indices) {
        if (sinceClear == room) {
            put(clear);
            sinceClear = 0;
        }
        put(index);
        ++sinceClear;
    }
    if (endCode) put(clear + 1);
    if (bits) out.push_back(uint8_t(acc));
    return out;
}

inline Bytes SubBlocks(const Bytes& data)
{
    Bytes out;
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = data.size() - i < 255 ? data.size() - i : 255;
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0);
    return out;
}

struct GifFrame {
    uint16_t left = 0, top = 0, width = 1, height = 1;
    Bytes indices;           // width x height, top row first (in storage order)
    Bytes localPalette;      // R, G, B entries (a power of two of them), or none
    bool interlaced = false;
    int delay = -1;          // -1: no graphic control extension
    int transparent = -1;
    int disposal = 0;
    int codeSize = 2;
    bool comment = false;    // a comment extension between the control and the image
};

inline Bytes BuildGif(uint16_t w, uint16_t h, const Bytes& globalPalette, const std::vector<GifFrame>& frames,
                      int loop = -1, uint8_t background = 0)
{
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, w);
    Put16(out, h);
    auto tableBits = [](size_t entries) {
        int bits = 1;
        while ((size_t(1) << bits) < entries) ++bits;
        return bits;
    };
    out.push_back(globalPalette.empty() ? 0 : uint8_t(0x80 | (tableBits(globalPalette.size() / 3) - 1)));
    out.push_back(background);
    out.push_back(0);
    Append(out, globalPalette);
    if (loop >= 0) {
        Append(out, {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1});
        Put16(out, uint32_t(loop));
        out.push_back(0);
    }
    for (const GifFrame& f : frames) {
        if (f.delay >= 0) {
            Append(out, {0x21, 0xF9, 4, uint8_t((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0))});
            Put16(out, uint32_t(f.delay));
            out.push_back(uint8_t(f.transparent >= 0 ? f.transparent : 0));
            out.push_back(0);
        }
        if (f.comment) Append(out, {0x21, 0xFE, 3, 'h', 'i', '!', 0});
        out.push_back(0x2C);
        Put16(out, f.left);
        Put16(out, f.top);
        Put16(out, f.width);
        Put16(out, f.height);
        uint8_t packed = f.interlaced ? 0x40 : 0;
        if (!f.localPalette.empty()) packed |= uint8_t(0x80 | (tableBits(f.localPalette.size() / 3) - 1));
        out.push_back(packed);
        Append(out, f.localPalette);
        out.push_back(uint8_t(f.codeSize));
        Append(out, SubBlocks(LiteralLzw(f.indices, f.codeSize)));
    }
    out.push_back(0x3B);
    return out;
}

// --- TIFF ----------------------------------------------------------------------------

// An uncompressed little-endian TIFF of one strip: 3 samples (R, G, B) or
// 4 (R, G, B and unassociated alpha) of 8 bits per pixel, top row first.
inline Bytes BuildTiff(uint32_t w, uint32_t h, uint32_t samples, const Bytes& pixels)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t entryCount = samples == 4 ? 11 : 10;
    const uint32_t ifd = 8;
    const uint32_t bitsAt = ifd + 2 + 12 * entryCount + 4;
    const uint32_t dataAt = bitsAt + 2 * samples;
    std::vector<Entry> entries = {
        {256, 4, 1, w},           {257, 4, 1, h},       {258, 3, samples, bitsAt}, {259, 3, 1, 1},
        {262, 3, 1, 2},           {273, 4, 1, dataAt},  {277, 3, 1, samples},      {278, 4, 1, h},
        {279, 4, 1, uint32_t(pixels.size())}, {284, 3, 1, 1},
    };
    if (samples == 4) entries.push_back({338, 3, 1, 2});
    Bytes out = {'I', 'I', 42, 0};
    Put32(out, ifd);
    Put16(out, entryCount);
    for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        if (e.type == 3 && e.count == 1) {
            Put16(out, e.value);
            Put16(out, 0);
        } else {
            Put32(out, e.value);
        }
    }
    Put32(out, 0);
    for (uint32_t i = 0; i < samples; ++i) Put16(out, 8);
    Append(out, pixels);
    return out;
}

// --- the own bitmap container -------------------------------------------------------

// One chunk of `rows` rows of width pixels (R, G, B padded to the pitch),
// raw given whole; the length field may be overridden to make bad files.
inline Bytes BagChunk(uint32_t width, uint32_t rows, const Bytes& raw, int64_t length = -1)
{
    const Bytes data = Deflate(raw);
    Bytes out;
    Put32BE(out, 1);
    Put32BE(out, length >= 0 ? uint32_t(length) : uint32_t(data.size() + 8));
    Put32BE(out, width);
    Put32BE(out, rows);
    Append(out, data);
    return out;
}

inline Bytes BagHeader(uint32_t version = 1)
{
    Bytes out = {0, 'b', 'a', 'g'};
    Put32BE(out, version);
    return out;
}

}  // namespace fixtures
