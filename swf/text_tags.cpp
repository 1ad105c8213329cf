// DefineText / DefineText2 and DefineEditText: static texts and text fields.
#include "swf/text_tag_encoders.h"

#include <cstdint>

#include "foundation/numbers.h"
#include "foundation/text_encoding.h"
#include "movie/font/font.h"
#include "movie/swf_flags.h"
#include "swf/flash_writer.h"
#include "movie/text/text.h"
#include "movie/text/text_field.h"

namespace {

// A text height for its 16-bit field: held at 0 or 65535 rather than cut to
// its low bits (the characters keep their heights in range already; a scaled
// height may round down to 0).
uint32_t HeightField(int32_t height)
{
    // Clamps to the range 0..kTextMaxHeight rather than keeping the low bits.
    return height < 0 ? 0u : height > kTextMaxHeight ? uint32_t(kTextMaxHeight) : uint32_t(height);
}

// The glyph count is a 7-bit field, so 127 is the most one record can hold.
constexpr uint32_t kMaxGlyphsPerRecord = 127;
// The height a record carries when a font change comes without any height command before it.
constexpr int32_t kTextStartHeight = 200;

// Values written into the text records, scaled for DefineTextScaled.
struct TextScale {
    int scaled;
    double s;
    // When scaled, the product is floored rather than truncated. Example: s 0.5 and value -3 gives
    // floor(-1.5) = -2, not -1.
    int32_t Apply(int32_t value) const { return scaled ? llTruncToInt32(llFloor(s * double(value))) : value; }
};

int IsStyleCommand(int32_t type)
{
    // Consecutive commands of these four kinds are merged into a single style record.
    return type == TextCommand::MOVE || type == TextCommand::COLOR || type == TextCommand::FONT ||
           type == TextCommand::HEIGHT;
}

// The first command from index i on that is written. A TEXT command without
// glyphs would write a 0 count byte, the end of the records: such commands
// are left out altogether.
uint32_t WrittenFrom(const TextClass* text, uint32_t i)
{
    const uint32_t count = text->CommandCount();
    while (i < count && text->CommandAt(i).type == TextCommand::TEXT && text->CommandAt(i).count == 0) ++i;
    return i;
}

// Every glyph run is checked first, so an unprepared text fails with 0 before any tag bytes are
// written.
int WriteTextTag(FlashWriterClass* writer, uint32_t id, TextClass* text, const TextScale& scale)
{
    const uint32_t end = text->CommandCount();
    for (uint32_t i = 0; i < end; ++i) {
        const TextCommand& c = text->CommandAt(i);
        if (c.type == TextCommand::TEXT && c.count != 0 && !c.withGlyphs) return 0;  // not prepared
    }

    // Alpha selects DefineText2 and also makes every colour in the records 4 bytes wide.
    const int withAlpha = text->hasAlpha ? 1 : 0;
    writer->BeginTag(withAlpha ? SWF_DEFINE_TEXT2 : SWF_DEFINE_TEXT);
    writer->WriteU16(SwfCapId(id));
    Rect bounds = *text->GetBounds();
    // Bounds rule: an empty text writes zero bounds, a kept-empty text its bounds unchanged, and
    // any other text with nonzero bounds is widened by one unit on each side, stopping at the
    // int32 limits.
    if (text->IsEmpty()) {
        llRectZero(&bounds);
    } else if (text->keptEmpty) {
        // The bounds it was given, as they are.
    } else if (bounds.xmin != 0 || bounds.xmax != 0 || bounds.ymin != 0 || bounds.ymax != 0) {
        if (bounds.xmin > INT32_MIN) bounds.xmin -= 1;
        if (bounds.ymin > INT32_MIN) bounds.ymin -= 1;
        if (bounds.xmax < INT32_MAX) bounds.xmax += 1;
        if (bounds.ymax < INT32_MAX) bounds.ymax += 1;
    }
    writer->WriteRect(bounds);
    Matrix matrix = text->GetMatrix();
    if (scale.scaled) {
        // Each matrix term is divided by s, so s 0.5 doubles them; the smaller record coordinates
        // then draw at their unscaled size.
        matrix.a = llTruncToInt32(double(matrix.a) / scale.s);
        matrix.b = llTruncToInt32(double(matrix.b) / scale.s);
        matrix.c = llTruncToInt32(double(matrix.c) / scale.s);
        matrix.d = llTruncToInt32(double(matrix.d) / scale.s);
    }
    writer->WriteMatrix(&matrix);
    const int glyphBits = llBitsNeeded(text->maxGlyphIndex);
    // The extra bit is the sign bit of the signed advance field.
    int advanceBits = llBitsNeeded(text->maxAdvance) + 1;
    if (scale.scaled) {
        // When scaled, the width comes from floor(s * maxAdvance) + 1, clamped to 32 bits,
        // matching what Apply can produce for the largest advance.
        double magnitude = llFloor(scale.s * double(text->maxAdvance)) + 1.0;
        if (magnitude > 4294967295.0) magnitude = 4294967295.0;
        advanceBits = llBitsNeeded(uint32_t(magnitude)) + 1;
    }
    if (advanceBits > 32) advanceBits = 32;
    writer->FlushByte(uint32_t(glyphBits));
    writer->FlushByte(uint32_t(advanceBits));

    // These hold the state as of the last written record, in unscaled units. A move to the current
    // position is then skipped, and a font or height change alone can repeat the other value.
    int32_t x = 0;
    int32_t y = 0;
    uint32_t fontId = 0;
    int32_t height = kTextStartHeight;
    uint32_t k = WrittenFrom(text, 0);
    while (k < end) {
        const TextCommand& first = text->CommandAt(k);
        if (IsStyleCommand(first.type)) {
            int hasMove = 0, hasColor = 0, hasFont = 0, hasHeight = 0;
            int32_t moveX = 0, moveY = 0, runHeight = 0;
            uint32_t runColor = 0, runFont = 0;
            // A group of style commands becomes one record, and the last command of each kind
            // wins. Example: MOVE(10,0), COLOR, MOVE(20,5) gives one record with the colour and x
            // 20, y 5.
            while (k < end && IsStyleCommand(text->CommandAt(k).type)) {
                const TextCommand& c = text->CommandAt(k);
                switch (c.type) {
                case TextCommand::MOVE:
                    hasMove = 1;
                    moveX = c.x;
                    moveY = c.y;
                    break;
                case TextCommand::COLOR:
                    hasColor = 1;
                    runColor = c.color;
                    break;
                case TextCommand::FONT:
                    hasFont = 1;
                    runFont = c.fontId;
                    break;
                case TextCommand::HEIGHT:
                    hasHeight = 1;
                    runHeight = c.height;
                    break;
                default: break;
                }
                k = WrittenFrom(text, k + 1);
            }
            // Style commands at the end of the list write no record, since no glyphs follow them.
            if (k >= end) break;  // nothing follows: no record
            const int changeX = hasMove && moveX != x;
            const int changeY = hasMove && moveY != y;
            uint32_t flags = TEXT_RECORD_STYLE;
            if (hasFont || hasHeight) flags |= TEXT_RECORD_HAS_FONT;
            if (hasColor) flags |= TEXT_RECORD_HAS_COLOR;
            if (changeY) flags |= TEXT_RECORD_HAS_Y;
            if (changeX) flags |= TEXT_RECORD_HAS_X;
            writer->FlushByte(flags);
            // Font id and height always travel together. A height change alone repeats the current
            // font id, and a font change alone repeats the current height, at first 200.
            if (hasFont || hasHeight) writer->WriteU16(SwfCapId(hasFont ? runFont : fontId));
            if (hasColor) writer->WriteColor(runColor, withAlpha);
            if (changeX) writer->WriteU16(uint32_t(scale.Apply(moveX)) & 0xffff);
            if (changeY) writer->WriteU16(uint32_t(scale.Apply(moveY)) & 0xffff);
            if (hasFont || hasHeight) writer->WriteU16(HeightField(scale.Apply(hasHeight ? runHeight : height)));
            if (hasFont) fontId = runFont;
            if (hasHeight) height = runHeight;
            if (changeX) x = moveX;
            if (changeY) y = moveY;
            continue;
        }
        // Command types other than style and TEXT are skipped without writing.
        if (first.type != TextCommand::TEXT) {
            k = WrittenFrom(text, k + 1);
            continue;
        }
        // A glyph run: records of at most 127 glyphs, each opened by its
        // type bit 0 and 7-bit glyph count (one 8-bit field).
        const uint32_t* glyphs = first.Glyphs();
        for (uint32_t g = 0; g < first.count; g += kMaxGlyphsPerRecord) {
            // Runs longer than 127 glyphs are split. Example: 300 glyphs give records of 127, 127
            // and 46, separated by two empty style records.
            if (g > 0) writer->FlushByte(TEXT_RECORD_STYLE);  // a style record that changes nothing
            uint32_t n = first.count - g;
            if (n > kMaxGlyphsPerRecord) n = kMaxGlyphsPerRecord;
            writer->BeginBits();
            SwfBitFields fields(writer);
            fields.Put(n, 8);
            for (uint32_t i = g; i < g + n; ++i) {
                fields.Put(glyphs[i], glyphBits);
                fields.PutSigned(scale.Apply(first.advances[i]), advanceBits);
                // x advances by the unscaled advance, so later moves are compared in the same
                // units; the 64-bit sum is narrowed back to int32.
                x = int32_t(int64_t(x) + first.advances[i]);
            }
            fields.Flush();
            writer->FlushBits();
        }
        k = WrittenFrom(text, k + 1);
        // When two glyph runs follow each other, an X record places the second run at the end
        // position of the first; y stays where it was.
        if (k < end && text->CommandAt(k).type == TextCommand::TEXT) {
            // The next run starts where this one ended.
            writer->FlushByte(TEXT_RECORD_STYLE | TEXT_RECORD_HAS_X);
            writer->WriteU16(uint32_t(scale.Apply(x)) & 0xffff);
        }
    }
    // A zero byte ends the records, which is why empty TEXT commands are never written.
    writer->FlushByte(0);
    writer->EndTag();
    // Errors during writing are not checked one by one; the writer's failed state is read once,
    // after the tag is closed.
    return writer->Failed() ? 0 : 1;
}

// The initial text of a field in the font's code page, with its NUL.
void WriteFieldText(FlashWriterClass* writer, const char16_t* text, const FontClass* font)
{
    // Without a font, or with a Unicode font, the text is written as UTF-8.
    if (!font || font->codePage == FONT_CODEPAGE_UNICODE) {
        writer->WriteStringUTF8(text);
        return;
    }
    // Characters the code page cannot hold become the font's default character, and '?' when that
    // cannot be mapped either.
    const char16_t standIn = char16_t(uint32_t(font->info.defaultChar) & 0xffffu);
    for (const char16_t* p = text; p && *p; ++p) {
        if (font->codePage == FONT_CODEPAGE_SHIFT_JIS) {
            uint16_t code = llCharToSJISCode(*p, llCharToSJISCode(standIn, 0x3f));
            // A Shift-JIS code above 0xff is written as two bytes, high byte first.
            if (code > 0xff) writer->FlushByte(code >> 8);
            writer->FlushByte(code & 0xff);
        } else {
            writer->FlushByte(uint8_t(llCharToCP1252(*p, llCharToCP1252(standIn, '?'))));
        }
    }
    writer->FlushByte(0);
}

}  // namespace

