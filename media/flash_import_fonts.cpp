// The Flash input's font readers: DefineFont with DefineFontInfo and
// DefineFontInfo2, and DefineFont2. Glyph outlines come from the file;
// fonts of the same name and style share one font character of the movie.
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "media/flash_media_input.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/font/font_records.h"
#include "movie/shape.h"
#include "movie/swf_flags.h"

namespace {

// The first code given to a further glyph coded '?' of an ANSI or Shift-JIS
// font (its character was lost when the file was made).
constexpr uint32_t kFirstSpareCode = 4608;
// The metrics of a device font ("_sans", ...) that no face stands for.
constexpr int32_t kDeviceAscent = 927;
constexpr int32_t kDeviceDescent = 217;
constexpr int32_t kDeviceLeading = 120;

// A glyph shape with one black fill, moves recorded even at the pen.
ShapeClass* NewGlyphShape()
{
    ShapeClass* shape = new (std::nothrow) ShapeClass();
    if (!shape) return nullptr;
    shape->force = 1;
    if (shape->AddSolidFill(0, 0) < 0) {
        delete shape;
        return nullptr;
    }
    return shape;
}

}  // namespace

// Searches from the newest record back to the oldest, so if one old id was recorded twice, the
// later record wins; the pointer points into importedFonts' buffer.
SwfFontEntry* FlashMediaInputClass::FindFontEntry(int32_t oldId)
{
    SwfFontEntry* fonts = reinterpret_cast<SwfFontEntry*>(importedFonts.mgetstartpointer());
    for (uint32_t i = importedFontCount; i > 0; --i)
        if (fonts[i - 1].oldId == oldId) return &fonts[i - 1];
    return nullptr;
}

// Appends a record at importedFontCount times the record size and returns a pointer to it. The
// code array is zeroed and has at least one element, so a font of zero glyphs still gets an array.
// A glyph whose AddGlyph fails keeps code 0.
SwfFontEntry* FlashMediaInputClass::AddFontEntry(int32_t oldId, int32_t glyphCount)
{
    SwfFontEntry entry = {oldId, glyphCount, nullptr, nullptr, nullptr};
    entry.codes = static_cast<uint16_t*>(llMemAllocZero(sizeof(uint16_t) * size_t(glyphCount ? glyphCount : 1)));
    if (!entry.codes) return nullptr;
    importedFonts.mseek(importedFontCount * uint32_t(sizeof(SwfFontEntry)));
    // On a short write the record is not counted and its code array is freed, so no record is left
    // half made.
    if (importedFonts.mwrite(&entry, sizeof entry) != sizeof entry) {
        llMemFree(entry.codes);
        return nullptr;
    }
    ++importedFontCount;
    return reinterpret_cast<SwfFontEntry*>(importedFonts.mgetstartpointer()) + (importedFontCount - 1);
}

// Fonts are shared by name and style with any charset. When the dictionary already has such a
// font, the old id is mapped (set or added) onto it, no font is made and isNew stays 0. Otherwise
// a new font is opened or built from the device metrics and added under the id that DefinitionId
// gives; a negative id or any result but DICT_ADDED deletes it.
FontClass* FlashMediaInputClass::FontForImport(uint32_t oldId, const char16_t* name, int32_t style,
                                               int32_t languageCode, int* isNew)
{
    *isNew = 0;
    ObjectKey key;
    FontClass::MakeKey(&key, name, style, kFontCharsetAny);
    MovieObjectClass* found = dictionary->FindObjectByKey(&key);
    if (found && found->kind == OBJECT_FONT) {
        if (LookupId(oldId) >= 0)
            SetIdMapping(oldId, found->id);
        else
            AddIdMapping(oldId, found->id);
        // Either way the caller gets the font only if KeepPlace succeeds for its id, and null
        // otherwise.
        return KeepPlace(found->id) ? static_cast<FontClass*>(found) : nullptr;
    }
    FontClass* font = new (std::nothrow) FontClass(env->fontstore);
    if (!font) return nullptr;
    int opened = font->Open(name, style, kFontCharsetAny, 1);
    if (!opened) {
        // No face of that name here: the movie's own outlines make the font
        // (a device font such as "_sans" always stands for another face).
        if (!font->SetInfo(name, style, kFontCharsetAny, kDeviceAscent, kDeviceDescent, kDeviceLeading, 32)) {
            Log(kLogError, kTextFontErrorCode, u"Error creating font '%ls'", name);
            delete font;
            return nullptr;
        }
        // Names beginning with '_' are device fonts, so they get no warning.
        if (name[0] != u'_')
            Log(kLogWarning, kTextFontWarningCode, u"Font '%ls' not found - using the outlines of the movie", name);
    }
    font->languageCode = languageCode;
    int32_t id = DefinitionId(oldId);
    if (id < 0 || dictionary->Add(font, 0, &id, nullptr, nullptr, 1, nullptr) != DICT_ADDED) {
        delete font;
        return nullptr;
    }
    if (opened && name[0] != u'_' && !llStrCmpInsensitiveW(font->info.faceName, name))
        Log(kLogWarning, kTextFontWarningCode, u"Font '%ls' not found - using '%ls'", name, font->info.faceName);
    *isNew = 1;
    return KeepPlace(id) ? font : nullptr;
}

