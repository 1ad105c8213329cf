// TextClass: the static text character (kind 5). A list of commands that set
// the font, height, colour and pen position and lay down runs of glyphs with
// their advances; the SWF writer turns it into DefineText or DefineText2.
// Its bounds are the union of the glyph boxes placed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/geometry.h"
#include "foundation/memory.h"
#include "movie/font/missing_glyphs.h"
#include "movie/movie_object.h"
#include "movie/text/text_commands.h"

class FontClass;
class MFileClass;

// "Follows on from the previous character" in a position pair of
// TextClass::AddGlyphsAt.
constexpr int32_t kTextFollowOn = 0x7FFFFFFF;

// Current height of a text after a reset (twips).
constexpr int32_t kTextDefaultHeight = 16;

// Text heights are 1 to 65535 twips, the range of the movie's 16-bit height
// fields. A computed height outside it (a negative or zero <font size>, a
// relative size that goes below zero) is held at the nearest end, so that
// smaller sizes never give larger text.
constexpr int32_t kTextMinHeight = 1;
constexpr int32_t kTextMaxHeight = 65535;
inline int32_t TextHeightInRange(int64_t height)
{
    return height < kTextMinHeight ? kTextMinHeight : height > kTextMaxHeight ? kTextMaxHeight : int32_t(height);
}

class TextClass : public BoundedObjectClass {
public:
    TextClass();
    ~TextClass() override;

    // Slot 1: empty bounds; frees the arrays of every TEXT command; no
    // commands; pen (0, 0); colour 0; height 16; no font command; not
    // prepared; alpha flag 0; identity matrix; not kept empty.
    void Reset();
    // Frees the export name, then Reset.
    void Clear() override;

    // Without hasAlpha the colour gets alpha 0xFF; with it the alpha flag is
    // set. 0 (no command) when the colour is the current one, else 1.
    int SetColor(uint32_t color, int hasAlpha);
    // 0 (no command) when the last FONT command has this id, else 1.
    int SetFont(uint32_t fontId, FontClass* font);
    // Always a HEIGHT command, with the height held in range
    // (TextHeightInRange); 1 (0 when memory runs out).
    int SetHeight(int32_t height);
    // 0 (no command) when the pen is already there, else 1.
    int MoveTo(int32_t x, int32_t y);
    int SetX(int32_t x) { return MoveTo(x, penY); }
    int SetY(int32_t y) { return MoveTo(penX, y); }
    // Moves the pen without a command.
    void SetPen(int32_t x, int32_t y)
    {
        penX = x;
        penY = y;
    }

    // A run of glyphs at the pen. advances: one step per character (twips),
    // or null to take the glyph advances with kerning. 1, or 0 on failure
    // (no font, a glyph that cannot be had, memory); an empty text is 1.
    int AddGlyphs(const char16_t* text, const int32_t* advances, int fallback);
    // The same for the first `length` characters of text (0 or more; the
    // text need not end there).
    int AddGlyphs(const char16_t* text, int length, const int32_t* advances, int fallback);
    int AddString(const char16_t* text, int fallback) { return AddGlyphs(text, nullptr, fallback); }
    // positions: one (x, y) pair per character, kTextFollowOn in both for a
    // character that follows on from the previous one; the computed
    // positions are written back. Null positions: AddGlyphs.
    int AddGlyphsAt(const char16_t* text, int32_t* positions, int fallback);

    // Maps every TEXT command's codes to output glyph indices through the
    // fonts' output tables (built here when needed); records the largest
    // index and advance magnitude. 1, 0 on failure.
    int PrepareGlyphs();

    // Slot 2: {5, CRC of the commands, command count}, a text kept empty
    // also its alpha flag, bounds and matrix in the CRC; returns 1.
    int ComputeKey() override;
    // Slot 3: PrepareGlyphs; 1, or -1 on failure.
    int Prepare() override;
    // Slot 4: the font id of every FONT command, in order.
    int CollectIds(MFileClass* idList) override;
    // Slot 5.
    void Dump(FILE* stream, int level) override;

