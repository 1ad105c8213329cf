// A colour as the page gives it: alpha, red, green and blue bytes, with the
// named colours and the "#RRGGBB" forms that HTML texts use.
#pragma once

#include <cstdint>
#include <string>

namespace Korvane {
namespace Drawing {

struct Color {
    uint8_t a = 0;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    static Color FromArgb(int alpha, int red, int green, int blue);
    static Color FromArgb(int red, int green, int blue) { return FromArgb(255, red, green, blue); }
    // A colour of the known names ("White", "Red", ...; case-insensitive);
    // unknown names give the empty colour (all zero).
    static Color FromName(const std::string& name);
    uint32_t ToArgb() const { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
    bool operator==(const Color& o) const { return ToArgb() == o.ToArgb(); }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

struct ColorTranslator {
    // "#RRGGBB" or "#RGB" (opaque), or a colour name; the empty colour when
    // the text is neither (or empty).
    static Color FromHtml(const std::string& text);
};

}  // namespace Drawing
}  // namespace Korvane
