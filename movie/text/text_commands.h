// The commands of a static text (TextCommand) and the list that holds them:
// the first few in the text object itself, so that a short text (a line:
// font, height, colour, and a move and a run per word) takes no block of
// its own for them.
#pragma once

#include <cstddef>
#include <cstdint>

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

class TextCommandList {
public:
    // Commands held in the object before the list takes a block.
    static constexpr uint32_t kInline = 7;

    TextCommandList() = default;
    ~TextCommandList();
    TextCommandList(const TextCommandList&) = delete;
    TextCommandList& operator=(const TextCommandList&) = delete;

    // Appends a command; its index, or -1 when memory runs out (the list
    // is then as it was).
    int64_t madd(const TextCommand& command);
    // No commands; a block taken for more than kInline is kept for reuse.
    void Empty() { count = 0; }

    // Command i (no check: i < count).
    TextCommand& operator[](uint32_t i) { return data[i]; }
    const TextCommand& operator[](uint32_t i) const { return data[i]; }

    // --- fields, in this order -------------------------------------------
    TextCommand* data = room;  // room, or an owned llMemAlloc block
    uint32_t count = 0;        // commands in use
    uint32_t capacity = kInline;

private:
    TextCommand room[kInline];
};
