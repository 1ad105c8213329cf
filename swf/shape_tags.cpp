// Shapes: DefineShape2 and DefineShape3, their style arrays and the SHAPE
// record list (style changes and edges).
#include "foundation/numbers.h"
#include "movie/shape.h"
#include "movie/swf_flags.h"
#include "swf/flash_writer.h"
#include "swf/shape_runs.h"

int IsStyleRunCommand(int32_t type)
{
    return type == ShapeCommand::MOVE || type == ShapeCommand::STYLE_LINE || type == ShapeCommand::STYLE_FILL;
}

// Later commands of the same kind override earlier ones; indices start at -1 (none), and the
// return value is the command count when the run reaches the end.
uint32_t CollectStyleRun(const ShapeClass* shape, uint32_t first, StyleRun* run)
{
    *run = StyleRun{};
    run->lineIndex = run->fill0Index = run->fill1Index = -1;
    uint32_t i = first;
    for (; i < shape->CommandCount(); ++i) {
        const ShapeCommand& c = shape->CommandAt(i);
        if (!IsStyleRunCommand(c.type)) break;
        if (c.type == ShapeCommand::MOVE) {
            run->hasMove = 1;
            run->moveX = c.v[0];
            run->moveY = c.v[1];
        } else if (c.type == ShapeCommand::STYLE_LINE) {
            run->lineSet = 1;
            run->lineIndex = c.v[0];
        } else if (c.v[1] == 0) {
            run->fill0Set = 1;
            run->fill0Index = c.v[0];
        } else {
            run->fill1Set = 1;
            run->fill1Index = c.v[0];
        }
    }
    return i;
}

void StyleSelection::MarkStale()
{
    for (int k = 0; k < 3; ++k) stale[k] = selected[k];
}

int StyleSelection::AnyStale() const { return stale[0] || stale[1] || stale[2]; }

// A stale slot the run leaves untouched is forced to -1, which is written as index 0 (none); a
// slot then counts as selected only when its index is >= 0, and every stale mark is cleared.
void StyleSelection::ClearStale(StyleRun* run)
{
    int* set[3] = {&run->fill0Set, &run->fill1Set, &run->lineSet};
    int32_t* index[3] = {&run->fill0Index, &run->fill1Index, &run->lineIndex};
    for (int k = 0; k < 3; ++k) {
        if (!*set[k] && stale[k]) {
            *set[k] = 1;
            *index[k] = -1;
        }
        if (*set[k]) selected[k] = *index[k] >= 0;
        stale[k] = 0;
    }
}

// The index field must hold 0 (none) through count, since indices are written one-based.
int StyleIndexBits(uint32_t count) { return llBitsNeeded(count); }

void WriteStyleCount(FlashWriterClass* w, uint32_t count)
{
    // For example, 300 styles are written as 0xFF followed by 300 as a 16-bit value.
    if (count < 255) {
        w->FlushByte(count);
    } else {
        w->FlushByte(0xff);
        w->WriteU16(count);
    }
}

uint32_t StyleBitmapRef(int32_t id)
{
    // Both the no-bitmap id and any negative id become 0xFFFF.
    if (id == kNoBitmapId || id < 0) return 0xffff;
    return SwfCapId(static_cast<uint32_t>(id));
}

void FlashWriterClass::WriteGradientStop(uint8_t ratio, uint32_t color, int withAlpha)
{
    FlushByte(ratio);
    WriteColor(color, withAlpha);
}

void WriteFillStyle(FlashWriterClass* w, const FillStyle& f, const FillStyle* end, int withAlpha)
{
    switch (f.type) {
    case FillStyle::LINEAR:
    case FillStyle::RADIAL: {
        w->FlushByte(f.type == FillStyle::LINEAR ? FILL_LINEAR : FILL_RADIAL);
        w->WriteMatrix(&f.matrix);
        if (end) w->WriteMatrix(&end->matrix);
        // Stops are capped at kMaxGradientStops, and an end style is read only at the indices
        // written.
        const uint32_t stops = f.stopCount > kMaxGradientStops ? kMaxGradientStops : f.stopCount;
        w->FlushByte(stops);
        for (uint32_t s = 0; s < stops; ++s) {
            w->WriteGradientStop(f.stops[s].ratio, f.stops[s].color, withAlpha);
            if (end) w->WriteGradientStop(end->stops[s].ratio, end->stops[s].color, withAlpha);
        }
        break;
    }
    case FillStyle::TILED:
    case FillStyle::CLIPPED:
        w->FlushByte(f.type == FillStyle::TILED ? FILL_TILED : FILL_CLIPPED);
        w->WriteU16(StyleBitmapRef(f.bitmapId));
        w->WriteMatrix(&f.matrix);
        if (end) w->WriteMatrix(&end->matrix);
        break;
    default:
        w->FlushByte(FILL_SOLID);
        w->WriteColor(f.color, withAlpha);
        if (end) w->WriteColor(end->color, withAlpha);
        break;
    }
}

