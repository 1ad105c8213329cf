// FontClass: glyphs (added, loaded, found, marked), kerning and measuring.
#include "movie/font/font.h"

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/memory.h"
#include "foundation/mhash.h"
#include "movie/font/font_store.h"
#include "movie/font/glyph_list.h"

int32_t FontClass::InsertGlyph(const GlyphRecord& record)
{
    // GlyphFind gives the index of the code, or a negative value that GlyphInsertPosition turns
    // into the sorted position. A duplicate code returns the present index without overwriting
    // that glyph.
    int32_t found = GlyphFind(&glyphs, record.code);
    if (found >= 0) return found;
    uint32_t at = GlyphInsertPosition(found, glyphs.count);
    // The mark goes in first. When the glyph insertion then fails, the mark is removed again, so
    // marks and glyphs keep the same length.
    if (!MVectorInsertAt(&marks, at)) return -1;
    if (!MVectorInsertAt(&glyphs, at)) {
        marks.store->mdelete(at, at + 1);
        marks.count--;
        marks.store->mseek(marks.count);
        return -1;
    }
    glyphs[at] = record;
    marks[at] = 0;
    if (record.code >= 256) wideCodes = 1;
    return int32_t(at);
}

int32_t FontClass::LoadGlyph(uint32_t code)
{
    // Glyph codes are 16-bit, so larger codes cannot be held.
    if (handle < 0 || !store || code > 0xffff) return -1;
    uint32_t before = glyphs.count;
    int32_t index = store->GetGlyph(handle, code, &glyphs, &outline);
    if (index < 0) return -1;
    // The store may add the glyph to the list and the outline itself. A longer list means a new
    // glyph, which needs its mark inserted at the same index.
    if (glyphs.count != before) {
        if (!MVectorInsertAt(&marks, uint32_t(index))) {
            // Keep the lists parallel: the glyph goes again.
            glyphs.store->mdelete(uint32_t(index) * sizeof(GlyphRecord), (uint32_t(index) + 1) * sizeof(GlyphRecord));
            glyphs.count--;
            glyphs.store->mseek(glyphs.count * sizeof(GlyphRecord));
            return -1;
        }
        marks[uint32_t(index)] = 0;
    }
    // wideCodes is set even when the glyph was already in the list.
    if (code >= 256) wideCodes = 1;
    return index;
}

int32_t FontClass::AddGlyph(uint32_t code, int32_t advance, const Rect* bounds, const ShapeClass* shape,
                            uint32_t firstCommand, uint32_t commandCount)
{
    if (code > 0xffff) return -1;
    int32_t existing = GlyphFind(&glyphs, code);
    GlyphRecord record;
    std::memset(&record, 0, sizeof record);
    record.code = uint16_t(code);
    // An explicit advance wins. kFontAdvanceFromStore keeps the present glyph's advance, or else
    // asks the store; with no answer it falls back to kFontDefaultAdvance.
    if (advance != kFontAdvanceFromStore) {
        record.advance = advance;
    } else if (existing >= 0) {
        record.advance = glyphs[uint32_t(existing)].advance;
    } else {
        int32_t fromStore = 0;
        if (handle >= 0 && store && store->GetAdvance(handle, code, &fromStore))
            record.advance = fromStore;
        else
            record.advance = kFontDefaultAdvance;
    }
    // The copied commands are appended to the font's outline, and the glyph starts at the
    // outline's length before the copy.
    record.firstCommand = outline.CommandCount();
    if (shape) {
        uint32_t available = shape->CommandCount();
        uint32_t copied = 0;
        // Copying stops at the shape's end: with 10 commands, firstCommand 8 and commandCount 5,
        // only 2 are copied.
        for (uint32_t i = firstCommand; i < available && copied < commandCount; ++i, ++copied) {
            // On failure the outline is cut back to its length before the copy, so no partly
            // copied glyph remains, and the glyph list is untouched.
            if (outline.commands.madd(shape->CommandAt(i)) < 0) {
                outline.commands.store->mtruncate(record.firstCommand * sizeof(ShapeCommand));
                outline.commands.count = record.firstCommand;
                return -1;
            }
        }
        record.commandCount = copied;
        if (bounds)
            record.bounds = *bounds;
        else
            outline.CommandBounds(record.firstCommand, copied, &record.bounds);
        // Reversed bounds, or bounds still at the empty sentinel (a glyph with no points), become
        // a zero rectangle.
        if (record.bounds.xmin > record.bounds.xmax || record.bounds.ymin > record.bounds.ymax ||
            (record.bounds.xmin == kBoundsEmptyMin && record.bounds.xmax == kBoundsEmptyMax))
            llRectZero(&record.bounds);
    } else {
        llRectZero(&record.bounds);
    }
    // A present glyph is overwritten in place, so its index and its mark stay as they were.
    if (existing >= 0) {
        glyphs[uint32_t(existing)] = record;
        if (code >= 256) wideCodes = 1;
        return existing;
    }
    return InsertGlyph(record);
}

