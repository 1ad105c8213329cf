// DefineFont2: a font character's used glyphs as Flash glyph shapes.
#include "swf/text_tag_encoders.h"

#include "foundation/text_encoding.h"
#include "movie/font/font.h"
#include "movie/swf_flags.h"
#include "swf/flash_writer.h"

namespace {

// Once the glyph table and shapes written with 2-byte offsets span this many bytes, DefineFont2
// writes them again with 4-byte offsets.
constexpr uint32_t kWideOffsetLimit = 65533;  // 0xFFFD: from here on 32-bit offsets

// Overwrites bytes already written at offset with value, least significant first (0x1234 over 2
// bytes gives 0x34, 0x12); with no buffer, or a range past the output's size, it writes nothing
// and the placeholder stays.
void Patch(FlashWriterClass* writer, uint32_t offset, uint32_t value, int bytes)
{
    MFileClass& out = writer->Output();
    uint8_t* data = out.mgetstartpointer();
    if (!data || uint64_t(offset) + uint32_t(bytes) > out.size) return;
    for (int i = 0; i < bytes; ++i) data[offset + uint32_t(i)] = uint8_t(value >> (8 * i));
}

// One glyph's outline commands as a SHAPE with one fill style.
void WriteGlyphShape(FlashWriterClass* writer, const FontClass* font, const GlyphRecord& glyph)
{
    // Each glyph is its own byte-aligned SHAPE: 1 fill-index bit holds indices 0 and 1, and no
    // line styles are used, so 0 line bits.
    writer->BeginBits();
    writer->WriteBits(1, 4);  // NumFillBits
    writer->WriteBits(0, 4);  // NumLineBits
    writer->ResetPen();
    const ShapeClass& outline = font->outline;
    uint32_t end = glyph.firstCommand + glyph.commandCount;
    // A glyph range that runs past the outline is cut at its last command; an empty range writes
    // no style change, only the end record.
    if (end > outline.CommandCount()) end = outline.CommandCount();
    for (uint32_t i = glyph.firstCommand; i < end; ++i) {
        const ShapeCommand& c = outline.CommandAt(i);
        if (i == glyph.firstCommand) {
            // The first record selects fill style 1 and, for a MOVE, moves.
            int move = c.type == ShapeCommand::MOVE;
            // When the first command is not a MOVE, the record only sets fill1 and the first edge
            // starts from the reset pen at 0,0.
            writer->WriteStyleChange(move, move ? c.v[0] : 0, move ? c.v[1] : 0, 0, 0, -1, 0, 1, -1, 1, 1, 0);
            // The leading MOVE is already in the style change, so the switch below must not write
            // it again.
            if (move) continue;
        }
        switch (c.type) {
        // A later MOVE writes a move-only style change (no style set), so fill1 stays selected.
        case ShapeCommand::MOVE: writer->WriteStyleChange(1, c.v[0], c.v[1], 0, 0, -1, 0, 1, -1, 0, 1, -1); break;
        case ShapeCommand::LINE: writer->LineTo(c.v[0], c.v[1]); break;
        case ShapeCommand::CURVE2: writer->CurveTo(c.v[0], c.v[1], c.v[2], c.v[3]); break;
        case ShapeCommand::CURVE3: writer->CubicTo(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]); break;
        default: break;
        }
    }
    writer->WriteBits(0, 6);  // end record
    // FlushBits pads the end record to a byte, so the next glyph's offset falls on a byte
    // boundary.
    writer->FlushBits();
}

// The offset table, the glyph shapes and CodeTableOffset; the distance
// from the table's start to the end of the shapes.
uint32_t WriteGlyphs(FlashWriterClass* writer, const FontClass* font, int wide)
{
    const uint32_t count = font->OutputGlyphCount();
    const uint32_t entry = wide ? 4 : 2;
    const uint32_t table = writer->Position();
    // count + 1 zero placeholders: 3 glyphs with 2-byte entries take 8 bytes, so the first shape's
    // offset is 8.
    for (uint32_t i = 0; i <= count; ++i) {  // the offsets and CodeTableOffset
        if (wide)
            writer->WriteU32(0);
        else
            writer->WriteU16(0);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Each offset is patched, relative to the table start, just before its shape is written.
        Patch(writer, table + i * entry, writer->Position() - table, int(entry));
        const OutputGlyph& out = font->OutputGlyphAt(i);
        WriteGlyphShape(writer, font, font->GlyphAt(out.glyph));
    }
    return writer->Position() - table;
}

}  // namespace

// Version 6 and later are always Unicode; below it the Shift-JIS flag picks Shift-JIS, and any
// other font, or a null one, ANSI.
int32_t FontCodePageFor(const FontClass* font, int32_t version)
{
    if (version >= 6) return FONT_CODEPAGE_UNICODE;
    return (font && (font->genericFlags & FONT_FLAG_SHIFT_JIS)) ? FONT_CODEPAGE_SHIFT_JIS : FONT_CODEPAGE_ANSI;
}

