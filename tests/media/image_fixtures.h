// Image files written by the tests themselves: BMP (any header, depth and
// compression, given the pixel bytes), PNG (any colour type and depth,
// given the filtered-free rows), GIF (frames coded with literal LZW codes
// only, which every decoder reads), uncompressed TIFF and the own bitmap
// container.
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
    int32_t height = 1;  // negative: top-down
    uint32_t bits = 24;
    uint32_t compression = 0;  // 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t colorsUsed = 0;
    uint32_t planes = 1;
    bool core = false;         // the OS/2 12-byte header
    uint32_t headerSize = 40;  // the Windows header: 40, or 52, 56, 108, 124 holding the masks; 16 to 36:
                               // the OS/2 2.x header cut after its first headerSize bytes
    Bytes palette;             // B, G, R(, 0) entries as the file holds them
    Bytes masks;               // bit fields: after a 40-byte header, else inside the header (zeros after them)
    Bytes pixels;              // the pixel data as the file holds it
};

inline Bytes BuildBmp(const Bmp& b)
{
    const uint32_t headerSize = b.core ? 12 : b.headerSize;
    Bytes extension = b.masks;  // what follows the 40 bytes
    if (!b.core && headerSize > 40) extension.resize(headerSize - 40, 0);
    const uint32_t written = b.core || headerSize < 40 ? headerSize : 40;  // the header's bytes before the extension
    const uint32_t offset = 14 + written + uint32_t(extension.size() + b.palette.size());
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
        out.resize(14 + written);
    }
    Append(out, extension);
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
    // first; the width grows when the next free code reaches 2^width (at
    // code size 1 after the first code already).
    const uint32_t added = (1u << width) - (clear + 2);
    const uint32_t room = added ? added : 1;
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
    Bytes indices;       // width x height, top row first (in storage order)
    Bytes localPalette;  // R, G, B entries (a power of two of them), or none
    bool interlaced = false;
    int delay = -1;  // -1: no graphic control extension
    int transparent = -1;
    int disposal = 0;
    int codeSize = 2;
    bool comment = false;  // a comment extension between the control and the image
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

// An uncompressed little-endian TIFF of one strip per plane, top row first.
struct Tiff {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t photometric = 2;  // 1 gray (black is 0), 2 RGB
    uint16_t samples = 3;
    uint16_t bits = 8;
    std::vector<uint16_t> extra;  // the ExtraSamples types: 0 unspecified, 1 associated, 2 unassociated alpha
    uint16_t planar = 1;          // 2: each sample in a plane (strip) of its own
    Bytes pixels;                 // the strips as the file holds them, one after the other (16 bits little-endian)
    uint32_t rowsPerStrip = 0;    // chunky samples: rows of one strip (0: all of them)
    uint16_t orientation = 0;     // 0: none written (the rows run from the top)
};

inline Bytes BuildTiff(const Tiff& t)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        Bytes value;  // the value's bytes; more than 4 go after the directory
    };
    auto shorts = [](const std::vector<uint32_t>& v) {
        Bytes b;
        for (uint32_t x : v) Put16(b, x);
        return b;
    };
    auto longs = [](const std::vector<uint32_t>& v) {
        Bytes b;
        for (uint32_t x : v) Put32(b, x);
        return b;
    };
    const uint32_t planes = t.planar == 2 ? t.samples : 1;
    const uint32_t planeBytes = uint32_t(t.pixels.size()) / planes;
    // The strips: one per plane, or rowsPerStrip rows each of chunky samples.
    const uint32_t perStrip = t.planar == 2 || !t.rowsPerStrip || t.rowsPerStrip > t.height ? t.height : t.rowsPerStrip;
    const uint32_t rowBytes = t.height ? planeBytes / t.height : 0;
    std::vector<uint32_t> stripBytes;
    for (uint32_t k = 0; k < planes; ++k) {
        for (uint32_t row = 0; row < t.height; row += perStrip)
            stripBytes.push_back(rowBytes * (t.height - row < perStrip ? t.height - row : perStrip));
    }
    const uint32_t strips = uint32_t(stripBytes.size());
    std::vector<Entry> entries = {
        {256, 4, 1, longs({t.width})},
        {257, 4, 1, longs({t.height})},
        {258, 3, t.samples, shorts(std::vector<uint32_t>(t.samples, t.bits))},
        {259, 3, 1, shorts({1})},
        {262, 3, 1, shorts({t.photometric})},
        {273, 4, strips, {}},  // strip offsets, filled in below
        {277, 3, 1, shorts({t.samples})},
        {278, 4, 1, longs({perStrip})},
        {279, 4, strips, longs(stripBytes)},
        {284, 3, 1, shorts({t.planar})},
    };
    if (t.orientation) entries.insert(entries.begin() + 6, {274, 3, 1, shorts({t.orientation})});
    if (!t.extra.empty())
        entries.push_back(
            {338, 3, uint32_t(t.extra.size()), shorts(std::vector<uint32_t>(t.extra.begin(), t.extra.end()))});
    const uint32_t ifd = 8;
    const uint32_t afterIfd = ifd + 2 + 12 * uint32_t(entries.size()) + 4;
    // The values that do not fit an entry, then the pixels.
    uint32_t outside = 0;
    for (const Entry& e : entries) {
        const size_t size = e.tag == 273 ? 4 * size_t(strips) : e.value.size();
        if (size > 4) outside += uint32_t(size);
    }
    const uint32_t dataAt = afterIfd + outside;
    std::vector<uint32_t> offsets;
    for (uint32_t k = 0, at = dataAt; k < strips; at += stripBytes[k], ++k) offsets.push_back(at);
    entries[5].value = longs(offsets);
    Bytes out = {'I', 'I', 42, 0};
    Put32(out, ifd);
    Put16(out, uint32_t(entries.size()));
    Bytes values;
    for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        if (e.value.size() > 4) {
            Put32(out, afterIfd + uint32_t(values.size()));
            Append(values, e.value);
        } else {
            Bytes inline4 = e.value;
            inline4.resize(4, 0);
            Append(out, inline4);
        }
    }
    Put32(out, 0);
    Append(out, values);
    Append(out, t.pixels);
    return out;
}

// 3 samples (R, G, B) or 4 (R, G, B and unassociated alpha) of 8 bits.
inline Bytes BuildTiff(uint32_t w, uint32_t h, uint32_t samples, const Bytes& pixels)
{
    Tiff t;
    t.width = w;
    t.height = h;
    t.samples = uint16_t(samples);
    if (samples == 4) t.extra = {2};
    t.pixels = pixels;
    return BuildTiff(t);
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

// A 4 x 4 picture of the own container (80 bytes) whose zlib checksum has
// one byte changed when damaged: header and chunk read, the rows inflate,
// only the check fails. Pixel (x, y) is (x + y) x (10, 20, 30).
inline Bytes DamagedBag(bool damaged = true)
{
    Bytes raw;
    for (uint8_t y = 0; y < 4; ++y) {
        for (uint8_t x = 0; x < 4; ++x)
            raw.insert(raw.end(), {uint8_t((x + y) * 10), uint8_t((x + y) * 20), uint8_t((x + y) * 30)});
    }
    Bytes out = BagHeader();
    Append(out, BagChunk(4, 4, raw));
    if (damaged) out.back() ^= 0x40;
    return out;
}

}  // namespace fixtures
