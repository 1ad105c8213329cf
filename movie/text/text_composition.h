// Text composition: finding (or creating and opening) the font characters a
// text needs, parsing a text element's inline markup (<b>, <i>, <font>, <p>,
// <textformat>, <pre>, <br>) into runs, and laying the runs out into lines
// inside text areas, into a static text character. For HTML text fields,
// collecting every font variant the field's markup needs.
//
// Sizes are twips; `scale` is the number of twips per unit of the template's
// sizes (20 for pixels). With the HTML-size flag, <font size> values are
// HTML sizes 1 to 7 rather than units.
#pragma once

#include <cstdint>

#include "engine/log_codes.h"
#include "foundation/geometry.h"
#include "movie/font/font_records.h"
#include "movie/text/text_run.h"

class DictionaryClass;
class EnvStoreClass;
class FontClass;
class TextClass;
class TextFieldClass;
class XMLReaderClass;

// The log codes of the font lookup: kTextFontErrorCode ("Error creating
// font '%ls'") and kTextFontWarningCode ("Font '%ls' not found - using
// '%ls'"), in engine/log_codes.h.

// The dictionary's font character for the request (by content key), or a
// new one opened on the environment's font store and added to the
// dictionary. Logs a warning when another face had to be used (not for
// device-font names beginning with '_') and an error when the font cannot be
// opened. Null on failure.
FontClass* FindOrCreateFont(const char16_t* face, int32_t style, int32_t charset, DictionaryClass* dictionary,
                            EnvStoreClass* environment);

// Registers with the field every font the HTML text's <b>, <i> and <font>
// tags need (TextFieldClass::AddFont), then sets the field's initial text
// (copied, or taken over without copy). Returns the result of SetText.
int CollectHTMLFonts(TextFieldClass* field, char16_t* html, int copy, FontClass* baseFont, DictionaryClass* dictionary,
                     EnvStoreClass* environment);

// The face a text asks for by a face attribute: of the value's first
// kFontFaceChars characters, those before the first ',' (the first of a
// list of faces), without the characters with codes 0-32 at their ends.
void CutFaceList(const char16_t* value, char16_t (&face)[kFontFaceChars + 1]);

// Hears of each start tag of inline markup the parser reads, the reader on
// the tag, so that the layer that gave the text can check its attributes.
class RichTextTagListener {
public:
    virtual void InlineTag(XMLReaderClass* reader, const char16_t* name) = 0;

protected:
    ~RichTextTagListener() = default;
};

// Fills the run list from the reader's current element (the text after the
// current tag, up to the closing tag named closingName, e.g. u"/text", or up
// to a tag that runs on over that closing tag). The reader's current frame is
// restored afterwards. Every start tag goes to the listener when one is
// given. 1, 0 when memory runs out.
int ParseRichText(TextRunList* runs, XMLReaderClass* reader, const char16_t* closingName, const TextFormat& initial,
                  int htmlSizes, double scale, DictionaryClass* dictionary, EnvStoreClass* environment,
                  RichTextTagListener* tags = nullptr);

// Lays the element's content out into the text character (or only measures
// it, with text null) inside the areas (areaCount 0: one unlimited line
// width). bounds, when given, receives the box of the glyphs placed. With
// firstLine the first baseline lies at y = 0, else at the first line's
// ascent. 1, or 0 when a glyph cannot be marked or placed or memory runs out
// (the lines placed until then stay in the text).
int LayoutRichText(XMLReaderClass* reader, const char16_t* closingName, TextClass* text, const TextFormat& initial,
                   const Rect* areas, int32_t areaCount, Rect* bounds, int firstLine, int htmlSizes, double scale,
                   DictionaryClass* dictionary, EnvStoreClass* environment, RichTextTagListener* tags = nullptr);

// The same over runs already parsed (the runs' split state is changed).
int LayoutTextRuns(TextRunList* runs, TextClass* text, const TextFormat& initial, const Rect* areas, int32_t areaCount,
                   Rect* bounds, int firstLine);

// The horizontal span of the line at *y: among the areas containing y, the
// smallest xmin and the largest xmax; else the nearest area below moves *y
// to its top; else *x and *width stay.
void LayoutFindLineSpan(const Rect* areas, int32_t areaCount, int32_t* y, int32_t* x, int32_t* width);

// Places runs first..last as one line on the baseline y starting at x with
// `free` twips to spare, aligned by `alignment` (the low 6 bits). 1, 0 when
// a glyph run fails.
int LayoutPlaceLine(int32_t baseline, int32_t x, int32_t free, int32_t alignment, const TextFormat& start,
                    TextRunList* runs, uint32_t first, uint32_t last, TextClass* text, Rect* bounds);

// HTML font sizes to pixel heights and back.
int32_t HTMLFontSizeToHeight(int32_t size);
int32_t HeightToHTMLFontSize(int32_t height);