void FlashMediaInputClass::SetFontFlags(FontClass* font, int shiftJis, int smallText)
{
    if (shiftJis) font->genericFlags |= FONT_FLAG_SHIFT_JIS;
    // Pixel alignment is set only for files of version 6 and later.
    if (version > 5 && smallText) font->genericFlags |= FONT_FLAG_PIXEL_ALIGN;
}

// With questionMarks set, the first '?' keeps its code and each later one takes the next spare
// code. For example, '?', 'A', '?', '?' become '?', 'A', 4608, 4609. Without the flag, every '?'
// stays '?'.
uint32_t FlashMediaInputClass::NextGlyphCode(uint32_t code, int questionMarks, uint32_t* nextSpare, int* seenQuestion)
{
    // A further '?' of a font that lost characters stays a glyph of its own.
    if (code == '?' && questionMarks) {
        if (*seenQuestion) return (*nextSpare)++;
        *seenQuestion = 1;
        return code;
    }
    return code;
}

namespace {

// A glyph code of the file as UTF-16: below version 6 a code is a byte or a
// Shift-JIS code of the font's code page.
uint32_t UnicodeOfCode(uint32_t code, int version, int shiftJis)
{
    // Codes from version 6 on are already UTF-16. Spare codes from NextGlyphCode pass through
    // unchanged, so they are never read as code-page bytes.
    if (version >= 6 || code >= kFirstSpareCode) return code;
    if (shiftJis) {
        char bytes[3] = {0, 0, 0};
        // A two-byte Shift-JIS code is split into a lead byte and a trail byte; a code up to 0xff
        // is one byte. The third byte stays NUL as a terminator.
        if (code > 0xff) {
            bytes[0] = char(code >> 8);
            bytes[1] = char(code & 0xff);
        } else {
            bytes[0] = char(code);
        }
        char16_t out = 0;
        llCharFromSJIS(bytes, &out, char16_t(code));
        // If the conversion yields 0, the file's own code is kept.
        return out ? out : code;
    }
    return code < 0x100 ? llCharFromCP1252(uint8_t(code), char16_t(code)) : code;
}

// A font's name as the tags hold it: a length byte and that many bytes
// (fewer where the tag ends), into raw (256 bytes) with a NUL after them.
void ReadFontName(SwfFileClass& file, char* raw)
{
    // The length is at most 255, so the name and its NUL always fit in the 256 bytes of raw.
    const uint32_t nameLength = file.ReadU8();
    uint32_t n = 0;
    for (; n < nameLength && file.Remaining() > 0; ++n) raw[n] = char(file.ReadU8());
    raw[n] = 0;
}

}  // namespace

// Reads count glyphs' records into one shared shape and fills count+1 offsets: glyph j spans the
// commands from offsets[j] up to offsets[j+1]. It returns 0 when memory runs out, -1 when records
// cannot be read (nothing is kept then), and 1 on success.
int FlashMediaInputClass::ReadGlyphOutlines(uint32_t count, ShapeClass** shapeOut, uint32_t** offsetsOut)
{
    ShapeClass* shape = NewGlyphShape();
    uint32_t* offsets = static_cast<uint32_t*>(llMemAlloc(sizeof(uint32_t) * (size_t(count) + 1)));
    if (!shape || !offsets) {
        delete shape;
        llMemFree(offsets);
        return 0;
    }
    for (uint32_t j = 0; j < count; ++j) {
        // Every glyph starts its records with the pen at the origin.
        shape->SetPen(0, 0);
        offsets[j] = shape->CommandCount();
        if (!ReadShapeRecords(shape, 0)) {
            delete shape;
            llMemFree(offsets);
            return -1;
        }
    }
    offsets[count] = shape->CommandCount();
    *shapeOut = shape;
    *offsetsOut = offsets;
    return 1;
}

