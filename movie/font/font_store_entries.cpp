// FontStore: opening faces into cache entries, releasing them, and the
// glyphs, advances and kerning amounts fetched through them.
#include "movie/font/font_store.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "movie/shape.h"

namespace {

// An entry's counts and stamp change under the reader lock too (a font
// opened again, a font released), so that pages opening and releasing a
// font at once never wait for each other or for the glyph lookups; they
// change atomically. Under the writer lock nothing else runs.
int32_t AddCount(int32_t* count, int32_t delta) { return __atomic_add_fetch(count, delta, __ATOMIC_RELAXED); }

}  // namespace

// A handle is usable when it lies inside the table and its slot holds an entry, which the code
// recognises by a non-null glyph list; negative and past-the-end handles both fail.
int FontStore::ValidHandle(int32_t handle) const
{
    return handle >= 0 && uint32_t(handle) < entryCount && entries[uint32_t(handle)].glyphs;
}

// Linear search over the live slots: a match needs equal style and charset and the same face name
// ignoring case, and the first match wins. Returns -1 when nothing matches. Callers hold one of
// the locks.
int32_t FontStore::FindEntry(const char16_t* face, int32_t style, int32_t charset) const
{
    for (uint32_t i = 0; i < entryCount; ++i) {
        const FontCacheEntry& entry = entries[i];
        if (!entry.glyphs) continue;
        if (entry.info.style == style && entry.info.charset == charset &&
            llStrCmpInsensitiveW(entry.info.faceName, face))
            return int32_t(i);
    }
    return -1;
}

int32_t FontStore::AddEntry(const FontInfo& info, const FontSource& source, int32_t useCount, int32_t openCount)
{
    // Zeroing first leaves every field not set below empty, so unkernedBits stays null for system
    // fonts, and GetKerning tests it before using the bitmap.
    FontCacheEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.info = info;
    entry.source = source;
    entry.glyphs = new (std::nothrow) MVector<GlyphRecord>(128 * sizeof(GlyphRecord), 256 * sizeof(GlyphRecord), 1.0f);
    entry.outline = new (std::nothrow) ShapeClass();
    entry.kerning = new (std::nothrow) MVector<KerningPair>(128 * sizeof(KerningPair), 256 * sizeof(KerningPair), 1.0f);
    entry.useCount = useCount;
    entry.openCount = openCount;
    uint32_t now = Now();
    entry.stamp = now;
    // A font file's kerning is asked pair by pair; the pairs it lacks are
    // remembered (a system font's list is complete).
    if (source.kind == FONT_SOURCE_FILE) {
        // A failed allocation here is not fatal: with no bitmap, GetKerning simply asks the font
        // file again for each missing pair.
        entry.unkernedBits = static_cast<uint8_t*>(llMemAlloc(kFontUnkernedBytes));
        if (entry.unkernedBits) std::memset(entry.unkernedBits, 0, kFontUnkernedBytes);
    }
    auto freeParts = [&entry]() {
        delete entry.glyphs;
        delete entry.outline;
        delete entry.kerning;
        llMemFree(entry.unkernedBits);
    };
    // The entry is only usable when its glyph list, outline and kerning list are all allocated,
    // including both vectors' backing stores.
    if (!entry.glyphs || !entry.outline || !entry.kerning || !entry.glyphs->store || !entry.kerning->store) {
        freeParts();
        return -1;
    }
    entry.outline->force = 1;

    // The idle entry released longest ago (lowest index on ties).
    int32_t oldest = -1;
    uint32_t oldestAge = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const FontCacheEntry& e = entries[i];
        if (e.useCount != 0) continue;
        // Unsigned subtraction keeps the age right across a wrap of the clock: stamp 4294967000
        // and now 1000 give an age of 1296.
        uint32_t age = now - uint32_t(e.stamp);
        if (oldest < 0 || age > oldestAge) {
            oldest = int32_t(i);
            oldestAge = age;
        }
    }
    // An idle entry is reused when it has been unused longer than kFontEntryIdleMs or when the
    // table is full. Only entries with no users are candidates, so no live handle is invalidated,
    // and the reused slot's index becomes the new handle.
    if (oldest >= 0 && (oldestAge > kFontEntryIdleMs || entryCount >= entryLimit)) {
        FreeEntry(&entries[uint32_t(oldest)]);
        entries[uint32_t(oldest)] = entry;
        return oldest;
    }
    // When the table is full and every entry is in use, the open fails and the new parts are
    // freed.
    if (entryCount >= entryLimit) {
        freeParts();
        return -1;
    }
    if (entries.madd(entry) < 0) {
        freeParts();
        return -1;
    }
    // entryCount mirrors the vector's count so that ValidHandle and the searches see the appended
    // entry.
    entryCount = entries.count;
    return int32_t(entryCount - 1);
}

