// The Flash input's text readers: DefineText and DefineText2 become static
// texts, DefineEditText a text field or, when its text is markup, a clip
// compiled from that markup.
#include <new>
#include <vector>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "media/flash_media_input.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/movie_clip.h"
#include "movie/native_object.h"
#include "movie/swf_flags.h"
#include "movie/text/text.h"
#include "movie/text/text_composition.h"
#include "movie/text/text_field.h"

namespace {

constexpr double kMarkupScale = 20.0;

// A growable wide text of the glyphs of one glyph record.
struct GlyphText {
    char16_t* text = nullptr;
    int32_t* advances = nullptr;
    ~GlyphText()
    {
        llMemFree(text);
        llMemFree(advances);
    }
};

}  // namespace

// With `required` set, only a case-insensitive "<mml" anywhere counts as markup. Otherwise only
// the first '<' is tested, and it must be followed by an ASCII letter. So "x<b>" counts, "a < b"
// does not, and neither does "1<2 <b>", whose first '<' is followed by a digit.
int IsFieldMarkup(const char16_t* text, int required)
{
    if (!text) return 0;
    if (required) return llStrStrInsensitiveW(text, u"<mml") != nullptr;
    const char16_t* open = llStrChrW(text, u'<');
    if (!open) return 0;
    const char16_t next = open[1];
    return (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z');
}

// Walks the text records once, only to collect each font id and its offset from the tag start. It
// leaves the file past the records, so the caller seeks back before reading the tag for real. A
// truncated tag ends the scan with what was found.
std::vector<FlashMediaInputClass::TextFontUse> FlashMediaInputClass::ScanTextFonts(int textVersion)
{
    // A record is a style (bit 7 set) or a glyph count (1 to 127) and its
    // glyphs; 0 ends them.
    std::vector<TextFontUse> uses;
    Rect unused;
    file.ReadRect(&unused);
    Matrix matrix;
    file.ReadMatrix(&matrix);
    const uint32_t glyphBits = file.ReadU8();
    const uint32_t advanceBits = file.ReadU8();
    for (;;) {
        const uint32_t record = file.ReadU8();
        if (record == 0 || file.Overrun()) break;
        if (record & TEXT_RECORD_STYLE) {
            // The offset is taken before ReadU16 in the braced list, whose elements are evaluated
            // left to right. It is therefore the position of the font id itself, the place
            // ImportRawText patches later.
            if (record & TEXT_RECORD_HAS_FONT) uses.push_back(TextFontUse{file.Tell() - file.tagStart, file.ReadU16()});
            // The colour has four bytes (with alpha) in DefineText2 and three otherwise.
            if (record & TEXT_RECORD_HAS_COLOR) file.Skip(textVersion == 2 ? 4 : 3);
            if (record & TEXT_RECORD_HAS_X) file.Skip(2);
            if (record & TEXT_RECORD_HAS_Y) file.Skip(2);
            // The font height follows X and Y in the record, though it is flagged by the font bit.
            if (record & TEXT_RECORD_HAS_FONT) file.Skip(2);
        } else {
            // Glyph entries are bit-packed, with the byte count rounded up. For 3 glyphs with 7
            // index bits and 5 advance bits: 36 bits, (36+7)/8 = 5 bytes. The 64-bit product keeps
            // a large bit count from overflowing.
            file.Skip(uint32_t((uint64_t(record) * (glyphBits + advanceBits) + 7) / 8));
        }
        if (file.Overrun()) break;
    }
    return uses;
}

// Each use must be either a modelled font (a dictionary font plus its font entry) or a raw font.
// The first use that is neither stops the check with its old id in `missingFont`. A mix of both
// kinds fails with 0xffffffff instead. With no uses it succeeds with `raw` left 0.
int FlashMediaInputClass::TextFontsReady(const std::vector<TextFontUse>& uses, int* raw, uint32_t* missingFont)
{
    int modelled = 0;
    *raw = 0;
    for (const TextFontUse& use : uses) {
        const int32_t id = LookupId(use.oldFont);
        if (id >= 0 && dictionary->GetObject(id, OBJECT_FONT) && FindFontEntry(int32_t(use.oldFont))) {
            modelled = 1;
        } else if (id >= 0 && IsRawFont(id)) {
            *raw = 1;
        } else {
            *missingFont = use.oldFont;
            return 0;
        }
    }
    if (*raw && modelled) {
        *missingFont = 0xffffffffu;
        return 0;
    }
    return 1;
}

int FlashMediaInputClass::ImportText(int textVersion)
{
    const uint32_t oldId = file.ReadU16();
    // The records start here, after the id. ScanTextFonts reads past them, so the file is put back
    // before the bounds are read again.
    const uint32_t records = file.Tell();
    const std::vector<TextFontUse> uses = ScanTextFonts(textVersion);
    file.Seek(records);
    int raw = 0;
    uint32_t missingFont = 0;
    if (!TextFontsReady(uses, &raw, &missingFont)) {
        // A font may come later in the file: the text is read again once the
        // whole file is.
        if (!resolvingPending) return DeferTag();
        // A font entry found without a dictionary font is a font that lacks its DefineFontInfo;
        // only a missing entry is logged here.
        const SwfFontEntry* unnamed = missingFont == 0xffffffffu ? nullptr : FindFontEntry(int32_t(missingFont));
        if (missingFont == 0xffffffffu)
            Log(kLogError, kFlashFontMissingCode,
                u"Static text %u of '%ls' mixes DefineFont3 fonts with older ones: it is left out", unsigned(oldId),
                sourcename);
        else if (!unnamed)  // (a font without its DefineFontInfo is reported with the font)
            Log(kLogError, kFlashFontMissingCode, u"Static text %u of '%ls' has no font %u: it is left out",
                unsigned(oldId), sourcename, unsigned(missingFont));
        // The text is left out, but 1 lets the import go on.
        return 1;
    }
    // Every font is raw at this point, since a mix was rejected above.
    if (raw) return ImportRawText(oldId, uses);
    Rect fileBounds;
    file.ReadRect(&fileBounds);
    TextClass* text = new (std::nothrow) TextClass();
    if (!text) return 0;
    Matrix matrix;
    llMatrixIdentity(&matrix);
    file.ReadMatrix(&matrix);
    // Only allocation or matrix failures return 0, which stops the import. Unreadable content is
    // left out with 1 further down.
    if (!text->SetMatrix(matrix)) {
        delete text;
        return 0;
    }
    const int glyphBits = int(file.ReadU8());
    const int advanceBits = int(file.ReadU8());
    const int withAlpha = textVersion == 2;
    // The font entry of the current style, which maps glyph indices to character codes. A glyph
    // record before any font style fails the text.
    const SwfFontEntry* codes = nullptr;
    int ok = 1;
    while (ok) {
        const uint32_t record = file.ReadU8();
        // The overrun is tested before the 0 end mark, so a tag cut short is an error rather than
        // a normal end.
        if (file.Overrun()) {
            ok = 0;
            break;
        }
        if (record == 0) break;
        if (record & TEXT_RECORD_STYLE) {
            if (record & TEXT_RECORD_HAS_FONT) {
                const uint32_t oldFont = file.ReadU16();
                const int32_t fontId = LookupId(oldFont);
                FontClass* font =
                    fontId >= 0 ? static_cast<FontClass*>(dictionary->GetObject(fontId, OBJECT_FONT)) : nullptr;
                codes = FindFontEntry(int32_t(oldFont));
                if (!font || !codes) {
                    ok = 0;
                    break;
                }
                text->SetFont(uint32_t(fontId), font);
            }
            if (record & TEXT_RECORD_HAS_COLOR) text->SetColor(file.ReadColor(withAlpha), withAlpha);
            const int hasX = (record & TEXT_RECORD_HAS_X) != 0, hasY = (record & TEXT_RECORD_HAS_Y) != 0;
            const int32_t x = hasX ? file.ReadS16() : 0;
            const int32_t y = hasY ? file.ReadS16() : 0;
            if (hasX && hasY)
                text->MoveTo(x, y);
            else if (hasX)
                text->SetX(x);
            else if (hasY)
                text->SetY(y);
            // As in ScanTextFonts, the height comes after X and Y.
            if (record & TEXT_RECORD_HAS_FONT) text->SetHeight(int32_t(file.ReadU16()));
            continue;
        }
        // A glyph record of `record` glyphs.
        if (!codes) {
            ok = 0;
            break;
        }
        FontClass* font = nullptr;
        // Glyphs are laid out in the font of the last font command the text holds.
        if (text->lastFont >= 0) font = text->CommandAt(uint32_t(text->lastFont)).font;
        GlyphText glyphs;
        // One slot more than the glyph count, for the terminator.
        glyphs.text = static_cast<char16_t*>(llMemAlloc((record + 1) * sizeof(char16_t)));
        glyphs.advances = static_cast<int32_t*>(llMemAlloc(record * sizeof(int32_t)));
        if (!glyphs.text || !glyphs.advances || !font) {
            ok = 0;
            break;
        }
        // Glyph entries start on a byte boundary. The reset after the loop drops the unused bits
        // of the last byte.
        file.ResetBits();
        uint32_t n = 0;
        for (uint32_t i = 0; i < record; ++i) {
            const uint32_t index = file.ReadBits(glyphBits);
            const int32_t advance = file.ReadSignedBits(advanceBits);
            // An index beyond the entry's table falls back to the font's default character.
            const uint32_t code =
                index < uint32_t(codes->glyphCount) ? codes->codes[index] : uint32_t(font->info.defaultChar);
            // Skipped glyphs shrink `n` below `record`. Text and advances stay paired, because
            // both are written only for kept glyphs.
            if (code == 0) continue;  // a glyph without a character
            glyphs.text[n] = char16_t(code);
            glyphs.advances[n] = advance;
            ++n;
        }
        file.ResetBits();
        glyphs.text[n] = 0;
        if (file.Overrun()) {
            ok = 0;
            break;
        }
        const char16_t* expanded = nullptr;
        if (env->data.HasReference(glyphs.text)) {
            textBuffer.mclear();
            env->Substitute(glyphs.text, &textBuffer, 1);
            expanded = reinterpret_cast<const char16_t*>(textBuffer.mgetstartpointer());
            // References that name no variable leave the text as it was:
            // it keeps the file's advances.
            if (expanded && llStrCmpW(expanded, glyphs.text)) expanded = nullptr;
        }
        // A non-null `expanded` is added as a string without the file's advances. Otherwise the
        // glyphs go in with the advances read above.
        ok = expanded ? text->AddString(expanded, 1) : text->AddGlyphs(glyphs.text, glyphs.advances, 1);
    }
    // Every break with `ok` 0 ends here. GlyphText has already freed its buffers at the end of the
    // loop body.
    if (!ok) {
        delete text;
        Log(kLogError, kFlashContentUnreadCode, u"Static text %u of '%ls' cannot be read: it is left out",
            unsigned(oldId), sourcename);
        return 1;
    }
    // The bounds GetBounds returns are mapped through the text's matrix and stored back.
    if (!llMatrixIsIdentity(&matrix) && !text->IsEmpty()) {
        Rect box = *text->GetBounds();
        llMatrixTransformRect(&matrix, &box);
        text->SetBounds(box);
    }
    // An empty text is still added, so that placements of its id resolve.
    if (text->IsEmpty()) {
        // No glyph: still the character its placements name, written with
        // the file's bounds and tag.
        text->keptEmpty = 1;
        text->hasAlpha = withAlpha;
        // The file's bounds are used only when they are ordered; an inverted rectangle leaves the
        // text's own bounds.
        if (fileBounds.xmin <= fileBounds.xmax && fileBounds.ymin <= fileBounds.ymax) text->SetBounds(fileBounds);
    }
    return AddShared(text, oldId);
}

int FlashMediaInputClass::ImportRawText(uint32_t oldId, const std::vector<TextFontUse>& uses)
{
    // The glyphs index fonts the file's bytes carry (DefineFont3): the text
    // stays as the file has it, its ids renumbered.
    Rect box;
    file.ReadRect(&box);
    Matrix matrix;
    file.ReadMatrix(&matrix);
    NativeObjectClass* raw = RawCopyOfTag();
    if (!raw) return 0;
    for (const TextFontUse& use : uses) {
        // LookupId is not negative here, because TextFontsReady accepted each use as a raw font
        // with id >= 0.
        const uint32_t font = uint32_t(LookupId(use.oldFont));
        PatchId(raw, use.offset, font);
        if (!raw->EnsureIdReference(font)) {
            delete raw;
            return 0;
        }
    }
    // A zero-width or zero-height box is not set; with strict tests a degenerate rectangle is
    // skipped.
    if (box.xmin < box.xmax && box.ymin < box.ymax) {
        if (!llMatrixIsIdentity(&matrix)) llMatrixTransformRect(&matrix, &box);
        raw->SetBounds(box);
    }
    const int32_t id = DefinitionId(oldId);
    // A negative definition id drops the text without stopping the import.
    if (id < 0) {
        delete raw;
        return 1;
    }
    return AddRawDefinition(raw, id);
}

int FlashMediaInputClass::ImportEditText()
{
    const uint32_t oldId = file.ReadU16();
    // A negative id skips the tag without error, before anything is allocated.
    int32_t id = DefinitionId(oldId);
    if (id < 0) return 1;
    TextFieldClass* field = new (std::nothrow) TextFieldClass();
    if (!field) return 0;
    Rect box;
    file.ReadRect(&box);
    field->SetBounds(box);
    const uint32_t low = file.ReadU8();
    // The two flag bytes form a little-endian word, the first byte being the low one.
    const uint32_t fieldFlags = low | file.ReadU8() << 8;
    FontClass* font = nullptr;
    if (fieldFlags & TEXTFIELD_HAS_FONT) {
        const uint32_t oldFont = file.ReadU16();
        const int32_t height = int32_t(file.ReadU16());
        const int32_t fontId = LookupId(oldFont);
        font = fontId >= 0 ? static_cast<FontClass*>(dictionary->GetObject(fontId, OBJECT_FONT)) : nullptr;
        // A DefineFont3 font stays the file's tag: the field names it as it is.
        if (!font && !(fontId >= 0 && IsRawFont(fontId))) {
            // The field is deleted before deferring, because the whole tag is read again later.
            delete field;
            // The font may come later in the file.
            if (!resolvingPending) return DeferTag();
            env->Log(kLogError, -1, kFlashFontMissingCode, u"Could not load required font");
            return 1;
        }
        field->SetFont(uint32_t(fontId), height);
        // With outlines used, every glyph of the font is marked.
        if (font && (fieldFlags & TEXTFIELD_USE_OUTLINES)) font->MarkAll();
    }
    if (fieldFlags & TEXTFIELD_HAS_TEXT_COLOR) field->SetColor(file.ReadColor(1), 1);
    if (fieldFlags & TEXTFIELD_HAS_MAX_LENGTH) field->SetMaxLength(int32_t(file.ReadU16()));
    if (fieldFlags & TEXTFIELD_HAS_LAYOUT) {
        const int32_t align = int32_t(file.ReadU8());
        const int32_t left = int32_t(file.ReadU16());
        const int32_t right = int32_t(file.ReadU16());
        const int32_t indent = int32_t(file.ReadU16());
        // Leading is the one signed layout value.
        const int32_t leading = file.ReadS16();
        field->SetLayout(align, left, right, indent, leading);
    }
    if (font) font->genericFlags |= FONT_FLAG_NEEDS_LAYOUT;
    // A null copy is an allocation failure. An empty name is freed; a non-empty one is handed to
    // the field and not freed here.
    if (char* variable = ReadNameCopy()) {
        if (variable[0])
            field->SetVariableName(variable, 0);
        else
            llMemFree(variable);
    } else {
        delete field;
        return 0;
    }
    if (fieldFlags & TEXTFIELD_HAS_TEXT) {
        // One byte more than what remains in the tag, so the whole rest plus a terminator fits.
        const uint32_t room = file.Remaining() + 1;
        char* bytes = static_cast<char*>(llMemAlloc(room));
        if (!bytes) {
            delete field;
            return 0;
        }
        file.ReadString(bytes, room);
        // The text is decoded as Shift-JIS only when the field's font carries that flag.
        char16_t* text = DecodeText(bytes, font && (font->genericFlags & FONT_FLAG_SHIFT_JIS));
        llMemFree(bytes);
        if (!text) {
            delete field;
            return 0;
        }
        if (env->data.HasReference(text)) {
            textBuffer.mclear();
            env->Substitute(text, &textBuffer, 1);
            const char16_t* expanded = reinterpret_cast<const char16_t*>(textBuffer.mgetstartpointer());
            if (expanded) {
                char16_t* copy = llStrDupW(expanded);
                // If the copy fails, the unexpanded text is kept.
                if (copy) {
                    llMemFree(text);
                    text = copy;
                }
            }
        }
        // A successful compile replaces the field by a clip, so the field is deleted and the text
        // freed. A failure falls through and keeps the plain field.
        if (!(fieldFlags & TEXTFIELD_HTML) && markupAllowed && IsFieldMarkup(text, markupRequired)) {
            if (CompileFieldMarkup(field, oldId, text)) {
                llMemFree(text);
                delete field;
                return 1;
            }
        }
        int kept;
        if (fieldFlags & TEXTFIELD_HTML) {
            // The HTML text is freed here whatever CollectHTMLFonts returns.
            kept = CollectHTMLFonts(field, text, 1, font, dictionary, env);
            llMemFree(text);
            if (kept && (fieldFlags & TEXTFIELD_USE_OUTLINES)) {
                for (uint32_t i = 0; i < field->FontCount(); ++i)
                    if (FontClass* used =
                            static_cast<FontClass*>(dictionary->GetObject(int32_t(field->FontAt(i)), OBJECT_FONT)))
                        used->MarkAll();
            }
        } else {
            // On success SetText keeps the text; otherwise it is freed here.
            kept = field->SetText(text, 0);
            if (!kept) llMemFree(text);
        }
        // A text that cannot be kept drops the field without stopping the import.
        if (!kept) {
            delete field;
            return 1;
        }
    }
    // Only these file flags reach the field, and auto-size only when the version is above 5.
    const int32_t copied = TEXTFIELD_READ_ONLY | TEXTFIELD_PASSWORD | TEXTFIELD_MULTILINE | TEXTFIELD_WORD_WRAP |
                           TEXTFIELD_USE_OUTLINES | TEXTFIELD_HTML | TEXTFIELD_BORDER | TEXTFIELD_NO_SELECT |
                           (version > 5 ? TEXTFIELD_AUTO_SIZE : 0);
    field->flags |= int32_t(fieldFlags) & copied;
    if (dictionary->Add(field, 0, &id, nullptr, nullptr, 0, nullptr) != DICT_ADDED) {
        delete field;
        return 1;
    }
    return KeepPlace(id);
}

// Returns 0 whenever the markup cannot be compiled, so that the caller keeps the field instead.
int FlashMediaInputClass::CompileFieldMarkup(TextFieldClass* field, uint32_t oldId, const char16_t* text)
{
    if (!markupparser) return 0;
    char16_t sourceName[64];
    llStrFormatW(sourceName, uint32_t(sizeof sourceName), u"%lsText Field (frame %u)", u"*/",
                 unsigned(CurrentFrame() < 0 ? 0 : CurrentFrame()));
    MMLTextFormat format;
    BuildDefaultTextFormat(&format, env, kMarkupScale);
    const Rect& box = field->bounds;
    // The format box has the field's size with its origin at 0. Bounds from 100 to 500 in x give a
    // box from 0 to 400.
    format.box.xmin = 0;
    format.box.xmax = box.xmax - box.xmin;
    format.box.ymin = 0;
    format.box.ymax = box.ymax - box.ymin;
    if (field->flags & TEXTFIELD_HAS_TEXT_COLOR) format.color = field->color;
    if ((field->flags & TEXTFIELD_HAS_FONT) && field->FontCount()) {
        FontClass* font = static_cast<FontClass*>(dictionary->GetObject(int32_t(field->FontAt(0)), OBJECT_FONT));
        if (font) {
            SetTextFormatFace(&format, font->info.requestedName);
            format.style = font->info.style;
            format.charset = font->info.charset;
        }
        // The size is taken from the field even when its font is not a dictionary font.
        format.size = field->fontHeight;
    }
    if (field->flags & TEXTFIELD_HAS_LAYOUT) {
        format.alignment = field->alignment;
        format.leading = field->leading;
    }
    MovieClipClass* clip = new (std::nothrow) MovieClipClass();
    if (!clip) return 0;
    int32_t clipId = -1;
    DictionaryEntry* entry = nullptr;
    // The clip is added first, so that the parser fills its dictionary entry.
    if (dictionary->Add(clip, 0, &clipId, &entry, nullptr, 0, nullptr) != DICT_ADDED) {
        delete clip;
        return 0;
    }
    if (!markupparser(0, text, sourceName, nullptr, kIncludeFlagsTextFieldMarkup, &format, kMarkupScale, 0, entry,
                      dictionary, env)) {
        // Releasing the entry undoes the Add, and the caller keeps the field.
        dictionary->ReleaseEntry(entry);
        return 0;
    }
    // Under the newer rules each placement gets an explicit matrix shifted by the field's origin.
    // With xmin 100 and ymin 40, a child at tx 0, ty 0 ends up at 100, 40.
    if (env->compatibility > EnvStoreClass::kOlderRulesCompatibility) {
        for (uint32_t i = 0; i < clip->records.count; ++i) {
            ControlRecord* record = clip->RecordAt(i);
            if (record->type != CONTROL_PLACE) continue;
            if (!(record->place.flags & PLACE_MATRIX)) {
                llMatrixIdentity(&record->place.matrix);
                record->place.flags |= PLACE_MATRIX;
            }
            record->place.matrix.tx += box.xmin;
            record->place.matrix.ty += box.ymin;
        }
    }
    // The field's old id now maps to the clip, so placements of the field place the clip.
    SetIdMapping(oldId, clipId);
    KeepPlace(clipId);
    return 1;
}
