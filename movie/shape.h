// Shape character: a drawing recorded as an ordered list of commands in
// twips (pen moves, edges, quadratic and cubic curves, style and palette
// changes) with the palettes of line and fill styles they refer to.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/geometry.h"
#include "foundation/mvector.h"
#include "movie/movie_object.h"

struct ShapeCommand {
    enum Type : int32_t {
        MOVE = 0,         // x, y
        LINE = 1,         // x, y (end point)
        CURVE2 = 2,       // control x, y; anchor x, y (quadratic)
        CURVE3 = 4,       // control 1 x, y; control 2 x, y; anchor x, y (cubic)
        STYLE_LINE = 8,   // line-style index in the current palette, -1 = none
        STYLE_FILL = 16,  // fill index (-1 = none); side (0 left, 1 right)
        PALETTE = 32,     // palette index
    };
    int32_t type;
    int32_t v[6];
};

struct LineStyle {
    uint32_t color;  // ARGB
    uint16_t width;  // twips
};

struct GradientStop {
    uint32_t color;  // ARGB
    uint8_t ratio;   // 0..255
};

constexpr int kMaxGradientStops = 8;
constexpr int32_t kNoBitmapId = 0xffff;
// The largest coordinate (twips, either sign) a movie's shape records hold.
constexpr int32_t kShapeCoordinateMax = 0x3fffffff;
// The widest line a line style holds (twips).
constexpr int32_t kShapeLineWidthMax = 0xffff;

struct FillStyle {
    enum Type : int32_t {
        SOLID = 0,
        LINEAR = 1,
        RADIAL = 2,
        TILED = 4,
        CLIPPED = 8,
    };
    int32_t type;
    uint32_t color;                         // SOLID
    GradientStop stops[kMaxGradientStops];  // LINEAR, RADIAL
    uint8_t stopCount;                      // LINEAR, RADIAL
    int32_t bitmapId;                       // TILED, CLIPPED (0xffff = none)
    Matrix matrix;                          // gradients and bitmaps
};

// A palette's two style lists, owned by the shape.
struct ShapePalette {
    MVector<LineStyle>* lineStyles;
    MVector<FillStyle>* fillStyles;
};

enum ShapeSide : int32_t {
    SHAPE_SIDE_LEFT = 0,
    SHAPE_SIDE_RIGHT = 1,
};

// 1 when the counts and every stop's colour and ratio are equal.
int llGradientStopsEqual(int countA, const GradientStop* a, int countB, const GradientStop* b);

// Normalises gradient stops as added and found: the count cut to 8, alpha
// 0xFF without hasAlpha, and stops rebuilt in strictly rising ratio order
// when they do not rise already (a repeated ratio keeps its first stop).
// Writes at most 8 stops to out and returns their count.
int NormalizeGradientStops(int count, const GradientStop* stops, int hasAlpha, GradientStop* out);

class ShapeClass : public BoundedObjectClass {
public:
    ShapeClass();
    ~ShapeClass() override;

    // Slot 1: empty bounds, pen (0, 0), alpha flags 0, no commands, one new
    // palette 0 (current); no line style and no fills.
    void Reset();
    // Frees the export name, then Reset.
    void Clear() override;

    // --- palettes ------------------------------------------------------------
    int NewPalette();               // appends a palette and switches to it
    int SwitchPalette(uint32_t n);  // with a PALETTE command when n changes
    int UsePalette(uint32_t n);     // without a command

    // --- styles (current palette; without hasAlpha a colour gets alpha 0xFF)
    int32_t AddLineStyle(uint32_t color, uint32_t width, int hasAlpha);
    int32_t FindLineStyle(uint32_t color, uint32_t width, int hasAlpha);
    int32_t SelectLineStyle(int32_t index);
    int32_t SetLineStyle(uint32_t color, uint32_t width, int hasAlpha);
    int32_t ClearLineStyle() { return SelectLineStyle(-1); }

    int32_t AddSolidFill(uint32_t color, int hasAlpha);
    int32_t FindSolidFill(uint32_t color, int hasAlpha);
    int32_t SetSolidFill(uint32_t color, int32_t side, int hasAlpha);

    int32_t AddBitmapFill(int32_t type, int32_t bitmapId, const Matrix* matrix);
    int32_t FindBitmapFill(int32_t type, int32_t bitmapId, const Matrix* matrix);
    int32_t SetBitmapFill(int32_t type, int32_t bitmapId, const Matrix* matrix, int32_t side);

