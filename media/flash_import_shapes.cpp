// The Flash input's shape readers: DefineShape, DefineShape2, DefineShape3,
// DefineMorphShape, and the renumbering of bitmap ids inside the later
// shape tags that are carried as raw tags.
#include <new>
#include <vector>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "media/flash_media_input.h"
#include "movie/dictionary.h"
#include "movie/morph_shape.h"
#include "movie/native_object.h"
#include "movie/shape.h"
#include "movie/swf_flags.h"
#include "movie/swf_tags.h"

namespace {

constexpr uint32_t kNoBitmap = 0xffff;

bool IsBitmapFill(uint32_t type) { return type >= FILL_TILED && type <= FILL_CLIPPED_HARD; }

// A style count: a byte, or 0xFF and a u16.
uint32_t ReadStyleCount(SwfFileClass& file)
{
    const uint32_t count = file.ReadU8();
    return count == 0xff ? file.ReadU16() : count;
}

}  // namespace

int FlashMediaInputClass::ReadGradient(GradientStop* stops, int withAlpha)
{
    // Only eight stops are kept; any more are read past, so that the
    // styles that follow are read in step. The count is the low four bits:
    // files of version 8 and later hold the spread and interpolation modes
    // above it (which are not kept).
    const uint32_t count = file.ReadU8() & 0x0f;
    int kept = 0;
    for (uint32_t i = 0; i < count && !file.Overrun(); ++i) {
        const uint32_t ratio = file.ReadU8();
        const uint32_t color = file.ReadColor(withAlpha);
        if (kept < kMaxGradientStops) {
            stops[kept].ratio = uint8_t(ratio);
            stops[kept].color = color;
            ++kept;
        }
    }
    return kept;
}

int FlashMediaInputClass::ReadShapeStyles(ShapeClass* shape, int withAlpha)
{
    const uint32_t fills = ReadStyleCount(file);
    for (uint32_t i = 0; i < fills; ++i) {
        if (file.Overrun()) return 0;
        const uint32_t type = file.ReadU8();
        if (type == FILL_SOLID) {
            shape->AddSolidFill(file.ReadColor(withAlpha), withAlpha);
        } else if (type == FILL_LINEAR || type == FILL_RADIAL) {
            Matrix matrix;
            file.ReadMatrix(&matrix);
            GradientStop stops[kMaxGradientStops];
            const int count = ReadGradient(stops, withAlpha);
            shape->AddGradientFill(type == FILL_LINEAR ? FillStyle::LINEAR : FillStyle::RADIAL, count, stops, &matrix,
                                   withAlpha);
        } else if (IsBitmapFill(type)) {
            // The unsmoothed forms are kept as the smoothed ones.
            const uint32_t oldBitmap = file.ReadU16();
            const int32_t bitmap = oldBitmap == kNoBitmap ? kNoBitmapId : MapId(oldBitmap);
            Matrix matrix;
            file.ReadMatrix(&matrix);
            const int tiled = type == FILL_TILED || type == FILL_TILED_HARD;
            shape->AddBitmapFill(tiled ? FillStyle::TILED : FillStyle::CLIPPED, bitmap < 0 ? kNoBitmapId : bitmap,
                                 &matrix);
        } else {
            return 0;  // a style whose fields are unknown: the rest cannot be read
        }
    }
    const uint32_t lines = ReadStyleCount(file);
    for (uint32_t i = 0; i < lines; ++i) {
        if (file.Overrun()) return 0;
        const uint32_t width = file.ReadU16();
        shape->AddLineStyle(file.ReadColor(withAlpha), width, withAlpha);
    }
    return file.Overrun() ? 0 : 1;
}

