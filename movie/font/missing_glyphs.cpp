// The characters a text's fonts lack, for its tag's warning.
#include "movie/font/missing_glyphs.h"

#include <new>

#include "foundation/formatter.h"
#include "foundation/string_functions.h"
#include "movie/font/font.h"

void MissingGlyphs::Clear()
{
    face[0] = 0;
    kept = 0;
    more = false;
    otherFaces = false;
    high = 0;
    count = 0;
}

void MissingGlyphs::Check(const FontClass* font, uint32_t code, const GlyphRecord* given)
{
    // The font had the code's own glyph: a first half still waiting is kept on its own, since no
    // second half followed it.
    if (given && given->code == code) {
        if (high) Keep(high);
        high = 0;
        return;
    }
    // The face is taken from the first font that lacks a character; a later font with a different
    // face name marks otherFaces.
    if (!count && font)
        llStrCopyNW(face, font->info.faceName, int(sizeof face));
    else if (font && !llStrCmpW(face, font->info.faceName))
        otherFaces = true;
    // Counted per call, so a surrogate pair adds two.
    ++count;
    // The two halves of a pair are one character.
    const uint32_t pending = high;
    high = 0;
    // A first half: an earlier unmatched one is kept alone, and this one waits for its partner.
    if (code >= 0xd800 && code < 0xdc00) {
        if (pending) Keep(pending);
        high = code;
        return;
    }
    if (pending && code >= 0xdc00 && code < 0xe000) {
        // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        Keep(0x10000 + ((pending - 0xd800) << 10) + (code - 0xdc00));
        return;
    }
    if (pending) Keep(pending);
    Keep(code);
}

void MissingGlyphs::Keep(uint32_t code)
{
    // Linear search is enough for at most kKept codes; a repeat is kept once.
    for (int i = 0; i < kept; ++i)
        if (codes[i] == code) return;
    if (kept < kKept)
        codes[kept++] = code;
    else
        more = true;
}

void MissingGlyphs::Describe(char16_t* out, int bytes) const
{
    if (bytes < 2) return;
    out[0] = 0;
    const uint32_t last = high;  // a first half that nothing followed
    // One pass more than kept, for a first half still waiting at the end; it is skipped when there
    // is none or the list is already full.
    for (int i = 0; i <= kept; ++i) {
        const uint32_t c = i < kept ? codes[i] : last;
        if (i == kept && (!last || kept == kKept)) break;
        char16_t one[32];
        // Controls (C0, DEL, C1), the line and paragraph separators and surrogate halves are shown
        // by code alone.
        const bool shown = c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0) && c != 0x2028 && c != 0x2029 &&
                           !(c >= 0xd800 && c < 0xe000);
        char16_t character[3] = {char16_t(c), 0, 0};
        // A code above 0xFFFF is written back as its two UTF-16 halves.
        if (c > 0xffff) {
            character[0] = char16_t(0xd800 + ((c - 0x10000) >> 10));
            character[1] = char16_t(0xdc00 + ((c - 0x10000) & 0x3ff));
        }
        if (shown)
            llStrFormatW(one, sizeof one, u"%ls'%ls' (U+%04X)", i ? u", " : u"", character, unsigned(c));
        else
            llStrFormatW(one, sizeof one, u"%lsU+%04X", i ? u", " : u"", unsigned(c));
        // Appending is bounded by the buffer's byte size.
        llStrCatNW(out, one, bytes);
    }
    if (more) llStrCatNW(out, u", ...", bytes);
}

void HeldMissingGlyphs::Clear()
{
    // The record is freed, so Get returns the shared empty record again.
    delete held;
    held = nullptr;
}

bool HeldMissingGlyphs::Check(const FontClass* font, uint32_t code, const GlyphRecord* given)
{
    if (!held) {
        // A glyph of the code itself changes nothing in an empty record.
        if (given && given->code == code) return true;
        // Allocation failure is reported as false instead of throwing.
        held = new (std::nothrow) MissingGlyphs();
        if (!held) return false;
    }
    held->Check(font, code, given);
    return true;
}

const MissingGlyphs& HeldMissingGlyphs::Get() const
{
    // One empty record shared by every holder that has no record yet.
    static const MissingGlyphs none;
    return held ? *held : none;
}
