/*
 * Turns colour names and HTML hex texts into Color values. FromHtml handles the '#' forms itself
 * and passes any other text to FromName, which looks up the lowered name in the table of named
 * colours. Both give the default all-zero Color when nothing matches, and every channel passes
 * through FromArgb, which keeps only the low byte of each argument.
 */
#include "host/drawing_color.h"

#include "host/host_text.h"

namespace Korvane {
namespace Drawing {

namespace {

struct NamedColor {
    const char* name;
    uint32_t argb;
};

// The common HTML colour names.
const NamedColor kNamedColors[] = {
    {"transparent", 0x00ffffff}, {"black", 0xff000000},    {"white", 0xffffffff},   {"red", 0xffff0000},
    {"lime", 0xff00ff00},        {"blue", 0xff0000ff},     {"yellow", 0xffffff00},  {"cyan", 0xff00ffff},
    {"aqua", 0xff00ffff},        {"magenta", 0xffff00ff},  {"fuchsia", 0xffff00ff}, {"silver", 0xffc0c0c0},
    {"gray", 0xff808080},        {"grey", 0xff808080},     {"maroon", 0xff800000},  {"olive", 0xff808000},
    {"green", 0xff008000},       {"purple", 0xff800080},   {"teal", 0xff008080},    {"navy", 0xff000080},
    {"orange", 0xffffa500},      {"pink", 0xffffc0cb},     {"brown", 0xffa52a2a},   {"gold", 0xffffd700},
    {"lightgray", 0xffd3d3d3},   {"darkgray", 0xffa9a9a9},
};

// Splits a packed 0xAARRGGBB value into its bytes; e.g. 0x80123456 gives alpha 0x80, red 0x12,
// green 0x34 and blue 0x56.
Color FromValue(uint32_t argb)
{
    return Color::FromArgb(int(argb >> 24), int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255));
}

// The value of one hex digit in either case, or -1, which FromHtml takes as no colour.
int Hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Color Color::FromArgb(int alpha, int red, int green, int blue)
{
    Color c;
    c.a = uint8_t(alpha & 255);
    c.r = uint8_t(red & 255);
    c.g = uint8_t(green & 255);
    c.b = uint8_t(blue & 255);
    return c;
}

Color Color::FromName(const std::string& name)
{
    std::string lowered = AsciiLower(name);
    for (const NamedColor& named : kNamedColors) {
        if (lowered == named.name) return FromValue(named.argb);
    }
    return Color();
}

Color ColorTranslator::FromHtml(const std::string& text)
{
    // A lone "#" is not read as hex and falls through to the name lookup, which finds nothing.
    if (text.size() > 1 && text[0] == '#') {
        std::string digits = text.substr(1);
        // Every character is checked before the length, so "#12g" and "#12345" alike give the
        // empty colour.
        for (char c : digits) {
            if (Hex(c) < 0) return Color();
        }
        if (digits.size() == 6) {
            return Color::FromArgb(Hex(digits[0]) * 16 + Hex(digits[1]), Hex(digits[2]) * 16 + Hex(digits[3]),
                                   Hex(digits[4]) * 16 + Hex(digits[5]));
        }
        if (digits.size() == 3) {
            // Each short digit stands for a doubled one: times 17 maps 'f' to 255 and 'a' to 170.
            return Color::FromArgb(Hex(digits[0]) * 17, Hex(digits[1]) * 17, Hex(digits[2]) * 17);
        }
        return Color();
    }
    return Color::FromName(text);
}

}  // namespace Drawing
}  // namespace Korvane
