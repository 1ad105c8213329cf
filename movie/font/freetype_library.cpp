// FreeType, opened on the first call (foundation/lazy_library.h): a process
// that reads no font never maps it. These are the FreeType functions the font
// layer calls, each forwarding to the library's own. Every FreeType object
// starts with FT_Init_FreeType, which fails when the library cannot be
// opened, so the other functions are reached only with the library open.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_FONT_FORMATS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include "foundation/lazy_library.h"

namespace {

// One loader per process for the FreeType shared object whose name the build supplies; every
// wrapper below resolves its function through it.
LazyLibrary freetype(KORVANIX_FREETYPE_SONAME);

}  // namespace

extern "C" {

FT_Error FT_Init_FreeType(FT_Library* alibrary)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Init_FreeType);
    // Forwards when the symbol resolved (real is non-null); otherwise FreeType could not be
    // opened.
    if (real) return real(alibrary);
    *alibrary = nullptr;
    // A failure here is what stops every later FreeType call, since no face can be made without a
    // library.
    return FT_Err_Cannot_Open_Resource;
}

FT_Error FT_Done_FreeType(FT_Library library)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Done_FreeType);
    // Without the library there is nothing to release, so the library-handle error stands in for
    // FreeType's own.
    return real ? real(library) : FT_Err_Invalid_Library_Handle;
}

FT_Error FT_New_Face(FT_Library library, const char* filepathname, FT_Long face_index, FT_Face* aface)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_New_Face);
    if (real) return real(library, filepathname, face_index, aface);
    *aface = nullptr;
    return FT_Err_Invalid_Library_Handle;
}

FT_Error FT_Done_Face(FT_Face face)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Done_Face);
    // Each face wrapper reports FreeType's invalid-face error when the library is absent, so
    // callers that only test for a non-zero result treat it as any failed call.
    return real ? real(face) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Attach_File(FT_Face face, const char* filepathname)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Attach_File);
    return real ? real(face, filepathname) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Select_Charmap(FT_Face face, FT_Encoding encoding)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Select_Charmap);
    return real ? real(face, encoding) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Set_Char_Size(FT_Face face, FT_F26Dot6 char_width, FT_F26Dot6 char_height, FT_UInt horz_resolution,
                          FT_UInt vert_resolution)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Set_Char_Size);
    return real ? real(face, char_width, char_height, horz_resolution, vert_resolution) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Set_Pixel_Sizes(FT_Face face, FT_UInt pixel_width, FT_UInt pixel_height)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Set_Pixel_Sizes);
    return real ? real(face, pixel_width, pixel_height) : FT_Err_Invalid_Face_Handle;
}

FT_UInt FT_Get_Char_Index(FT_Face face, FT_ULong charcode)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Get_Char_Index);
    // Glyph index 0 is FreeType's missing glyph, so the fallback reads as "no glyph for this
    // code".
    return real ? real(face, charcode) : 0;
}

FT_ULong FT_Get_First_Char(FT_Face face, FT_UInt* agindex)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Get_First_Char);
    if (real) return real(face, agindex);
    *agindex = 0;
    return 0;
}

FT_ULong FT_Get_Next_Char(FT_Face face, FT_ULong char_code, FT_UInt* agindex)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Get_Next_Char);
    if (real) return real(face, char_code, agindex);
    *agindex = 0;
    return 0;
}

FT_Error FT_Load_Glyph(FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Load_Glyph);
    return real ? real(face, glyph_index, load_flags) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Get_Kerning(FT_Face face, FT_UInt left_glyph, FT_UInt right_glyph, FT_UInt kern_mode, FT_Vector* akerning)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Get_Kerning);
    return real ? real(face, left_glyph, right_glyph, kern_mode, akerning) : FT_Err_Invalid_Face_Handle;
}

FT_Error FT_Outline_Decompose(FT_Outline* outline, const FT_Outline_Funcs* func_interface, void* user)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Outline_Decompose);
    return real ? real(outline, func_interface, user) : FT_Err_Invalid_Outline;
}

const char* FT_Get_Font_Format(FT_Face face)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Get_Font_Format);
    // A null format name; callers must test it before use.
    return real ? real(face) : nullptr;
}

FT_UInt FT_Get_Sfnt_Name_Count(FT_Face face)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Get_Sfnt_Name_Count);
    // No names, so a loop over the name records runs zero times.
    return real ? real(face) : 0;
}

FT_Error FT_Get_Sfnt_Name(FT_Face face, FT_UInt idx, FT_SfntName* aname)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Get_Sfnt_Name);
    return real ? real(face, idx, aname) : FT_Err_Invalid_Face_Handle;
}

void* FT_Get_Sfnt_Table(FT_Face face, FT_Sfnt_Tag tag)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Get_Sfnt_Table);
    // Null means "no such table"; the catalogue and the metrics code both test for it.
    return real ? real(face, tag) : nullptr;
}

FT_Error FT_Load_Sfnt_Table(FT_Face face, FT_ULong tag, FT_Long offset, FT_Byte* buffer, FT_ULong* length)
{
    KORVANIX_LAZY_FUNCTION(freetype, FT_Load_Sfnt_Table);
    // A non-zero error reads to the kerning reader as "no 'kern' table", giving an empty pair
    // list.
    return real ? real(face, tag, offset, buffer, length) : FT_Err_Invalid_Face_Handle;
}

}  // extern "C"
