// FontClass: lifetime, opening on a store, metrics for outline fonts, the
// content key and the style words.
#include "movie/font/font.h"

#include <cstring>
#include <new>

#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/mhash.h"
#include "foundation/string_functions.h"
#include "movie/font/font_store.h"
#include "movie/font/glyph_list.h"

// Each list is given room for 128 entries in bytes; marks holds single bytes, so its 128 is the
// same count. A store that is passed in is shared here, and a null store is left for Open to
// create.
FontClass::FontClass(FontStore* fontStore)
    : glyphs(128 * sizeof(GlyphRecord), 128 * sizeof(GlyphRecord), 1.5f),
      kerning(128 * sizeof(KerningPair), 128 * sizeof(KerningPair), 1.5f),
      store(fontStore ? fontStore->Share() : nullptr),
      ownsStore(0),
      handle(-1),
      marks(128, 128, 1.5f),
      outputGlyphs(128 * sizeof(OutputGlyph), 128 * sizeof(OutputGlyph), 1.5f),
      codeMap(128 * sizeof(CodeMapEntry), 128 * sizeof(CodeMapEntry), 1.5f),
      kerningIndex(128 * sizeof(uint32_t), 128 * sizeof(uint32_t), 1.5f),
      wideCodes(0),
      languageCode(0),
      tablesBuilt(0),
      codePage(FONT_CODEPAGE_UNICODE),
      wideOutputCodes(0),
      genericFlags(0),
      unkerned(nullptr),
      unkernedLatin(nullptr)
{
    kind = OBJECT_FONT;
    // Filling with 0xff bytes makes every slot 0xffffffff, which is never below glyphs.count, so
    // GetGlyph and FindIndex go to the full lookup until a slot is filled.
    std::memset(latinSlots, 0xff, sizeof latinSlots);
    std::memset(&info, 0, sizeof info);
    // info is zeroed first, then given charset -1 and the space (32) as the default character that
    // fallback lookups use.
    info.charset = -1;
    info.defaultChar = 32;
    Clear();
}

FontClass::~FontClass()
{
    // Clear runs while the store is still shared, because it closes the handle on that store
    // before Unshare lets it go.
    Clear();
    FontStore::Unshare(store);
    store = nullptr;
}

void FontClass::ClearLists()
{
    // The lists are emptied together: marks must keep one entry per glyph, index for index.
    MVectorClear(&glyphs);
    outline.Reset();
    MVectorClear(&kerning);
    MVectorClear(&marks);
    MVectorClear(&outputGlyphs);
    MVectorClear(&codeMap);
    MVectorClear(&kerningIndex);
    // The caches of unkerned pairs are owned by the font and are dropped here, so a reopened font
    // asks its store again.
    delete unkerned;
    unkerned = nullptr;
    llMemFree(unkernedLatin);
    unkernedLatin = nullptr;
}

void FontClass::Clear()
{
    // Only a font opened on a store has a handle of 0 or more; fonts filled through SetInfo keep
    // -1 and close nothing.
    if (handle >= 0 && store) store->Close(handle);
    handle = -1;
    MovieObjectClass::Clear();
    ClearLists();
    wideCodes = 0;
    wideOutputCodes = 0;
    tablesBuilt = 0;
    codePage = FONT_CODEPAGE_UNICODE;
    genericFlags = 0;
}

int FontClass::Open(const char16_t* face, int32_t style, int32_t charset, int loadDefault)
{
    // Clear closes any handle from an earlier Open before the new face is requested.
    Clear();
    if (!store) {
        // With no shared store, the font makes a private one and notes that in ownsStore.
        store = new (std::nothrow) FontStore();
        if (!store) return 0;
        ownsStore = 1;
        store->sourceFlags = FONT_SOURCE_SYSTEM_FONTS | FONT_SOURCE_DEFAULT_FAMILIES;
    }
    FontInfo opened;
    // The store fills a local FontInfo, so info changes only when Open succeeds; on failure the
    // earlier info stays in place.
    int32_t got = store->Open(face, style, charset, &opened);
    if (got < 0) return 0;
    info = opened;
    handle = got;
    int result = 1;
    // When the store has no glyph for the default character, a blank glyph is inserted: it has the
    // default advance and zero commands starting at the outline's end. Fallback lookups then still
    // find a glyph. Open returns 0 only when that insertion fails.
    if (loadDefault && LoadGlyph(uint32_t(info.defaultChar) & 0xffffu) < 0) {
        GlyphRecord blank;
        std::memset(&blank, 0, sizeof blank);
        blank.code = uint16_t(info.defaultChar);
        blank.advance = kFontDefaultAdvance;
        blank.firstCommand = outline.CommandCount();
        blank.commandCount = 0;
        if (InsertGlyph(blank) < 0) result = 0;
    }
    // These are reset after the default glyph is loaded, so a default character of 256 or more
    // leaves wideCodes at 0.
    wideCodes = 0;
    wideOutputCodes = 0;
    tablesBuilt = 0;
    return result;
}

int FontClass::SetInfo(const char16_t* name, int32_t style, int32_t charset, int32_t ascent, int32_t descent,
                       int32_t leading, int32_t defaultChar)
{
    Clear();
    // The limit is in bytes: 2 * (kFontFaceChars + 1) is room for 63 characters and the
    // terminator. Both names get the same text.
    llStrCopyNW(info.requestedName, name ? name : u"", 2 * (kFontFaceChars + 1));
    llStrCopyNW(info.faceName, name ? name : u"", 2 * (kFontFaceChars + 1));
    info.style = style;
    info.charset = charset;
    info.ascent = ascent;
    info.descent = descent;
    info.leading = leading;
    info.defaultChar = defaultChar;
    handle = -1;
    return 1;
}

void FontClass::MakeKey(ObjectKey* key, const char16_t* name, int32_t style, int32_t charset)
{
    // Names are kept to 63 characters, so the key hashes no more of them.
    char16_t cut[kFontFaceChars + 1];
    llStrCopyNW(cut, name ? name : u"", int(sizeof cut));
    // The name hash ignores case, so "Arial" and "ARIAL" give the same key. The CRC is chained,
    // starting at 0xFFFFFFFF, over the hash, then the style, then the charset.
    uint32_t crc = llCRC32Value(0xFFFFFFFFu, llHashStrInsensitiveW(cut));
    crc = llCRC32Value(crc, uint32_t(style));
    crc = llCRC32Value(crc, uint32_t(charset));
    key->tag = OBJECT_FONT;
    key->checksum = crc;
    key->count = 0;
}

int FontClass::ComputeKey()
{
    // The key uses requestedName, not faceName, so two requests that resolve to the same face
    // still get separate keys.
    MakeKey(&key, info.requestedName, info.style, info.charset);
    return 1;
}

int FontClass::Prepare() { return BuildOutputTables(0); }

void FontClass::SetCodePage(int32_t mode)
{
    // Setting the current mode again keeps tables that are already built.
    if (mode == codePage) return;
    codePage = mode;
    tablesBuilt = 0;
}

int32_t llFontStyleFromStringW(const char16_t* text)
{
    if (!text) return 0;
    int32_t style = 0;
    // These are substring matches, so "SemiBold" also gives the bold bit.
    if (llStrStrInsensitiveW(text, u"bold")) style |= FONT_STYLE_BOLD;
    if (llStrStrInsensitiveW(text, u"italic")) style |= FONT_STYLE_ITALIC;
    return style;
}
