// TextClass::Dump: the text's commands for debugging.
#include "movie/text/text.h"

#include "foundation/file_stream.h"
#include "foundation/text_encoding.h"
#include "movie/font/font.h"

// Writes a header line with the command count and bounds, then one line per command indented at
// level + 1. A TEXT command takes four lines: its header, then its codes, glyph indices and
// advances, each indented at level + 2.
void TextClass::Dump(FILE* stream, int level)
{
    const Rect* r = GetBounds();
    DumpIndent(stream, level);
    llFilePrintfA(stream, "Text numCommand=%u bounds=(%i,%i - %i,%i)\n", commands.count, r->xmin, r->ymin, r->xmax,
                  r->ymax);
    for (uint32_t i = 0; i < commands.count; ++i) {
        const TextCommand& c = commands[i];
        DumpIndent(stream, level + 1);
        llFilePrintfA(stream, "%u ", i);
        switch (c.type) {
        case TextCommand::MOVE: llFilePrintfA(stream, "MOVE %i,%i", c.x, c.y); break;
        case TextCommand::COLOR: llFilePrintfA(stream, "COLOR %x", c.color); break;
        case TextCommand::FONT:
            llFilePrintfA(stream, "FONT id=%u font=", c.fontId);
            if (c.font) {
                // Room for two bytes per face character plus the terminator. The size is passed,
                // so the conversion stays inside the buffer, with '?' as its replacement
                // character.
                char name[2 * (kFontFaceChars + 1)];
                llStrConvertAW(name, c.font->info.requestedName, int(sizeof name), '?');
                llFilePrintfA(stream, "\"%s\"", name);
            } else {
                llFilePrintfA(stream, "(NULL font)");
            }
            break;
        // Heights are held in 1 to 65535 by TextHeightInRange, so the unsigned print shows the
        // stored value.
        case TextCommand::HEIGHT: llFilePrintfA(stream, "HEIGHT %u", uint32_t(c.height)); break;
        case TextCommand::TEXT:
            llFilePrintfA(stream, "TEXT len=%u\n", c.count);
            DumpIndent(stream, level + 2);
            for (uint32_t g = 0; g < c.count; ++g) {
                const uint16_t code = c.Codes()[g];
                // Codes below 256 print as one byte. Others print as a hex character reference;
                // for example, code 0x263A prints as &#x263a;.
                if (code < 256)
                    llFilePrintfA(stream, "%c", int(code));
                else
                    llFilePrintfA(stream, "&#x%x;", uint32_t(code));
            }
            llFilePrintfA(stream, "\n");
            DumpIndent(stream, level + 2);
            // Glyphs() stays null until PrepareGlyphs sets withGlyphs, so an unprepared run prints
            // a note instead of indices.
            if (const uint32_t* glyphs = c.Glyphs()) {
                for (uint32_t g = 0; g < c.count; ++g) llFilePrintfA(stream, "%u,", glyphs[g]);
            } else {
                llFilePrintfA(stream, "text.glyph is NULL");
            }
            llFilePrintfA(stream, "\n");
            DumpIndent(stream, level + 2);
            // One advance in twips per glyph: the step from this glyph's origin to the next one's.
            for (uint32_t g = 0; g < c.count; ++g) llFilePrintfA(stream, "%i,", c.advances[g]);
            break;
        // A type not listed above prints as its raw number.
        default: llFilePrintfA(stream, "type=%i", int(c.type)); break;
        }
        llFilePrintfA(stream, "\n");
    }
}
