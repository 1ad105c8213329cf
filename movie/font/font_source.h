// The open face behind one font-store entry, and the two sources of faces:
// the installed system fonts (listed by fontconfig) and the font files of the
// font directory (read through FreeType). Both deliver everything in 1/1024
// em with y growing downward. The store calls every function here while it
// holds its writer lock: a FreeType face is never used by two threads at
// once.
#pragma once

#include <cstdint>

#include "movie/font/font_records.h"
#include "movie/font/glyph_list.h"

class ShapeClass;
class FontStore;

struct FT_LibraryRec_;
struct FT_FaceRec_;

enum FontSourceKind : int32_t {
    FONT_SOURCE_NONE = 0,
    FONT_SOURCE_SYSTEM = 1,
    FONT_SOURCE_FILE = 2,
};

// Synthetic style applied to a face that lacks the requested bits.
enum FontSyntheticStyle : int32_t {
    FONT_SYNTHETIC_NONE = 0,
    FONT_SYNTHETIC_BOLD = 1,
    FONT_SYNTHETIC_ITALIC = 2,
    FONT_SYNTHETIC_BOLD_ITALIC = 3,
};

// Both kinds keep a FreeType library opened for this face alone, the face
// (sized to 1024 pixels per em, so outlines come out in 1/1024 em) and the
// synthetic style.
struct FontSource {
    int32_t kind;
    FT_LibraryRec_* library;
    FT_FaceRec_* face;
    int32_t synthetic;
};

// A glyph as a source delivers it: the command range in the shape it was
// converted into, its bounds (all 0 when it draws nothing).
struct FontSourceGlyph {
    uint16_t code;
    int32_t advance;
    uint32_t firstCommand;
    uint32_t commandCount;
    Rect bounds;
};

// ------------------------------------------------------------ system fonts
// The installed faces come from fontconfig: every TrueType face it lists is
// read once (name ID 1 family, style bits, OS/2 code pages) into a process
// catalogue. A face exists only when a listed face carries its name (no
// substitution).

// Makes the catalogue list only the faces of the files in the given
// directory (each queried through fontconfig, no configuration or cache
// involved; for tests and special setups); null goes back to the system's
// configuration. The catalogue is rebuilt at the next use. 1, or 0 when
// memory runs out.
int SystemFontsUseDirectory(const char* directory);

// The number of faces in the catalogue (built when needed).
int SystemFontsCount();
// How many times this process built the catalogue (fontconfig's
// configuration loaded, the listed faces read); asking builds nothing.
uint32_t SystemFontsBuildCount();

// The character set of the first face of that name (preferring faces whose
// style bits fit the request): the first Windows character set its OS/2
// code-page bits name. context is unused (kept for the call's shape).
int GdiFontFindCharset(const char16_t* face, int32_t style, int32_t* charset, void* context);
// 1 when an installed face of that name serves the character set (-1 any).
int GdiFontExists(const char16_t* face, int32_t style, int32_t charset);
// Opens the best face of that name for the style (synthetic bold or italic
// for what the face lacks). exact: the face name must equal the request
// (the store always asks so). 1 with the source open and the metrics
// filled, else 0 with everything closed.
int GdiFontOpen(const char16_t* face, int32_t style, int32_t charset, FontInfo* info, FontSource* source, int exact);
void GdiFontClose(FontSource* source);
int GdiGlyph(uint32_t code, FontSourceGlyph* glyph, ShapeClass* shape, FontSource* source);
int GdiGlyphOutline(uint32_t code, ShapeClass* shape, int32_t* advance, FontSource* source);
int GdiGlyphAdvance(uint32_t code, int32_t* advance, FontSource* source);
// Replaces the list's content with every 'kern' pair of the font, sorted by
// (first, second) without duplicates. 1, or 0 on failure.
int GdiKerningPairs(FontSource* source, MVector<KerningPair>* list);

// -------------------------------------------------------------- font files
// Opens face faceIndex of the file (scalable faces only; Type 1 faces get
// their AFM, else PFM, metrics attached; the Unicode charmap, else the
// symbol one). A regular face asked for in bold or italic gets the
// synthetic style. 1, or 0 with everything closed.
int FontFileOpen(const char16_t* face, const char16_t* path, int32_t faceIndex, int32_t style, int32_t charset,
                 FontInfo* info, FontSource* source);
void FontFileClose(FontSource* source);
int FontFileGlyph(uint32_t code, FontSourceGlyph* glyph, ShapeClass* shape, FontSource* source);
int FontFileGlyphOutline(uint32_t code, ShapeClass* shape, int32_t* advance, FontSource* source);
// The glyph's advance as FontFileGlyph delivers it (synthetic bold
// included). 1, or 0 without such a glyph.
int FontFileGlyphAdvance(uint32_t code, int32_t* advance, FontSource* source);
// The face's kerning for the pair; 0 when it has none (or an amount of 0).
int FontFileKerning(FontSource* source, uint32_t first, uint32_t second, int32_t* amount);
// Registers every scalable face of one file with the store
// (FontStore::FontFileRegister). 1 when every face was visited.
int FontFileScan(FontStore* store, const char16_t* path, FT_LibraryRec_* library);

// The synthetic style matrices and advance factor.
void FontSyntheticMatrix(int32_t synthetic, FloatMatrix* matrix);
int32_t FontSyntheticAdvance(int32_t synthetic, int32_t advance);

// The platform copy of a wide path for FreeType: UTF-8, as file names are
// on this system (paths longer than the platform limit fail). 1, or 0.
int FontFilePathToNative(const char16_t* path, char* out, int size);
