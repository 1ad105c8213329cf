// The Flash encoders of the text-related characters: DefineFont2 for a font
// character, DefineText / DefineText2 for a static text and DefineEditText
// for a text field. They write through a FlashWriterClass (framing, bit
// writer and shared records) and return 1 on success, 0 on failure.
//
// The output driver calls them after the character's Prepare, with the
// font's code page already chosen (FontCodePageFor).
#pragma once

#include <cstdint>

class FlashWriterClass;
class FontClass;
class TextClass;
class TextFieldClass;

// The code page a font's texts use in a movie of this version: Unicode from
// version 6 on; below, Shift-JIS for fonts flagged Shift_JIS, else ANSI.
int32_t FontCodePageFor(const FontClass* font, int32_t version);

// DefineFont2 (48): the font's used glyphs (its output tables, built here
// with kerning when not built yet), its name in its code page, the code
// table and, for fonts flagged NeedsLayout, the layout block. The glyph
// offsets are 16-bit unless the glyph shapes need 32-bit ones.
int DefineFont2(FlashWriterClass* writer, uint32_t id, FontClass* font);

// DefineText (11), or DefineText2 (33) for a text with alpha colours. A text
// without commands or with empty bounds writes nothing (1), unless it is
// kept empty (TextClass::keptEmpty): that one is written without records.
// Bounds beyond the 16-bit range go through DefineTextScaled.
int DefineText(FlashWriterClass* writer, uint32_t id, TextClass* text);
// The same with offsets, heights and advances scaled into the 16-bit range
// and the matrix scaled up to match.
int DefineTextScaled(FlashWriterClass* writer, uint32_t id, TextClass* text);

// DefineEditText (37). font: the field's font below version 6 (its code page
// decides the encoding of the initial text), else null (UTF-8).
int DefineEditText(FlashWriterClass* writer, uint32_t id, TextFieldClass* field, FontClass* font);
