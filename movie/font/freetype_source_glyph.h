// Opening a face into a font source, finding a code's glyph in it, its
// outline and its advance: the steps the two FreeType-backed sources
// (installed faces and font files) take alike. Internal to movie/font/.
#pragma once

#include "movie/font/freetype_common.h"

// A library of the source's own and the face at the index of the file (a
// native path) into the source. 1, or 0 with everything closed.
inline int FreeTypeSourceOpen(FontSource* source, const char* nativePath, FT_Long faceIndex)
{
    if (FT_Init_FreeType(&source->library) != 0) {
        source->library = nullptr;
        return 0;
    }
    if (FT_New_Face(source->library, nativePath, faceIndex, &source->face) != 0) {
        source->face = nullptr;
        FreeTypeSourceClose(source);
        return 0;
    }
    return 1;
}

// The source's face and in *index the glyph of a code (symbol charmaps
// retried); null when there is no face or no glyph.
inline FT_Face FreeTypeSourceGlyph(const FontSource* source, uint32_t code, FT_UInt* index)
{
    FT_Face face = SourceFace(source);
    if (!face) return nullptr;
    *index = FreeTypeGlyphIndex(face, code, 1);
    return *index != 0 ? face : nullptr;
}

// A code's outline loaded with the flags and handed to convert(face, shape);
// the advance is the glyph's linear advance. 1, or 0 when any step fails.
typedef int (*FreeTypeOutlineConvert)(FT_Face face, ShapeClass* shape);
inline int FreeTypeSourceOutline(FontSource* source, uint32_t code, FT_Int32 flags, ShapeClass* shape, int32_t* advance,
                                 FreeTypeOutlineConvert convert)
{
    FT_UInt index = 0;
    FT_Face face = FreeTypeSourceGlyph(source, code, &index);
    if (!face) return 0;
    if (!FreeTypeLoadOutline(face, index, flags)) return 0;
    if (!convert(face, shape)) return 0;
    *advance = FreeTypeLinearAdvance(face);
    return 1;
}

// A code's advance as the source's glyph delivers it, synthetic bold
// included, so that a measure gives the same step before and after the
// glyph is converted: the glyph loaded with the flags (with outlineOnly it
// must also load as an outline). 1, or 0 when there is no glyph or it does
// not load.
inline int FreeTypeSourceAdvance(FontSource* source, uint32_t code, FT_Int32 flags, int outlineOnly, int32_t* advance)
{
    FT_UInt index = 0;
    FT_Face face = FreeTypeSourceGlyph(source, code, &index);
    if (!face) return 0;
    if (outlineOnly ? !FreeTypeLoadOutline(face, index, flags) : FT_Load_Glyph(face, index, flags) != 0) return 0;
    *advance = FontSyntheticAdvance(source->synthetic, FreeTypeLinearAdvance(face));
    return 1;
}
