// <Text>: a static text character, laid out from rich text or with a
// position for every character, shared with an identical existing text and
// placed like <Place> without size fitting. Also the font lookup of the text
// tags.
#include <memory>
#include <new>

#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/element_attributes.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "markup/text_tag_fonts.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/text/text.h"
#include "movie/text/text_composition.h"
#include "movie/text/text_field.h"

namespace {

constexpr int32_t kUnboundedHeight = 2147483647;

// The inline tags of a text checked against their tables as they are read.
class InlineTagCheck final : public RichTextTagListener {
public:
    void InlineTag(XMLReaderClass* reader, const char16_t* name) override
    {
        if (const MMLElementAttributes* table = MMLFindRichTextAttributes(name))
            MMLCheckElementAttributes(reader, *table);
    }
};

// The face, style, character set and colour of a text tag.
struct TextFontRequest {
    char16_t face[kFontFaceChars + 1];
    int32_t style;
    int32_t charset;
    uint32_t color;
};

// Positions "x,y;x,y;..." in units, one pair per character (blanks allowed
// before each number); characters beyond the list follow on.
void ReadCharPositions(const char* text, double scale, int32_t* positions, int count)
{
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        positions[2 * i] = kTextFollowOn;
        positions[2 * i + 1] = kTextFollowOn;
    }
    for (int i = 0; i < count && p && *p; ++i) {
        llSkipBlanksA(&p);
        if (!*p) break;
        double x = llParseDoubleA(&p);
        llSkipBlanksA(&p);
        if (*p == ',') ++p;
        llSkipBlanksA(&p);
        double y = llParseDoubleA(&p);
        positions[2 * i] = llRoundToInt32(x * scale);
        positions[2 * i + 1] = llRoundToInt32(y * scale);
        while (*p && *p != ';') ++p;
        if (*p == ';') ++p;
    }
}

// The first '<' of a text's content [start, end) at which the layout cuts
// the text: one that starts no tag (a blank, a digit or a sign follows it),
// or one whose tag runs on over the content's end (the closing tag is then
// part of it). -1 when there is none.
int32_t TextCutAt(XMLReaderClass* reader, int32_t start, int32_t end)
{
    const char16_t* document = reader->GetDocument();
    if (!document || start >= end) return -1;
    const char16_t* p = document + start;
    const char16_t* stop = document + end;
    const char16_t* documentEnd = document + reader->GetLength();
    while (p < stop) {
        const char16_t* open = llXMLFindTagInW(p, documentEnd, u"<");
        if (!open || open >= stop) return -1;
        const char16_t c = open[1];
        const bool tag = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c == u'/' ||
                         c == u'!' || c == u'?' || c >= 0x80;
        const char16_t* close = open + 1;
        while (tag && close < stop && *close != u'>') ++close;
        if (!tag || close >= stop) return int32_t(open - document);
        p = close + 1;
    }
    return -1;
}

// Warns, at the line of the '<', when the content of the text element that
// starts at `start` (length characters) is cut by a '<'.
void WarnCutText(MMLMediaInputClass& input, const XMLElementFrame& start, uint32_t length)
{
    XMLReaderClass* reader = input.reader;
    const int32_t from = start.tagStart + start.tagLength;
    const int32_t at = TextCutAt(reader, from, int32_t(int64_t(from) + length));
    if (at < 0) return;
    XMLElementFrame there = start;
    there.tagStart = at;
    *reader->Top() = there;
    input.ReportError(MML_WARNING, kTextCutCode,
                      u"The text of <%ls> is cut at a '<' that starts no tag of it (write it as &lt;)", start.name);
    *reader->Top() = start;
}

}  // namespace