int FlashMediaInputClass::ReadShapeRecords(ShapeClass* shape, int withAlpha, const std::vector<int32_t>* edgeLines)
{
    file.ResetBits();
    int fillBits = int(file.ReadBits(4));
    int lineBits = int(file.ReadBits(4));
    size_t edge = 0;
    for (;;) {
        if (file.Overrun()) return 0;
        if (file.ReadBits(1)) {
            // The end shape of a morph draws each edge with the line of the
            // start shape's edge of the same number.
            if (edgeLines) shape->lineStyle = edge < edgeLines->size() ? (*edgeLines)[edge] : -1;
            ++edge;
            if (file.ReadBits(1)) {  // straight
                const int n = int(file.ReadBits(4)) + 2;
                if (file.ReadBits(1)) {
                    const int32_t dx = file.ReadSignedBits(n);
                    const int32_t dy = file.ReadSignedBits(n);
                    if (!shape->LineToRelative(dx, dy)) return 0;
                } else if (file.ReadBits(1)) {
                    if (!shape->LineToRelative(0, file.ReadSignedBits(n))) return 0;
                } else {
                    if (!shape->LineToRelative(file.ReadSignedBits(n), 0)) return 0;
                }
            } else {
                const int n = int(file.ReadBits(4)) + 2;
                const int32_t cx = file.ReadSignedBits(n);
                const int32_t cy = file.ReadSignedBits(n);
                const int32_t ax = file.ReadSignedBits(n);
                const int32_t ay = file.ReadSignedBits(n);
                if (!shape->CurveToRelative(cx, cy, ax, ay)) return 0;
            }
            continue;
        }
        const uint32_t state = file.ReadBits(5);
        if (state == 0) return file.Overrun() ? 0 : 1;
        if (state & SHAPE_STATE_MOVE_TO) {
            const int n = int(file.ReadBits(5));
            const int32_t x = file.ReadSignedBits(n);
            const int32_t y = file.ReadSignedBits(n);
            if (!shape->MoveTo(x, y)) return 0;
        }
        // The record's style indices are written before the new styles it
        // brings, in the widths of the styles before them, and select from
        // the new styles; an index the record leaves alone stays selected
        // in the new styles (as players read them: the shape's palette
        // switch selects nothing, so it is selected again, and none when
        // the new styles have no style of that index).
        int32_t fill0 = shape->fill[SHAPE_SIDE_LEFT];
        int32_t fill1 = shape->fill[SHAPE_SIDE_RIGHT];
        int32_t line = shape->lineStyle;
        if (state & SHAPE_STATE_FILL_STYLE0) fill0 = int32_t(file.ReadBits(fillBits)) - 1;
        if (state & SHAPE_STATE_FILL_STYLE1) fill1 = int32_t(file.ReadBits(fillBits)) - 1;
        if (state & SHAPE_STATE_LINE_STYLE) line = int32_t(file.ReadBits(lineBits)) - 1;
        const bool newStyles = (state & SHAPE_STATE_NEW_STYLES) != 0;
        if (newStyles) {
            if (!shape->NewPalette()) return 0;
            file.ResetBits();
            if (!ReadShapeStyles(shape, withAlpha)) return 0;
            file.ResetBits();
            fillBits = int(file.ReadBits(4));
            lineBits = int(file.ReadBits(4));
        }
        if ((state & SHAPE_STATE_FILL_STYLE0) || (newStyles && fill0 >= 0)) shape->SelectFill(fill0, SHAPE_SIDE_LEFT);
        if ((state & SHAPE_STATE_FILL_STYLE1) || (newStyles && fill1 >= 0)) shape->SelectFill(fill1, SHAPE_SIDE_RIGHT);
        if ((state & SHAPE_STATE_LINE_STYLE) || (newStyles && line >= 0)) shape->SelectLineStyle(line);
    }
}

int FlashMediaInputClass::AddShared(MovieObjectClass* object, uint32_t oldId)
{
    int32_t id = LookupId(oldId);
    // An id that a placement or another character named before its
    // definition stays the id of this character: it is not shared then.
    const int referenced = id >= 0 && !dictionary->FindById(id);
    if (!referenced) id = NewId(oldId);
    if (id < 0) {
        delete object;
        return 1;
    }
    const int result = dictionary->Add(object, referenced ? 0 : 1, &id, nullptr, nullptr, 1, nullptr);
    if (result == DICT_EXISTS) {
        SetIdMapping(oldId, id);
        delete object;
        return KeepPlace(id);
    }
    if (result != DICT_ADDED) {
        delete object;
        return 0;
    }
    return KeepPlace(id);
}

