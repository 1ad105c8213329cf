/*
 * Records a shape as a list of drawing commands: moves, lines, two kinds of curve, and palette and
 * style switches, each with up to six integer values. Styles live in palettes. Palette 0 uses the
 * shape's own line and fill lists, later palettes own heap lists, and all four first stores start
 * on buffers inside the object. Drawing calls clamp points to the canvas, skip steps that go
 * nowhere unless force is set, and widen the bounds by half the current line width. pathX and
 * pathY keep the unclamped target that relative calls start from.
 */
#include "movie/shape.h"

#include <new>

#include "foundation/memory.h"

namespace {

template <class T>
constexpr uint32_t RoomBytes(uint32_t room)
{
    // Turns an element count into bytes for the store sizes.
    return room * uint32_t(sizeof(T));
}

// Appends to one of the shape's lists; the index, -1 when memory runs out.
// A list without a block (a later palette's) gets its first block with its
// room exactly: a growth from no block would give a room of one element two.
template <class T>
int64_t AddToList(MVector<T>& list, const T& element)
{
    // An element that fits behind the last one is stored in place (most
    // adds: the lists start with room for a typical shape).
    MFileClass* store = list.store;
    constexpr uint32_t kSize = uint32_t(sizeof(T));
    // The fast path needs a block, the store positioned right after the last element, and room for
    // one more. For example, with 12-byte elements and count 3, position must be 36 and capacity
    // at least 48.
    if (list.data && store->position == list.count * kSize && store->position <= store->capacity &&
        store->capacity - store->position >= kSize) {
        list.data[list.count] = element;
        store->position += kSize;
        // size marks the furthest byte written, so the store's length covers the new element.
        if (store->position > store->size) store->size = store->position;
        return int64_t(list.count++);
    }
    if (!list.data && !list.mcreate()) return -1;
    return list.madd(element);
}

uint32_t OpaqueUnlessAlpha(uint32_t color, int hasAlpha)
{
    // Without alpha the top byte becomes 0xff and the rest stays: 0x00123456 becomes 0xff123456,
    // so styles that differ only in alpha compare equal.
    return hasAlpha ? color : ((color & 0x00ffffffu) | 0xff000000u);
}

int32_t SaturatingAdd(int32_t a, int32_t b)
{
    // The sum is taken in 64 bits and then clamped: INT32_MAX plus 10 gives INT32_MAX rather than
    // wrapping.
    int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

void IdentityIfNull(const Matrix* in, Matrix* out)
{
    // A null matrix means identity, so the Find calls match a null against a stored identity.
    if (in)
        *out = *in;
    else
        llMatrixIdentity(out);
}

}  // namespace

int llGradientStopsEqual(int countA, const GradientStop* a, int countB, const GradientStop* b)
{
    // Stops are compared in order, so the same stops in another order differ; this is why callers
    // normalize first.
    if (countA != countB) return 0;
    for (int i = 0; i < countA; ++i)
        if (a[i].color != b[i].color || a[i].ratio != b[i].ratio) return 0;
    return 1;
}

int NormalizeGradientStops(int count, const GradientStop* stops, int hasAlpha, GradientStop* out)
{
    // A negative count or a null array gives no stops. More than kMaxGradientStops are cut to that
    // many, so out needs room for kMaxGradientStops.
    if (count < 0 || !stops) count = 0;
    if (count > kMaxGradientStops) count = kMaxGradientStops;
    GradientStop in[kMaxGradientStops];
    bool rising = true;
    for (int i = 0; i < count; ++i) {
        in[i].color = OpaqueUnlessAlpha(stops[i].color, hasAlpha);
        in[i].ratio = stops[i].ratio;
        // Strictly rising ratios need no sorting.
        if (i > 0 && in[i].ratio <= in[i - 1].ratio) rising = false;
    }
    if (rising) {
        for (int i = 0; i < count; ++i) out[i] = in[i];
        return count;
    }
    // Repeated selection of the smallest ratio above the last one taken;
    // the earliest stop wins a tie, so a repeated ratio keeps its first stop.
    int taken = 0;
    int last = -1;
    for (;;) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            // Example: ratios 0, 255, 128, 128 give 0, then the first 128, then 255. That makes
            // three stops; the later 128 is dropped because it does not exceed the last ratio
            // taken.
            if (in[i].ratio < last + 1) continue;
            if (best < 0 || in[i].ratio < in[best].ratio) best = i;
        }
        if (best < 0) break;
        out[taken++] = in[best];
        last = in[best].ratio;
    }
    return taken;
}