int FlashMediaInputClass::ImportFont()
{
    // Like the other import functions, it returns 1 to go on with the file and 0 to stop.
    const uint32_t oldId = file.ReadU16();
    // An old id that is already known means this tag is skipped.
    if (LookupId(oldId) >= 0) return 1;
    if (NewId(oldId) < 0) return 1;
    const uint32_t table = file.Tell();
    const uint32_t first = file.ReadU16();
    if (first == 0 || file.Overrun()) return 1;
    // The first offset is the size in bytes of the offset table, made of u16 entries. A first
    // offset of 20 therefore means 10 glyphs, and the first outline begins 20 bytes after the
    // table's start.
    const int32_t count = int32_t(first / 2);
    file.Seek(table + first);
    ShapeClass* shape = nullptr;
    uint32_t* offsets = nullptr;
    const int read = ReadGlyphOutlines(uint32_t(count), &shape, &offsets);
    if (read < 0)
        Log(kLogError, kFlashContentUnreadCode, u"Font %u of '%ls' has glyphs that cannot be read: it is left out",
            unsigned(oldId), sourcename);
    // Unreadable glyphs drop only this font and the file goes on; only running out of memory
    // returns 0.
    if (read <= 0) return read < 0 ? 1 : 0;
    SwfFontEntry* entry = AddFontEntry(int32_t(oldId), count);
    if (!entry) {
        delete shape;
        llMemFree(offsets);
        return 0;
    }
    // The entry owns the outlines from here on, for a DefineFontInfo to use later.
    entry->offsets = offsets;
    entry->shape = shape;
    return 1;
}

int FlashMediaInputClass::ImportFontInfo(int infoVersion)
{
    const uint32_t oldId = file.ReadU16();
    // Only a DefineFont record with outlines takes the info. A DefineFont2 record never has a
    // shape, so info naming it is ignored.
    SwfFontEntry* entry = LookupId(oldId) >= 0 ? FindFontEntry(int32_t(oldId)) : nullptr;
    if (!entry || !entry->shape || !entry->offsets) return 1;
    char raw[256];
    ReadFontName(file, raw);
    const uint32_t fontFlags = file.ReadU8();
    int32_t languageCode = 0;
    // Version 2 of the info has a language byte and always has 16-bit codes.
    if (infoVersion == 2) languageCode = int32_t(file.ReadU8());
    if (file.Overrun()) return 1;
    const int wide = infoVersion == 2 || (fontFlags & INFO_WIDE_CODES);
    // The code table fills the rest of the tag. Ten glyphs with wide codes need exactly 20 bytes
    // left; if the count does not match, the tag is ignored.
    const uint32_t codes = wide ? file.Remaining() / 2 : file.Remaining();
    if (int32_t(codes) != entry->glyphCount) return 1;
    char16_t* decoded = DecodeText(raw, (fontFlags & INFO_SHIFT_JIS) != 0);
    if (!decoded) return 0;
    char16_t name[kFontFaceChars + 1];
    llStrCopyNW(name, decoded, int(sizeof name));
    llMemFree(decoded);
    const int32_t style =
        ((fontFlags & INFO_BOLD) ? FONT_STYLE_BOLD : 0) | ((fontFlags & INFO_ITALIC) ? FONT_STYLE_ITALIC : 0);
    int isNew = 0;
    FontClass* font = FontForImport(oldId, name, style, languageCode, &isNew);
    if (!font) return 1;
    const int shiftJis = (fontFlags & INFO_SHIFT_JIS) != 0;
    SetFontFlags(font, shiftJis, (fontFlags & INFO_SMALL_TEXT) != 0);
    const int questionMarks = (fontFlags & (INFO_ANSI | INFO_SHIFT_JIS)) != 0;
    uint32_t spare = kFirstSpareCode;
    int seenQuestion = 0;
    // Glyph j of the codes takes outline j, which is the command range the DefineFont offsets give
    // it.
    for (int32_t j = 0; j < entry->glyphCount; ++j) {
        uint32_t code = wide ? file.ReadU16() : file.ReadU8();
        code = UnicodeOfCode(NextGlyphCode(code, questionMarks, &spare, &seenQuestion), version, shiftJis);
        const uint32_t firstCommand = entry->offsets[j];
        const uint32_t commandCount = entry->offsets[j + 1] - firstCommand;
        // If AddGlyph fails, the rest of the glyphs are left out, and their codes stay 0.
        if (font->AddGlyph(code, kFontAdvanceFromStore, nullptr, entry->shape, firstCommand, commandCount) < 0) break;
        // Every glyph the file holds stays in the movie, also the ones that
        // texts lay out without drawing (blanks) and those of text fields.
        font->MarkGlyph(code, 0);
        // The final code is kept so that later records can find the glyph.
        entry->codes[j] = uint16_t(code);
    }
    return 1;
}