int DefineText(FlashWriterClass* writer, uint32_t id, TextClass* text)
{
    if (!writer || !text) return 0;
    TextScale none = {0, 1.0};
    // Empty texts write nothing and succeed, except kept-empty ones, which are always written
    // unscaled, even with bounds out of range.
    if (text->CommandCount() == 0 || text->IsEmpty() || text->keptEmpty)
        return text->keptEmpty ? WriteTextTag(writer, id, text, none) : 1;
    const Rect* b = text->GetBounds();
    // Any bound outside the signed 16-bit range sends the whole text through the scaled path.
    if (b->xmin < -32768 || b->ymin < -32768 || b->xmax > 32767 || b->ymax > 32767)
        return DefineTextScaled(writer, id, text);
    return WriteTextTag(writer, id, text, none);
}

int DefineTextScaled(FlashWriterClass* writer, uint32_t id, TextClass* text)
{
    if (!writer || !text) return 0;
    // A direct call on an empty text writes nothing and returns 1; DefineText reaches here only
    // for non-empty texts.
    if (text->CommandCount() == 0 || text->IsEmpty()) return 1;
    // The largest extent maps to 32767, so that scaled values fit s16 on
    // both sides.
    TextScale scale = {1, double(llTextFitScale(text->GetBounds(), -32767, 32767))};
    return WriteTextTag(writer, id, text, scale);
}