// --- construction ----------------------------------------------------------------

ShapeClass::ShapeClass()
    : paletteStore(RoomBytes<ShapePalette>(kPaletteRoom), RoomBytes<ShapePalette>(kPaletteRoom), 1.5f),
      commandStore(RoomBytes<ShapeCommand>(kCommandRoom), RoomBytes<ShapeCommand>(kCommandRoom), 1.5f),
      firstLineStore(RoomBytes<LineStyle>(kLineStyleRoom), RoomBytes<LineStyle>(kLineStyleRoom), 1.5f),
      firstFillStore(RoomBytes<FillStyle>(kFillStyleRoom), RoomBytes<FillStyle>(kFillStyleRoom), 1.5f),
      palettes(paletteStore),
      currentPalette(0),
      commands(commandStore),
      lineStyles(nullptr),
      fillStyles(nullptr),
      force(0),
      penX(0),
      penY(0),
      pathX(0),
      pathY(0),
      lineStyle(-1),
      fill{-1, -1},
      hasAlpha(0),
      hasGradientAlpha(0),
      firstLineStyles(firstLineStore),
      firstFillStyles(firstFillStore)
{
    // Set after the base constructors; Clear and Reset leave it unchanged.
    kind = OBJECT_SHAPE;
    // The stores grow exactly as blocks of their room would: the first
    // growth adds one room's bytes, and the step grows by half from there.
    paletteStore.mborrow(reinterpret_cast<uint8_t*>(paletteRoom), sizeof paletteRoom);
    commandStore.mborrow(reinterpret_cast<uint8_t*>(commandRoom), sizeof commandRoom);
    firstLineStore.mborrow(reinterpret_cast<uint8_t*>(lineStyleRoom), sizeof lineStyleRoom);
    firstFillStore.mborrow(reinterpret_cast<uint8_t*>(fillStyleRoom), sizeof fillStyleRoom);
    // Creates palette 0 and selects it, so style calls work right after construction.
    Reset();
}

ShapeClass::~ShapeClass() { FreePalettes(); }

void ShapeClass::FreePalettes()
{
    for (uint32_t i = 0; i < palettes.count; ++i) {
        // Palette 0's lists are members, so they are only emptied; every other palette's lists are
        // deleted.
        if (palettes[i].lineStyles == &firstLineStyles) {
            firstLineStyles.count = 0;
            firstLineStore.mclear();
        } else {
            delete palettes[i].lineStyles;
        }
        if (palettes[i].fillStyles == &firstFillStyles) {
            firstFillStyles.count = 0;
            firstFillStore.mclear();
        } else {
            delete palettes[i].fillStyles;
        }
    }
    // With no palette and null style pointers, every style call fails until NewPalette runs again.
    palettes.count = 0;
    if (palettes.store) palettes.store->mclear();
    lineStyles = nullptr;
    fillStyles = nullptr;
}

void ShapeClass::Clear()
{
    BoundedObjectClass::Clear();
    // The base empties the bounds and the export name; Reset then drops the commands and palettes.
    Reset();
}

void ShapeClass::Reset()
{
    EmptyBounds();
    penX = 0;
    penY = 0;
    pathX = 0;
    pathY = 0;
    hasAlpha = 0;
    hasGradientAlpha = 0;
    commands.count = 0;
    if (commands.store) commands.store->mclear();
    FreePalettes();
    currentPalette = 0;
    lineStyle = -1;
    fill[0] = -1;
    fill[1] = -1;
    // Palette 0 is rebuilt after FreePalettes. If that fails, lineStyles stays null and every
    // style call returns -1.
    if (NewPalette()) UsePalette(0);
}

// --- palettes ----------------------------------------------------------------