int32_t FontStore::Open(const char16_t* face, int32_t style, int32_t charset, FontInfo* info)
{
    if (!face || !info || !FontCharsetIsValid(charset)) return -1;
    // Keeps only the two low style bits, so other bits never split one face into separate entries.
    style &= 3;
    char16_t resolved[kFontFaceChars + 1];
    // The cache is keyed by the resolved name, so two requested names that resolve to the same
    // face share one entry.
    if (!ResolveFace(face, style, charset, resolved, 1)) return -1;
    // A face open already is only counted.
    for (int pass = 0; pass < 2; pass++) {
        // Pass 0 looks under the reader lock, so concurrent opens of a cached face do not block.
        // Pass 1 looks again under the writer lock, because another thread may have added the face
        // between the two locks. If the face is still absent, the writer lock from pass 1 stays
        // held through loading and AddEntry and is released at the end.
        if (!(pass ? EnterWrite() : EnterRead())) return -1;
        int32_t handle = FindEntry(resolved, style, charset);
        if (handle >= 0) {
            FontCacheEntry& entry = entries[uint32_t(handle)];
            AddCount(&entry.useCount, 1);
            AddCount(&entry.openCount, 1);
            *info = entry.info;
            // The caller's copy gets the name it asked for, not the one stored with the entry. The
            // limit is a byte count, twice the buffer's characters.
            llStrCopyNW(info->requestedName, face, 2 * (kFontFaceChars + 1));
            if (pass)
                LeaveWrite();
            else
                LeaveRead();
            return handle;
        }
        if (!pass) LeaveRead();
    }
    int32_t handle = -1;
    FontInfo opened;
    FontSource source;
    std::memset(&opened, 0, sizeof opened);
    std::memset(&source, 0, sizeof source);
    // System fonts are tried before font files, each only when its source flag is set. If no entry
    // can be made, the source is closed here, since nothing else owns it.
    if ((sourceFlags & FONT_SOURCE_SYSTEM_FONTS) && GdiFontOpen(resolved, style, charset, &opened, &source, 1)) {
        llStrCopyNW(opened.requestedName, face, 2 * (kFontFaceChars + 1));
        handle = AddEntry(opened, source, 1, 1);
        if (handle < 0)
            GdiFontClose(&source);
        else {
            FontCacheEntry& entry = entries[uint32_t(handle)];
            // Without its pairs the font still works, unkerned.
            if (!GdiKerningPairs(&entry.source, entry.kerning)) MVectorClear(entry.kerning);
        }
    } else if ((sourceFlags & FONT_SOURCE_FONT_FILES) && FontFileFind(resolved, style, charset, &opened, &source)) {
        llStrCopyNW(opened.requestedName, face, 2 * (kFontFaceChars + 1));
        handle = AddEntry(opened, source, 1, 1);
        if (handle < 0) FontFileClose(&source);
    } else {
        handle = -1;
    }
    // The result is the handle with the cached info, or -1 when neither source opened the face or
    // the table had no room.
    if (handle >= 0) {
        *info = entries[uint32_t(handle)].info;
    }
    LeaveWrite();
    return handle;
}

// Returns the use count left after this release, or -1 for a bad handle or an entry already at
// zero. openCount is not touched.
int32_t FontStore::Release(int32_t handle)
{
    if (!EnterRead()) return -1;
    int32_t result = -1;
    if (ValidHandle(handle)) {
        FontCacheEntry& entry = entries[uint32_t(handle)];
        int32_t count = __atomic_load_n(&entry.useCount, __ATOMIC_RELAXED);
        // The last release's time: the unused entry's age when entries
        // are evicted (under the writer lock, when no release runs).
        if (count > 0) __atomic_store_n(&entry.stamp, Now(), __ATOMIC_RELAXED);
        // A failed exchange reloads count. Two racing releases of an entry at 1 therefore leave it
        // at 0: one returns 0 and the other -1, and the count never goes negative.
        while (count > 0 && !__atomic_compare_exchange_n(&entry.useCount, &count, count - 1, true, __ATOMIC_RELAXED,
                                                         __ATOMIC_RELAXED)) {
        }
        if (count > 0) result = count - 1;
    }
    LeaveRead();
    return result;
}

namespace {

// Appends the entry's glyph to the font's shape and list; the index in the
// font's list, or -1.
int32_t CopyGlyph(const FontCacheEntry& entry, int32_t index, MVector<GlyphRecord>* fontGlyphs, ShapeClass* fontShape)
{
    // Copies the glyph's command run from the entry's outline into the font's shape. If any append
    // fails, the shape is cut back to its former length so no partial outline remains. The copied
    // record is rebased so that firstCommand points at its commands in the font's shape. The
    // caller holds a lock.
    const GlyphRecord& record = (*entry.glyphs)[uint32_t(index)];
    uint32_t first = fontShape->commands.count;
    for (uint32_t i = 0; i < record.commandCount; ++i) {
        if (fontShape->commands.madd(entry.outline->commands[record.firstCommand + i]) < 0) {
            fontShape->commands.store->mtruncate(first * uint32_t(sizeof(ShapeCommand)));
            fontShape->commands.count = first;
            return -1;
        }
    }
    GlyphRecord copy = record;
    copy.firstCommand = first;
    return GlyphInsert(fontGlyphs, copy);
}

}  // namespace

