// FontClass: the font character (kind 4). It holds the glyphs that the
// texts and text fields of one movie use: each glyph's code, advance, bounds
// and outline, the kerning pairs, and a mark per glyph telling whether the
// movie uses it. A font is either opened on a face through a FontStore, from
// which glyphs and kerning amounts come on demand, or filled directly with
// outlines (<Font> markup, imported Flash fonts). Before output it builds its
// output tables: the used glyphs in the order of their codes in the movie's
// code page.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/mvector.h"
#include "movie/font/font_records.h"
#include "movie/movie_object.h"
#include "movie/shape.h"

class FontStore;
class MHashClass;

class FontClass : public MovieObjectClass {
public:
    // A font on the given store (which it shares while it lives), or, with
    // null, on a private store it creates when it is first opened.
    explicit FontClass(FontStore* store = nullptr);
    ~FontClass() override;

    // Slot 1: releases the store handle, clears the alias, empties glyphs,
    // outline, kerning, marks and output tables, clears the flags, the
    // code-page mode and GenericFlags.
    void Clear() override;
    // Slot 2: {4, CRC of (name hash, style, charset), 0}; returns 1.
    int ComputeKey() override;
    // Slot 3: BuildOutputTables without kerning.
    int Prepare() override;
    // Slot 5.
    void Dump(FILE* stream, int level) override;

    // 1 on success, 0 when the face cannot be had.
    int Open(const char16_t* face, int32_t style, int32_t charset, int loadDefault);
    // For fonts built from outlines; 1 (the handle is -1).
    int SetInfo(const char16_t* name, int32_t style, int32_t charset, int32_t ascent, int32_t descent, int32_t leading,
                int32_t defaultChar);

    // advance kFontAdvanceFromStore: keep the old one / ask the store.
    // bounds null: the copied points' bounds. shape null: no outline.
    // The glyph's index, or -1.
    int32_t AddGlyph(uint32_t code, int32_t advance, const Rect* bounds, const ShapeClass* shape, uint32_t firstCommand,
                     uint32_t commandCount);
    int AddKerning(uint32_t first, uint32_t second, int32_t amount);

    // Loads the glyph from the store when the font lacks it; with fallback
    // the default character stands in. Null when nothing. A code below 256
    // that was found before is answered here from latinSlots: a text asks
    // for each of its glyphs several times (measured, laid down, marked).
    GlyphRecord* GetGlyph(uint32_t code, int fallback)
    {
        if (code < 256) {
            const uint32_t slot = latinSlots[code];
            if (slot < glyphs.count && glyphs.data[slot].code == code) return glyphs.data + slot;
        }
        return GetGlyphLookedUp(code, fallback);
    }
    GlyphRecord* FindGlyph(uint32_t code, int fallback);
    int32_t FindGlyphIndex(uint32_t code, int fallback);
    int GetGlyphBounds(uint32_t code, int fallback, Rect* out);
    // 1 and the amount of the pair, else 0. A pair of codes below 256 that
    // the store has no kerning for costs a bit test here (no list holds
    // such a pair: AddKerning clears its bit).
    int GetKerning(uint32_t first, uint32_t second, int32_t* amount)
    {
        if (unkernedLatin && first < 256 && second < 256) {
            const uint32_t bit = (first << 8) | second;
            if (unkernedLatin[bit >> 3] & (1u << (bit & 7))) return 0;
        }
        return GetKerningLookedUp(first, second, amount);
    }
    // Index of the glyph loaded from the store, or -1.
    int32_t LoadGlyph(uint32_t code);

    // GetGlyph, and the glyph marked as used: its index, or -1.
    int32_t MarkGlyph(uint32_t code, int fallback)
    {
        const GlyphRecord* record = GetGlyph(code, fallback);
        if (!record) return -1;
        const uint32_t index = uint32_t(record - glyphs.data);
        marks.data[index] = 1;
        return int32_t(index);
    }
    int MarkString(const char16_t* text, int fallback);
    int MarkLatin();
    int32_t MarkAll();

    // Characters of text that fit into maximumWidth (twips); the steps go to
    // advances when given, their sum to *width. -1 when a glyph is missing.
    // With mark, every character of the text is marked as used in the same
    // walk (MarkString), those past the width too, and a glyph missing
    // among them is -1 as well.
    int32_t MeasureString(const char16_t* text, int32_t size, int fallback, int32_t spacing, int32_t maximumWidth,
                          int32_t* advances, int32_t* width, int mark = 0);