int32_t FontClass::FindIndex(uint32_t code)
{
    if (code < 256) {
        const uint32_t slot = latinSlots[code];
        // A slot counts only when the glyph there still has the code, since an insertion can shift
        // the glyphs.
        if (slot < glyphs.count && glyphs[slot].code == code) return int32_t(slot);
    }
    const int32_t found = GlyphFind(&glyphs, code);
    if (found >= 0 && code < 256) latinSlots[code] = uint32_t(found);
    return found;
}

int32_t FontClass::FindGlyphIndex(uint32_t code, int fallback)
{
    int32_t index = code <= 0xffff ? FindIndex(code) : -1;
    // The default character is masked to 16 bits before it is looked up in place of the missing
    // code.
    if (index < 0 && fallback) index = FindIndex(uint32_t(info.defaultChar) & 0xffffu);
    return index >= 0 ? index : -1;
}

GlyphRecord* FontClass::FindGlyph(uint32_t code, int fallback)
{
    int32_t index = FindGlyphIndex(code, fallback);
    return index >= 0 ? &glyphs[uint32_t(index)] : nullptr;
}

GlyphRecord* FontClass::GetGlyphLookedUp(uint32_t code, int fallback)
{
    // The order is: the font's own glyph, then the store, then the default character in the font,
    // then the default character from the store.
    int32_t index = code <= 0xffff ? FindIndex(code) : -1;
    if (index < 0) index = LoadGlyph(code);
    if (index < 0 && fallback) {
        uint32_t standIn = uint32_t(info.defaultChar) & 0xffffu;
        index = FindIndex(standIn);
        if (index < 0) index = LoadGlyph(standIn);
    }
    return index >= 0 ? &glyphs[uint32_t(index)] : nullptr;
}

int FontClass::GetGlyphBounds(uint32_t code, int fallback, Rect* out)
{
    GlyphRecord* record = GetGlyph(code, fallback);
    if (!record) return 0;
    *out = record->bounds;
    return 1;
}

int FontClass::GetKerningLookedUp(uint32_t first, uint32_t second, int32_t* amount)
{
    if (first > 0xffff || second > 0xffff) return 0;
    // The font's own pairs are checked before the store, so a pair added through AddKerning is
    // found here before the store is asked.
    int32_t found = KerningFind(&kerning, first, second);
    if (found >= 0) {
        *amount = kerning[uint32_t(found)].amount;
        return 1;
    }
    if (handle < 0 || !store) return 0;
    const bool latin = first < 256 && second < 256;
    const uint32_t bit = (first << 8) | second;
    // Both codes are at most 0xffff, so first in the high half and second in the low half gives a
    // distinct key for every pair.
    const int32_t key = int32_t((first << 16) | second);
    // Pairs of two Latin codes were already checked against the bitmap in GetKerning, so only
    // wider pairs are looked up in the hash here.
    if (!latin && unkerned && unkerned->mfind(key, nullptr)) return 0;
    int32_t value = 0;
    if (store->GetKerning(handle, first, second, &value)) {
        KerningPair pair;
        pair.amount = value;
        pair.first = uint16_t(first);
        pair.second = uint16_t(second);
        // The store's answer is kept in the kerning list, so the next lookup ends at KerningFind.
        // When the insert fails, the amount is still returned.
        KerningInsert(&kerning, pair);
        *amount = value;
        return 1;
    }
    // Remembered so that the store is not asked again; past the bound (or
    // without memory) the store is simply asked again next time.
    if (latin) {
        // The bitmap takes 256 * 256 / 8 = 8192 bytes. For 'A' (65) then 'V' (86), bit = 65 * 256
        // + 86 = 16726, which is byte 2090, bit 6.
        if (!unkernedLatin) unkernedLatin = static_cast<uint8_t*>(llMemAllocZero(256 * 256 / 8));
        if (unkernedLatin) unkernedLatin[bit >> 3] |= uint8_t(1u << (bit & 7));
        return 0;
    }
    constexpr uint32_t kMaxRemembered = 65536;
    // The hash holds at most 65536 pairs; after that, further misses are not remembered.
    if (unkerned && unkerned->mused() >= kMaxRemembered) return 0;
    if (!unkerned) {
        unkerned = new (std::nothrow) MHashClass(127, MHASH_KEY_INT, 0);
        // A table that reports it is not usable is discarded, and the pair is then not remembered.
        if (unkerned && !unkerned->mok()) {
            delete unkerned;
            unkerned = nullptr;
        }
        if (unkerned) unkerned->msetgrowth(2);
    }
    if (unkerned) unkerned->madd(key, 0);
    return 0;
}

