// Shared helpers of the media tests: pixel access, fixtures written by the
// tests themselves, and the Debian tools (cjpeg, tiffcp, Python's PIL) some
// fixtures are made with. A missing tool fails the test that needs it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../foundation/temp_dir.h"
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
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
inline bool RunPil(const std::string& script)
{
    return RunTool("/usr/bin/python3", "-c '" + script + "'");
}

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

}  // namespace mediatest
