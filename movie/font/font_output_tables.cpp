// FontClass: the output tables (used glyphs in the order of their codes in
// the movie's code page, the code map and the kerning index list).
#include "movie/font/font.h"

#include "foundation/text_encoding.h"
#include "movie/font/glyph_list.h"

uint32_t FontClass::OutputCode(uint32_t code) const
{
    // Only the low 16 bits take part, so 0x10041 is converted as 0x41; codes above 0xffff
    // therefore never reach a code-page lookup.
    code &= 0xffffu;
    switch (codePage) {
    case FONT_CODEPAGE_ANSI: {
        // The replacement for characters that Windows-1252 cannot encode is the low byte of the
        // font's defaultChar.
        char replacement = char(uint32_t(info.defaultChar) & 0xffu);
        return uint8_t(llCharToCP1252(char16_t(code), replacement));
    }
    case FONT_CODEPAGE_SHIFT_JIS: {
        uint16_t standIn = llCharToSJISCode(char16_t(info.defaultChar), uint16_t(info.defaultChar & 0xff));
        return llCharToSJISCode(char16_t(code), standIn);
    }
    // Unicode output codes equal the character code.
    default: return code;
    }
}

int32_t FontClass::BuildOutputTables(int withKerning)
{
    // Built tables are kept until tablesBuilt is cleared elsewhere, so a second call does no work.
    if (tablesBuilt) return 1;
    MVectorClear(&outputGlyphs);
    MVectorClear(&codeMap);
    MVectorClear(&kerningIndex);
    wideOutputCodes = 0;
    for (uint32_t i = 0; i < glyphs.count; ++i) {
        if (!marks[i]) continue;
        uint32_t code = glyphs[i].code;
        uint32_t output = OutputCode(code);
        // Set when any used glyph needs more than one byte, as Shift-JIS double-byte codes or
        // Unicode codes above 255 do.
        if (output > 255) wideOutputCodes = 1;
        OutputGlyph entry = {i, uint16_t(output)};
        uint32_t at = outputGlyphs.count;
        // Glyphs arrive sorted by character code, and Unicode output equals the code, so appending
        // keeps the order; a code page can map a later code to a lower output, which needs an
        // insertion.
        if (codePage != FONT_CODEPAGE_UNICODE && at > 0 && output < outputGlyphs[at - 1].code) {
            // Kept sorted by output code: after the last entry whose code
            // is not above this one.
            at = 0;
            while (at < outputGlyphs.count && outputGlyphs[at].code <= output) at++;
            if (!MVectorInsertAt(&outputGlyphs, at)) return -1;
            outputGlyphs[at] = entry;
            // Entries at or after the insertion point moved up one. Example: with outputs 10 and
            // 30, a new 20 goes to index 1, and a map entry that pointed to 1 now points to 2.
            for (uint32_t m = 0; m < codeMap.count; ++m)
                if (codeMap[m].outputGlyph >= at) codeMap[m].outputGlyph++;
        } else if (outputGlyphs.madd(entry) < 0) {
            return -1;
        }
        // The map is appended in glyph order, so it stays sorted by character code, as FindCode
        // requires.
        CodeMapEntry map = {at, uint16_t(code)};
        if (codeMap.madd(map) < 0) return -1;
    }
    for (int32_t& output : latinOutput) output = -1;
    for (uint32_t m = codeMap.count; m-- > 0;)
        if (codeMap[m].code < 256) latinOutput[codeMap[m].code] = int32_t(codeMap[m].outputGlyph);
    if (withKerning) {
        for (uint32_t k = 0; k < kerning.count; ++k) {
            // A pair is indexed, by its position in the kerning list, only when both of its codes
            // are in the output tables.
            if (FindOutputGlyph(kerning[k].first, 1) >= 0 && FindOutputGlyph(kerning[k].second, 1) >= 0 &&
                kerningIndex.madd(k) < 0)
                return -1;
        }
    }
    tablesBuilt = 1;
    // The result is the number of used glyphs, or -1 when memory runs out.
    return int32_t(outputGlyphs.count);
}

namespace {

int32_t FindCode(const MVector<CodeMapEntry>& map, uint32_t code)
{
    uint32_t low = 0;
    uint32_t high = map.count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (map[middle].code < code)
            low = middle + 1;
        else
            high = middle;
    }
    // low is the first entry whose code is not below the requested one, so only an exact match
    // returns its output glyph.
    if (low < map.count && map[low].code == code) return int32_t(map[low].outputGlyph);
    return -1;
}

}  // namespace

// Map codes are 16 bits, so larger codes cannot be found.
int32_t FontClass::FindCodeOutput(uint32_t code) const { return code <= 0xffff ? FindCode(codeMap, code) : -1; }
