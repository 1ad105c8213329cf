// <TextField>: an edit text field (DefineEditText) with its font, flags,
// initial (possibly HTML) text, embedded outlines, layout and bounds, placed
// like <Place> without size fitting.
#include <new>

#include "engine/env_store.h"
#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_escape.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "markup/text_tag_fonts.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/font/missing_glyphs.h"
#include "movie/text/text_composition.h"
#include "movie/text/text_field.h"

namespace {

// Marks the glyphs of the field's initial text and of the "outlines" value
// in one font.
// The characters listed and those of the initial text that the font lacks
// go to missing when given (the Latin range of "all" is embedded as far as
// it goes; an HTML text holds its tags beside its characters).
int MarkOutlines(FontClass* font, int latin, const char16_t* listed, const char16_t* initial, MissingGlyphs* missing)
{
    if (!font) return 1;
    // Each character on its own: one that cannot be had is not embedded.
    int all = 1;
    if (latin) {
        for (uint32_t code = 32; code <= 255; ++code)
            if (font->MarkGlyph(code, 1) < 0) all = 0;
    }
    const char16_t* texts[2] = {latin ? nullptr : listed, initial};
    for (const char16_t* text : texts)
        for (const char16_t* p = text; p && *p; ++p) {
            if (font->MarkGlyph(*p, 1) < 0) all = 0;
            if (missing) missing->Check(font, *p, font->FindGlyph(*p, 1));
        }
    return all;
}

}  // namespace

