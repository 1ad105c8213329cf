// Shared helpers of the media tests: pixel access, fixtures written by the
// tests themselves, and the Debian tools (cjpeg, tiffcp, Python's PIL) some
// fixtures are made with. A missing tool fails the test that needs it.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../foundation/temp_dir.h"
#include "foundation/mfile.h"
#include "media/bitmap.h"

namespace mediatest {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

inline Rgb PixelOf(const BitmapClass& b, uint32_t x, uint32_t y)
{
    const uint8_t* p = b.pixels + size_t(y) * uint32_t(b.pitch) + 3 * size_t(x);
    return Rgb{p[0], p[1], p[2]};
}
inline void SetPixel(BitmapClass& b, uint32_t x, uint32_t y, Rgb c)
{
    uint8_t* p = b.pixels + size_t(y) * uint32_t(b.pitch) + 3 * size_t(x);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}
inline uint8_t AlphaOf(const BitmapClass& b, uint32_t x, uint32_t y) { return b.alphaPlane[size_t(y) * b.width + x]; }

// A w x h bitmap whose pixel (x, y) is colour(x, y).
inline void Paint(BitmapClass& b, uint32_t w, uint32_t h, const std::function<Rgb(uint32_t, uint32_t)>& colour)
{
    ASSERT_EQ(b.CreateFilled(w, h, nullptr), 1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) SetPixel(b, x, y, colour(x, y));
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A binary PPM (P6) of the picture.
inline Bytes Ppm(uint32_t w, uint32_t h, const std::function<Rgb(uint32_t, uint32_t)>& colour)
{
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes out(header.begin(), header.end());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
    return out;
}

// A smooth picture with some detail, as photographs have.
inline Rgb Photo(uint32_t x, uint32_t y)
{
    return Rgb{uint8_t((x * 7 + y * 3) & 0xff), uint8_t((x * x / 5 + y) & 0xff), uint8_t((200 + x - y * 2) & 0xff)};
}

// Runs a shell command of a Debian tool; the tool must be installed
// (scripts/install-deps.sh). Returns true when it succeeded.
inline bool RunTool(const std::string& tool, const std::string& arguments)
{
    const std::string check = "command -v " + tool + " >/dev/null 2>&1";
    if (std::system(check.c_str()) != 0) {
        ADD_FAILURE() << tool << " is missing: run scripts/install-deps.sh";
        return false;
    }
    const std::string command = tool + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0) ADD_FAILURE() << "failed: " << command;
    return status == 0;
}

// Debian's Python with PIL (the python3 first on PATH may lack it).
inline bool RunPil(const std::string& script) { return RunTool("/usr/bin/python3", "-c '" + script + "'"); }

// A JPEG made by cjpeg from the picture: options such as "-quality 75",
// "-progressive", "-arithmetic", "-grayscale".
inline Bytes Cjpeg(const TempDir& dir, uint32_t w, uint32_t h, const std::string& options,
                   const std::function<Rgb(uint32_t, uint32_t)>& colour = Photo)
{
    WriteFile(dir.file("in.ppm"), Ppm(w, h, colour));
    if (!RunTool("cjpeg", options + " -outfile " + dir.file("out.jpg") + " " + dir.file("in.ppm"))) return {};
    return ReadFile(dir.file("out.jpg"));
}

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// One pixel as a Flash lossless bitmap stores it: alpha, then the colours
// premultiplied by it (alpha 1 to 254 stored one higher).
struct Stored {
    uint8_t a, r, g, b;
    bool operator==(const Stored& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Stored& p)
{
    return os << "(a " << int(p.a) << ": " << int(p.r) << "," << int(p.g) << "," << int(p.b) << ")";
}
// An opaque colour as stored.
inline Stored Opaque(uint8_t r, uint8_t g, uint8_t b) { return Stored{255, r, g, b}; }

// The pixels, row by row, of the bitmap written as the movie's lossless
// data (what encoding='zlib' makes the writer do: with alpha when the
// bitmap has an alpha plane, the file's own palette passing through). The
// format written goes to *format when asked.
inline std::vector<Stored> StoredPixels(BitmapClass& bitmap, uint32_t* format = nullptr)
{
    bitmap.settings.encodeFlags |= IMAGE_ENCODE_NATIVE;
    const int alpha = bitmap.hasAlphaPlane;
    const int pass =
        bitmap.CanPassNative(BITMAP_NATIVE_BITMAP8, alpha) || bitmap.CanPassNative(BITMAP_NATIVE_ZLIB, alpha);
    MFileClass data(1024, 4096, 2.0f);
    uint32_t kind = 0, paletteSize = 0;
    const int encoded = alpha ? bitmap.EncodeLosslessAlphaImage(&data, 6, &kind, &paletteSize, pass)
                              : bitmap.EncodeLosslessImage(&data, 6, &kind, &paletteSize, pass);
    if (format) *format = kind;
    EXPECT_EQ(encoded, 1);
    if (!encoded) return {};
    const uint32_t w = bitmap.width, h = bitmap.height;
    const size_t entryBytes = alpha ? 4 : 3;
    const size_t rowBytes = kind == 3 ? (w + 3) & ~3u : 4 * size_t(w);
    Bytes raw(paletteSize * entryBytes * (kind == 3) + rowBytes * h);
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, data.mgetstartpointer(), data.size), Z_OK);
    EXPECT_EQ(size, raw.size());
    std::vector<Stored> out;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (kind == 5) {
                const uint8_t* p = raw.data() + rowBytes * y + 4 * x;
                out.push_back(Stored{p[0], p[1], p[2], p[3]});
                continue;
            }
            const uint8_t index = raw[paletteSize * entryBytes + rowBytes * y + x];
            EXPECT_LT(index, paletteSize) << x << "," << y;
            const uint8_t* e = raw.data() + entryBytes * (index < paletteSize ? index : 0);
            out.push_back(Stored{alpha ? e[3] : uint8_t(255), e[0], e[1], e[2]});
        }
    return out;
}

}  // namespace mediatest
