// A tiny TrueType font made by our own code for tests: square glyphs for
// chosen codes, a Unicode or symbol cmap, a 'kern' table with pairs in the
// order given, OS/2 code pages and a family name. 1024 units per em, so
// outline units are the layer's units.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fonttest {

struct TinyGlyph {
    uint16_t code;  // character code (symbol fonts: as stored, e.g. 0xF041)
    // Advance width for this glyph's hmtx entry; its left side bearing is always written as 0,
    // which matches the square's left edge at x = 0.
    uint16_t advance;
    // Only a positive size writes an outline; with zero or a negative size the glyph's loca entry
    // equals the previous one, so the glyph has no data.
    int16_t size;  // the square's side; 0 for an empty glyph
};

struct TinyKern {
    uint16_t left;  // character codes
    uint16_t right;
    int16_t value;
};

struct TinyFont {
    std::string family = "Korvanix Tiny";
    // Selects encoding 0 instead of 1 under platform 3, both for the cmap subtable and for the
    // single name record.
    bool symbol = false;
    // Sets the macStyle bold bit, weight 700 instead of 400, and the fsSelection bold bit instead
    // of the regular one.
    bool bold = false;
    uint32_t codePages = 1;  // Latin 1
    // Written only into head; advances, sizes and the vertical metrics are used as given and are
    // not scaled.
    uint16_t unitsPerEm = 1024;
    int16_t ascender = 800;
    int16_t descender = -200;
    std::vector<TinyGlyph> glyphs;
    std::vector<TinyKern> kerning;
};

