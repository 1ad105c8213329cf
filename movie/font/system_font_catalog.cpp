// The catalogue of installed faces (fontconfig lists, FreeType reads).
#include "movie/font/system_font_catalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <cstring>
#include <mutex>

#include "foundation/memory.h"
#include "foundation/mvector.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "movie/font/font_source.h"

namespace {

// Guards every variable below; catalogue readers and the directory override all take it.
std::mutex catalogLock;
// Owned; deleted and set to null whenever the directory override changes.
MVector<SystemFace>* catalog = nullptr;  // null until built
char* overrideDirectory = nullptr;       // llMemAlloc copy, or null
// Incremented once per Build call that gets its vector, even when nothing is listed.
uint32_t buildCount = 0;                 // catalogues built by this process

// Windows character sets by OS/2 code-page bit.
struct CodePageCharset {
    int bit;
    int32_t charset;
};
const CodePageCharset kCodePageCharsets[] = {
    {0, 0},   {1, 238},  {2, 204},  {3, 161},  {4, 162},  {5, 177},  {6, 178},  {7, 186},
    {8, 163}, {16, 222}, {17, 128}, {18, 134}, {19, 129}, {20, 136}, {21, 130}, {31, 2},
};

// Score of a name record for the family name: Windows Unicode in US
// English first, then any Windows Unicode, then Macintosh Roman English.
int NameScore(const FT_SfntName& name)
{
    // Windows Unicode, symbol and UCS-4 records all hold UTF-16BE text, scored above the Macintosh
    // record.
    if (name.platform_id == TT_PLATFORM_MICROSOFT &&
        (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_SYMBOL_CS ||
         name.encoding_id == TT_MS_ID_UCS_4))
        return name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 3;
    if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN &&
        name.language_id == TT_MAC_LANGID_ENGLISH)
        return 2;
    // Score 0 records are never used.
    return 0;
}

// The legacy family name (name ID 1) of a face, else FreeType's family.
void ReadFamilyName(FT_Face face, char16_t* out)
{
    out[0] = 0;
    FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    int bestScore = 0;
    FT_SfntName best;
    std::memset(&best, 0, sizeof best);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FONT_FAMILY) continue;
        int score = NameScore(name);
        // Strictly greater, so the first record of the best score wins.
        if (score > bestScore) {
            bestScore = score;
            best = name;
        }
    }
    int n = 0;
    // Two big-endian bytes per UTF-16 unit; an odd trailing byte is dropped and the name is cut at
    // kFontFaceChars.
    if (bestScore >= 3) {
        for (FT_UInt i = 0; i + 1 < best.string_len && n < kFontFaceChars; i += 2)
            out[n++] = char16_t((best.string[i] << 8) | best.string[i + 1]);
    } else if (bestScore == 2) {
        // Macintosh Roman bytes above 0x7F become '?'.
        for (FT_UInt i = 0; i < best.string_len && n < kFontFaceChars; ++i)
            out[n++] = best.string[i] < 0x80 ? char16_t(best.string[i]) : u'?';
    }
    out[n] = 0;
    // FreeType's family name is the fallback only when no usable record gave a character.
    if (n == 0 && face->family_name) llStrConvertWA(out, face->family_name, 2 * (kFontFaceChars + 1), u' ');
}

// Reads one listed face; 1 when it is a usable scalable face.
int ReadFace(FT_Library library, const char* path, int index, SystemFace* out)
{
    // Zeroed so that style, codePages and hasCodePages start at 0.
    std::memset(out, 0, sizeof *out);
    // A path too long for the record is rejected before opening, which keeps the later strcpy
    // within bounds.
    if (std::strlen(path) >= sizeof out->path) return 0;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, index, &face) != 0) return 0;
    // A zero em would divide by zero when metrics are scaled to 1/1024 em.
    int ok = FT_IS_SCALABLE(face) && face->units_per_EM != 0;
    if (ok) {
        ReadFamilyName(face, out->family);
        std::strcpy(out->path, path);
        out->index = index;
        if (face->style_flags & FT_STYLE_FLAG_BOLD) out->style |= FONT_STYLE_BOLD;
        if (face->style_flags & FT_STYLE_FLAG_ITALIC) out->style |= FONT_STYLE_ITALIC;
        TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // Version 0xFFFF marks an absent OS/2 table; code-page bits exist only from version 1.
        if (os2 && os2->version != 0xFFFF && os2->version >= 1) {
            out->codePages = uint32_t(os2->ulCodePageRange1);
            out->hasCodePages = 1;
        }
        // A face with no family name is not catalogued.
        ok = out->family[0] != 0;
    }
    // The face is closed in every case; only the copied fields remain.
    FT_Done_Face(face);
    return ok;
}

// The faces of one folder, queried file by file (no configuration and no
// cache files are involved, so nothing is written anywhere).
FcFontSet* ListDirectory(const char* directory)
{
    FcFontSet* set = FcFontSetCreate();
    if (!set) return nullptr;
    DIR* dir = opendir(directory);
    // An unreadable directory yields an empty set, so the catalogue is built empty.
    if (!dir) return set;
    std::string base(directory);
    if (!base.empty() && base.back() != '/') base += '/';
    // One level only; stat follows links, and anything not a regular file (including "." and "..")
    // is skipped.
    while (struct dirent* entry = readdir(dir)) {
        std::string path = base + entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        int count = 0;
        // ~0u asks for every face in the file; files fontconfig cannot read add nothing to the
        // set.
        FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.c_str()), ~0u, nullptr, &count, set);
    }
    closedir(dir);
    return set;
}