int MMLMediaInputClass::ParseTextField()
{
    const XMLElementFrame start = *reader->Top();
    const int hasContent = reader->HasContent();
    auto skipContent = [&]() {
        if (hasContent) SkipTextContent(u"/textfield");
    };
    // Bounded before anything is made of it (a file's once it is read).
    if (hasContent && !TagTextFits(ElementTextLength(reader, u"/textfield"))) {
        skipContent();
        return 1;
    }

    const MMLTableAttributes attributes(reader, MMLTextFieldAttributes());
    using Key = MMLTextFieldKey;

    // 1. Font (the face is not cut at commas).
    char16_t face[kFontFaceChars + 1];
    const char16_t* value = attributes.Untrimmed(Key::font);
    if (!value) value = attributes.Untrimmed(Key::face);
    llStrCopyNW(face, value ? value : TextFormatFace(&textformat, env), int(sizeof face));
    llStrTrimW(face);
    float number = 0;
    int32_t height = textformat.size;
    if (attributes.Number(Key::fontsize, &number) == 1) height = llRoundToInt32(double(number) * scale);
    value = attributes.Untrimmed(Key::fontstyle);
    if (!value) value = attributes.Untrimmed(Key::style);
    const int32_t style = value ? llFontStyleFromStringW(value) : textformat.style;
    int32_t charset = textformat.charset;
    attributes.Integer(Key::charset, &charset, MML_BAD_AS_READ);
    uint32_t color = textformat.color;
    attributes.TextColour(Key::color, &color);

    int fatal = 0;
    FontClass* font = MMLFindTextFont(*this, face, style, charset, &fatal);
    if (!font) {
        if (fatal) return 0;
        skipContent();
        return 1;
    }
    // Fonts of text fields carry their layout block.
    font->genericFlags |= FONT_FLAG_NEEDS_LAYOUT;

    // 2, 3, 4. The field and its flags.
    TextFieldClass* field = new (std::nothrow) TextFieldClass();
    if (!field) return 0;
    if (const char16_t* flags = attributes.Untrimmed(Key::flags)) {
        static const struct {
            const char16_t* word;
            int32_t bit;
        } kWords[] = {
            {u"read", TEXTFIELD_READ_ONLY},  {u"pass", TEXTFIELD_PASSWORD},  {u"mult", TEXTFIELD_MULTILINE},
            {u"wrap", TEXTFIELD_WORD_WRAP},  {u"html", TEXTFIELD_HTML},      {u"bord", TEXTFIELD_BORDER},
            {u"nosel", TEXTFIELD_NO_SELECT}, {u"auto", TEXTFIELD_AUTO_SIZE},
        };
        for (const auto& w : kWords)
            if (llStrStrInsensitiveW(flags, w.word)) field->flags |= w.bit;
    }
    field->SetFont(uint32_t(font->id), height);
    field->SetColor(color, 0);

    // 5. Initial text.
    char16_t* initial = nullptr;
    const int fromFile = ReadDataSource(attributes.Path(Key::src), &initial);
    if (fromFile == -2) {
        field->Delete(1);
        return 0;
    }
    if (fromFile < 0) {
        field->Delete(1);
        skipContent();
        return 1;
    }
    if (fromFile && !TagTextFits(uint64_t(llStrLenW(initial)))) {
        llMemFree(initial);
        field->Delete(1);
        return 1;
    }
    const int html = (field->flags & TEXTFIELD_HTML) != 0;
    if (!fromFile) {
        const char16_t* content = hasContent ? reader->GetText(html ? 0 : 1) : nullptr;
        initial = llStrDupW(content ? content : u"");
        if (!initial) {
            field->Delete(1);
            return 0;
        }
    }
    if (html) {
        llXMLUnescapeNumericW(initial);
        // The field takes the text over.
        if (!CollectHTMLFonts(field, initial, 0, font, dictionary, env)) {
            if (field->text != initial) llMemFree(initial);
            field->Delete(1);
            return 0;
        }
    } else {
        field->SetText(initial, 0);
    }
    const char16_t* text = field->text;

    // 6. Embedded outlines.
    if (const char16_t* outlines = attributes.Text(Key::outlines)) {
        const int latin = llStrCmpInsensitiveW(outlines, u"all") || llStrCmpInsensitiveW(outlines, u"ascii");
        HeldTextW listed(latin ? nullptr : llStrDupW(outlines));
        MissingGlyphs missing;
        int marked = 1;
        if (html || !latin) {
            for (uint32_t i = 0; i < field->FontCount() && marked; ++i) {
                MovieObjectClass* object = dictionary->GetObject(int32_t(field->FontAt(i)), OBJECT_FONT);
                marked =
                    MarkOutlines(static_cast<FontClass*>(object), latin, listed.get(), text, html ? nullptr : &missing);
            }
        } else {
            marked = MarkOutlines(font, latin, nullptr, text, &missing);
        }
        (void)marked;  // a glyph that cannot be had is simply not embedded
        ReportMissingGlyphs(u"TextField", missing);
        field->flags |= TEXTFIELD_USE_OUTLINES;
    }

    // 7. Maximum length, variable.
    int32_t maxLength = 0;
    if (attributes.Integer(Key::maxlength, &maxLength) == 1) field->SetMaxLength(maxLength);
    HeldTextA variable(attributes.NameA(Key::variable, 1));
    if (!variable.get()) variable.reset(attributes.NameA(Key::var, 1));
    if (variable.get()) field->SetVariableName(variable.get());

    // 8. Layout.
    int layout = 0;
    int32_t align = 0;
    if (attributes.Align(Key::align, &align) >= 0) layout = 1;
    int32_t left = 0, right = 0;
    float marginLeft = 0, marginRight = 0;
    if (attributes.Pair(Key::margins, &marginLeft, &marginRight, MML_BAD_AS_READ) >= 0) {
        left = llRoundToInt32(double(marginLeft) * scale);
        right = llRoundToInt32(double(marginRight) * scale);
        layout = 1;
    }
    int32_t indent = 0, leading = 0;
    if (attributes.Integer(Key::indent, &indent, MML_BAD_AS_READ) >= 0) {
        indent = llRoundToInt32(double(indent) * scale);
        layout = 1;
    }
    if (attributes.Integer(Key::leading, &leading, MML_BAD_AS_READ) >= 0) {
        leading = llRoundToInt32(double(leading) * scale);
        layout = 1;
    } else {
        leading = llRoundToInt32(scale * 2);
    }
    if (layout) field->SetLayout(align, left, right, indent, leading);

    // 9. Bounds.
    float w = 0, h = 0;
    int32_t width, boxHeight;
    if (attributes.Pair(Key::size, &w, &h) == 3) {
        width = llRoundToInt32(double(w) * scale);
        boxHeight = llRoundToInt32(double(h) * scale);
    } else if (env->compatibility > EnvStoreClass::kOlderRulesCompatibility) {
        width = textformat.box.xmax - textformat.box.xmin;
        boxHeight =
            textformat.inherited ? textformat.box.ymax - textformat.box.ymin : llTruncToInt32(double(height) * 1.5);
    } else {
        width = llRoundToInt32(scale * 200);
        boxHeight = llRoundToInt32(scale * 100);
    }
    field->bounds = {0, width, 0, boxHeight};

    // 10. Added and placed.
    int32_t id = -1;
    const int added = dictionary->Add(field, 0, &id, nullptr, nullptr, 0, nullptr);
    if (added != DICT_ADDED) {
        if (added != DICT_IDS_EXHAUSTED) ReportOutOfMemory(u"TextField1");
        field->Delete(1);
        return 0;
    }
    *reader->Top() = start;
    ParsePlace(*this, PlacePresetId(id, PLACE_PRESET_NO_SIZE));
    *reader->Top() = start;
    if (!fromFile) skipContent();
    return 1;
}