int ShapeClass::NewPalette()
{
    ShapePalette palette;
    if (palettes.count == 0) {
        // Palette 0's lists are the shape's own.
        palette.lineStyles = &firstLineStyles;
        palette.fillStyles = &firstFillStyles;
        if (AddToList(palettes, palette) < 0) return 0;
        // The first palette records no PALETTE command, since a shape starts in palette 0.
        return UsePalette(0);
    }
    palette.lineStyles = new (std::nothrow)
        MVector<LineStyle>(RoomBytes<LineStyle>(kLineStyleRoom), RoomBytes<LineStyle>(kLineStyleRoom), 1.5f);
    palette.fillStyles = new (std::nothrow)
        MVector<FillStyle>(RoomBytes<FillStyle>(kFillStyleRoom), RoomBytes<FillStyle>(kFillStyleRoom), 1.5f);
    // Both lists and their stores must exist. On any failure both are deleted, which does nothing
    // for a null pointer.
    if (!palette.lineStyles || !palette.fillStyles || !palette.lineStyles->store || !palette.fillStyles->store ||
        AddToList(palettes, palette) < 0) {
        delete palette.lineStyles;
        delete palette.fillStyles;
        return 0;
    }
    uint32_t n = palettes.count - 1;
    if (n == 0) return UsePalette(0);
    // A new later palette becomes current at once, through a PALETTE command.
    return SwitchPalette(n);
}

int ShapeClass::SwitchPalette(uint32_t n)
{
    if (n >= palettes.count) return 0;
    // Switching to the palette already in use records nothing.
    if (n == currentPalette && lineStyles) return 1;
    // The command is recorded before the switch, so a failed append leaves the current palette as
    // it was.
    if (!AppendCommand(ShapeCommand::PALETTE, static_cast<int32_t>(n), 0, 0, 0, 0, 0)) return 0;
    return UsePalette(n);
}

int ShapeClass::UsePalette(uint32_t n)
{
    if (n >= palettes.count) return 0;
    currentPalette = n;
    lineStyles = palettes[n].lineStyles;
    fillStyles = palettes[n].fillStyles;
    // Style indexes belong to one palette, so the selections reset to none and must be made again
    // after each switch.
    lineStyle = -1;
    fill[0] = -1;
    fill[1] = -1;
    return 1;
}

// --- line styles -------------------------------------------------------------------

int32_t ShapeClass::AddLineStyle(uint32_t color, uint32_t width, int withAlpha)
{
    if (!lineStyles) return -1;
    LineStyle style;
    style.color = OpaqueUnlessAlpha(color, withAlpha);
    // The width keeps only its low 16 bits, so 70000 becomes 4464.
    style.width = static_cast<uint16_t>(width);
    // Always appends, even when an equal style exists; FindLineStyle is the path that reuses
    // styles.
    int64_t index = AddToList(*lineStyles, style);
    if (index < 0) return -1;
    // hasAlpha is set only after a successful add of an alpha style.
    if (withAlpha) hasAlpha = 1;
    return static_cast<int32_t>(index);
}

int32_t ShapeClass::FindLineStyle(uint32_t color, uint32_t width, int withAlpha)
{
    if (!lineStyles) return -1;
    uint32_t wanted = OpaqueUnlessAlpha(color, withAlpha);
    uint16_t w = static_cast<uint16_t>(width);
    // Searches newest first, so the latest of several equal styles wins. Colour and width are
    // compared after the same normalizing that the add applies.
    for (uint32_t i = lineStyles->count; i > 0; --i) {
        const LineStyle& s = (*lineStyles)[i - 1];
        if (s.color == wanted && s.width == w) return static_cast<int32_t>(i - 1);
    }
    return AddLineStyle(color, width, withAlpha);
}

int32_t ShapeClass::SelectLineStyle(int32_t index)
{
    // Any negative index means no line style.
    if (index < 0) index = -1;
    if (!lineStyles || (index >= 0 && static_cast<uint32_t>(index) >= lineStyles->count)) return -1;
    // Every call records a command, even for the index already selected. A successful selection of
    // no line also returns -1.
    if (!AppendCommand(ShapeCommand::STYLE_LINE, index, 0, 0, 0, 0, 0)) return -1;
    lineStyle = index;
    return index;
}

int32_t ShapeClass::SetLineStyle(uint32_t color, uint32_t width, int withAlpha)
{
    int32_t index = FindLineStyle(color, width, withAlpha);
    if (index < 0) return -1;
    return SelectLineStyle(index);
}

// --- fills ---------------------------------------------------------------------------

int32_t ShapeClass::AddFill(const FillStyle& style)
{
    if (!fillStyles) return -1;
    int64_t index = AddToList(*fillStyles, style);
    return index < 0 ? -1 : static_cast<int32_t>(index);
}