int FlashWriterClass::WriteFillStyles(ShapeClass* shape, int withAlpha)
{
    const uint32_t fills = shape->fillStyles ? shape->fillStyles->count : 0;
    const uint32_t lines = shape->lineStyles ? shape->lineStyles->count : 0;
    // An oversized palette is refused before any byte is written, so the caller can truncate
    // cleanly.
    if (fills > kSwfMaxStyles || lines > kSwfMaxStyles) {
        Warn(u"Shape %i: a palette holds more than %u styles", static_cast<int>(shape->id),
             static_cast<unsigned>(kSwfMaxStyles));
        return 0;
    }
    WriteStyleCount(this, fills);
    for (uint32_t i = 0; i < fills; ++i) WriteFillStyle(this, (*shape->fillStyles)[i], nullptr, withAlpha);
    WriteStyleCount(this, lines);
    for (uint32_t i = 0; i < lines; ++i) {
        const LineStyle& l = (*shape->lineStyles)[i];
        WriteU16(l.width);
        WriteColor(l.color, withAlpha);
    }
    return 1;
}

void FlashWriterClass::WriteStyleChange(int move, int32_t x, int32_t y, int lineSet, int lineBits, int32_t lineIndex,
                                        int fill0Set, int fillBits, int32_t fill0Index, int fill1Set, int fill1Bits,
                                        int32_t fill1Index)
{
    // The new-styles bit is never set here; a palette switch writes its own record.
    uint32_t state = 0;  // never new styles
    if (lineSet) state |= SHAPE_STATE_LINE_STYLE;
    if (fill1Set) state |= SHAPE_STATE_FILL_STYLE1;
    if (fill0Set) state |= SHAPE_STATE_FILL_STYLE0;
    if (move) state |= SHAPE_STATE_MOVE_TO;
    SwfBitFields fields(this);
    fields.Put(0, 1);  // TypeFlag
    fields.Put(state, 5);
    if (move) {
        // MoveBits is a 5-bit field: coordinates stay within 31 signed bits.
        if (x > kSwfFieldMax) x = kSwfFieldMax;
        if (x < -kSwfFieldMax) x = -kSwfFieldMax;
        if (y > kSwfFieldMax) y = kSwfFieldMax;
        if (y < -kSwfFieldMax) y = -kSwfFieldMax;
        // For x 200 and y -50, 200 needs 8 bits, so each coordinate takes 9.
        const int n = llBitsNeeded(llMaxAbs(x, llMaxAbs(y, 0))) + 1;
        fields.Put(static_cast<uint32_t>(n), 5);
        fields.PutSigned(x, n);
        fields.PutSigned(y, n);
        // The pen takes the clamped point, so later edge deltas start from it.
        SetPen(x, y);
    }
    // Indices are written plus one, so -1 becomes 0, meaning no style.
    if (fill0Set) fields.Put(static_cast<uint32_t>(fill0Index + 1), fillBits);
    if (fill1Set) fields.Put(static_cast<uint32_t>(fill1Index + 1), fill1Bits);
    if (lineSet) fields.Put(static_cast<uint32_t>(lineIndex + 1), lineBits);
    fields.Flush();
}

