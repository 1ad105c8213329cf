// The commands of a static text (TextCommand) and the list that holds them:
// the first few in the text object itself, so that a short text (a line:
// font, height, colour, and a move and a run per word) takes no block of
// its own for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "movie/text/inline_array.h"

class FontClass;

// A TEXT command's block (TextClass::RunBlock): `count` advances, the codes
// padded to 4 bytes, then the glyph indices. The bytes before the indices.
inline size_t TextRunCodesEnd(uint32_t count)
{
    const size_t n = count ? count : 1;
    return n * sizeof(int32_t) + (n + (n & 1)) * sizeof(uint16_t);
}

// One command of a static text. Which fields count depends on the type.
struct TextCommand {
    enum Type : int16_t {
        MOVE = 0,    // x, y
        COLOR = 1,   // color (ARGB)
        FONT = 2,    // fontId, font
        HEIGHT = 3,  // height (twips)
        TEXT = 20,   // count, advances (the block of codes and glyphs)
    };
    // A command holds only its own type's fields, and a TEXT command only
    // the start of its block (16 bytes in all: a movie may hold many
    // thousands of short texts).
    int16_t type;
    uint16_t withGlyphs;  // TEXT: the glyph indices are set (prepared)
    union {
        int32_t x;        // MOVE
        uint32_t color;   // COLOR
        uint32_t fontId;  // FONT
        int32_t height;   // HEIGHT
        uint32_t count;   // TEXT: glyph count
    };
    union {
        int32_t y;        // MOVE
        FontClass* font;  // FONT (not owned; the dictionary owns fonts)
        // TEXT: one block (RunBlock) holds the advances in twips, the
        // character codes and the glyph indices; `advances` is its start,
        // owned, or null for a run without characters.
        int32_t* advances;
    };

    // TEXT: the character codes (null without a block).
    uint16_t* Codes() const { return advances ? reinterpret_cast<uint16_t*>(advances + (count ? count : 1)) : nullptr; }
    // TEXT: the output glyph indices (null until prepared).
    uint32_t* Glyphs() const
    {
        return withGlyphs
                   ? reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(advances) + TextRunCodesEnd(count))
                   : nullptr;
    }
};
static_assert(sizeof(TextCommand) <= 16, "a text command holds only its own type's fields");

// The commands of a text: the first seven in the text object itself (its
// font, height, colour, and a move and a run for each of two words).
using TextCommandList = InlineArray<TextCommand, 7>;
