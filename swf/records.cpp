// The shared records: RECT, MATRIX, CXFORM, colours and strings.
#include <cstring>

#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "foundation/text_encoding.h"
#include "movie/control_record.h"
#include "movie/movie_names.h"
#include "swf/flash_writer.h"

// Ties the clamp used when writing to the limit the placement model enforces, so a change to one
// fails to compile until the other matches.
static_assert(kSwfFieldMax == kPlaceMatrixFieldMax, "a placement's matrix is clamped where the model says");

namespace {

// The range is symmetric, so a clamped value's magnitude never exceeds kSwfFieldMax and SignedBits
// stays within the 5-bit width field.
int32_t ClampField(int32_t value)
{
    if (value > kSwfFieldMax) return kSwfFieldMax;
    if (value < -kSwfFieldMax) return -kSwfFieldMax;
    return value;
}

// The narrowing to int16_t is done only after the value is clamped to the transform term range.
int16_t ClampTerm(int32_t value)
{
    if (value > kSwfCxformTermMax) return kSwfCxformTermMax;
    if (value < kSwfCxformTermMin) return kSwfCxformTermMin;
    return static_cast<int16_t>(value);
}

// Bits of the largest magnitude plus the sign bit.
int SignedBits(uint32_t maxMagnitude) { return llBitsNeeded(maxMagnitude) + 1; }

}  // namespace

// All four fields share one width, taken from the largest magnitude plus a sign bit; for xmin 0,
// xmax 11000, ymin 0 and ymax 8000, 11000 needs 14 bits, so each field takes 15.
void FlashWriterClass::WriteRect(const Rect& rect)
{
    const int32_t v[4] = {ClampField(rect.xmin), ClampField(rect.xmax), ClampField(rect.ymin), ClampField(rect.ymax)};
    uint32_t m = 0;
    for (int32_t x : v) m = llMaxAbs(x, m);
    const int nbits = SignedBits(m);
    // Bracketed by BeginBits and FlushBits, like every bit-packed record in this file.
    BeginBits();
    SwfBitFields fields(this);
    fields.Put(static_cast<uint32_t>(nbits), 5);
    for (int32_t x : v) fields.PutSigned(x, nbits);
    fields.Flush();
    FlushBits();
}

void FlashWriterClass::WriteMatrix(const Matrix* matrix)
{
    BeginBits();
    if (!matrix) {
        // A null matrix writes only the two absent flags and a zero translate width.
        WriteBits(0, 7);  // HasScale 0, HasRotate 0, NTranslateBits 0
        FlushBits();
        return;
    }
    const int32_t a = ClampField(matrix->a), b = ClampField(matrix->b);
    const int32_t c = ClampField(matrix->c), d = ClampField(matrix->d);
    const int32_t tx = ClampField(matrix->tx), ty = ClampField(matrix->ty);
    SwfBitFields fields(this);
    // The scale and the rotate-skew pair: a flag, and when it is set the
    // bits per value and the two values.
    auto writePair = [&fields](bool present, int32_t first, int32_t second) {
        fields.Put(present ? 1 : 0, 1);
        if (!present) return;
        const int n = SignedBits(llMaxAbs(first, llMaxAbs(second, 0)));
        fields.Put(static_cast<uint32_t>(n), 5);
        fields.PutSigned(first, n);
        fields.PutSigned(second, n);
    };
    // Scale is left out when both terms are 0x10000, which is 1.0 in 16.16; a = 0x20000 with d =
    // 0x10000 needs 18 bits plus sign, so each takes 19.
    writePair(!(a == 0x10000 && d == 0x10000), a, d);
    // The rotate-skew pair is written only when either term is nonzero.
    writePair(b != 0 || c != 0, b, c);
    // No sign bit is added when both translations are zero, so the width stays 0; tx = -100 with
    // ty = 40 gives 7 bits plus sign, so 8.
    int n = llBitsNeeded(llMaxAbs(tx, llMaxAbs(ty, 0)));
    if (n != 0) ++n;
    fields.Put(static_cast<uint32_t>(n), 5);
    fields.PutSigned(tx, n);
    fields.PutSigned(ty, n);
    fields.Flush();
    FlushBits();
}

void FlashWriterClass::WriteCxform(const ColorTransform* transform, int withAlpha)
{
    ColorTransform t;
    // A null transform is written as the identity.
    if (transform) {
        t = *transform;
    } else {
        llColorTransformIdentity(&t);
    }
    // Without the alpha flag, alpha stays neutral (multiply 256, add 0), which is what the
    // four-channel form then carries.
    if (!(t.flags & COLORTRANSFORM_ALPHA)) {
        t.alpha.multiply = 256;
        t.alpha.add = 0;
    }
    const int hasMult = (t.flags & COLORTRANSFORM_MULTIPLY) ? 1 : 0;
    const int hasAdd = (t.flags & COLORTRANSFORM_ADD) ? 1 : 0;
    const int channels = withAlpha ? 4 : 3;
    int16_t mult[4] = {ClampTerm(t.red.multiply), ClampTerm(t.green.multiply), ClampTerm(t.blue.multiply),
                       ClampTerm(t.alpha.multiply)};
    int16_t add[4] = {ClampTerm(t.red.add), ClampTerm(t.green.add), ClampTerm(t.blue.add), ClampTerm(t.alpha.add)};
    // The width is shared by every written term, and it is drawn only from the terms that are
    // actually written, so unwritten terms do not widen it; a multiply of 256 needs 9 bits plus
    // sign, so 10.
    uint32_t m = 0;
    for (int i = 0; i < channels; ++i) {
        if (hasMult) m = llMaxAbs(mult[i], m);
        if (hasAdd) m = llMaxAbs(add[i], m);
    }
    const int nbits = SignedBits(m);
    BeginBits();
    SwfBitFields fields(this);
    // The add flag precedes the multiply flag, but the multiply terms are written before the add
    // terms.
    fields.Put(static_cast<uint32_t>(hasAdd), 1);
    fields.Put(static_cast<uint32_t>(hasMult), 1);
    fields.Put(static_cast<uint32_t>(nbits), 4);
    if (hasMult)
        for (int i = 0; i < channels; ++i) fields.PutSigned(mult[i], nbits);
    if (hasAdd)
        for (int i = 0; i < channels; ++i) fields.PutSigned(add[i], nbits);
    fields.Flush();
    FlushBits();
}

