// FreeType helpers shared by the installed-face and font-file sources.
#include "movie/font/freetype_common.h"

#include <cmath>

#include "foundation/platform_path.h"
#include "foundation/text_encoding.h"
#include "movie/shape.h"

// The face is released before the library it came from, and both handles are cleared, so a second
// call does nothing.
void FreeTypeSourceClose(FontSource* source)
{
    if (source->face) FT_Done_Face(source->face);
    source->face = nullptr;
    if (source->library) FT_Done_FreeType(source->library);
    source->library = nullptr;
}

void FreeTypeSelectCharmap(FT_Face face)
{
    if (face->charmap && face->charmap->encoding == FT_ENCODING_UNICODE) return;
    // If neither charmap can be selected, the face keeps whatever charmap it had.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
}

FT_UInt FreeTypeGlyphIndex(FT_Face face, uint32_t code, int symbolRetry)
{
    FT_UInt index = FT_Get_Char_Index(face, code);
    // With a symbol charmap, a code below 256 that has no glyph is retried 0xF000 higher, so 0x41
    // becomes 0xF041.
    if (index == 0 && symbolRetry && code < 256 && face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL)
        index = FT_Get_Char_Index(face, code + 0xF000);
    return index;
}

int FreeTypeLoadOutline(FT_Face face, FT_UInt index, FT_Int32 flags)
{
    if (FT_Load_Glyph(face, index, flags) != 0) return 0;
    // Bitmap and other non-outline glyphs count as failure.
    return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE ? 1 : 0;
}

int32_t FreeTypeLinearAdvance(FT_Face face)
{
    int64_t linear = int64_t(face->glyph->linearHoriAdvance);
    // linearHoriAdvance is 16.16 fixed point; adding 0x8000 rounds to nearest, so 0x28000 (2.5)
    // gives 3.
    return int32_t((linear + 0x8000) >> 16);
}

namespace {

// Converts 26.6 fixed point to whole units with rounding: 96 (1.5) becomes 2.
int32_t Units(FT_Pos v) { return int32_t((int64_t(v) + 32) >> 6); }

int MoveTo(const FT_Vector* to, void* user)
{
    // Each callback stores y negated and returns 0 so that FT_Outline_Decompose continues.
    static_cast<ShapeClass*>(user)->MoveTo(Units(to->x), -Units(to->y));
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    static_cast<ShapeClass*>(user)->LineTo(Units(to->x), -Units(to->y));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    static_cast<ShapeClass*>(user)->CurveTo(Units(control->x), -Units(control->y), Units(to->x), -Units(to->y));
    return 0;
}

int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    static_cast<ShapeClass*>(user)->CubicTo(Units(control1->x), -Units(control1->y), Units(control2->x),
                                            -Units(control2->y), Units(to->x), -Units(to->y));
    return 0;
}

}  // namespace

int FreeTypeDecomposeOutline(FT_Face face, ShapeClass* shape)
{
    FT_Outline_Funcs functions;
    functions.move_to = MoveTo;
    functions.line_to = LineTo;
    functions.conic_to = ConicTo;
    functions.cubic_to = CubicTo;
    // With shift and delta at 0, FreeType passes its coordinates to the callbacks unscaled.
    functions.shift = 0;
    functions.delta = 0;
    shape->SetPen(0, 0);
    uint32_t before = shape->CommandCount();
    if (FT_Outline_Decompose(&face->glyph->outline, &functions, shape) != 0) return 0;
    // A point that could not be stored leaves the shape short of commands;
    // the callbacks cannot report it, so check that something was added
    // whenever the outline has points.
    if (face->glyph->outline.n_points > 0 && shape->CommandCount() == before) return 0;
    return 1;
}

void FreeTypeFamilyName(FT_Face face, char16_t* out)
{
    out[0] = 0;
    if (!face->family_name) return;
    // The limit is in bytes, for a buffer of kFontFaceChars + 1 characters.
    llStrConvertWA(out, face->family_name, 2 * (kFontFaceChars + 1), u' ');
}

int32_t FreeTypeFaceStyle(FT_Face face)
{
    int32_t style = 0;
    if (face->style_flags & FT_STYLE_FLAG_BOLD) style |= FONT_STYLE_BOLD;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC) style |= FONT_STYLE_ITALIC;
    return style;
}

int FontFilePathToNative(const char16_t* path, char* out, int size)
{
    if (!path || !out || size < 1) return 0;
    return llPlatformPathU8(path, out, size_t(size));
}

void FontSyntheticMatrix(int32_t synthetic, FloatMatrix* matrix)
{
    llFloatMatrixIdentity(matrix);
    // Only the low two bits select the style: bold scales x by 1.5, and italic shears through c.
    switch (synthetic & 3) {
    case FONT_SYNTHETIC_BOLD: matrix->a = 1.5f; break;
    case FONT_SYNTHETIC_ITALIC: matrix->c = -0.258819f; break;
    case FONT_SYNTHETIC_BOLD_ITALIC:
        matrix->a = 1.5f;
        matrix->c = -0.388229f;
        break;
    default: break;
    }
}

int32_t FontSyntheticAdvance(int32_t synthetic, int32_t advance)
{
    // Only the bold bit changes the advance. It is scaled by 1.3 and floored, so 1000 becomes 1300
    // and 7 becomes 9. Results outside the int32 range clamp to INT32_MAX or INT32_MIN, and NaN
    // gives INT32_MAX.
    if (!(synthetic & FONT_SYNTHETIC_BOLD)) return advance;
    float scaled = std::floor(float(advance) * 1.3f);
    if (!(scaled < 2147483520.0f)) return INT32_MAX;
    if (!(scaled > -2147483520.0f)) return INT32_MIN;
    return int32_t(scaled);
}

int FontGlyphRecordFromOutline(uint32_t code, FontSourceGlyph* glyph, ShapeClass* shape, FontSource* source,
                               FontOutlineFunction convert)
{
    uint32_t first = shape->CommandCount();
    // first marks where this glyph's commands begin. Bounds are emptied so that those read back
    // after the conversion describe this glyph only.
    shape->EmptyBounds();
    int32_t advance = 0;
    if (!convert(code, shape, &advance, source)) return 0;
    uint32_t count = shape->CommandCount() - first;
    Rect bounds = shape->bounds;
    if (source->synthetic) {
        advance = FontSyntheticAdvance(source->synthetic, advance);
        FloatMatrix matrix;
        FontSyntheticMatrix(source->synthetic, &matrix);
        shape->TransformCommands(first, count, &matrix);
        // A shear moves the corners of the box differently from the
        // outline: measure the transformed commands instead.
        shape->CommandBounds(first, count, &bounds);
    }
    // An inverted box, as from a glyph with no commands, becomes a zero rectangle.
    if (bounds.xmin > bounds.xmax || bounds.ymin > bounds.ymax) llRectZero(&bounds);
    // The code is stored in 16 bits.
    glyph->code = uint16_t(code);
    glyph->advance = advance;
    glyph->firstCommand = first;
    glyph->commandCount = count;
    glyph->bounds = bounds;
    return 1;
}
