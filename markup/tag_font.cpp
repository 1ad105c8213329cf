// <Font src font style ascent descent leading charset>: a font character
// made of glyph outlines written in markup (<Glyph> with drawing sub-tags,
// <Kerning>), inside the element or in the <Font> element of a file. The
// font is not placed; text tags find it by face, style and character set.
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/element_attributes.h"
#include "markup/file_elements.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/shape.h"

namespace {

// Reads the <Font> element at (or after) the reader's position and its
// <Glyph> and <Kerning> children into the font. 1, 0 on failure (reported).
int ParseFontGlyphs(MMLMediaInputClass& input, XMLReaderClass* reader, FontClass* font)
{
    const char16_t* current = reader->GetName();
    if (!current || !llStrCmpInsensitiveW(current, u"font")) {
        if (!reader->FindNext(nullptr, u"font")) return 0;
    }
    const int hasContent = reader->HasContent();
    const XMLElementFrame start = *reader->Top();
    const MMLTableAttributes attributes(reader, MMLFontAttributes());
    const char16_t* value = attributes.Text(MMLFontKey::font);
    if (!value || !value[0]) {
        input.ReportError(MML_ERROR, kFontNoFaceCode, u"Parameter font is required on tag <Font>");
        return 0;
    }
    char16_t face[kFontFaceChars + 2];
    llStrCopyNW(face, value, int(sizeof face));
    int32_t style = 0;
    if (const char* text = attributes.TextA(MMLFontKey::style)) {
        if (llStrStrInsensitiveA(text, "bold")) style |= FONT_STYLE_BOLD;
        if (llStrStrInsensitiveA(text, "italic")) style |= FONT_STYLE_ITALIC;
    }
    int32_t ascent = 0, descent = 0, leading = 0, charset = 0;
    attributes.Integer(MMLFontKey::ascent, &ascent, MML_BAD_AS_READ);
    attributes.Integer(MMLFontKey::descent, &descent, MML_BAD_AS_READ);
    attributes.Integer(MMLFontKey::leading, &leading, MML_BAD_AS_READ);
    if (attributes.Integer(MMLFontKey::charset, &charset) != 1) {
        charset = -1;
        double number = 0;
        const char16_t* system = input.env->data.GetVarString(setting::kFontCharset.name);
        if (system && llStrToDoubleW(system, &number)) charset = llTruncToInt32(llFloor(number));
    }
    if (font->SetInfo(face, style, charset, ascent, descent, leading, 32) != 1) return 0;
    if (!hasContent) return 1;  // <Font .../>: no glyphs

    char16_t tag[kXMLNameSize];
    for (;;) {
        if (!reader->FindNext(tag, nullptr)) {
            input.ReportUnclosedAt(start, u"the rest of the document is its glyphs");
            break;
        }
        if (input.HandleConditional(tag)) continue;
        if (llStrCmpInsensitiveW(tag, u"/font")) break;
        const int kerning = llStrCmpInsensitiveW(tag, u"kerning");
        const int glyph = !kerning && llStrCmpInsensitiveW(tag, u"glyph");
        if (kerning || glyph)
            MMLCheckElementAttributes(reader, kerning ? MMLKerningAttributes() : MMLGlyphAttributes());
        if (kerning) {
            const MMLTableAttributes pair(reader, MMLKerningAttributes());
            int32_t first = 0, second = 0, delta = 0;
            if (pair.Integer(MMLKerningKey::unicode1, &first) == 1 &&
                pair.Integer(MMLKerningKey::unicode2, &second) == 1 &&
                pair.Integer(MMLKerningKey::delta, &delta) == 1 && first >= 0 && first <= 0xffff && second >= 0 &&
                second <= 0xffff)
                font->AddKerning(uint32_t(first), uint32_t(second), delta);
            continue;
        }
        if (!glyph) continue;

        const MMLTableAttributes glyphAttributes(reader, MMLGlyphAttributes());
        int32_t code = -1;
        int32_t given = 0;
        if (glyphAttributes.Integer(MMLGlyphKey::unicode, &given) == 1) {
            code = given;
        } else if (const char16_t* character = glyphAttributes.Untrimmed(MMLGlyphKey::character)) {
            if (character[0]) code = character[0];
            // A character beyond U+FFFF is its pair of halves: its code, out
            // of range below, not that of its first half.
            if (code >= 0xd800 && code < 0xdc00 && character[1] >= 0xdc00 && character[1] < 0xe000)
                code = 0x10000 + ((code - 0xd800) << 10) + (character[1] - 0xdc00);
        }
        if (code < 0 && !glyphAttributes.Has(MMLGlyphKey::unicode)) {
            input.ReportError(MML_ERROR, kFontGlyphCodeCode,
                              u"One of \"unicode\" or \"char\" parameters must be specified on tag <Font>");
            return 0;
        }
        const int hasOutline = reader->HasContent();
        if (code < 0 || code > 0xffff) {
            // Glyph codes are 16-bit: such a glyph is left out.
            input.ReportError(MML_ERROR, kFontGlyphCodeCode, u"Glyph code %i is out of range on tag <Font>", code);
            if (hasOutline) reader->FindNext(nullptr, u"/glyph");
            continue;
        }
        int32_t advance = 0;
        glyphAttributes.Integer(MMLGlyphKey::advance, &advance, MML_BAD_AS_READ);

        ShapeClass outline;
        // A self-closing <Glyph/> has no outline (what follows is not its).
        if (hasOutline && ParseShapeElements(input, reader, &outline, u"glyph", 1.0) != 1) {
            input.ReportError(MML_ERROR, kFontGlyphShapeCode,
                              u"Error reading font glyph shape definition on tag <Font>");
            return 0;
        }
        if (outline.IsEmpty()) outline.ZeroBounds();
        Rect bounds = outline.bounds;
        if (font->AddGlyph(uint32_t(code), advance, &bounds, &outline, 0, outline.CommandCount()) < 0) return 0;
    }
    return 1;
}

}  // namespace