void FlashWriterClass::WriteRGB(uint32_t color)
{
    // The colour is read as 0x..RRGGBB and written red, green, blue; nothing is written if
    // ByteRoom returns null.
    if (uint8_t* at = ByteRoom(3)) {
        at[0] = static_cast<uint8_t>(color >> 16);
        at[1] = static_cast<uint8_t>(color >> 8);
        at[2] = static_cast<uint8_t>(color);
    }
}

void FlashWriterClass::WriteRGBA(uint32_t color)
{
    if (uint8_t* at = ByteRoom(4)) {
        at[0] = static_cast<uint8_t>(color >> 16);
        at[1] = static_cast<uint8_t>(color >> 8);
        at[2] = static_cast<uint8_t>(color);
        // Alpha comes from the top byte and is written last, so 0x80FF0000 gives the bytes FF 00
        // 00 80.
        at[3] = static_cast<uint8_t>(color >> 24);
    }
}

void FlashWriterClass::WriteString(const char* text)
{
    // The character written for anything Windows-1252 cannot hold.
    char lacking = '?';
    if (const char* utf8 = MovieNameUtf8(text, &lacking)) {
        // A name kept as its movie or template had it: its UTF-8 bytes, or
        // what Windows-1252 holds of it below version 6.
        if (version >= 6) {
            WriteBytes(utf8, static_cast<uint32_t>(std::strlen(utf8)));
        } else if (char16_t* wide = llStrDupWU8(utf8)) {
            // Each UTF-16 unit is mapped to one Windows-1252 byte, and unmappable ones become the
            // lacking character.
            for (const char16_t* p = wide; *p; ++p) FlushByte(static_cast<uint8_t>(llCharToCP1252(*p, lacking)));
            llMemFree(wide);
        }
    } else if (text && version >= 6) {
        // Players of version 6 and up read every string as UTF-8: the
        // Windows-1252 name is written in the encoding its scripts use. A
        // byte the code page leaves undefined keeps its own value.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            // Three bytes are enough because a character converted from Windows-1252 lies in the
            // Basic Multilingual Plane; 0xE9 becomes U+00E9, which is two bytes.
            char bytes[3];
            const int n = llCharToU8(llCharFromCP1252(*p, char16_t(*p)), bytes);
            WriteBytes(bytes, static_cast<uint32_t>(n));
        }
    } else if (text) {
        // Below version 6 the bytes go out unchanged.
        uint32_t n = 0;
        while (text[n]) ++n;
        WriteBytes(text, n);
    }
    // The terminator is always written, so a null text becomes an empty string.
    FlushByte(0);
}

void FlashWriterClass::WriteStringUTF8(const char16_t* text)
{
    if (text) {
        for (const char16_t* p = text; *p;) {
            char bytes[4];
            int units = 1;
            // llCharsToU8 reports through `units` how many UTF-16 units it consumed, so a
            // surrogate pair advances p by two.
            const int n = llCharsToU8(p, bytes, &units);
            WriteBytes(bytes, static_cast<uint32_t>(n));
            p += units;
        }
    }
    FlushByte(0);
}

void FlashWriterClass::WriteStringCodePage(const char16_t* text, int codePage, char16_t defaultChar)
{
    // Code page 1 selects Windows-1252 and 2 selects Shift-JIS; any other value falls back to
    // UTF-8.
    if (codePage != 1 && codePage != 2) {
        WriteStringUTF8(text);
        return;
    }
    if (text) {
        if (codePage == 1) {
            // A default character outside the code page (or the terminator)
            // would end or corrupt the text: a blank then.
            char replacement = llCharToCP1252(defaultChar, ' ');
            if (replacement == 0) replacement = ' ';
            for (const char16_t* p = text; *p; ++p) FlushByte(static_cast<uint8_t>(llCharToCP1252(*p, replacement)));
        } else {
            // The same guard as for code page 1: a default that cannot be mapped, or maps to 0,
            // becomes 0x20.
            uint16_t replacement = llCharToSJISCode(defaultChar, 0x20);
            if (replacement == 0) replacement = 0x20;
            for (const char16_t* p = text; *p; ++p) {
                char bytes[2];
                // One or two bytes per character, with the replacement code used for anything that
                // cannot be mapped.
                const int n = llCharToSJIS(*p, bytes, replacement);
                WriteBytes(bytes, static_cast<uint32_t>(n));
            }
        }
    }
    FlushByte(0);
}