int32_t ShapeClass::AddSolidFill(uint32_t color, int withAlpha)
{
    FillStyle style;
    // Zeroing sets stops, stopCount and padding to 0, fields that a solid fill does not use.
    llMemSet(&style, 0, sizeof(style));
    style.type = FillStyle::SOLID;
    style.color = OpaqueUnlessAlpha(color, withAlpha);
    style.bitmapId = kNoBitmapId;
    llMatrixIdentity(&style.matrix);
    int32_t index = AddFill(style);
    if (index >= 0 && withAlpha) hasAlpha = 1;
    return index;
}

int32_t ShapeClass::FindSolidFill(uint32_t color, int withAlpha)
{
    if (!fillStyles) return -1;
    uint32_t wanted = OpaqueUnlessAlpha(color, withAlpha);
    for (uint32_t i = fillStyles->count; i > 0; --i) {
        const FillStyle& s = (*fillStyles)[i - 1];
        // Only solid styles match; the matrix and bitmap id are not compared.
        if (s.type == FillStyle::SOLID && s.color == wanted) return static_cast<int32_t>(i - 1);
    }
    return AddSolidFill(color, withAlpha);
}

int32_t ShapeClass::SetSolidFill(uint32_t color, int32_t side, int withAlpha)
{
    int32_t index = FindSolidFill(color, withAlpha);
    if (index < 0) return -1;
    return SelectFill(index, side);
}

int32_t ShapeClass::AddBitmapFill(int32_t type, int32_t bitmapId, const Matrix* matrix)
{
    // Every other type, solid and gradient included, is refused with -1.
    if (type != FillStyle::TILED && type != FillStyle::CLIPPED) return -1;
    FillStyle style;
    llMemSet(&style, 0, sizeof(style));
    style.type = type;
    style.bitmapId = bitmapId;
    IdentityIfNull(matrix, &style.matrix);
    return AddFill(style);
}

int32_t ShapeClass::FindBitmapFill(int32_t type, int32_t bitmapId, const Matrix* matrix)
{
    if (!fillStyles) return -1;
    Matrix m;
    IdentityIfNull(matrix, &m);
    for (uint32_t i = fillStyles->count; i > 0; --i) {
        const FillStyle& s = (*fillStyles)[i - 1];
        // Type, bitmap id and matrix must all match; a null matrix matches a stored identity.
        if (s.type == type && s.bitmapId == bitmapId && llMatrixEqual(&s.matrix, &m))
            return static_cast<int32_t>(i - 1);
    }
    return AddBitmapFill(type, bitmapId, matrix);
}

int32_t ShapeClass::SetBitmapFill(int32_t type, int32_t bitmapId, const Matrix* matrix, int32_t side)
{
    int32_t index = FindBitmapFill(type, bitmapId, matrix);
    if (index < 0) return -1;
    return SelectFill(index, side);
}

int32_t ShapeClass::AddGradientFill(int32_t type, int stopCount, const GradientStop* stops, const Matrix* matrix,
                                    int withAlpha)
{
    if (type != FillStyle::LINEAR && type != FillStyle::RADIAL) return -1;
    FillStyle style;
    llMemSet(&style, 0, sizeof(style));
    style.type = type;
    // Stops are stored normalized and number at most kMaxGradientStops, so the count fits the
    // 8-bit field.
    style.stopCount = static_cast<uint8_t>(NormalizeGradientStops(stopCount, stops, withAlpha, style.stops));
    style.bitmapId = kNoBitmapId;
    IdentityIfNull(matrix, &style.matrix);
    int32_t index = AddFill(style);
    // Alpha in a gradient sets hasGradientAlpha, not hasAlpha.
    if (index >= 0 && withAlpha) hasGradientAlpha = 1;
    return index;
}

int32_t ShapeClass::FindGradientFill(int32_t type, int stopCount, const GradientStop* stops, const Matrix* matrix,
                                     int withAlpha)
{
    if (!fillStyles) return -1;
    GradientStop normal[kMaxGradientStops];
    // The query is normalized the same way, so stops given out of order or with repeated ratios
    // still match the stored style. For example, (255, B), (0, A) matches a style made from (0,
    // A), (255, B).
    int n = NormalizeGradientStops(stopCount, stops, withAlpha, normal);
    Matrix m;
    IdentityIfNull(matrix, &m);
    for (uint32_t i = fillStyles->count; i > 0; --i) {
        const FillStyle& s = (*fillStyles)[i - 1];
        if (s.type == type && llGradientStopsEqual(s.stopCount, s.stops, n, normal) && llMatrixEqual(&s.matrix, &m))
            return static_cast<int32_t>(i - 1);
    }
    return AddGradientFill(type, stopCount, stops, matrix, withAlpha);
}