namespace {

// The remembered font when the request is the one it was found for and the
// dictionary still holds it under its id and key; else null.
FontClass* RememberedTextFont(MMLMediaInputClass& input, const char16_t* face, int32_t style, int32_t charset)
{
    const MMLTextFontMemo& memo = input.textfont;
    if (!memo.dictionary || memo.dictionary != input.dictionary || memo.style != style || memo.charset != charset ||
        !llStrCmpW(memo.face, face))
        return nullptr;
    // The dictionary owns its fonts and gives ids out once: the font under
    // the id is still the one the key found.
    DictionaryEntry* entry = input.dictionary->FindById(memo.id);
    if (!entry || entry->object != memo.font || memo.font->kind != OBJECT_FONT) return nullptr;
    return memo.font;
}

// Remembers the font the dictionary found for the request (a face longer
// than the key reads is not remembered).
void RememberTextFont(MMLMediaInputClass& input, const char16_t* face, int32_t style, int32_t charset, FontClass* font)
{
    MMLTextFontMemo& memo = input.textfont;
    memo.dictionary = nullptr;
    if (llStrLenW(face) > kFontFaceChars || !font || font->id < 0) return;
    llStrCopyNW(memo.face, face, int(sizeof memo.face));
    memo.style = style;
    memo.charset = charset;
    memo.id = font->id;
    memo.font = font;
    memo.dictionary = input.dictionary;
}

}  // namespace

FontClass* MMLFindTextFont(MMLMediaInputClass& input, const char16_t* face, int32_t style, int32_t charset, int* fatal)
{
    *fatal = 0;
    if (!face) face = u"";
    FontClass* font = RememberedTextFont(input, face, style, charset);
    if (!font) {
        ObjectKey key;
        FontClass::MakeKey(&key, face, style, charset);
        MovieObjectClass* found = input.dictionary->FindObjectByKey(&key);
        if (found && found->kind == OBJECT_FONT) {
            font = static_cast<FontClass*>(found);
            RememberTextFont(input, face, style, charset, font);
        }
    }
    if (!font) {
        font = new (std::nothrow) FontClass(input.env ? input.env->fontstore : nullptr);
        if (!font) {
            *fatal = 1;
            return nullptr;
        }
        if (!font->Open(face, style, charset, 1)) {
            input.ReportError(MML_ERROR, kTextFontErrorCode, u"Error creating font '%ls'", face);
            font->Delete(1);
            return nullptr;
        }
        if (face[0] != u'_' && !llStrCmpInsensitiveW(font->info.faceName, face))
            input.ReportError(MML_WARNING, kTextFontWarningCode, u"Font '%ls' not found - using '%ls'", face,
                              font->info.faceName);
        int32_t id = -1;
        if (input.dictionary->Add(font, 0, &id, nullptr, nullptr, 1, nullptr) != DICT_ADDED) {
            font->Delete(1);
            *fatal = 1;
            return nullptr;
        }
    }
    if (input.env && !input.shiftjis.Fresh(input.env->data)) {
        const char16_t* codepage = input.env->data.GetVarString(u"media.flash.codepage");
        input.shiftjis.Keep(input.env->data, codepage && llStrStrInsensitiveW(codepage, u"jis"));
    }
    if (input.env && input.shiftjis.value) font->genericFlags |= FONT_FLAG_SHIFT_JIS;
    return font;
}

