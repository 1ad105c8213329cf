// Helpers shared by the two FreeType-backed font sources (installed faces
// and font files): library and face handling, path conversion, glyph
// lookup, outline conversion and the synthetic styles. Internal to
// movie/font/.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>

#include "movie/font/font_source.h"

class ShapeClass;

// FreeType's handles from the opaque ones of FontSource.
inline FT_Library SourceLibrary(const FontSource* source) { return source->library; }
inline FT_Face SourceFace(const FontSource* source) { return source->face; }

// FT_Done_Face and FT_Done_FreeType for what is open; both cleared.
void FreeTypeSourceClose(FontSource* source);

// Selects the Unicode charmap unless it is current, else the symbol one.
void FreeTypeSelectCharmap(FT_Face face);

// Glyph index of a code: the code itself, or for a symbol charmap and a
// code below 256 the code plus 0xF000. 0 when there is none.
FT_UInt FreeTypeGlyphIndex(FT_Face face, uint32_t code, int symbolRetry);

// Loads a glyph's outline (1024 pixels per em). 1, or 0.
int FreeTypeLoadOutline(FT_Face face, FT_UInt index, FT_Int32 flags);

// The loaded glyph's linear advance in whole units, rounded.
int32_t FreeTypeLinearAdvance(FT_Face face);

// The loaded glyph's outline into the shape through FT_Outline_Decompose:
// 26.6 coordinates rounded to units, y negated. 1, or 0.
int FreeTypeDecomposeOutline(FT_Face face, ShapeClass* shape);

// The wide family name from FreeType's 8-bit one (Windows-1252), at most 63
// characters.
void FreeTypeFamilyName(FT_Face face, char16_t* out);

// Style bits from a face's own style flags.
int32_t FreeTypeFaceStyle(FT_Face face);

// Records the command range and bounds of one conversion into the shape
// around `convert` and applies the synthetic style: the advance factor, the
// matrix on the commands, and bounds recomputed from the transformed
// commands. 1, or 0 when the conversion fails.
typedef int (*FontOutlineFunction)(uint32_t code, ShapeClass* shape, int32_t* advance, FontSource* source);
int FontGlyphRecordFromOutline(uint32_t code, FontSourceGlyph* glyph, ShapeClass* shape, FontSource* source,
                               FontOutlineFunction convert);
