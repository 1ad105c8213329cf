// TextFieldClass::Dump: the field's settings for debugging.
#include "movie/text/text_field.h"

#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/text_encoding.h"

// Prints the header with the flags in hex, then sections that appear only when their flags are
// set.
void TextFieldClass::Dump(FILE* stream, int level)
{
    const Rect* r = GetBounds();
    DumpIndent(stream, level);
    llFilePrintfA(stream, "TextField flags=0x%04x bounds=(%i,%i - %i,%i)\n", uint32_t(flags), r->xmin, r->ymin, r->xmax,
                  r->ymax);
    if (flags & TEXTFIELD_HAS_FONT) {
        DumpIndent(stream, level);
        // The base font id prints as -1 when the list is empty.
        llFilePrintfA(stream, "Font height=%u Base font: id=%i\n", uint32_t(fontHeight),
                      fontIds.count ? int32_t(fontIds[0]) : -1);
    }
    // HTML fields list every id, starting with the base font in slot 0.
    if (flags & TEXTFIELD_HTML) {
        DumpIndent(stream, level);
        llFilePrintfA(stream, "HTML Used Fonts: ");
        for (uint32_t i = 0; i < fontIds.count; ++i) llFilePrintfA(stream, "id=%u, ", fontIds[i]);
        llFilePrintfA(stream, "\n");
    }
    // Colour and maximum length share one line, which is printed even when neither flag is set.
    DumpIndent(stream, level);
    if (flags & TEXTFIELD_HAS_TEXT_COLOR) llFilePrintfA(stream, "Color: %x, ", color);
    if (flags & TEXTFIELD_HAS_MAX_LENGTH) llFilePrintfA(stream, "MaxLength: %u", uint32_t(maxLength));
    llFilePrintfA(stream, "\n");
    if (flags & TEXTFIELD_HAS_LAYOUT) {
        DumpIndent(stream, level);
        llFilePrintfA(stream,
                      "LayoutAlign=%x, LayoutLeftAlign=%u, LayoutLeftAlign=%u, LayoutIndent=%u, "
                      "LayoutLeading=%u\n",
                      uint32_t(alignment), uint32_t(leftMargin), uint32_t(rightMargin), uint32_t(indent),
                      uint32_t(leading));
    }
    // Maps the option flags to words. The HAS_* flags, WAS_STATIC and HAS_FONT_CLASS are left out:
    // the HAS_* flags are shown by their sections above, and the other two are not printed.
    static const struct {
        int32_t bit;
        const char* word;
    } kWords[] = {
        {TEXTFIELD_READ_ONLY, "ReadOnly, "},
        {TEXTFIELD_PASSWORD, "Password, "},
        {TEXTFIELD_MULTILINE, "MultiLine, "},
        {TEXTFIELD_WORD_WRAP, "WordWrap, "},
        {TEXTFIELD_USE_OUTLINES, "UseOutlines, "},
        {TEXTFIELD_HTML, "HTML, "},
        {TEXTFIELD_BORDER, "Border, "},
        {TEXTFIELD_NO_SELECT, "NoSelect, "},
        {TEXTFIELD_AUTO_SIZE, "AutoSize, "},
    };
    DumpIndent(stream, level);
    for (const auto& w : kWords)
        if (flags & w.bit) llFilePrintfA(stream, "%s", w.word);
    llFilePrintfA(stream, "\n");
    DumpIndent(stream, level);
    llFilePrintfA(stream, "Name: %s\n", variableName ? variableName : "");
    // The text is printed only when the flag is set and the pointer is non-null.
    if ((flags & TEXTFIELD_HAS_TEXT) && text) {
        // The stream takes 8-bit text.
        char* line = llStrDupAW(text);
        DumpIndent(stream, level);
        // A failed conversion prints an empty text.
        llFilePrintfA(stream, "Text: %s\n", line ? line : "");
        llMemFree(line);
    }
}
