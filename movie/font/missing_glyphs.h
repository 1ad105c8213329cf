// The characters a text asked of its fonts that they lack (the font's
// default character stood in for each): counted, the first few kept in the
// order asked, each once, with the face of the first font that lacked one,
// so that the text's tag can name them in one warning.
#pragma once

#include <cstdint>

#include "movie/font/font_records.h"

class FontClass;

class MissingGlyphs {
public:
    static constexpr int kKept = 5;
    // The longest description: kKept + 1 times "'cc' (U+XXXXX), " and "...".
    static constexpr int kDescriptionChars = (kKept + 1) * 20 + 8;

    void Clear();
    // The glyph the font gave for the code (null: none): a glyph of
    // another code is a stand-in, and the code is noted.
    void Check(const FontClass* font, uint32_t code, const GlyphRecord* given);
    // How many characters were missing (each time asked).
    uint32_t Count() const { return count; }
    // The face name of the first font that lacked a character ("" none),
    // and whether fonts of other faces lacked some too.
    const char16_t* Face() const { return face; }
    bool OtherFaces() const { return otherFaces; }
    // The kept characters as "'日' (U+65E5), '本' (U+672C)", a control
    // character or a lone half of a surrogate pair by its code alone
    // ("U+000A"), a pair as one character, ", ..." after them when more
    // were missing.
    void Describe(char16_t* out, int bytes) const;

private:
    void Keep(uint32_t code);
    char16_t face[kFontFaceChars + 1] = {0};
    uint32_t codes[kKept] = {0};
    int kept = 0;
    bool more = false;  // another character beyond the kept ones
    bool otherFaces = false;
    uint32_t high = 0;  // the first half of a pair, waiting for its second
    uint32_t count = 0;
};

// A MissingGlyphs record made only when the first character is missing:
// nearly every text lacks none, and a movie may hold many thousands of texts.
// Read as a MissingGlyphs (an empty one until then).
class HeldMissingGlyphs {
public:
    HeldMissingGlyphs() = default;
    ~HeldMissingGlyphs() { Clear(); }
    HeldMissingGlyphs(const HeldMissingGlyphs&) = delete;
    HeldMissingGlyphs& operator=(const HeldMissingGlyphs&) = delete;

    // Nothing missing (the record goes).
    void Clear();
    // MissingGlyphs::Check; false when the record cannot be made (memory).
    bool Check(const FontClass* font, uint32_t code, const GlyphRecord* given);
    const MissingGlyphs& Get() const;
    operator const MissingGlyphs&() const { return Get(); }
    uint32_t Count() const { return Get().Count(); }

private:
    MissingGlyphs* held = nullptr;  // owned
};
