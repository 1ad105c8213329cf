// Installed faces as the system-font source: what the store relies on from
// a system font (face names without substitution, the character set, win
// metrics in 1/1024 em, native quadratic outlines with y down, advances and
// the 'kern' table's pairs). The faces come from the catalogue; FreeType
// opens them at 1024 pixels per em.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cmath>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "movie/font/freetype_common.h"
#include "movie/font/freetype_source_glyph.h"
#include "movie/font/system_font_catalog.h"
#include "movie/font/system_outline.h"
#include "movie/shape.h"

namespace {

int32_t ScaleToEm(int64_t value, int64_t unitsPerEm)
{
    // Rounded to the nearest unit, halves away from zero.
    int64_t scaled = value * 1024;
    int64_t half = unitsPerEm / 2;
    int64_t result = scaled >= 0 ? (scaled + half) / unitsPerEm : -((-scaled + half) / unitsPerEm);
    if (result > INT32_MAX) return INT32_MAX;
    if (result < INT32_MIN) return INT32_MIN;
    return int32_t(result);
}

// Opens the catalogue face into the source (its own library, 1024 pixels
// per em). 1, or 0 with everything closed.
int OpenFace(const SystemFace& entry, FontSource* source)
{
    if (!FreeTypeSourceOpen(source, entry.path, entry.index)) return 0;
    FreeTypeSelectCharmap(source->face);
    if (FT_Set_Pixel_Sizes(source->face, 0, 1024) != 0) {
        FreeTypeSourceClose(source);
        return 0;
    }
    return 1;
}

void FillMetrics(FT_Face face, FontInfo* info)
{
    int64_t em = face->units_per_EM;
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int64_t ascent = face->ascender;
    int64_t descent = -int64_t(face->descender);
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    info->ascent = ScaleToEm(ascent, em);
    info->descent = ScaleToEm(descent, em);
    // The internal leading: the part of the cell above the em square.
    info->leading = info->ascent + info->descent - 1024;
    info->defaultChar = 32;
    if (os2 && os2->version != 0xFFFF && os2->version >= 2 && os2->usBreakChar >= 32 && os2->usBreakChar <= 127)
        info->defaultChar = os2->usBreakChar;
}

const FT_Int32 kSystemLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;

int SystemOutline(FT_Face face, ShapeClass* shape) { return SystemOutlineToShape(&face->glyph->outline, shape); }

}  // namespace

int GdiFontFindCharset(const char16_t* face, int32_t style, int32_t* charset, void* context)
{
    (void)context;
    SystemFace entry;
    if (!SystemFontCatalogFind(face, style, -1, &entry)) return 0;
    *charset = SystemFaceFirstCharset(entry);
    return 1;
}

int GdiFontExists(const char16_t* face, int32_t style, int32_t charset)
{
    SystemFace entry;
    return SystemFontCatalogFind(face, style, charset, &entry);
}

int GdiFontOpen(const char16_t* face, int32_t style, int32_t charset, FontInfo* info, FontSource* source, int exact)
{
    std::memset(source, 0, sizeof *source);
    source->kind = FONT_SOURCE_SYSTEM;
    SystemFace entry;
    int32_t used = charset;
    if (used == -1) {
        if (!GdiFontFindCharset(face, style, &used, nullptr)) used = 0;
    }
    if (!SystemFontCatalogFind(face, style, used, &entry)) return 0;
    // The catalogue matches names exactly (without case), so the face got
    // is always the one asked for; the check stays for callers that pass a
    // name of another form.
    if (exact && !llStrCmpInsensitiveW(entry.family, face)) return 0;
    if (!OpenFace(entry, source)) return 0;
    source->synthetic = (style & 3) & ~entry.style;
    std::memset(info, 0, sizeof *info);
    llStrCopyNW(info->requestedName, face, 2 * (kFontFaceChars + 1));
    llStrCopyNW(info->faceName, entry.family, int(sizeof info->faceName));
    info->style = style;
    info->charset = charset == -1 ? -1 : used;
    FillMetrics(source->face, info);
    return 1;
}

void GdiFontClose(FontSource* source) { FreeTypeSourceClose(source); }

int GdiGlyphOutline(uint32_t code, ShapeClass* shape, int32_t* advance, FontSource* source)
{
    return FreeTypeSourceOutline(source, code, kSystemLoadFlags, shape, advance, SystemOutline);
}

int GdiGlyph(uint32_t code, FontSourceGlyph* glyph, ShapeClass* shape, FontSource* source)
{
    return FontGlyphRecordFromOutline(code, glyph, shape, source, GdiGlyphOutline);
}