int FlashMediaInputClass::ImportShape(int shapeVersion)
{
    const uint32_t oldId = file.ReadU16();
    Rect unused;
    file.ReadRect(&unused);
    ShapeClass* shape = new (std::nothrow) ShapeClass();
    if (!shape) return 0;
    const int alpha = shapeVersion == 3;
    if (!ReadShapeStyles(shape, alpha) || !ReadShapeRecords(shape, alpha)) {
        Log(kLogError, kFlashShapeUnreadCode, u"Error loading shape");
        delete shape;
        return 1;
    }
    if (shape->IsEmpty() || shape->IsDegenerate()) {
        delete shape;
        return 1;
    }
    return AddShared(shape, oldId);
}

int FlashMediaInputClass::ReadMorphStyles(MorphShapeClass* morph, int32_t* largestWidth)
{
    ShapeClass& start = morph->startShape;
    ShapeClass& end = morph->endShape;
    start.force = 1;
    end.force = 1;
    const uint32_t fills = ReadStyleCount(file);
    for (uint32_t i = 0; i < fills; ++i) {
        if (file.Overrun()) return 0;
        const uint32_t type = file.ReadU8();
        if (type == FILL_SOLID) {
            const uint32_t a = file.ReadColor(1);
            const uint32_t b = file.ReadColor(1);
            start.AddSolidFill(a, 1);
            end.AddSolidFill(b, 1);
        } else if (type == FILL_LINEAR || type == FILL_RADIAL) {
            Matrix ma, mb;
            file.ReadMatrix(&ma);
            file.ReadMatrix(&mb);
            const uint32_t count = file.ReadU8();
            GradientStop sa[kMaxGradientStops], sb[kMaxGradientStops];
            int kept = 0;
            for (uint32_t s = 0; s < count && !file.Overrun(); ++s) {
                const uint32_t ra = file.ReadU8();
                const uint32_t ca = file.ReadColor(1);
                const uint32_t rb = file.ReadU8();
                const uint32_t cb = file.ReadColor(1);
                if (kept < kMaxGradientStops) {
                    sa[kept] = GradientStop{ca, uint8_t(ra)};
                    sb[kept] = GradientStop{cb, uint8_t(rb)};
                    ++kept;
                }
            }
            const int32_t kind = type == FILL_LINEAR ? FillStyle::LINEAR : FillStyle::RADIAL;
            start.AddGradientFill(kind, kept, sa, &ma, 1);
            end.AddGradientFill(kind, kept, sb, &mb, 1);
        } else if (IsBitmapFill(type)) {
            const uint32_t oldBitmap = file.ReadU16();
            int32_t bitmap = oldBitmap == kNoBitmap ? kNoBitmapId : MapId(oldBitmap);
            if (bitmap < 0) bitmap = kNoBitmapId;
            Matrix ma, mb;
            file.ReadMatrix(&ma);
            file.ReadMatrix(&mb);
            const int tiled = type == FILL_TILED || type == FILL_TILED_HARD;
            start.AddBitmapFill(tiled ? FillStyle::TILED : FillStyle::CLIPPED, bitmap, &ma);
            end.AddBitmapFill(tiled ? FillStyle::TILED : FillStyle::CLIPPED, bitmap, &mb);
        } else {
            return 0;
        }
    }
    const uint32_t lines = ReadStyleCount(file);
    int32_t largest = 0;
    for (uint32_t i = 0; i < lines; ++i) {
        if (file.Overrun()) return 0;
        const uint32_t wa = file.ReadU16();
        const uint32_t wb = file.ReadU16();
        const uint32_t ca = file.ReadColor(1);
        const uint32_t cb = file.ReadColor(1);
        start.AddLineStyle(ca, wa, 1);
        end.AddLineStyle(cb, wb, 1);
        if (int32_t(wa) > largest) largest = int32_t(wa);
        if (int32_t(wb) > largest) largest = int32_t(wb);
    }
    *largestWidth = largest;
    if (file.Overrun() || !ReadShapeRecords(&start, 1)) return 0;
    std::vector<int32_t> edgeLines;
    int32_t line = -1;
    for (uint32_t i = 0; i < start.CommandCount(); ++i) {
        const ShapeCommand& c = start.CommandAt(i);
        if (c.type == ShapeCommand::STYLE_LINE)
            line = c.v[0];
        else if (c.type == ShapeCommand::LINE || c.type == ShapeCommand::CURVE2 || c.type == ShapeCommand::CURVE3)
            edgeLines.push_back(line);
    }
    const int ok = ReadShapeRecords(&end, 1, &edgeLines);
    end.lineStyle = -1;
    return ok;
}

