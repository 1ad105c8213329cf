// Faces from font files, read through FreeType: opening (with Type 1
// metrics files attached), glyph outlines, advances, kerning and the scan
// that registers a file's faces with the store.
#include <ft2build.h>
#include FT_FONT_FORMATS_H

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/platform_path.h"
#include "foundation/string_functions.h"
#include "movie/font/font_store.h"
#include "movie/font/freetype_common.h"
#include "movie/font/freetype_source_glyph.h"
#include "movie/font/type1_metrics_path.h"
#include "movie/shape.h"

namespace {

// Only a regular file is read: FreeType would wait for ever on a FIFO (and
// read a device without end), holding the store's lock all the while.
int IsRegularFile(const char* native)
{
    struct stat info;
    return stat(native, &info) == 0 && S_ISREG(info.st_mode);
}

int IsType1(FT_Face face)
{
    // When FreeType reports no format name, the face is treated as not Type 1.
    const char* format = FT_Get_Font_Format(face);
    return format && std::strcmp(format, "Type 1") == 0;
}

// Attaches the AFM file of a Type 1 face, else its PFM file.
void AttachType1Metrics(FT_Face face, const char16_t* path)
{
    char16_t metrics[kType1MetricsPathChars];
    char native[kPlatformPathMax];
    // The PFM path is tried only when the AFM path cannot be built or converted, is not a regular
    // file, or FreeType will not attach it. A failed PFM attach is ignored, and the face stays
    // usable without kerning.
    if (!Type1MetricsPath(path, u'a', metrics, kType1MetricsPathChars)) return;
    if (FontFilePathToNative(metrics, native, sizeof native) && IsRegularFile(native) &&
        FT_Attach_File(face, native) == 0)
        return;
    if (!Type1MetricsPath(path, u'p', metrics, kType1MetricsPathChars)) return;
    if (FontFilePathToNative(metrics, native, sizeof native) && IsRegularFile(native)) FT_Attach_File(face, native);
}

// The char size is in 26.6 fixed point: 0x10000 / 64 = 1024 points at 72 dpi, which is 1024 pixels
// per em. Outlines, advances and kerning therefore come in the 1024-unit em the font uses.
int SizeFace(FT_Face face) { return FT_Set_Char_Size(face, 0x10000, 0x10000, 72, 72) == 0; }

}  // namespace

int FontFileOpen(const char16_t* face, const char16_t* path, int32_t faceIndex, int32_t style, int32_t charset,
                 FontInfo* info, FontSource* source)
{
    // source is zeroed and marked as a file source before any check, so even a 0 return leaves it
    // in a known state.
    std::memset(source, 0, sizeof *source);
    source->kind = FONT_SOURCE_FILE;
    char native[kPlatformPathMax];
    if (faceIndex < 0 || !FontFilePathToNative(path, native, sizeof native) || !IsRegularFile(native)) return 0;
    if (!FreeTypeSourceOpen(source, native, faceIndex)) return 0;
    FT_Face ft = source->face;
    // Bitmap-only faces are refused, as are faces with an em of 0, which would divide by zero in
    // the metrics scale below.
    if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
        FontFileClose(source);
        return 0;
    }
    // Metrics files are attached only to Type 1 faces that have no kerning of their own.
    if (!FT_HAS_KERNING(ft) && IsType1(ft)) AttachType1Metrics(ft, path);
    FreeTypeSelectCharmap(ft);
    if (!SizeFace(ft)) {
        FontFileClose(source);
        return 0;
    }
    // The requested bold and italic bits go to synthetic only when the face has neither flag. A
    // face that is already bold or italic gets none, even when the request asks for both.
    if ((ft->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC)) == 0) source->synthetic = style & 3;

    std::memset(info, 0, sizeof *info);
    if (face) llStrCopyNW(info->requestedName, face, 2 * (kFontFaceChars + 1));
    FreeTypeFamilyName(ft, info->faceName);
    info->style = style;
    info->charset = charset;
    // The metrics are scaled to a 1024-unit em. With an em of 2048, ascender 1854 and descender
    // -434, this gives ascent 927, descent 217 and leading floor((1854 + 434 - 2048) * 0.5) = 120.
    float s = 1024.0f / float(ft->units_per_EM);
    info->ascent = int32_t(std::floor(float(ft->ascender) * s));
    info->descent = int32_t(std::floor(float(-ft->descender) * s));
    info->leading = int32_t(std::floor(float(ft->ascender - ft->descender - ft->units_per_EM) * s));
    info->defaultChar = 32;
    return 1;
}

void FontFileClose(FontSource* source) { FreeTypeSourceClose(source); }

int FontFileGlyphOutline(uint32_t code, ShapeClass* shape, int32_t* advance, FontSource* source)
{
    // The outline is loaded without bitmaps and decomposed into shape commands by
    // FreeTypeDecomposeOutline.
    return FreeTypeSourceOutline(source, code, FT_LOAD_NO_BITMAP, shape, advance, FreeTypeDecomposeOutline);
}

int FontFileGlyph(uint32_t code, FontSourceGlyph* glyph, ShapeClass* shape, FontSource* source)
{
    return FontGlyphRecordFromOutline(code, glyph, shape, source, FontFileGlyphOutline);
}

int FontFileGlyphAdvance(uint32_t code, int32_t* advance, FontSource* source)
{
    return FreeTypeSourceAdvance(source, code, FT_LOAD_NO_BITMAP, 1, advance);
}

int FontFileKerning(FontSource* source, uint32_t first, uint32_t second, int32_t* amount)
{
    FT_Face face = SourceFace(source);
    // A zero glyph index means the face has no glyph for the code; such pairs, and pairs with zero
    // kerning, give 0, so only nonzero amounts are reported.
    if (!face || !FT_HAS_KERNING(face)) return 0;
    FT_UInt left = FreeTypeGlyphIndex(face, first, 0);
    FT_UInt right = FreeTypeGlyphIndex(face, second, 0);
    if (left == 0 || right == 0) return 0;
    FT_Vector kerning;
    if (FT_Get_Kerning(face, left, right, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
    if (kerning.x == 0) return 0;
    *amount = int32_t((int64_t(kerning.x) + 32) >> 6);
    return 1;
}

int FontFileScan(FontStore* store, const char16_t* path, FT_LibraryRec_* library)
{
    char native[kPlatformPathMax];
    if (!library || !FontFilePathToNative(path, native, sizeof native) || !IsRegularFile(native)) return 0;
    FT_Face face = nullptr;
    // Face 0 is opened only to read how many faces the file holds.
    if (FT_New_Face(library, native, 0, &face) != 0) return 0;
    FT_Long faces = face->num_faces;
    FT_Done_Face(face);
    // Face indices are capped at 0xffff, so at most 65536 faces of one file are registered.
    for (FT_Long i = 0; i < faces && i <= 0xffff; ++i) {
        face = nullptr;
        // A face that fails to open ends the scan with 0; faces already registered stay
        // registered.
        if (FT_New_Face(library, native, i, &face) != 0) return 0;
        if (FT_IS_SCALABLE(face) && face->units_per_EM != 0) {
            FreeTypeSelectCharmap(face);
            if (SizeFace(face)) {
                char16_t family[kFontFaceChars + 1];
                FreeTypeFamilyName(face, family);
                // Faces that are not scalable, cannot be sized, or have no family name are
                // skipped.
                if (family[0]) store->FontFileRegister(family, FreeTypeFaceStyle(face), path, int32_t(i));
            }
        }
        FT_Done_Face(face);
    }
    return 1;
}