int DefineEditText(FlashWriterClass* writer, uint32_t id, TextFieldClass* field, FontClass* font)
{
    if (!writer || !field) return 0;
    // These two flags are never written. HAS_TEXT and HAS_FONT are also cleared when there is
    // nothing to back them, so the flag word always agrees with the optional fields that follow.
    int32_t flags = field->flags & ~(TEXTFIELD_WAS_STATIC | TEXTFIELD_HAS_FONT_CLASS);
    if (!field->text) flags &= ~TEXTFIELD_HAS_TEXT;
    if ((flags & TEXTFIELD_HAS_FONT) && field->FontCount() == 0) flags &= ~TEXTFIELD_HAS_FONT;
    writer->BeginTag(SWF_DEFINE_EDIT_TEXT);
    writer->WriteU16(SwfCapId(id));
    writer->WriteRect(*field->GetBounds());
    writer->WriteU16(uint32_t(flags) & 0xffff);
    if (flags & TEXTFIELD_HAS_FONT) {
        // Only the first of the field's fonts is written.
        writer->WriteU16(SwfCapId(field->FontAt(0)));
        writer->WriteU16(HeightField(field->fontHeight));
    }
    if (flags & TEXTFIELD_HAS_TEXT_COLOR) writer->WriteRGBA(field->color);
    if (flags & TEXTFIELD_HAS_MAX_LENGTH) writer->WriteU16(uint32_t(field->maxLength) & 0xffff);
    if (flags & TEXTFIELD_HAS_LAYOUT) {
        writer->FlushByte(uint32_t(field->alignment) & 0xff);
        writer->WriteU16(uint32_t(field->leftMargin) & 0xffff);
        writer->WriteU16(uint32_t(field->rightMargin) & 0xffff);
        writer->WriteU16(uint32_t(field->indent) & 0xffff);
        writer->WriteU16(uint32_t(field->leading) & 0xffff);
    }
    // The variable name is always present, even when the field has no text.
    writer->WriteString(field->variableName);
    if (flags & TEXTFIELD_HAS_TEXT) WriteFieldText(writer, field->text, font);
    writer->EndTag();
    return writer->Failed() ? 0 : 1;
}