    // The text's matrix (an imported text's own; the identity for others).
    const Matrix& GetMatrix() const;
    // Sets the matrix; held in a block of its own unless it is the
    // identity. 1, 0 when memory runs out (the matrix is then as it was).
    int SetMatrix(const Matrix& given);

    uint32_t CommandCount() const { return commands.count; }
    const TextCommand& CommandAt(uint32_t i) const { return commands[i]; }

    // --- fields, in this order -------------------------------------------
    TextCommandList commands;
    int32_t penX;
    int32_t penY;
    uint32_t color;          // ARGB
    int32_t height;          // twips
    int32_t lastFont;        // index of the last FONT command, -1 none
    uint32_t maxGlyphIndex;  // set by PrepareGlyphs
    uint32_t maxAdvance;     // largest advance magnitude, set by PrepareGlyphs
    // Characters in the TEXT commands so far, held at UINT32_MAX (whether a
    // new run's block gets the room for its glyph indices at once).
    uint32_t runChars;
    // The characters the runs asked of their fonts that a font lacks (its
    // default character drawn instead); not part of the key. Held only once
    // one is missing.
    HeldMissingGlyphs missing;
    // The flags are bytes, beside the byte of runRoom's use, so that the
    // object fills a 352-byte heap block.
    uint8_t prepared;
    uint8_t hasAlpha;  // a colour came with its own alpha (DefineText2)
    // A text of an imported movie that lays no glyph: written all the same
    // (a text without records is a character, and placements name it),
    // with the bounds it was given and no record. Part of the key.
    uint8_t keptEmpty;

    // Bytes in the object for the blocks of the first runs of a short text
    // (a word or two, some nine characters), so that they take no
    // allocation of their own. With it the object fills a 352-byte heap
    // block to the last word.
    static constexpr uint32_t kRunRoom = 92;

private:
    int Append(const TextCommand& command) { return commands.madd(command) < 0 ? 0 : 1; }
    // A TEXT command's arrays in one block: `count` advances, then the
    // codes, then (in a short text) the room for the glyph indices; inside
    // the object while runRoom has space for it, else allocated; null when
    // memory runs out.
    int32_t* RunBlock(uint32_t count, uint16_t** codes);
    // Whether the block lies in runRoom (and is not freed on its own).
    bool InRunRoom(const void* block) const
    {
        const unsigned char* p = static_cast<const unsigned char*>(block);
        return p >= runRoom && p < runRoom + kRunRoom;
    }
    // Gives back a block of RunBlock that no command took (space given out
    // of runRoom comes back at the next reset).
    void FreeRunBlock(int32_t* block)
    {
        if (!InRunRoom(block)) llMemFree(block);
    }
    // Points the command's glyphs into its block, grown for them when it
    // was made without the room (`before`: the characters of the runs
    // before it). 1, 0 when memory runs out.
    int RunGlyphRoom(TextCommand* command, uint64_t before);
    // Appends a TEXT command taking over the block of RunBlock (freed on
    // failure).
    int AppendRun(uint32_t count, int32_t* advances);
    // The current font with each character of the run marked as used;
    // null when there is no font or marking fails.
    FontClass* MarkGlyphs(const char16_t* text, int length, int fallback);
    // The font of the last FONT command, or null.
    FontClass* CurrentFont() const
    {
        return lastFont < 0 || uint32_t(lastFont) >= commands.count ? nullptr : commands[uint32_t(lastFont)].font;
    }
    int32_t ScaledAdvance(double units) const;
    void FreeArrays(TextCommand* command);

    uint8_t runRoomUsed;                         // bytes of runRoom given out since the last reset
    alignas(4) unsigned char runRoom[kRunRoom];  // blocks of 32-bit and 16-bit values
    Matrix* ownMatrix;                           // owned; null for the identity
};

// The scale that brings a rectangle into [low, high]:
// max(0.001, max(|low|, |high|) / max(|min(xmin, ymin)|, |max(xmax, ymax)|)).
float llTextFitScale(const Rect* rect, int32_t low, int32_t high);
