// The catalogue of installed faces: every TrueType face that fontconfig
// lists, read once with FreeType for what a system font delivers: its own
// legacy family name (name ID 1), style bits, Windows character sets (from
// the OS/2 code-page bits) and em size. Built on first use and rebuilt after
// SystemFontsUseDirectory; guarded by its own mutex, since private stores
// may ask from several threads. Internal to movie/font/.
#pragma once

#include <cstdint>

#include "movie/font/font_records.h"

struct SystemFace {
    char16_t family[kFontFaceChars + 1];
    char path[1024];     // UTF-8
    int32_t index;       // face index in the file
    int32_t style;       // FontStyleBits of the face
    uint32_t codePages;  // OS/2 ulCodePageRange1, 0 when the face has none
    int32_t hasCodePages;
};

// The face chosen for a request, copied out under the catalogue's lock.
// style: the requested bits; charset -1 (or 1, the default set) means any.
// First pass prefers the face whose style equals the request, then the one
// that has the most requested bits and the fewest others; ties keep the
// catalogue order (sorted by path, then index). 1 found, 0 not.
int SystemFontCatalogFind(const char16_t* family, int32_t style, int32_t charset, SystemFace* out);

// 1 when the face serves the character set (-1 and 1 always).
int SystemFaceHasCharset(const SystemFace& face, int32_t charset);
// The first Windows character set that the code-page bits name; 0 for a
// face without code pages.
int32_t SystemFaceFirstCharset(const SystemFace& face);

int SystemFontCatalogCount();