int32_t ShapeClass::SetGradientFill(int32_t type, int stopCount, const GradientStop* stops, const Matrix* matrix,
                                    int32_t side, int withAlpha)
{
    int32_t index = FindGradientFill(type, stopCount, stops, matrix, withAlpha);
    if (index < 0) return -1;
    return SelectFill(index, side);
}

int32_t ShapeClass::SelectFill(int32_t index, int32_t side)
{
    // The side indexes fill, so only the two side values pass.
    if (side != SHAPE_SIDE_LEFT && side != SHAPE_SIDE_RIGHT) return -1;
    if (index < 0) index = -1;
    if (!fillStyles || (index >= 0 && static_cast<uint32_t>(index) >= fillStyles->count)) return -1;
    // Records the index, -1 for none, together with its side; the other side keeps its fill.
    if (!AppendCommand(ShapeCommand::STYLE_FILL, index, side, 0, 0, 0, 0)) return -1;
    fill[side] = index;
    return index;
}

// --- drawing -------------------------------------------------------------------------

int ShapeClass::AppendCommand(int32_t type, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    // Values the command does not use are zero.
    ShapeCommand command{type, {a, b, c, d, e, f}};
    return AddToList(commands, command) >= 0 ? 1 : 0;
}

int32_t ShapeClass::HalfLineWidth() const
{
    // No selected line style, or an index outside the current list, counts as width 0.
    if (lineStyle < 0 || !lineStyles || static_cast<uint32_t>(lineStyle) >= lineStyles->count) return 0;
    uint32_t width = (*lineStyles)[static_cast<uint32_t>(lineStyle)].width;
    // Half the width, rounded up: width 5 gives 3.
    return static_cast<int32_t>((width + 1) >> 1);
}

void ShapeClass::GrowBounds(int32_t x, int32_t y, int32_t half)
{
    // The pen may have been set anywhere by SetPen.
    AddPoint(SaturatingAdd(x, -half), SaturatingAdd(y, -half));
    // Adds two corners of the square of half around the point: (100, 50) with half 3 adds (97, 47)
    // and (103, 53).
    AddPoint(SaturatingAdd(x, half), SaturatingAdd(y, half));
}

int ShapeClass::MoveTo(int32_t x, int32_t y)
{
    const int32_t wantedX = x, wantedY = y;
    ClampPoint(&x, &y);
    // A move to the pen's own position is dropped unless force is set. Moves never widen the
    // bounds.
    if (force || x != penX || y != penY) {
        if (!AppendCommand(ShapeCommand::MOVE, x, y, 0, 0, 0, 0)) return 0;
        penX = x;
        penY = y;
    }
    // The unclamped target is kept for relative calls: MoveTo(70000, 0) writes MOVE 65534, 0 but
    // leaves pathX at 70000.
    pathX = wantedX;
    pathY = wantedY;
    return 1;
}

int ShapeClass::LineToClamped(int32_t x, int32_t y)
{
    // Zero-length lines are dropped unless force is set, yet they still count as success.
    if (!force && x == penX && y == penY) return 1;
    if (!AppendCommand(ShapeCommand::LINE, x, y, 0, 0, 0, 0)) return 0;
    int32_t h = HalfLineWidth();
    // Both ends widen the bounds by half the line width, the start before the pen moves.
    GrowBounds(penX, penY, h);
    GrowBounds(x, y, h);
    penX = x;
    penY = y;
    return 1;
}

int ShapeClass::LineTo(int32_t x, int32_t y)
{
    const int32_t wantedX = x, wantedY = y;
    ClampPoint(&x, &y);
    if (!LineToClamped(x, y)) return 0;
    // The path moves when the line was recorded or skipped, but not on failure.
    pathX = wantedX;
    pathY = wantedY;
    return 1;
}

int ShapeClass::CurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    const int32_t wantedX = ax, wantedY = ay;
    // The control point and the anchor are clamped separately; the path keeps the unclamped
    // anchor.
    ClampPoint(&cx, &cy);
    ClampPoint(&ax, &ay);
    if (!CurveToClamped(cx, cy, ax, ay)) return 0;
    pathX = wantedX;
    pathY = wantedY;
    return 1;
}