int FlashMediaInputClass::ImportMorphShape()
{
    const uint32_t oldId = file.ReadU16();
    Rect unused;
    file.ReadRect(&unused);
    file.ReadRect(&unused);
    file.ReadU32();  // offset of the end edges
    MorphShapeClass* morph = new (std::nothrow) MorphShapeClass();
    if (!morph) return 0;
    int32_t largest = 0;
    if (!ReadMorphStyles(morph, &largest)) {
        Log(kLogError, kFlashMorphShapeUnreadCode, u"Error loading morph shape");
        delete morph;
        return 1;
    }
    // Each shape's bounds already hold half the width of the lines it
    // draws with, as those of a morph shape made from markup.
    (void)largest;
    if (morph->IsEmpty() || morph->IsDegenerate()) {
        delete morph;
        return 1;
    }
    return AddShared(morph, oldId);
}

// --- bitmap ids inside raw shape tags ---------------------------------------------------

namespace {

// Walks the styles and records of a DefineShape4 or DefineMorphShape2 at the
// file's cursor and renumbers every bitmap id in the raw copy of the tag.
class BitmapIdPatcher {
public:
    BitmapIdPatcher(FlashMediaInputClass& inputIn, NativeObjectClass* rawIn, int morphIn)
        : input(inputIn), file(inputIn.file), raw(rawIn), morph(morphIn)
    {
    }

    // The raw character takes the bounds of the shape (of the start shape
    // for a morph shape).
    int Run()
    {
        Rect bounds, unused;
        file.ReadRect(&bounds);
        if (morph) {
            file.ReadRect(&unused);  // end bounds
            file.ReadRect(&unused);  // start edge bounds
            file.ReadRect(&unused);  // end edge bounds
            file.ReadU8();           // flags
            file.ReadU32();          // offset of the end edges
            if (!Styles()) return 0;
            if (!Records() || !Records()) return 0;
        } else {
            file.ReadRect(&unused);  // edge bounds
            file.ReadU8();           // flags
            if (!Styles() || !Records()) return 0;
        }
        if (bounds.xmin < bounds.xmax && bounds.ymin < bounds.ymax) raw->SetBounds(bounds);
        return 1;
    }

private:
    int Fill()
    {
        const uint32_t type = file.ReadU8();
        const int pairs = morph ? 2 : 1;
        Matrix m;
        if (type == FILL_SOLID) {
            file.Skip(4u * uint32_t(pairs));
        } else if (type == FILL_LINEAR || type == FILL_RADIAL || type == FILL_FOCAL) {
            for (int i = 0; i < pairs; ++i) file.ReadMatrix(&m);
            const uint32_t count = file.ReadU8() & 0x0f;
            file.Skip(count * 5u * uint32_t(pairs));
            if (type == FILL_FOCAL) file.Skip(morph ? 4 : 2);
        } else if (IsBitmapFill(type)) {
            const uint32_t at = file.Tell() - file.tagStart;
            const uint32_t old = file.ReadU16();
            if (old != kNoBitmap) {
                const int32_t id = input.MapId(old);
                if (id < 0) return 0;
                input.PatchId(raw, at, uint32_t(id));
                if (!raw->EnsureIdReference(uint32_t(id))) return 0;
            }
            for (int i = 0; i < pairs; ++i) file.ReadMatrix(&m);
        } else {
            return 0;
        }
        return file.Overrun() ? 0 : 1;
    }

