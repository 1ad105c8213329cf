// Fuzzes the font files of a font directory as the font store reads them
// through FreeType (TrueType, CFF/OpenType, Type 1): the store's scan of a
// directory holding the file, then the first faces opened plain and with the
// synthetic bold italic, a few glyphs converted to outlines, their advances
// and the kerning of their pairs.
//
// Input: the font file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "movie/font/font_source.h"
#include "movie/font/font_store.h"
#include "movie/shape.h"
#include "fuzz/fuzz_text.h"

namespace {

// Font files are larger than the other targets' inputs, but a face of a
// few glyphs fits in this.
constexpr size_t kMaxFont = 256 * 1024;

// The glyphs asked for: letters of the seeds, a space, a code of no seed,
// a symbol-font code and the last of the first plane.
const uint32_t kCodes[] = {u'A', u'V', u'a', u' ', 0x20AC, 0x41, 0xF041, 0xFFFF};

char folder[] = "/tmp/korvanix-font-fuzz-XXXXXX";
std::string filePath;
std::u16string wideFolder;
std::u16string widePath;

void RemoveFolder()
{
    if (!filePath.empty()) std::remove(filePath.c_str());
    rmdir(folder);
}

void OpenFace(int32_t index, int32_t style)
{
    FontInfo info;
    FontSource source;
    if (!FontFileOpen(u"fuzz", widePath.c_str(), index, style, -1, &info, &source)) return;
    for (uint32_t code : kCodes) {
        ShapeClass shape;
        FontSourceGlyph glyph{};
        if (FontFileGlyph(code, &glyph, &shape, &source)) {
            fuzz::Check(glyph.code == uint16_t(code));
            int32_t advance = 0;
            fuzz::Check(FontFileGlyphAdvance(code, &advance, &source) == 1);
            fuzz::Check(advance == glyph.advance);
        }
        int32_t amount = 0;
        FontFileKerning(&source, code, u'V', &amount);
    }
    FontFileClose(&source);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!mkdtemp(folder)) std::abort();
    filePath = std::string(folder) + "/face.ttf";
    wideFolder.assign(folder, folder + sizeof folder - 1);
    widePath.assign(filePath.begin(), filePath.end());
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxFont) return 0;
    FILE* file = std::fopen(filePath.c_str(), "wb");
    if (!file) std::abort();
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) std::abort();

    // The scan registers every scalable face of the file by its family.
    {
        FontStore store;
        if (store.IsValid()) store.SetFontDirectory(wideFolder.c_str());
    }
    for (int32_t index = 0; index < 2; ++index) OpenFace(index, 0);
    OpenFace(0, 3);
    return 0;
}