    // The output glyph count when the tables are built, 1 when they were
    // already built, -1 when memory runs out.
    int32_t BuildOutputTables(int withKerning);
    // The output glyph of the code (with fallback, of the default character
    // when the code has none), -1 when there is none. While the tables are
    // built a code below 256 is answered from latinOutput.
    int32_t FindOutputGlyph(uint32_t code, int fallback) const
    {
        const int32_t found = tablesBuilt && code < 256 ? latinOutput[code] : FindCodeOutput(code);
        return found >= 0 || !fallback ? found : FindOutputGlyph(uint32_t(info.defaultChar) & 0xffffu, 0);
    }
    uint32_t OutputCode(uint32_t code) const;
    // The code page the font's texts are written in (FontCodePage). A
    // change drops the output tables, so the next Prepare builds them in
    // the new code page's order and codes.
    void SetCodePage(int32_t mode);

    static void MakeKey(ObjectKey* key, const char16_t* name, int32_t style, int32_t charset);

    // --- read access for encoders and layout ------------------------------
    uint32_t GlyphCount() const { return glyphs.count; }
    const GlyphRecord& GlyphAt(uint32_t i) const { return glyphs[i]; }
    int IsGlyphUsed(uint32_t i) const { return i < marks.count && marks[i] != 0; }
    uint32_t OutputGlyphCount() const { return outputGlyphs.count; }
    const OutputGlyph& OutputGlyphAt(uint32_t i) const { return outputGlyphs[i]; }
    uint32_t KerningCount() const { return kerning.count; }
    const KerningPair& KerningAt(uint32_t i) const { return kerning[i]; }
    int32_t Handle() const { return handle; }
    FontStore* Store() const { return store; }

    // --- fields, in this order -------------------------------------------
    FontInfo info;
    MVector<GlyphRecord> glyphs;
    ShapeClass outline;
    MVector<KerningPair> kerning;
    FontStore* store;        // shared (FontStore::Share) while the font lives
    int32_t ownsStore;       // the store is the font's private one
    int32_t handle;          // store handle, -1 when not open in a store
    MVector<uint8_t> marks;  // 1 per glyph used by the movie
    MVector<OutputGlyph> outputGlyphs;
    MVector<CodeMapEntry> codeMap;
    MVector<uint32_t> kerningIndex;  // indices into kerning
    int32_t wideCodes;               // a glyph code of 256 or more was added or loaded
    int32_t languageCode;
    int32_t tablesBuilt;
    int32_t codePage;         // FontCodePage; change it through SetCodePage
    int32_t wideOutputCodes;  // an output code exceeds 255
    int32_t genericFlags;     // FontGenericFlags
    // Pairs the store was asked for and has no kerning for, so that a text
    // asks the store once per pair rather than once per character (owned,
    // made on the first such answer; keys first << 16 | second). Pairs of
    // two codes below 256 are kept in unkernedLatin instead.
    MHashClass* unkerned;
    // One bit per pair of codes below 256 (bit first << 8 | second) that the
    // store has no kerning for: a text's every pair costs a bit test (owned
    // 8 KiB, made on the first such answer).
    uint8_t* unkernedLatin;
    // The last index found for each code below 256, checked against the
    // glyph's code before it is used (an insertion moves the glyphs after
    // it, and the list may change from outside).
    uint32_t latinSlots[256];
    // The output glyph of each code below 256 (-1 none), filled when the
    // output tables are built and read only while they are: a text looks
    // up every one of its characters when it is written.
    int32_t latinOutput[256];

private:
    // The code map's output glyph for the code, -1 when it has none.
    int32_t FindCodeOutput(uint32_t code) const;
    // GlyphFind on the glyphs, through latinSlots for codes below 256.
    int32_t FindIndex(uint32_t code);
    // GetGlyph past its answer from latinSlots.
    GlyphRecord* GetGlyphLookedUp(uint32_t code, int fallback);
    // GetKerning past its bit test: the font's pairs, then the store.
    int GetKerningLookedUp(uint32_t first, uint32_t second, int32_t* amount);
    int32_t InsertGlyph(const GlyphRecord& record);
    void ClearLists();
};

// Style bits from a style text: 1 when it contains "bold", 2 when it
// contains "italic" (case-insensitive), 3 for both.
int32_t llFontStyleFromStringW(const char16_t* text);