class TinyFontWriter {
public:
    // Lays out every table in memory, then a table directory ahead of them, and returns the whole
    // file as one byte string.
    static std::string Build(const TinyFont& font)
    {
        std::vector<Table> tables;
        // Glyph id 0 is the empty .notdef, so the glyph at index i of font.glyphs gets id i + 1 in
        // the cmap, hmtx and kern tables.
        uint16_t count = uint16_t(font.glyphs.size() + 1);
        // glyf and loca (long offsets): .notdef is empty.
        Bytes glyf;
        Bytes loca;
        // loca holds count + 1 offsets: these two zeros are the start and end of .notdef, and each
        // loop pass appends the end of one more glyph.
        loca.U32(0);
        loca.U32(0);
        for (const TinyGlyph& g : font.glyphs) {
            // One contour of four on-curve points with bounds (0,0)-(size,size); for size 600 this
            // is 34 bytes, padded to 36.
            if (g.size > 0) {
                glyf.S16(1);
                glyf.S16(0);
                glyf.S16(0);
                glyf.S16(g.size);
                glyf.S16(g.size);
                glyf.U16(3);  // last point of the contour
                glyf.U16(0);  // no instructions
                // Flag 0x01 marks a point on the curve with no short or repeat bits, so each
                // coordinate follows as a full 16-bit delta.
                for (int i = 0; i < 4; ++i) glyf.U8(0x01);
                const int16_t xs[] = {0, 0, g.size, 0};  // deltas: (0,0) (0,s) (s,s) (s,0)
                const int16_t ys[] = {0, g.size, 0, int16_t(-g.size)};
                for (int16_t x : xs) glyf.S16(x);
                for (int16_t y : ys) glyf.S16(y);
                while (glyf.data.size() % 4) glyf.U8(0);
            }
            // The end of this glyph is also where the next glyph starts.
            loca.U32(uint32_t(glyf.data.size()));
        }
        Bytes head;
        head.U32(0x00010000);
        head.U32(0x00010000);
        head.U32(0);
        head.U32(0x5F0F3CF5);
        head.U16(0x000B);
        head.U16(font.unitsPerEm);
        for (int i = 0; i < 4; ++i) head.U32(0);  // created, modified
        head.S16(0);
        head.S16(font.descender);
        head.S16(1024);
        head.S16(font.ascender);
        head.U16(font.bold ? 1 : 0);  // macStyle
        // Lowest readable size 8 and direction hint 2, followed by index format 1, which is why
        // loca stores 32-bit offsets.
        head.U16(8);
        head.S16(2);
        head.S16(1);  // long loca
        head.S16(0);
        Bytes hhea;
        hhea.U32(0x00010000);
        hhea.S16(font.ascender);
        hhea.S16(font.descender);
        hhea.S16(0);
        hhea.U16(2048);
        hhea.S16(0);
        hhea.S16(0);
        hhea.S16(1024);
        hhea.S16(1);
        hhea.S16(0);
        hhea.S16(0);
        for (int i = 0; i < 4; ++i) hhea.S16(0);
        hhea.S16(0);
        // Every glyph, .notdef included, gets a full advance and bearing pair in hmtx.
        hhea.U16(count);
        Bytes maxp;
        maxp.U32(0x00010000);
        maxp.U16(count);
        maxp.U16(4);
        maxp.U16(1);
        // All ten fields after maxContours are zero except the third, the zone count, which is 1.
        for (int i = 0; i < 10; ++i) maxp.U16(i == 2 ? 1 : 0);
        maxp.U16(0);
        Bytes hmtx;
        hmtx.U16(500);
        hmtx.S16(0);
        for (const TinyGlyph& g : font.glyphs) {
            hmtx.U16(g.advance);
            hmtx.S16(0);
        }
        Bytes os2;
        os2.U16(1);
        os2.S16(500);
        os2.U16(font.bold ? 700 : 400);
        os2.U16(5);
        os2.U16(0);
        for (int i = 0; i < 10; ++i) os2.S16(0);  // sub-, superscript, strikeout
        os2.S16(0);                               // family class
        for (int i = 0; i < 10; ++i) os2.U8(0);   // panose
        for (int i = 0; i < 4; ++i) os2.U32(0);   // unicode ranges
        os2.U8('K');
        os2.U8('O');
        os2.U8('R');
        os2.U8('V');
        os2.U16(font.bold ? 0x20 : 0x40);  // fsSelection
        os2.U16(0x20);
        os2.U16(0xFFFF);
        os2.S16(font.ascender);
        os2.S16(font.descender);
        os2.S16(0);
        // Win ascent and descent are both positive, so the default descender of -200 is written as
        // 200.
        os2.U16(uint16_t(font.ascender));
        os2.U16(uint16_t(-font.descender));
        os2.U32(font.codePages);
        os2.U32(0);
        Bytes name;
        std::u16string family(font.family.begin(), font.family.end());
        name.U16(0);
        name.U16(1);
        // The string data starts after the 6-byte header and the one 12-byte record.
        name.U16(6 + 12);
        name.U16(3);
        name.U16(font.symbol ? 0 : 1);
        name.U16(0x409);
        name.U16(1);
        // Each byte of the family became one 16-bit unit, so the length is twice the byte count.
        name.U16(uint16_t(family.size() * 2));
        name.U16(0);
        for (char16_t c : family) name.U16(c);
        Bytes post;
        post.U32(0x00030000);
        for (int i = 0; i < 7; ++i) post.U32(0);
        Bytes cmap;
        cmap.U16(0);
        cmap.U16(1);
        cmap.U16(3);
        cmap.U16(font.symbol ? 0 : 1);
        cmap.U32(12);
        // One single-code segment per glyph, plus the closing 0xFFFF segment that format 4
        // requires.
        uint16_t segments = uint16_t(font.glyphs.size() + 1);
        cmap.U16(4);
        // Seven 16-bit header fields (14 bytes), a 2-byte pad and four arrays of 2 * segments
        // bytes each.
        cmap.U16(uint16_t(16 + 8 * segments));
        cmap.U16(0);
        cmap.U16(uint16_t(segments * 2));
        uint16_t range = 2;
        uint16_t selector = 0;
        // Ends with range equal to 2 * the largest power of two not above segments; for example, 5
        // segments give range 8, selector 2 and shift 10 - 8 = 2.
        while (range * 2 <= segments * 2) {
            range = uint16_t(range * 2);
            selector++;
        }
        cmap.U16(range);
        cmap.U16(selector);
        cmap.U16(uint16_t(segments * 2 - range));
        // Segments must rise: the glyphs are given in rising code order.
        for (const TinyGlyph& g : font.glyphs) cmap.U16(g.code);
        cmap.U16(0xFFFF);
        cmap.U16(0);
        for (const TinyGlyph& g : font.glyphs) cmap.U16(g.code);
        cmap.U16(0xFFFF);
        // Each segment maps code + delta, modulo 65536, to glyph i + 1: 'A' (0x41) listed first
        // gets delta 0xFFC0, and 0x41 + 0xFFC0 wraps to 1.
        for (size_t i = 0; i < font.glyphs.size(); ++i) cmap.U16(uint16_t(i + 1 - font.glyphs[i].code));
        // The closing segment's delta of 1 wraps 0xFFFF to glyph 0.
        cmap.U16(1);
        for (uint16_t i = 0; i < segments; ++i) cmap.U16(0);
        tables.push_back({"OS/2", os2});
        tables.push_back({"cmap", cmap});
        tables.push_back({"glyf", glyf});
        tables.push_back({"head", head});
        tables.push_back({"hhea", hhea});
        tables.push_back({"hmtx", hmtx});
        // Written only when pairs exist; pushing it between hmtx and loca keeps the directory in
        // ascending tag byte order, with 'O' sorting before the lowercase tags.
        if (!font.kerning.empty()) {
            Bytes kern;
            kern.U16(0);
            kern.U16(1);
            kern.U16(0);
            // 14 bytes of subtable header plus 6 per pair; coverage 0x0001 marks a horizontal
            // format 0 subtable, and the three search fields are left 0.
            kern.U16(uint16_t(14 + 6 * font.kerning.size()));
            kern.U16(0x0001);
            kern.U16(uint16_t(font.kerning.size()));
            kern.U16(0);
            kern.U16(0);
            kern.U16(0);
            for (const TinyKern& k : font.kerning) {
                // Pairs keep the given order and any duplicates, and a code without a glyph
                // becomes glyph 0.
                kern.U16(GlyphOf(font, k.left));
                kern.U16(GlyphOf(font, k.right));
                kern.S16(k.value);
            }
            tables.push_back({"kern", kern});
        }
        tables.push_back({"loca", loca});
        tables.push_back({"maxp", maxp});
        tables.push_back({"name", name});
        tables.push_back({"post", post});

        Bytes file;
        file.U32(0x00010000);
        file.U16(uint16_t(tables.size()));
        // searchRange 128 and entrySelector 3 describe 8 directory entries, which fits the 10 or
        // 11 tables built here; rangeShift then comes to 32 or 48.
        file.U16(128);
        file.U16(3);
        file.U16(uint16_t(tables.size() * 16 - 128));
        // Table data starts right after the 12-byte header and the 16-byte directory entry of each
        // table.
        uint32_t offset = uint32_t(12 + 16 * tables.size());
        for (Table& t : tables) {
            for (char c : t.tag) file.U8(uint8_t(c));
            // Checksums are left as 0.
            file.U32(0);
            file.U32(offset);
            // The recorded length is the unpadded size, so it is taken before the padding below;
            // the next offset then advances by the padded size, which keeps every table 4-byte
            // aligned.
            file.U32(uint32_t(t.bytes.data.size()));
            while (t.bytes.data.size() % 4) t.bytes.U8(0);
            offset += uint32_t(t.bytes.data.size());
        }
        for (const Table& t : tables) file.data += t.bytes.data;
        return file.data;
    }

    static bool Write(const TinyFont& font, const std::string& path)
    {
        std::ofstream out(path, std::ios::binary);
        std::string bytes = Build(font);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // False when the file could not be opened or written; Build runs even in that case.
        return bool(out);
    }

private:
    // Appends integers big-endian; S16 writes the two's-complement bit pattern through U16.
    struct Bytes {
        std::string data;
        void U8(uint8_t v) { data.push_back(char(v)); }
        void U16(uint16_t v)
        {
            U8(uint8_t(v >> 8));
            U8(uint8_t(v));
        }
        void S16(int16_t v) { U16(uint16_t(v)); }
        void U32(uint32_t v)
        {
            U16(uint16_t(v >> 16));
            U16(uint16_t(v));
        }
    };
    struct Table {
        std::string tag;
        Bytes bytes;
    };
    // Linear search for the first glyph with this code; returns its id (index + 1), or 0 when no
    // glyph has the code.
    static uint16_t GlyphOf(const TinyFont& font, uint16_t code)
    {
        for (size_t i = 0; i < font.glyphs.size(); ++i)
            if (font.glyphs[i].code == code) return uint16_t(i + 1);
        return 0;
    }
};

}  // namespace fonttest