int FlashMediaInputClass::ImportFont2()
{
    const uint32_t oldId = file.ReadU16();
    const uint32_t fontFlags = file.ReadU8();
    const int32_t languageCode = int32_t(file.ReadU8());
    char raw[256];
    ReadFontName(file, raw);
    const uint32_t count = file.ReadU16();
    if (file.Overrun()) return 1;
    // The id is mapped before the font is looked up or made.
    MapId(oldId);
    const int shiftJis = (fontFlags & FONT2_SHIFT_JIS) != 0;
    char16_t* decoded = DecodeText(raw, shiftJis);
    if (!decoded) return 0;
    char16_t name[kFontFaceChars + 1];
    llStrCopyNW(name, decoded, int(sizeof name));
    llMemFree(decoded);
    int isNew = 0;
    // The low two bits of the flags serve as the style.
    FontClass* font = FontForImport(oldId, name, int32_t(fontFlags & 3), languageCode, &isNew);
    if (!font) return 1;
    SetFontFlags(font, shiftJis, (fontFlags & FONT2_SMALL_TEXT) != 0);

    // The offset table has count entries of 2 or 4 bytes, followed by the code table's offset.
    // Both offsets are measured from the table's start. For 3 narrow entries, 6 bytes are skipped
    // before the u16 code-table offset.
    const int wideOffsets = (fontFlags & FONT2_WIDE_OFFSETS) != 0;
    const uint32_t table = file.Tell();
    file.Skip(count * (wideOffsets ? 4u : 2u));
    const uint32_t codeTable = wideOffsets ? file.ReadU32() : file.ReadU16();
    if (file.Overrun()) return 1;
    // This record keeps only codes; its shape stays null, and the outlines are freed at the end of
    // the function.
    SwfFontEntry* entry = AddFontEntry(int32_t(oldId), int32_t(count));
    if (!entry) return 0;
    ShapeClass* shape = nullptr;
    uint32_t* offsets = nullptr;
    // The outlines are read straight after the code-table offset, with no seek.
    const int read = ReadGlyphOutlines(count, &shape, &offsets);
    if (read < 0)
        Log(kLogError, kFlashContentUnreadCode, u"Font %u of '%ls' has glyphs that cannot be read: they are left out",
            unsigned(oldId), sourcename);
    if (read <= 0) return read < 0 ? 1 : 0;

    const int hasLayout = (fontFlags & FONT2_HAS_LAYOUT) != 0;
    const int wideCodes = (fontFlags & FONT2_WIDE_CODES) != 0;
    const int questionMarks = (fontFlags & (FONT2_ANSI | FONT2_SHIFT_JIS)) != 0;
    // The codes are read at the offset the table gave, wherever the outlines ended.
    file.Seek(table + codeTable);
    uint32_t spare = kFirstSpareCode;
    int seenQuestion = 0;
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t code = wideCodes ? file.ReadU16() : file.ReadU8();
        if (file.Overrun()) break;
        code = UnicodeOfCode(NextGlyphCode(code, questionMarks, &spare, &seenQuestion), version, shiftJis);
        // With layout, each advance starts at 0 and is set from the advance table below; without
        // it, the advance comes from the store.
        if (font->AddGlyph(code, hasLayout ? 0 : kFontAdvanceFromStore, nullptr, shape, offsets[j],
                           offsets[j + 1] - offsets[j]) < 0)
            break;
        font->MarkGlyph(code, 0);
        entry->codes[j] = uint16_t(code);
    }
    // The layout follows the codes: ascent, descent, leading, then one advance for each glyph,
    // matched through the code kept in entry->codes.
    if (hasLayout && !file.Overrun()) {
        font->info.ascent = int32_t(file.ReadU16());
        font->info.descent = int32_t(file.ReadU16());
        font->info.leading = int32_t(file.ReadS16());
        for (uint32_t j = 0; j < count && !file.Overrun(); ++j) {
            const int32_t advance = file.ReadS16();
            if (GlyphRecord* glyph = font->FindGlyph(entry->codes[j], 0)) glyph->advance = advance;
        }
        // The needs-layout flag is set only when the tag holds layout data.
        font->genericFlags |= FONT_FLAG_NEEDS_LAYOUT;
    }
    delete shape;
    llMemFree(offsets);
    return 1;
}
