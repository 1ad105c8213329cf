// FontClass::Dump: the font's description for debugging.
#include "movie/font/font.h"

#include "foundation/file_stream.h"
#include "foundation/text_encoding.h"

namespace {

// Only the two low style bits count: a style of 7 prints as "Bold-Italic".
const char* StyleWord(int32_t style)
{
    switch (style & 3) {
    case 1: return "Bold";
    case 2: return "Italic";
    case 3: return "Bold-Italic";
    default: return "Regular";
    }
}

}  // namespace

// Writes a header line, the glyph count and the flags, then one line per glyph at the given
// indent.
void FontClass::Dump(FILE* stream, int level)
{
    // The stream takes 8-bit text: the name as Windows-1252.
    char name[2 * (kFontFaceChars + 1)];
    // A character that the 8-bit set lacks is written as '?'.
    llStrConvertAW(name, info.requestedName, int(sizeof name), '?');
    DumpIndent(stream, level);
    // The handle is printed unsigned, so a font not open on a store shows 4294967295.
    llFilePrintfA(stream,
                  "Font handle=%u name=\"%s\" %s compactCodePage=%i %s %s %s alias=%s "
                  "==================\n",
                  uint32_t(handle), name, StyleWord(info.style), codePage,
                  wideOutputCodes ? "(CompactWideCode used)" : "", wideCodes ? "(Unicode used)" : "",
                  (genericFlags & FONT_FLAG_SHIFT_JIS) ? "Shift-JIS CodePage" : "", exportName ? exportName : "(NULL)");
    DumpIndent(stream, level);
    llFilePrintfA(stream, "numGlyphs=%u\n", glyphs.count);
    DumpIndent(stream, level);
    llFilePrintfA(stream, "GenericFlags=%s%s%s\n", (genericFlags & FONT_FLAG_SHIFT_JIS) ? "Shift_JIS," : "",
                  (genericFlags & FONT_FLAG_NEEDS_LAYOUT) ? "NeedsLayout," : "",
                  (genericFlags & FONT_FLAG_PIXEL_ALIGN) ? "PixelAlign" : "");
    for (uint32_t i = 0; i < glyphs.count; ++i) {
        const GlyphRecord& g = glyphs[i];
        // The code's low byte as a character; control bytes as '.'.
        int shown = g.code & 0xff;
        if (shown < 32 || shown == 127) shown = '.';
        // Each glyph line has its index, a '.' after it when the movie uses it, and the code in
        // decimal and as a hex character reference. shapePos and shapeSize are the glyph's
        // firstCommand and commandCount.
        llFilePrintfA(stream, "%u%s code=%u/&#x%x; (%c) shapePos=%u shapeSize=%u advance=%i bounds=(%i %i %i %i)\n", i,
                      marks[i] ? "." : "", uint32_t(g.code), uint32_t(g.code), shown, g.firstCommand, g.commandCount,
                      g.advance, g.bounds.xmin, g.bounds.ymin, g.bounds.xmax, g.bounds.ymax);
    }
}