int ShapeClass::CurveToClamped(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    // A control point on the anchor makes the curve a straight line, so it is recorded as LINE.
    if (cx == ax && cy == ay) return LineToClamped(ax, ay);
    if (!force && cx == penX && cy == penY && ax == penX && ay == penY) return 1;
    // The control point also widens the bounds, so they enclose the whole curve, which lies within
    // the triangle of its three points.
    if (!AppendCommand(ShapeCommand::CURVE2, cx, cy, ax, ay, 0, 0)) return 0;
    int32_t h = HalfLineWidth();
    GrowBounds(penX, penY, h);
    GrowBounds(cx, cy, h);
    GrowBounds(ax, ay, h);
    penX = ax;
    penY = ay;
    return 1;
}

int ShapeClass::CubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax, int32_t ay)
{
    const int32_t wantedX = ax, wantedY = ay;
    ClampPoint(&c1x, &c1y);
    ClampPoint(&c2x, &c2y);
    ClampPoint(&ax, &ay);
    // Unlike CurveTo, there is no reduction to a line here. The cubic is dropped only when all
    // three points sit on the pen and force is unset.
    if (force || c1x != penX || c1y != penY || c2x != penX || c2y != penY || ax != penX || ay != penY) {
        if (!AppendCommand(ShapeCommand::CURVE3, c1x, c1y, c2x, c2y, ax, ay)) return 0;
        int32_t h = HalfLineWidth();
        GrowBounds(penX, penY, h);
        GrowBounds(c1x, c1y, h);
        GrowBounds(c2x, c2y, h);
        GrowBounds(ax, ay, h);
        penX = ax;
        penY = ay;
    }
    pathX = wantedX;
    pathY = wantedY;
    return 1;
}

int ShapeClass::LineToRelative(int32_t dx, int32_t dy)
{
    // Relative to the unclamped path, not the pen: with pathX 70000 and a clamped pen, dx -10000
    // gives 60000.
    return LineTo(SaturatingAdd(pathX, dx), SaturatingAdd(pathY, dy));
}

int ShapeClass::CurveToRelative(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2)
{
    // The control point is relative to the path and the anchor is relative to the control point.
    // For example, path (0, 0) with deltas (10, 0) and (10, 10) gives control (10, 0) and anchor
    // (20, 10).
    int32_t cx = SaturatingAdd(pathX, dx1);
    int32_t cy = SaturatingAdd(pathY, dy1);
    return CurveTo(cx, cy, SaturatingAdd(cx, dx2), SaturatingAdd(cy, dy2));
}

// --- glyph ranges --------------------------------------------------------------------

namespace {

int PointCount(int32_t type)
{
    // Gives how many x, y pairs of v a command holds. Palette and style commands hold none, so the
    // range code skips them.
    switch (type) {
    case ShapeCommand::MOVE:
    case ShapeCommand::LINE: return 1;
    case ShapeCommand::CURVE2: return 2;
    case ShapeCommand::CURVE3: return 3;
    default: return 0;
    }
}

}  // namespace

void ShapeClass::CommandBounds(uint32_t first, uint32_t count, Rect* out) const
{
    out->xmin = kBoundsEmptyMin;
    out->ymin = kBoundsEmptyMin;
    out->xmax = kBoundsEmptyMax;
    out->ymax = kBoundsEmptyMax;
    // The range stops at the end of the list, and i - first < count avoids computing first +
    // count, which could overflow when count is UINT32_MAX. Only the points count here, not the
    // line width; an empty range leaves the sentinels.
    for (uint32_t i = first; i < commands.count && i - first < count; ++i) {
        const ShapeCommand& c = commands[i];
        for (int p = 0; p < PointCount(c.type); ++p) llRectAddPoint(out, c.v[2 * p], c.v[2 * p + 1]);
    }
}

void ShapeClass::TransformCommands(uint32_t first, uint32_t count, const FloatMatrix* matrix)
{
    for (uint32_t i = first; i < commands.count && i - first < count; ++i) {
        ShapeCommand& c = commands[i];
        // Points are changed in place and the shape's bounds stay as they were; CommandBounds
        // measures the range afresh.
        for (int p = 0; p < PointCount(c.type); ++p) llFloatMatrixTransformPoint(matrix, &c.v[2 * p], &c.v[2 * p + 1]);
    }
}