    int32_t AddGradientFill(int32_t type, int stopCount, const GradientStop* stops, const Matrix* matrix, int hasAlpha);
    int32_t FindGradientFill(int32_t type, int stopCount, const GradientStop* stops, const Matrix* matrix,
                             int hasAlpha);
    int32_t SetGradientFill(int32_t type, int stopCount, const GradientStop* stops, const Matrix* matrix, int32_t side,
                            int hasAlpha);

    int32_t SelectFill(int32_t index, int32_t side);
    int32_t ClearFill(int32_t side) { return SelectFill(-1, side); }

    // --- drawing (points clamped to the canvas; 1, 0 when memory fails) ----
    int MoveTo(int32_t x, int32_t y);
    int LineTo(int32_t x, int32_t y);
    int CurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    int CubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax, int32_t ay);
    void SetPen(int32_t x, int32_t y)
    {
        penX = pathX = x;
        penY = pathY = y;
    }
    // Relative edges go on from the point the drawing meant before it was
    // clamped (pathX, pathY): a shape whose points were clamped still ends
    // where it began.
    int LineToRelative(int32_t dx, int32_t dy);
    int CurveToRelative(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2);
    int RectangleRelative(int32_t width, int32_t height, int clockwise);
    int Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int clockwise);
    // Angles in degrees.
    int Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int direction);
    int Arc(int32_t cx, int32_t cy, int32_t rx, int32_t ry, float startAngle, float endAngle);
    int Slice(int32_t cx, int32_t cy, int32_t rx, int32_t ry, float startAngle, float endAngle, int pie);

    // --- glyph ranges ------------------------------------------------------
    void CommandBounds(uint32_t first, uint32_t count, Rect* out) const;
    void TransformCommands(uint32_t first, uint32_t count, const FloatMatrix* matrix);

    // --- virtual operations --------------------------------------------------
    int ComputeKey() override;
    int CollectIds(MFileClass* idList) override;
    void Dump(FILE* stream, int level) override;

    uint32_t CommandCount() const { return commands.count; }
    const ShapeCommand& CommandAt(uint32_t i) const { return commands[i]; }

    // First room of the lists, in elements (a list then grows by half each
    // time). Templates hold thousands of small shapes, most a handful of
    // commands, one palette and one or two styles: a filled, outlined
    // rectangle is seven commands (two style selections, a move and four
    // edges). That much lives inside the shape itself, so that such a shape
    // is one block of memory, allocated and freed once; a list that outgrows
    // its room moves to a heap block of its own.
    static constexpr uint32_t kCommandRoom = 8;
    static constexpr uint32_t kLineStyleRoom = 2;
    static constexpr uint32_t kFillStyleRoom = 1;  // a fill style is about 100 bytes
    static constexpr uint32_t kPaletteRoom = 1;

private:
    // The stores of the palette list, the commands and palette 0's style
    // lists (declared before the vectors over them), and their first room.
    MFileClass paletteStore;
    MFileClass commandStore;
    MFileClass firstLineStore;
    MFileClass firstFillStore;
    ShapePalette paletteRoom[kPaletteRoom];
    ShapeCommand commandRoom[kCommandRoom];
    LineStyle lineStyleRoom[kLineStyleRoom];
    FillStyle fillStyleRoom[kFillStyleRoom];

public:
    // --- fields --------------------------------------------------------------
    MVector<ShapePalette> palettes;  // palettes.count is the palette count
    uint32_t currentPalette;
    MVector<ShapeCommand> commands;  // commands.count is the command count
    MVector<LineStyle>* lineStyles;  // views of the current palette's lists
    MVector<FillStyle>* fillStyles;
    int32_t force;  // record moves, edges and curves even when they go nowhere
    int32_t penX;
    int32_t penY;
    int32_t pathX;  // the pen before clamping (relative edges start here)
    int32_t pathY;
    int32_t lineStyle;         // current line style, -1 none
    int32_t fill[2];           // current left and right fill, -1 none
    int32_t hasAlpha;          // a line style or solid fill has its own alpha
    int32_t hasGradientAlpha;  // a gradient has its own alpha

private:
    // Palette 0's style lists (later palettes' lists are heap objects).
    MVector<LineStyle> firstLineStyles;
    MVector<FillStyle> firstFillStyles;

    int AppendCommand(int32_t type, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
    void GrowBounds(int32_t x, int32_t y, int32_t half);
    int32_t HalfLineWidth() const;
    void FreePalettes();
    int32_t AddFill(const FillStyle& style);
    // The edges and curves of points already clamped.
    int LineToClamped(int32_t x, int32_t y);
    int CurveToClamped(int32_t cx, int32_t cy, int32_t ax, int32_t ay);
};
