// A font character filled with square glyphs by the tests themselves (as a
// markup <Font> would fill it): 1024 units per em, each glyph a square of
// the given side standing on the baseline.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "movie/font/font.h"
#include "movie/shape.h"

namespace texttest {

struct SquareGlyph {
    uint16_t code;
    int32_t advance;
    int32_t side;  // 0: no outline
};

// Adds one square glyph; the glyph's index.
inline int32_t AddSquare(FontClass* font, const SquareGlyph& g)
{
    if (g.side == 0) return font->AddGlyph(g.code, g.advance, nullptr, nullptr, 0, 0);
    ShapeClass shape;
    shape.MoveTo(0, -g.side);
    shape.LineTo(g.side, -g.side);
    shape.LineTo(g.side, 0);
    shape.LineTo(0, 0);
    shape.LineTo(0, -g.side);
    return font->AddGlyph(g.code, g.advance, nullptr, &shape, 0, shape.CommandCount());
}

// A font named `name` with ascent 800, descent 200, leading 0 and the
// default character 32.
inline void FillFont(FontClass* font, const char16_t* name, std::initializer_list<SquareGlyph> glyphs,
                     int32_t style = 0)
{
    font->SetInfo(name, style, -1, 800, 200, 0, 32);
    for (const SquareGlyph& g : glyphs) AddSquare(font, g);
}

// Glyphs for the letters A-Z and a-z (advance 500, side 400) and a blank
// of advance 250.
inline void FillLatin(FontClass* font, const char16_t* name, int32_t style = 0)
{
    font->SetInfo(name, style, -1, 800, 200, 0, 32);
    AddSquare(font, {32, 250, 0});
    for (uint16_t c = 'A'; c <= 'Z'; ++c) AddSquare(font, {c, 500, 400});
    for (uint16_t c = 'a'; c <= 'z'; ++c) AddSquare(font, {c, 500, 400});
}

}  // namespace texttest
