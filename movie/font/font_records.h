// The plain records that the font store, the font character, text layout,
// static texts, text fields and the font and text tag encoders share.
//
// Font units: outlines, advances, kerning amounts, ascent, descent and
// leading are in 1/1024 em, y growing downward, the baseline at 0 (so the
// ascent lies above it at negative y). A text size in twips scales them by
// size / 1024.
#pragma once

#include <cstdint>

#include "foundation/geometry.h"

class FontClass;

// Longest face name kept by the store and the font character (characters,
// without the terminator). Longer names are cut to this length, so equal
// requests always give equal keys.
constexpr int kFontFaceChars = 63;

// Style bits of a font request and of FontInfo.style.
enum FontStyleBits : int32_t {
    FONT_STYLE_REGULAR = 0,
    FONT_STYLE_BOLD = 1,
    FONT_STYLE_ITALIC = 2,
};

// Character set "any" (FontInfo.charset and requests). Other accepted values
// are 0..255 (the Windows character-set numbers: 0 ANSI, 2 symbol, 128
// Shift-JIS, ...).
constexpr int32_t kFontCharsetAny = -1;

// The advance that FontClass::AddGlyph takes as "ask the store".
constexpr int32_t kFontAdvanceFromStore = static_cast<int32_t>(0x80000000u);

// Advance of a glyph that no source delivers (blank default glyphs, glyphs
// added without an advance to a font without a store).
constexpr int32_t kFontDefaultAdvance = 600;

// An opened font's description, shared by the font store and the font
// character.
struct FontInfo {
    char16_t requestedName[65];  // the caller's face name (at most 63 used here)
    char16_t faceName[64];       // the name the source reports
    int32_t style;               // FontStyleBits
    int32_t charset;             // -1 any, else 0..255
    int32_t ascent;              // 1/1024 em, positive
    int32_t descent;             // 1/1024 em, positive
    int32_t leading;             // 1/1024 em
    int32_t defaultChar;         // stands in for missing characters
};

// One glyph: its code, advance and the range of its outline commands in an
// outline shape, plus the outline's bounds (all 0 for a glyph without one).
// Lists of glyph records are sorted by code, without duplicates.
struct GlyphRecord {
    uint16_t code;
    int32_t advance;        // 1/1024 em
    uint32_t firstCommand;  // index of the first outline command
    uint32_t commandCount;  // outline commands of this glyph
    Rect bounds;            // xmin, xmax, ymin, ymax in 1/1024 em
};

// A kerning amount for a pair of codes. Lists are sorted by first code, then
// second code, without duplicates.
struct KerningPair {
    int32_t amount;  // 1/1024 em, added to the first character's advance
    uint16_t first;
    uint16_t second;
};

// One glyph of a font's output table (DefineFont2 order).
struct OutputGlyph {
    uint32_t glyph;  // index into the font's glyph list
    uint16_t code;   // the code in the font's code page
};

// Character code to output glyph, sorted by character code.
struct CodeMapEntry {
    uint32_t outputGlyph;  // index into the output glyph list
    uint16_t code;         // the character code (UTF-16)
};

// How a font's texts are encoded in the movie.
enum FontCodePage : int32_t {
    FONT_CODEPAGE_UNICODE = 0,    // UTF-8, movies of version 6 and up
    FONT_CODEPAGE_ANSI = 1,       // Windows-1252
    FONT_CODEPAGE_SHIFT_JIS = 2,  // Shift-JIS
};

// FontClass::genericFlags.
enum FontGenericFlags : int32_t {
    FONT_FLAG_SHIFT_JIS = 1,     // texts written in Shift-JIS below version 6
    FONT_FLAG_NEEDS_LAYOUT = 2,  // DefineFont2 carries the layout block
    FONT_FLAG_PIXEL_ALIGN = 4,
};

// Alignment word of a TextFormat: the low 6 bits are the alignment, bit
// 0x40 marks preformatted text.
enum TextAlignment : int32_t {
    TEXT_ALIGN_LEFT = 0,
    TEXT_ALIGN_RIGHT = 1,
    TEXT_ALIGN_CENTER = 2,
    TEXT_ALIGN_JUSTIFY = 3,
    TEXT_ALIGN_MASK = 0x3f,
    TEXT_ALIGN_PREFORMATTED = 0x40,
};

// The format in effect at a point of laid-out text.
struct TextFormat {
    FontClass* font;        // not owned (the dictionary owns fonts)
    int32_t size;           // text height in twips
    uint32_t color;         // ARGB
    int32_t alignment;      // TextAlignment value plus flags
    int32_t letterSpacing;  // twips added to every character's step
    int32_t leading;        // twips added below each line
};