    int Line()
    {
        file.Skip(morph ? 4 : 2);  // width(s)
        const uint32_t bits = file.ReadU16();
        // Low byte first: start cap (2), join (2), has fill (1), ...
        const uint32_t join = (bits >> 4) & 3;
        const uint32_t hasFill = (bits >> 3) & 1;
        if (join == 2) file.Skip(2);
        if (hasFill) return Fill();
        file.Skip(morph ? 8 : 4);
        return file.Overrun() ? 0 : 1;
    }

    int Styles()
    {
        const uint32_t fills = ReadStyleCount(file);
        for (uint32_t i = 0; i < fills; ++i)
            if (file.Overrun() || !Fill()) return 0;
        const uint32_t lines = ReadStyleCount(file);
        for (uint32_t i = 0; i < lines; ++i)
            if (file.Overrun() || !Line()) return 0;
        return file.Overrun() ? 0 : 1;
    }

    int Records()
    {
        file.ResetBits();
        int fillBits = int(file.ReadBits(4));
        int lineBits = int(file.ReadBits(4));
        for (;;) {
            if (file.Overrun()) return 0;
            if (file.ReadBits(1)) {
                const int straight = int(file.ReadBits(1));
                const int n = int(file.ReadBits(4)) + 2;
                // A general line has two deltas, a vertical or horizontal
                // one a flag and one delta, a curve four deltas.
                const int deltas = straight ? (file.ReadBits(1) ? 2 : (file.ReadBits(1), 1)) : 4;
                for (int k = 0; k < deltas; ++k) file.ReadBits(n);
                continue;
            }
            const uint32_t state = file.ReadBits(5);
            if (state == 0) return 1;
            if (state & SHAPE_STATE_MOVE_TO) {
                const int n = int(file.ReadBits(5));
                file.ReadBits(n);
                file.ReadBits(n);
            }
            if (state & SHAPE_STATE_FILL_STYLE0) file.ReadBits(fillBits);
            if (state & SHAPE_STATE_FILL_STYLE1) file.ReadBits(fillBits);
            if (state & SHAPE_STATE_LINE_STYLE) file.ReadBits(lineBits);
            if (state & SHAPE_STATE_NEW_STYLES) {
                if (morph) return 0;
                file.ResetBits();
                if (!Styles()) return 0;
                file.ResetBits();
                fillBits = int(file.ReadBits(4));
                lineBits = int(file.ReadBits(4));
            }
        }
    }

    FlashMediaInputClass& input;
    SwfFileClass& file;
    NativeObjectClass* raw;
    int morph;
};

}  // namespace

int FlashMediaInputClass::PatchBitmapIds(NativeObjectClass* raw)
{
    if (file.tagCode != SWF_DEFINE_SHAPE4 && file.tagCode != SWF_DEFINE_MORPH_SHAPE2) return 1;
    BitmapIdPatcher patcher(*this, raw, file.tagCode == SWF_DEFINE_MORPH_SHAPE2);
    return patcher.Run();
}

// --- stand-ins -------------------------------------------------------------------------

int FlashMediaInputClass::AddStandIns()
{
    // An empty DefineShape: no bounds, no styles, the end record. A valid
    // definition at the depth, where the file's own could not be kept.
    static const uint8_t kEmptyShape[] = {0x87, 0x00, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (const uint32_t placed : placedIds) {
        int32_t id = int32_t(placed);
        if ((idUse[placed] & kIdImported) || dictionary->FindById(id)) continue;
        NativeObjectClass* raw = new (std::nothrow) NativeObjectClass();
        if (!raw || !raw->SetData(kEmptyShape, sizeof kEmptyShape)) {
            delete raw;
            return 0;
        }
        raw->family = kNativeFamilyFlash;
        raw->tagCode = SWF_DEFINE_SHAPE;
        PatchId(raw, 2, placed);
        DictionaryEntry* entry = nullptr;
        if (dictionary->Add(raw, 0, &id, &entry, nullptr, 0, nullptr) != DICT_ADDED) {
            delete raw;
            return 0;
        }
        entry->families = 1;
    }
    placedIds.clear();
    idUse.clear();
    return 1;
}