int MMLMediaInputClass::ParseText()
{
    const XMLElementFrame start = *reader->Top();
    const int hasContent = reader->HasContent();
    auto skipContent = [&]() {
        if (hasContent) SkipTextContent(u"/text");
    };
    // The text is laid out glyph by glyph: its size is bounded first (a
    // file's once it is read).
    XMLElementFrame closing{};
    const uint32_t contentLength = hasContent ? ElementTextLength(reader, u"/text", &closing) : 0;
    if (hasContent && !TagTextFits(contentLength)) {
        skipContent();
        return 1;
    }
    // One look at the tag instead of a lookup for each of its sixteen
    // attributes, most of which a text does not write.
    MMLTableAttributes attributes(reader, MMLTextAttributes());
    attributes.Screen();
    using Key = MMLTextKey;
    if (hasContent && !attributes.Has(Key::src)) WarnCutText(*this, start, contentLength);

    // 1. Font and colour.
    TextFontRequest request;
    const char16_t* value = attributes.Untrimmed(Key::font);
    if (!value) value = attributes.Untrimmed(Key::face);
    CutFaceList(value ? value : TextFormatFace(&textformat, env), request.face);
    value = attributes.Untrimmed(Key::fontstyle);
    if (!value) value = attributes.Untrimmed(Key::style);
    request.style = value ? llFontStyleFromStringW(value) : textformat.style;
    request.charset = textformat.charset;
    attributes.Integer(Key::charset, &request.charset, MML_BAD_AS_READ);
    request.color = textformat.color;
    attributes.TextColour(Key::color, &request.color);

    int fatal = 0;
    FontClass* font = MMLFindTextFont(*this, request.face, request.style, request.charset, &fatal);
    if (!font) {
        if (fatal) return 0;
        skipContent();
        return 1;
    }

    // 2. The text character.
    TextClass* text = new (std::nothrow) TextClass();
    if (!text) return 0;

    // 3. Content: the "src" file, or the element's own.
    char16_t* fileText = nullptr;
    const int fromFile = ReadDataSource(attributes.Path(Key::src), &fileText);
    if (fromFile == -2) {
        text->Delete(1);
        return 0;
    }
    if (fromFile < 0) {
        text->Delete(1);
        skipContent();
        return 1;
    }
    HeldTextW held(fileText);
    if (fromFile && !TagTextFits(uint64_t(llStrLenW(fileText)))) {
        text->Delete(1);
        return 1;
    }

    const int hasPositions = attributes.Has(Key::charpos);
    float number = 0;
    int sizeGiven = attributes.Number(Key::fontsize, &number) == 1 || attributes.Number(Key::size, &number) == 1;
    int ok = 1;
    if (hasPositions) {
        // 4. One position per character, plain text.
        int32_t height = sizeGiven ? llRoundToInt32(double(number) * scale) : textformat.size;
        HeldTextW content(llStrDupW(fromFile ? fileText : reader->GetAttribute(nullptr)));
        HeldTextA positionsText(llStrDupA(attributes.TextA(Key::charpos)));
        int length = llStrLenW(content.get());
        if (length > 0) {
            int32_t* positions = static_cast<int32_t*>(llMemAlloc(size_t(length) * 2 * sizeof(int32_t)));
            if (!positions || !positionsText.get()) {
                llMemFree(positions);
                text->Delete(1);
                return 0;
            }
            ReadCharPositions(positionsText.get(), scale, positions, length);
            const int anyPosition = positionsText.get()[0] != 0 && positions[0] != kTextFollowOn;
            text->SetFont(uint32_t(font->id), font);
            text->SetColor(request.color, request.color < 0xff000000u);
            text->SetHeight(height);
            if (!text->AddGlyphsAt(content.get(), anyPosition ? positions : nullptr, 1)) {
                ReportError(MML_ERROR, kTextBlockCode, u"Error creating text block");
                ok = 0;
            }
            llMemFree(positions);
        }
    } else {
        // 5. Rich text.
        int32_t alignment = textformat.alignment;
        attributes.Align(Key::align, &alignment);
        int html = 0;
        int firstLine = 0;
        if (const char16_t* flags = attributes.Untrimmed(Key::flags)) {
            if (llStrStrInsensitiveW(flags, u"pre")) {
                if (alignment == TEXT_ALIGN_JUSTIFY) alignment = TEXT_ALIGN_LEFT;
                alignment |= TEXT_ALIGN_PREFORMATTED;
            }
            html = llStrStrInsensitiveW(flags, u"html") != nullptr;
            firstLine = llStrStrInsensitiveW(flags, u"base") != nullptr;
        }
        int32_t height = textformat.size;
        if (sizeGiven) {
            double units = html ? double(HTMLFontSizeToHeight(llTruncToInt32(llFloor(number)))) : double(number);
            height = llRoundToInt32(units * scale);
        }
        int32_t leading = textformat.leading;
        if (attributes.Number(Key::leading, &number) == 1) leading = llRoundToInt32(double(number) * scale);
        int32_t spacing = 0;
        if (attributes.Number(Key::spacing, &number) == 1) spacing = llRoundToInt32(double(number) * scale);

        // Room for a few areas, taken only when "bounds" gives one.
        MFileClass areas(uint32_t(sizeof(Rect)) * 4, uint32_t(sizeof(Rect)) * 4, 2.0f);
        int32_t areaCount = 0;
        Rect single;
        if (attributes.Rects(Key::bounds, &areas, scale)) {
            areaCount = int32_t(areas.size / sizeof(Rect));
        } else {
            int32_t width;
            if (attributes.Number(Key::width, &number) == 1)
                width = llRoundToInt32(double(number) * scale);
            else if (env->compatibility > EnvStoreClass::kOlderRulesCompatibility)
                width = textformat.box.xmax - textformat.box.xmin;
            else
                width = llRoundToInt32(scale * 400);
            single = {0, width, 0, kUnboundedHeight};
        }
        const Rect* areaList = areaCount ? reinterpret_cast<const Rect*>(areas.mgetstartpointer()) : &single;
        if (!areaCount) areaCount = 1;
        TextFormat initial = {font, height, request.color, alignment, spacing, leading};

        // A reader of its own only for a file's text (a reader's buffers are
        // not small, and most texts have their content inline).
        std::unique_ptr<XMLReaderClass> fileReader;
        XMLReaderClass* content = reader;
        if (fromFile) {
            fileReader.reset(new (std::nothrow) XMLReaderClass());
            if (!fileReader) {
                text->Delete(1);
                return 0;
            }
            // The file's text read as if it were the content of an element.
            MFileClass wrapped;
            const char16_t* open = u"<text>";
            const char16_t* close = u"</text>";
            // An empty file (or one of /proc, whose size reads 0) is an empty text.
            const uint32_t fileBytes = uint32_t(llStrLenW(fileText)) * 2;
            if (!wrapped.mcreate() || !wrapped.mwrite(open, 12) ||
                (fileBytes && !wrapped.mwrite(fileText, fileBytes)) || !wrapped.mwrite(close, 14)) {
                ReportOutOfMemory(u"Text1");
                text->Delete(1);
                return 0;
            }
            char16_t name[kXMLNameSize];
            if (!fileReader->SetText(reinterpret_cast<const char16_t*>(wrapped.mgetstartpointer()),
                                     int32_t(wrapped.size / 2)) ||
                !fileReader->NextChild(name, 1)) {
                ReportOutOfMemory(u"Text2");
                text->Delete(1);
                return 0;
            }
            content = fileReader.get();
        }
        InlineTagCheck inlineTags;
        ok = LayoutRichText(content, u"/text", text, initial, areaList, areaCount, nullptr, firstLine, html, scale,
                            dictionary, env, &inlineTags);
        // Said as for positioned characters: a character whose font has no
        // glyph for it nor for its default character leaves the text out.
        if (!ok) ReportError(MML_ERROR, kTextBlockCode, u"Error creating text block");
        *reader->Top() = start;
    }

    // 6. Shared by content, placed.
    *reader->Top() = start;
    ReportMissingGlyphs(u"Text", text->missing);
    if (!ok || text->CommandCount() == 0) {
        text->Delete(1);
    } else {
        int32_t id = -1;
        const int added = dictionary->Add(text, 1, &id, nullptr, nullptr, 1, nullptr);
        if (added == DICT_EXISTS) {
            text->Delete(1);
        } else if (added != DICT_ADDED) {
            if (added != DICT_IDS_EXHAUSTED) ReportOutOfMemory(u"Text3");
            text->Delete(1);
            return 0;
        }
        *reader->Top() = start;
        ParsePlace(*this, PlacePresetId(id, PLACE_PRESET_NO_SIZE));
    }
    // 7. Past the element's content: to the closing tag found above (the
    // search from the start tag would find it again).
    *reader->Top() = start;
    if (!fromFile && hasContent && closing.tagLength)
        *reader->Top() = closing;
    else if (!fromFile)
        skipContent();
    return 1;
}