int DefineFont2(FlashWriterClass* writer, uint32_t id, FontClass* font)
{
    if (!writer || !font) return 0;
    // The tables follow the code page the movie's version demands; tables
    // built for another one are built again.
    font->SetCodePage(FontCodePageFor(font, writer->version));
    if (font->BuildOutputTables(1) < 0) return 0;
    const uint32_t count = font->OutputGlyphCount();
    const int32_t mode = font->codePage;

    // The name in the font's code page (at most 254 bytes).
    char name[255];
    // The default character, cut to 16 bits, stands in for name characters the code page lacks,
    // with '?' (0x3f) passed as its own fallback.
    const uint32_t standIn = uint32_t(font->info.defaultChar) & 0xffffu;
    int length;
    if (mode == FONT_CODEPAGE_ANSI)
        length = llStrConvertAW(name, font->info.requestedName, 255, llCharToCP1252(char16_t(standIn), '?'));
    else if (mode == FONT_CODEPAGE_SHIFT_JIS)
        length = llStrConvertSJISW(name, font->info.requestedName, 255, llCharToSJISCode(char16_t(standIn), 0x3f));
    else
        length = llStrConvertU8W(name, font->info.requestedName, 255);
    if (length < 0) length = 0;
    if (length > 254) length = 254;

    uint32_t flags = 0;
    if (count > 0 && (font->genericFlags & FONT_FLAG_NEEDS_LAYOUT)) flags |= FONT2_HAS_LAYOUT;
    if (mode == FONT_CODEPAGE_SHIFT_JIS) flags |= FONT2_SHIFT_JIS;
    if (mode == FONT_CODEPAGE_UNICODE) flags |= FONT2_SMALL_TEXT;
    if ((font->genericFlags & FONT_FLAG_PIXEL_ALIGN) && writer->version >= 6) flags |= FONT2_SMALL_TEXT;
    if (mode == FONT_CODEPAGE_ANSI) flags |= FONT2_ANSI;
    // One code above 255 makes every code in the code table a u16, even a code such as 65.
    for (uint32_t i = 0; i < count; ++i)
        if (font->OutputGlyphAt(i).code > 255) flags |= FONT2_WIDE_CODES;
    if (font->info.style & FONT_STYLE_ITALIC) flags |= FONT2_ITALIC;
    if (font->info.style & FONT_STYLE_BOLD) flags |= FONT2_BOLD;

    writer->BeginTag(SWF_DEFINE_FONT2);
    writer->WriteU16(SwfCapId(id));
    // Kept so the flags byte can be rewritten once the offset width is known.
    const uint32_t flagsAt = writer->Position();
    writer->FlushByte(flags);
    writer->FlushByte(uint32_t(font->languageCode) & 0xff);
    writer->FlushByte(uint32_t(length));
    writer->WriteBytes(name, uint32_t(length));
    writer->WriteU16(count);

    const uint32_t table = writer->Position();
    int wide = 0;
    // Narrow offsets are tried first. If table and shapes reach 65533 bytes, say 70000, the output
    // is cut back to the table start, the flags gain FONT2_WIDE_OFFSETS and the glyphs are written
    // again with 4-byte entries.
    uint32_t shapesEnd = WriteGlyphs(writer, font, 0);
    if (shapesEnd >= kWideOffsetLimit) {
        writer->Truncate(table);
        wide = 1;
        flags |= FONT2_WIDE_OFFSETS;
        Patch(writer, flagsAt, flags, 1);
        shapesEnd = WriteGlyphs(writer, font, 1);
    }
    // CodeTableOffset, the last table entry, points from the table start to the end of the shapes,
    // where the code table follows.
    Patch(writer, table + count * (wide ? 4 : 2), shapesEnd, wide ? 4 : 2);

    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = font->OutputGlyphAt(i).code;
        if (flags & FONT2_WIDE_CODES)
            writer->WriteU16(code);
        else
            writer->FlushByte(code & 0xff);
    }
    if (flags & FONT2_HAS_LAYOUT) {
        writer->WriteU16(uint32_t(font->info.ascent) & 0xffff);
        writer->WriteU16(uint32_t(font->info.descent) & 0xffff);
        writer->WriteU16(uint32_t(font->info.leading) & 0xffff);
        for (uint32_t i = 0; i < count; ++i)
            writer->WriteU16(uint32_t(font->GlyphAt(font->OutputGlyphAt(i).glyph).advance) & 0xffff);
        for (uint32_t i = 0; i < count; ++i) {
            // Nbits 00001 and four 1-bit zeros make 9 bits, padded to 2 bytes.
            writer->FlushByte(0x08);  // an empty RECT: Nbits 1, four 0 values
            writer->FlushByte(0x00);
        }
        writer->WriteU16(0);  // KerningCount
    }
    writer->EndTag();
    // Failed is sticky, so a write lost anywhere in the movie so far makes this 0.
    return writer->Failed() ? 0 : 1;
}