int FontClass::AddKerning(uint32_t first, uint32_t second, int32_t amount)
{
    if (first > 0xffff || second > 0xffff) return 0;
    int32_t present = 0;
    // An existing pair is not replaced. Because GetKerning also asks the store, a pair the store
    // kerns returns 0 here and keeps the store's amount. The result is 1 only for a newly inserted
    // pair.
    if (GetKerning(first, second, &present)) return 0;
    KerningPair pair;
    pair.amount = amount;
    pair.first = uint16_t(first);
    pair.second = uint16_t(second);
    if (KerningInsert(&kerning, pair) < 0) return 0;
    // The pair is kerned now, though the store has no kerning for it.
    if (unkernedLatin && first < 256 && second < 256) {
        const uint32_t bit = (first << 8) | second;
        unkernedLatin[bit >> 3] = uint8_t(unkernedLatin[bit >> 3] & ~(1u << (bit & 7)));
    }
    return 1;
}

int FontClass::MarkString(const char16_t* text, int fallback)
{
    // Marking stops at the first character with no glyph and returns 0; the characters marked
    // before it stay marked. A null text gives 1.
    for (int i = 0; text && text[i]; ++i)
        if (MarkGlyph(text[i], fallback) < 0) return 0;
    return 1;
}

int FontClass::MarkLatin()
{
    // With fallback, a missing code marks the default glyph instead, so this gives 0 only when the
    // default glyph is missing too.
    for (uint32_t code = 32; code <= 255; ++code)
        if (MarkGlyph(code, 1) < 0) return 0;
    return 1;
}

int32_t FontClass::MarkAll()
{
    for (uint32_t i = 0; i < marks.count; ++i) marks[i] = 1;
    // The result is the glyph count, which matches marks.count because the two lists are kept
    // parallel.
    return int32_t(glyphs.count);
}

namespace {

// floor(units * size / 1024) held in the 32-bit range, as the double product
// gives it. An advance with its kerning is below 2^33 in size, so with a
// size below 2^20 the product stays below 2^53, where the double is exact
// and the shift gives the same floor.
int64_t ScaledStep(int64_t units, int32_t size)
{
    if (size >= -(1 << 20) && size <= (1 << 20)) {
        // The arithmetic shift floors negative products too: 1229 * 240 >> 10 = 288, and -100 *
        // 240 >> 10 = -24 (from -23.44).
        const int64_t scaled = (units * size) >> 10;
        return scaled > INT32_MAX ? INT32_MAX : scaled < INT32_MIN ? INT32_MIN : scaled;
    }
    // Larger sizes take the double path, and the result is clamped to the 32-bit range.
    double scaled = std::floor(double(units) * (double(size) / 1024.0));
    if (scaled > 2147483647.0) scaled = 2147483647.0;
    if (scaled < -2147483648.0) scaled = -2147483648.0;
    return int64_t(scaled);
}

}  // namespace

int32_t FontClass::MeasureString(const char16_t* text, int32_t size, int fallback, int32_t spacing,
                                 int32_t maximumWidth, int32_t* advances, int32_t* width, int mark)
{
    int64_t total = 0;
    int32_t fitted = 0;
    int full = 0;  // a character did not fit: the rest is only marked
    for (int i = 0; text && text[i]; ++i) {
        // Fallback lookups may load glyphs from the store here, so measuring can grow the glyph
        // list.
        GlyphRecord* record = GetGlyph(text[i], fallback);
        if (!record) {
            // On a missing glyph, *width holds the width measured up to that character.
            if (width) *width = int32_t(total);
            return -1;
        }
        // The mark is set before the width check, so characters past the width are marked as used
        // too.
        if (mark) marks.data[record - glyphs.data] = 1;
        if (full) continue;
        int64_t advance = record->advance;
        int32_t kern = 0;
        // Kerning is applied only when the next character is above 31, so the last character
        // (followed by 0) and control characters get none.
        if (text[i + 1] > 31 && GetKerning(text[i], text[i + 1], &kern)) advance += kern;
        int64_t step = int64_t(spacing) + ScaledStep(advance, size);
        // Without mark, the first character that does not fit ends the walk. With mark, the walk
        // goes on only to mark, and no later character is counted, even a narrower one. advances
        // is not written at or after that point.
        if (total + step > int64_t(maximumWidth)) {
            if (!mark) break;
            full = 1;
            continue;
        }
        // The step written to advances is clamped to 32 bits, while total stays 64-bit for the
        // width test.
        int32_t stored = step > INT32_MAX ? INT32_MAX : (step < INT32_MIN ? INT32_MIN : int32_t(step));
        if (advances) advances[i] = stored;
        total += step;
        fitted++;
    }
    if (width) *width = int32_t(total);
    return fitted;
}