int GdiGlyphAdvance(uint32_t code, int32_t* advance, FontSource* source)
{
    return FreeTypeSourceAdvance(source, code, kSystemLoadFlags, 0, advance);
}

namespace {

uint16_t ReadU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Character codes (up to 0xFFFF) of each glyph index: the charmap walked
// once. codes[i] lists the codes of glyph i through a linked array.
struct GlyphCodes {
    MVector<int32_t> head;   // per glyph: first link, -1 none
    MVector<uint32_t> code;  // per link
    MVector<int32_t> next;   // per link
};

int BuildGlyphCodes(FT_Face face, GlyphCodes* map)
{
    uint32_t glyphs = uint32_t(face->num_glyphs);
    if (!map->head.msetcount(glyphs)) return 0;
    for (uint32_t i = 0; i < glyphs; ++i) map->head[i] = -1;
    FT_UInt index = 0;
    FT_ULong code = FT_Get_First_Char(face, &index);
    while (index != 0) {
        if (code <= 0xffff && index < glyphs) {
            int64_t link = map->code.madd(uint32_t(code));
            if (link < 0 || map->next.madd(map->head[index]) < 0) return 0;
            map->head[index] = int32_t(link);
        }
        code = FT_Get_Next_Char(face, code, &index);
    }
    return 1;
}

// Appends the pairs of one format-0 subtable.
int AddSubtablePairs(const uint8_t* pairs, uint32_t count, FT_Face face, const GlyphCodes& map,
                     MVector<KerningPair>* list)
{
    const uint32_t kMaxPairs = 262144;
    uint32_t glyphs = uint32_t(face->num_glyphs);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = pairs + 6 * i;
        uint32_t left = ReadU16(p);
        uint32_t right = ReadU16(p + 2);
        int16_t value = int16_t(ReadU16(p + 4));
        if (left >= glyphs || right >= glyphs) continue;
        KerningPair pair;
        pair.amount = ScaleToEm(value, face->units_per_EM);
        for (int32_t a = map.head[left]; a >= 0; a = map.next[uint32_t(a)]) {
            for (int32_t b = map.head[right]; b >= 0; b = map.next[uint32_t(b)]) {
                if (list->count >= kMaxPairs) return 1;
                pair.first = uint16_t(map.code[uint32_t(a)]);
                pair.second = uint16_t(map.code[uint32_t(b)]);
                if (list->madd(pair) < 0) return 0;
            }
        }
    }
    return 1;
}

}  // namespace

int GdiKerningPairs(FontSource* source, MVector<KerningPair>* list)
{
    MVectorClear(list);
    FT_Face face = SourceFace(source);
    if (!face) return 0;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return 1;
    uint8_t* table = static_cast<uint8_t*>(llMemAlloc(length));
    if (!table) return 0;
    int ok = 1;
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table, &length) != 0) {
        llMemFree(table);
        return 1;
    }
    // Only the Windows form of the table (version 0) is read, as the
    // system's own kerning-pair call reads it.
    if (ReadU16(table) == 0) {
        GlyphCodes map;
        if (!BuildGlyphCodes(face, &map)) ok = 0;
        uint32_t tables = ReadU16(table + 2);
        uint32_t offset = 4;
        for (uint32_t t = 0; ok && t < tables && offset + 6 <= length; ++t) {
            uint32_t size = ReadU16(table + offset + 2);
            uint32_t coverage = ReadU16(table + offset + 4);
            // Horizontal (bit 0), not minimum values (bit 1), not
            // cross-stream (bit 2), format 0 (high byte).
            if ((coverage & 0xff07) == 0x0001 && offset + 14 <= length) {
                uint32_t count = ReadU16(table + offset + 6);
                // The 16-bit length of a large subtable wraps; its pair
                // count tells the real size.
                if (14 + 6 * count > size) size = 14 + 6 * count;
                uint32_t available = (length - (offset + 14)) / 6;
                if (count > available) count = available;
                ok = AddSubtablePairs(table + offset + 14, count, face, map, list);
            }
            if (size < 6) break;
            offset += size;
        }
    }
    llMemFree(table);
    if (!ok) {
        MVectorClear(list);
        return 0;
    }
    // The table may list a pair twice (several subtables, codes shared by
    // glyphs); the lists are searched by binary search, so sort and keep
    // the first amount of each pair.
    KerningSortUnique(list);
    return 1;
}