int32_t FontStore::GetGlyph(int32_t handle, uint32_t code, MVector<GlyphRecord>* fontGlyphs, ShapeClass* fontShape)
{
    // Codes are limited to 16 bits.
    if (code > 0xffff || !fontGlyphs || !fontShape) return -1;
    if (!EnterReadValid(handle)) return -1;
    FontCacheEntry* entry = &entries[uint32_t(handle)];
    int32_t found = GlyphFind(entry->glyphs, code);
    if (found >= 0) {
        int32_t result = CopyGlyph(*entry, found, fontGlyphs, fontShape);
        LeaveRead();
        return result;
    }
    // The list's length is noted so that, after relocking as writer, the list is only searched
    // again if another thread inserted glyphs in between; otherwise found is still -1 from the
    // miss.
    uint32_t length = entry->glyphs->count;
    LeaveRead();
    if (!EnterWriteValid(handle)) return -1;
    entry = &entries[uint32_t(handle)];
    if (entry->glyphs->count != length) found = GlyphFind(entry->glyphs, code);
    if (found < 0) {
        FontSourceGlyph glyph;
        int ok = 0;
        // The glyph is converted from its source into the entry's own outline and its record
        // inserted into the entry's list, so later calls take the reader-lock path. A failed
        // conversion returns -1.
        if (entry->source.kind == FONT_SOURCE_SYSTEM)
            ok = GdiGlyph(code, &glyph, entry->outline, &entry->source);
        else if (entry->source.kind == FONT_SOURCE_FILE)
            ok = FontFileGlyph(code, &glyph, entry->outline, &entry->source);
        if (ok) {
            GlyphRecord record;
            record.code = glyph.code;
            record.advance = glyph.advance;
            record.firstCommand = glyph.firstCommand;
            record.commandCount = glyph.commandCount;
            record.bounds = glyph.bounds;
            found = GlyphInsert(entry->glyphs, record);
        }
    }
    int32_t result = found >= 0 ? CopyGlyph(*entry, found, fontGlyphs, fontShape) : -1;
    LeaveWrite();
    return result;
}

// The advance comes from the cached glyph when present. Otherwise the source is asked under the
// writer lock, and that value is not cached. Returns 1 on success, else 0.
int FontStore::GetAdvance(int32_t handle, uint32_t code, int32_t* advance)
{
    if (code > 0xffff || !advance) return 0;
    if (!EnterReadValid(handle)) return 0;
    FontCacheEntry* entry = &entries[uint32_t(handle)];
    int32_t found = GlyphFind(entry->glyphs, code);
    if (found >= 0) {
        *advance = (*entry->glyphs)[uint32_t(found)].advance;
        LeaveRead();
        return 1;
    }
    LeaveRead();
    if (!EnterWriteValid(handle)) return 0;
    entry = &entries[uint32_t(handle)];
    int ok = 0;
    if (entry->source.kind == FONT_SOURCE_SYSTEM)
        ok = GdiGlyphAdvance(code, advance, &entry->source);
    else if (entry->source.kind == FONT_SOURCE_FILE)
        ok = FontFileGlyphAdvance(code, advance, &entry->source);
    LeaveWrite();
    return ok;
}

int FontStore::GetKerning(int32_t handle, uint32_t first, uint32_t second, int32_t* amount)
{
    if (first > 0xffff || second > 0xffff || !amount) return 0;
    if (!EnterReadValid(handle)) return 0;
    FontCacheEntry* entry = &entries[uint32_t(handle)];
    int32_t found = KerningFind(entry->kerning, first, second);
    if (found >= 0) {
        *amount = (*entry->kerning)[uint32_t(found)].amount;
        LeaveRead();
        return 1;
    }
    const int32_t kind = entry->source.kind;
    const uint32_t length = entry->kerning->count;
    const int latin = first < 256 && second < 256;
    // Latin pairs index the bitmap as first * 256 + second: 'A' (0x41) then 'V' (0x56) give bit
    // 0x4156 = 16726, which is byte 2090, bit 6.
    const uint32_t bit = (first << 8) | second;
    const int knownMissing = latin && entry->unkernedBits && (entry->unkernedBits[bit >> 3] & (1u << (bit & 7)));
    LeaveRead();
    // Pairs already known to be missing are answered without taking the writer lock.
    if (kind != FONT_SOURCE_FILE || knownMissing) return 0;
    if (!EnterWriteValid(handle)) return 0;
    entry = &entries[uint32_t(handle)];
    int32_t value = 0;
    int result = 0;
    if (!FontFileKerning(&entry->source, first, second, &value)) {
        // Only Latin pairs are remembered as missing; other pairs ask the file again each time.
        if (latin && entry->unkernedBits) entry->unkernedBits[bit >> 3] |= uint8_t(1u << (bit & 7));
    } else {
        result = 1;
        // The pair is inserted unless another thread added it while no lock was held. The search
        // is only repeated when the list grew meanwhile.
        if (entry->kerning->count == length || KerningFind(entry->kerning, first, second) < 0) {
            KerningPair pair;
            pair.amount = value;
            pair.first = uint16_t(first);
            pair.second = uint16_t(second);
            KerningInsert(entry->kerning, pair);
        }
        *amount = value;
    }
    LeaveWrite();
    return result;
}