// The faces of the system's configuration.
FcFontSet* ListConfiguration()
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, nullptr);
    // An empty pattern matches every configured font; only file, index and format are fetched.
    FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return set;
}

// Builds the catalogue (the caller holds the lock). An empty catalogue is
// still a catalogue: nothing is installed, or fontconfig failed.
void Build()
{
    MVector<SystemFace>* faces =
        new (std::nothrow) MVector<SystemFace>(64 * sizeof(SystemFace), 64 * sizeof(SystemFace), 1.5f);
    // Without the vector the catalogue stays null, so the next request tries again.
    if (!faces) return;
    buildCount++;
    FcFontSet* set = overrideDirectory ? ListDirectory(overrideDirectory) : ListConfiguration();
    FT_Library library = nullptr;
    // When FreeType cannot be opened, the catalogue is left empty.
    if (set && FT_Init_FreeType(&library) == 0) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            FcChar8* format = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            if (FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch) continue;
            // Faces of any other format fontconfig reports are skipped.
            if (std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0) continue;
            if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            // Named instances of variable fonts carry their number above
            // the face index; only the faces themselves are listed.
            if (index < 0 || index > 0xffff) continue;
            SystemFace face;
            if (ReadFace(library, reinterpret_cast<const char*>(file), index, &face)) faces->madd(face);
        }
    }
    if (library) FT_Done_FreeType(library);
    if (set) FcFontSetDestroy(set);
    // Sorting by path and then index makes the tie order of SystemFontCatalogFind independent of
    // listing order.
    if (faces->count > 1) {
        std::sort(faces->data, faces->data + faces->count, [](const SystemFace& a, const SystemFace& b) {
            int order = std::strcmp(a.path, b.path);
            if (order != 0) return order < 0;
            return a.index < b.index;
        });
    }
    catalog = faces;
}

void EnsureBuilt()
{
    // The caller holds catalogLock; the catalogue is built at most once until the override
    // changes.
    if (!catalog) Build();
}

int Extras(int32_t faceStyle, int32_t wanted)
{
    // Style bits the face has beyond the request: face 3 and request 1 give 1.
    int32_t extra = faceStyle & ~wanted;
    return ((extra & 1) ? 1 : 0) + ((extra & 2) ? 1 : 0);
}

int Matches(int32_t faceStyle, int32_t wanted)
{
    int32_t common = faceStyle & wanted;
    return ((common & 1) ? 1 : 0) + ((common & 2) ? 1 : 0);
}

}  // namespace

int SystemFaceHasCharset(const SystemFace& face, int32_t charset)
{
    // -1 and 1 accept any face.
    if (charset == -1 || charset == 1) return 1;
    // A face without code-page bits serves only character set 0.
    if (!face.hasCodePages) return charset == 0;
    for (const CodePageCharset& entry : kCodePageCharsets)
        if (entry.charset == charset && (face.codePages & (1u << entry.bit))) return 1;
    return 0;
}

int32_t SystemFaceFirstCharset(const SystemFace& face)
{
    if (!face.hasCodePages) return 0;
    // The first set in table order whose bit the face has.
    for (const CodePageCharset& entry : kCodePageCharsets)
        if (face.codePages & (1u << entry.bit)) return entry.charset;
    return 0;
}

int SystemFontCatalogFind(const char16_t* family, int32_t style, int32_t charset, SystemFace* out)
{
    if (!family || !family[0]) return 0;
    std::lock_guard<std::mutex> hold(catalogLock);
    EnsureBuilt();
    // Build may fail to allocate and leave the catalogue null.
    if (!catalog) return 0;
    int best = -1;
    int bestMatches = -1;
    // Above the largest possible extras (2), and bestMatches starts below 0, so the first
    // candidate always wins.
    int bestExtras = 3;
    style &= 3;
    for (uint32_t i = 0; i < catalog->count; ++i) {
        const SystemFace& face = (*catalog)[i];
        // A case-insensitive whole-name match; a family of any other name is skipped.
        if (!llStrCmpInsensitiveW(face.family, family)) continue;
        if (!SystemFaceHasCharset(face, charset)) continue;
        int matches = Matches(face.style, style);
        int extras = Extras(face.style, style);
        // Request 1: a face of style 0 scores (0, 0), style 3 scores (1, 1) and style 1 scores (1,
        // 0), which wins; exact ties keep the earlier entry.
        if (matches > bestMatches || (matches == bestMatches && extras < bestExtras)) {
            best = int(i);
            bestMatches = matches;
            bestExtras = extras;
        }
    }
    if (best < 0) return 0;
    *out = (*catalog)[uint32_t(best)];
    return 1;
}

int SystemFontCatalogCount()
{
    std::lock_guard<std::mutex> hold(catalogLock);
    EnsureBuilt();
    return catalog ? int(catalog->count) : 0;
}

int SystemFontsUseDirectory(const char* directory)
{
    std::lock_guard<std::mutex> hold(catalogLock);
    char* copy = nullptr;
    // A null directory goes back to the system configuration; the copy is made first so a failed
    // copy leaves everything as it was.
    if (directory) {
        copy = llStrDupA(directory);
        if (!copy) return 0;
    }
    llMemFree(overrideDirectory);
    overrideDirectory = copy;
    // The next count or search rebuilds from the new source.
    delete catalog;
    catalog = nullptr;
    return 1;
}

int SystemFontsCount() { return SystemFontCatalogCount(); }

uint32_t SystemFontsBuildCount()
{
    std::lock_guard<std::mutex> hold(catalogLock);
    return buildCount;
}
