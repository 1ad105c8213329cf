// The commands of a static text (TextCommand) and the list that holds them:
// the first few in the text object itself, so that a short text (a line:
// font, height, colour, and a move and a run per word) takes no block of
// its own for them.
#pragma once

#include <cstdint>

class FontClass;

// One command of a static text. Which fields count depends on the type.
struct TextCommand {
    enum Type : int32_t {
        MOVE = 0,    // x, y
        COLOR = 1,   // color (ARGB)
        FONT = 2,    // fontId, font
        HEIGHT = 3,  // height (twips)
        TEXT = 20,   // count, codes, advances, glyphs
    };
    // A command holds only its own type's fields (32 bytes in all: a movie
    // may hold many thousands of short texts).
    int32_t type;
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
        // TEXT: one block (RunBlock) holds the advances, the codes and the
        // glyph indices; `advances` is its start.
        struct {
            uint16_t* codes;    // TEXT: character codes
            int32_t* advances;  // TEXT: advances in twips (the owned block)
            uint32_t* glyphs;   // TEXT: output glyph indices (null until prepared)
        };
    };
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