int MMLMediaInputClass::ParseFont()
{
    FontClass* font = new (std::nothrow) FontClass(env ? env->fontstore : nullptr);
    if (!font) return 0;
    const MMLTableAttributes attributes(reader, MMLFontAttributes());
    const int inlineContent = attributes.Untrimmed(MMLFontKey::src) == nullptr;
    int parsed;
    if (!inlineContent) {
        HeldTextW name(llStrDupW(MMLGetAttrPath(reader, attributes.Name(MMLFontKey::src))));
        char16_t path[EnvStoreClass::kPathChars];
        if (!name.get() || !env->ResolvePath(name.get(), path, nullptr)) {
            ReportError(MML_ERROR, kSourceNotAccessibleCode, u"Could not access '%ls'", name.get() ? name.get() : u"");
            font->Delete(1);
            return 1;
        }
        // The file is read whole with byte-order-mark detection.
        XMLReaderClass file;
        if (!LoadInputDocument(env, path, &file)) {
            if (!ReportFileNotRead(kSourceNotOpenedCode, u"Font", path))
                ReportError(MML_ERROR, kSourceNotOpenedCode, u"Error opening '%ls'", path);
            font->Delete(1);
            return 1;
        }
        {
            MMLFileElements reading(*this, &file, name.get());
            XMLValueListening listening(&file, &valuewarnings);
            parsed = ParseFontGlyphs(*this, &file, font);
        }
        // The element in the document has no content of its own.
        SkipElementContent(0);
    } else {
        const int hasContent = reader->HasContent();
        parsed = ParseFontGlyphs(*this, reader, font);
        // After a failure the rest of the element is not markup of the movie.
        const char16_t* at = reader->GetName();
        if (!parsed && hasContent && !(at && llStrCmpInsensitiveW(at, u"/font"))) reader->FindNext(nullptr, u"/font");
    }
    if (!parsed) {
        font->Delete(1);
        return 1;
    }
    int32_t id = -1;
    const int added = dictionary->Add(font, 1, &id, nullptr, nullptr, 1, nullptr);
    if (added == DICT_EXISTS) {
        font->Delete(1);
    } else if (added != DICT_ADDED) {
        font->Delete(1);
        return 0;
    }
    return 1;
}