int FlashWriterClass::WriteShapeRecords(ShapeClass* shape, int withAlpha)
{
    // Palette 0 is active at the start and is restored on every return.
    shape->UsePalette(0);
    int fillBits = StyleIndexBits(shape->fillStyles ? shape->fillStyles->count : 0);
    int lineBits = StyleIndexBits(shape->lineStyles ? shape->lineStyles->count : 0);
    BeginBits();
    WriteBits(static_cast<uint32_t>(fillBits), 4);
    WriteBits(static_cast<uint32_t>(lineBits), 4);
    ResetPen();
    // Players keep the selected style indices across a new-styles record, while a
    // palette switch leaves nothing selected: a selection made before the switch is
    // cleared by the next record, before any edge can use it.
    StyleSelection selected;
    uint32_t i = 0;
    const uint32_t n = shape->CommandCount();
    while (i < n) {
        const ShapeCommand& c = shape->CommandAt(i);
        if (IsStyleRunCommand(c.type)) {
            StyleRun run;
            i = CollectStyleRun(shape, i, &run);
            selected.ClearStale(&run);
            // A move to where the pen already is gets dropped, and a run that then sets nothing
            // writes no record.
            const int move = run.hasMove && (run.moveX != penX || run.moveY != penY);
            if (move || run.lineSet || run.fill0Set || run.fill1Set)
                WriteStyleChange(move, run.moveX, run.moveY, run.lineSet, lineBits, run.lineIndex, run.fill0Set,
                                 fillBits, run.fill0Index, run.fill1Set, fillBits, run.fill1Index);
            continue;
        }
        // A stale selection is cleared with an explicit none before the first edge after a palette
        // switch.
        if (selected.AnyStale() &&
            (c.type == ShapeCommand::LINE || c.type == ShapeCommand::CURVE2 || c.type == ShapeCommand::CURVE3)) {
            StyleRun run{};
            run.lineIndex = run.fill0Index = run.fill1Index = -1;
            selected.ClearStale(&run);
            WriteStyleChange(0, 0, 0, run.lineSet, lineBits, -1, run.fill0Set, fillBits, -1, run.fill1Set, fillBits,
                             -1);
        }
        switch (c.type) {
        case ShapeCommand::LINE: LineTo(c.v[0], c.v[1]); break;
        case ShapeCommand::CURVE2: CurveTo(c.v[0], c.v[1], c.v[2], c.v[3]); break;
        case ShapeCommand::CURVE3: CubicTo(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]); break;
        case ShapeCommand::PALETTE: {
            // An out-of-range palette index is ignored.
            if (c.v[0] < 0 || static_cast<uint32_t>(c.v[0]) >= shape->palettes.count) break;
            shape->UsePalette(static_cast<uint32_t>(c.v[0]));
            selected.MarkStale();
            // StateNewStyles alone, then the new arrays on a byte boundary.
            WriteBits(0x10, 6);
            FlushBits();
            // DefineShape truncates the tag when this returns 0.
            if (!WriteFillStyles(shape, withAlpha)) {
                shape->UsePalette(0);
                return 0;
            }
            fillBits = StyleIndexBits(shape->fillStyles ? shape->fillStyles->count : 0);
            lineBits = StyleIndexBits(shape->lineStyles ? shape->lineStyles->count : 0);
            BeginBits();
            // Fresh fill and line bit widths follow the new arrays, and later style indices use
            // them.
            WriteBits(static_cast<uint32_t>(fillBits), 4);
            WriteBits(static_cast<uint32_t>(lineBits), 4);
            break;
        }
        default: break;
        }
        ++i;
    }
    // Six zero bits: a non-edge record with no state flags ends the shape.
    WriteBits(0, 6);  // end record
    FlushBits();
    shape->UsePalette(0);
    return 1;
}

int FlashWriterClass::DefineShape(uint32_t id, ShapeClass* shape)
{
    // A null or empty shape writes nothing and returns 0.
    if (!shape || shape->CommandCount() == 0) return 0;
    // Any alpha, solid or in a gradient, selects DefineShape3 and RGBA colours; otherwise
    // DefineShape2 with RGB.
    const int alpha = shape->hasAlpha || shape->hasGradientAlpha;
    const uint32_t start = Position();
    BeginTag(alpha ? SWF_DEFINE_SHAPE3 : SWF_DEFINE_SHAPE2);
    WriteU16(SwfCapId(id));
    WriteRect(*shape->GetBounds());
    shape->UsePalette(0);
    if (!WriteFillStyles(shape, alpha) || !WriteShapeRecords(shape, alpha)) {
        // The pending bits are flushed and the tag is marked closed before the output is cut back
        // to before its header.
        FlushBits();
        tagOpen = 0;
        Truncate(start);
        return 0;
    }
    EndTag();
    return 1;
}
