// TextClass glyph runs: a run at the pen (AddGlyphs) and characters at given
// positions (AddGlyphsAt).
#include "movie/text/text.h"

#include <initializer_list>

#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "movie/font/font.h"

namespace {

// Adds the glyph's box scaled and moved to (x, y) to the box: llRectScaleF,
// llRectTranslate and AddRect in one step, with their arithmetic: the
// product in single precision truncated (llTruncToInt32), the move
// wrapping, the box widened by both corners. `small`: the scale is below 64
// in size, so that sides below 2^24 in size give products inside the 32-bit
// range.
inline void AddGlyphBox(Rect* box, const Rect& glyph, float scale, bool small, int32_t x, int32_t y)
{
    auto offset = [](int32_t value) { return uint32_t(value) + (1u << 24); };  // below 2^25 when inside
    const bool inside =
        small && (offset(glyph.xmin) | offset(glyph.xmax) | offset(glyph.ymin) | offset(glyph.ymax)) < (1u << 25);
    auto place = [scale, inside](int32_t value, int32_t by) {
        const float product = float(value) * scale;
        // Inside the 32-bit range the truncation is the conversion itself.
        const int32_t scaled = inside || (product > -2147483648.0f && product < 2147483648.0f)
                                   ? int32_t(product)
                                   : llTruncToInt32(product);
        return int32_t(uint32_t(scaled) + uint32_t(by));
    };
    const int32_t xmin = place(glyph.xmin, x);
    const int32_t xmax = place(glyph.xmax, x);
    const int32_t ymin = place(glyph.ymin, y);
    const int32_t ymax = place(glyph.ymax, y);
    for (int32_t v : {xmin, xmax}) {
        if (v < box->xmin) box->xmin = v;
        if (v > box->xmax) box->xmax = v;
    }
    for (int32_t v : {ymin, ymax}) {
        if (v < box->ymin) box->ymin = v;
        if (v > box->ymax) box->ymax = v;
    }
}

}  // namespace

int32_t TextClass::ScaledAdvance(double units) const
{
    // Rounded by adding 0.5 and truncating.
    return llTruncToInt32(units * double(height) / 1024.0 + 0.5);
}

FontClass* TextClass::MarkGlyphs(const char16_t* text, int length, int fallback)
{
    FontClass* font = CurrentFont();
    if (!font) return nullptr;
    for (int i = 0; i < length; ++i)
        if (font->MarkGlyph(text[i], fallback) < 0) return nullptr;
    return font;
}

int TextClass::AddGlyphs(const char16_t* text, const int32_t* givenAdvances, int fallback)
{
    return AddGlyphs(text, llStrLenW(text), givenAdvances, fallback);
}

int TextClass::AddGlyphs(const char16_t* text, int length, const int32_t* givenAdvances, int fallback)
{
    if (length <= 0) return 1;
    FontClass* font = CurrentFont();
    if (!font) return 0;

    uint16_t* codes = nullptr;
    const uint8_t roomUsed = runRoomUsed;
    int32_t* steps = RunBlock(uint32_t(length), &codes);
    if (!steps) return 0;
    // Work on copies so that a failing run leaves pen and bounds alone.
    Rect placed = bounds;
    const float scale = float(height) / 1024.0f;
    const bool small = scale > -64.0f && scale < 64.0f;
    int32_t x = penX;
    bool standIns = false;
    int ok = 1;
    // Each glyph is had (loaded when the font lacks it), marked and laid
    // down in one step; the glyph records move only when one is loaded.
    for (int i = 0; i < length; ++i) {
        const int32_t index = font->MarkGlyph(text[i], fallback);
        if (index < 0) {
            ok = 0;
            break;
        }
        const GlyphRecord& glyph = font->GlyphAt(uint32_t(index));
        if (glyph.code != text[i]) standIns = true;
        codes[i] = glyph.code;
        AddGlyphBox(&placed, glyph.bounds, scale, small, x, penY);
        int32_t step;
        if (givenAdvances) {
            step = givenAdvances[i];
        } else {
            int32_t kern = 0;
            if (i + 1 < length && font->GetKerning(text[i], text[i + 1], &kern) != 1) kern = 0;
            step = ScaledAdvance(double(glyph.advance) + double(kern));
        }
        steps[i] = step;
        x = int32_t(int64_t(x) + step);
    }
    // The characters are noted in order once all are had, so that a run
    // that fails notes none; a run of glyphs of their own codes changes
    // nothing in an empty record.
    if (ok && (standIns || missing.Count()))
        for (int i = 0; ok && i < length; ++i) ok = missing.Check(font, text[i], font->FindGlyph(text[i], fallback));
    if (!ok) {
        FreeRunBlock(steps);
    } else if (AppendRun(uint32_t(length), steps)) {
        penX = x;
        bounds = placed;
        return 1;
    }
    // The block is gone (AppendRun frees it when it fails), its room too.
    runRoomUsed = roomUsed;
    return 0;
}

int TextClass::AddGlyphsAt(const char16_t* text, int32_t* positions, int fallback)
{
    if (!positions) return AddGlyphs(text, nullptr, fallback);
    const int length = llStrLenW(text);
    if (length == 0) return 1;
    FontClass* font = MarkGlyphs(text, length, fallback);
    if (!font) return 0;

    // Resolve the follow-on positions first (written back to the caller).
    for (int i = 0; i < length; ++i) {
        int32_t* p = positions + 2 * i;
        if (p[0] != kTextFollowOn || p[1] != kTextFollowOn) continue;
        if (i == 0) {
            p[0] = 0;
            p[1] = 0;
            continue;
        }
        const GlyphRecord* previous = font->FindGlyph(text[i - 1], fallback);
        if (!previous) return 0;
        p[0] = int32_t(int64_t(p[-2]) + ScaledAdvance(double(previous->advance)));
        p[1] = p[-1];
    }

    if (penX != positions[0] || penY != positions[1]) {
        if (!MoveTo(positions[0], positions[1])) return 0;
    }
    int start = 0;
    while (start < length) {
        int32_t y = positions[2 * start + 1];
        int end = start + 1;
        while (end < length && positions[2 * end + 1] == y) ++end;
        if (penY != y && !MoveTo(positions[2 * start], y)) return 0;
        int count = end - start;
        uint16_t* codes = nullptr;
        int32_t* steps = RunBlock(uint32_t(count), &codes);
        if (!steps) return 0;
        Rect placed = bounds;
        const float scale = float(height) / 1024.0f;
        const bool small = scale > -64.0f && scale < 64.0f;
        for (int i = start; i < end; ++i) {
            const GlyphRecord* glyph = font->FindGlyph(text[i], fallback);
            if (!missing.Check(font, text[i], glyph) || !glyph) {
                FreeRunBlock(steps);
                return 0;
            }
            int32_t x = positions[2 * i];
            codes[i - start] = glyph->code;
            AddGlyphBox(&placed, glyph->bounds, scale, small, x, positions[2 * i + 1]);
            int32_t step;
            if (i + 1 < length)
                step = int32_t(int64_t(positions[2 * (i + 1)]) - x);
            else
                step = ScaledAdvance(double(glyph->advance));
            steps[i - start] = step;
        }
        if (!AppendRun(uint32_t(count), steps)) return 0;
        bounds = placed;
        // The pen stands where the next character begins.
        int last = end - 1;
        penX = int32_t(int64_t(positions[2 * last]) + steps[count - 1]);
        penY = y;
        start = end;
    }
    return 1;
}
