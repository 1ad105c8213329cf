// The drawing sub-tags of <Shape> (and of glyph outlines): palettes, pen
// moves, lines, curves, circles, ellipses, arcs, rectangles, line styles and
// solid, bitmap and gradient fills. Coordinates are markup units times the
// scale, rounded to twips.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/log_codes.h"
#include "foundation/formatter.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "media/bitmap.h"
#include "movie/dictionary.h"
#include "movie/shape.h"

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// Gradient squares span 32768 units; a map box of w units wide scales them
// by w / 32768.
constexpr double kGradientSquare = 32768.0;
// Map box sizes of 0 or less become this.
constexpr float kDefaultMapBoxSize = 100.0f;

// Scaled and rounded with no range check, unlike Coordinates: 2.5 units at scale 20 give 50 twips.
int32_t Twips(double value, double scale) { return llRoundToInt32(value * scale); }

// Twips of one attribute's coordinates, each within what a movie holds: one
// past the edge is drawn at the edge, and the attribute gets one warning
// naming the edge.
class Coordinates {
public:
    Coordinates(XMLReaderClass* reader, const char16_t* attribute, double scale)
        : reader(reader), attribute(attribute), scale(scale)
    {
    }
    int32_t operator()(double units) { return Checked(units * scale); }
    // A sum of twips (a corner plus a size).
    int32_t Checked(double twips)
    {
        // Values within ±kShapeCoordinateMax are rounded; anything beyond is clamped to the nearer
        // edge and warned of once.
        if (std::fabs(twips) <= double(kShapeCoordinateMax)) return llRoundToInt32(twips);
        Warn();
        return twips > 0 ? kShapeCoordinateMax : -kShapeCoordinateMax;
    }
    // A radius around the centre, so that both sides fit.
    int32_t Reach(int32_t centre, double units)
    {
        const double twips = units * scale;
        // The room left between the centre and the edge. A centre 100 twips inside the edge with a
        // radius of 300 twips gives a radius of 100 and a warning.
        const double room = double(kShapeCoordinateMax) - std::fabs(double(centre));
        if (std::fabs(twips) <= room) return llRoundToInt32(twips);
        // A centre at the edge was warned of already.
        if (room > 0) Warn();
        return twips > 0 ? int32_t(room) : -int32_t(room);
    }

private:
    void Warn()
    {
        if (warned) return;
        warned = true;
        // The edge is quoted in markup units, the twip limit divided by the scale; a scale of 0 or
        // less is taken as 1.
        const double edge = double(kShapeCoordinateMax) / (scale > 0 ? scale : 1.0);
        MMLWarnBeyond(reader, attribute, edge, u"coordinates", u"", u"drawn to");
    }
    XMLReaderClass* reader;
    const char16_t* attribute;
    double scale;
    // One warning per Coordinates object, that is per attribute of one tag.
    bool warned = false;
};

// "side" of the bitmap and gradient fills (null when missing): the left
// side when it holds "left", else the right.
int32_t FillSide(const char* text)
{
    // Any text holding "left" anywhere, in any case, picks the left side; a missing side gives the
    // right.
    return text && llStrStrInsensitiveA(text, "left") ? SHAPE_SIDE_LEFT : SHAPE_SIDE_RIGHT;
}

// "type" of those fills: `when` if it holds the word, else `otherwise`.
int32_t FillType(const char* text, const char* word, int32_t when, int32_t otherwise)
{
    return text && llStrStrInsensitiveA(text, word) ? when : otherwise;
}

// Control characters and space; the terminating 0 and bytes with the high bit set (negative as
// char) are not blanks.
bool IsBlankA(char c) { return c > 0 && c <= 32; }

bool StartsNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

void SkipBlanks(const char** cursor)
{
    while (IsBlankA(**cursor)) ++*cursor;
}

// Numbers of a point list: blanks around each number, and one separator
// character after it ("10,20 30,40" and "10 20 30 40" read alike).
class NumberList {
public:
    explicit NumberList(const char* text) : cursor(text) {}
    // Answers false at the end of the text or at a character that cannot begin a number, which
    // ends the list. After a number, one character that cannot begin a number is consumed as the
    // separator. So "10,20 30,40" reads 10, 20, 30, 40, while "10;;20" stops after 10.
    bool Next(float* value)
    {
        SkipBlanks(&cursor);
        if (!*cursor || !StartsNumber(*cursor)) return false;
        const char* start = cursor;
        *value = llParseFloatA(&cursor);
        // A sign or dot that begins no number, as in "-x", ends the list.
        if (cursor == start) return false;
        SkipBlanks(&cursor);
        if (*cursor && !StartsNumber(*cursor)) ++cursor;
        return true;
    }
    // Both numbers are needed: a trailing odd number is read into x, but the point is refused.
    bool NextPoint(float* x, float* y) { return Next(x) && Next(y); }

private:
    const char* cursor;
};

// One radius (a <Circle>'s "radius" or "diameter"): a number; a value
// that is none but starts with one ("10,20", "10px") gives that number,
// with a message. 1 read, 0 present but of no number, -1 missing.
int ReadOneRadius(XMLReaderClass* in, const char16_t* name, float* r)
{
    const char16_t* text = in->GetAttributeTrim(name);
    if (!text) return -1;
    // The value counts as leading when its first character is an ASCII digit, sign or dot. Then a
    // bad value is kept as far as it was read ("10px" gives 10, with a message); otherwise it is
    // reported as not given.
    const bool leading = text[0] > 0 && text[0] < 0x80 && std::strchr("0123456789+-.", char(text[0]));
    float value = 0;
    const int read = MMLGetAttrNumber(in, name, &value, leading ? MML_BAD_AS_READ : MML_BAD_NOT_GIVEN);
    if (read == 0 && !leading) return 0;
    *r = value;
    return 1;
}

// The radii of <Ellipse>, <Arc>, <ArcTo>, <Slice> ("radius", else "size"
// halved) and of <Circle> ("radius", else "diameter" halved; one radius):
// the attributes `radius` and `second`. 1 read, 0 none.
int ReadRadii(XMLReaderClass* in, const char16_t* radius, const char16_t* second, int single, float* rx, float* ry)
{
    // A circle's one radius: "radius", else "diameter" halved, so diameter 30 gives rx = ry = 15.
    if (single) {
        if (ReadOneRadius(in, radius, rx) != 1) {
            if (ReadOneRadius(in, second, rx) != 1) return 0;
            *rx /= 2;
        }
        *ry = *rx;
        return 1;
    }
    // MMLGetAttrPair's answer here: bit 1 when the first number was read, bit 2 for the second,
    // and below 0 taken as nothing read. Without a first number, "size" is tried instead and
    // halved, so size "40,20" gives rx 20 and ry 10.
    int read = MMLGetAttrPair(in, radius, rx, ry, MML_BAD_AS_READ);
    if (read < 0 || !(read & 1)) {
        read = MMLGetAttrPair(in, second, rx, ry, MML_BAD_AS_READ);
        if (read < 0 || !(read & 1)) return 0;
        *rx /= 2;
        *ry /= 2;
    }
    // A single number draws a round shape: radius "15" gives rx = ry = 15.
    if (single || !(read & 2)) *ry = *rx;
    return 1;
}

// "scale" (the attribute of the name): one number for both radii, two for each.
void ApplyRadiusScale(XMLReaderClass* in, const char16_t* name, float* rx, float* ry)
{
    float sx = 1, sy = 1;
    const int read = MMLGetAttrPair(in, name, &sx, &sy, MML_BAD_AS_READ);
    // Missing or without a first number: the radii stay as they are. "2" doubles both; "2,3" gives
    // rx×2 and ry×3.
    if (read < 0 || !(read & 1)) return;
    if (!(read & 2)) sy = sx;
    *rx *= sx;
    *ry *= sy;
}

// The attribute the radii were read from: `radius` when written, else `second`.
const char16_t* RadiusName(XMLReaderClass* in, const char16_t* radius, const char16_t* second)
{
    // Lets the clamping warnings name the attribute that was actually written.
    return in->GetAttribute(radius) ? radius : second;
}

// "center" (the attribute of the name).
void ReadCenter(XMLReaderClass* in, const char16_t* name, float* cx, float* cy)
{
    *cx = 0;
    *cy = 0;
    float x = 0, y = 0;
    const int read = MMLGetAttrPair(in, name, &x, &y, MML_BAD_AS_READ);
    // Missing parts stay 0, so center "10" gives (10, 0).
    if (read < 0) return;
    if (read & 1) *cx = x;
    if (read & 2) *cy = y;
}

// A colour attribute with the alpha rule of the drawing tags: six digits are
// opaque, eight keep their alpha. 0 when missing or not a colour.
int ReadDrawColor(XMLReaderClass* in, const char16_t* name, uint32_t* color, int* hasAlpha, MMLBadValue use)
{
    uint32_t value = 0;
    const int digits = MMLGetAttrColor(in, name, &value, use);
    if (digits <= 0) return 0;
    // A digit count of 1 is taken as the opaque form and gets alpha 0xFF. For any other count, the
    // alpha is flagged only when it is below 0xFF, so an eight-digit colour with full alpha counts
    // as opaque.
    if (digits == 1) {
        *color = value | 0xFF000000u;
        *hasAlpha = 0;
    } else {
        *color = value;
        *hasAlpha = (value >> 24) < 0xFF;
    }
    return 1;
}

// 16.16 fixed point, truncated toward zero: 1.5 gives 98304.
int32_t Fixed(double value) { return llTruncToInt32(value * 65536.0); }

// The scale and turn of a fill's matrix: sx and sy turned by the angle of a
// mapbox (degrees).
void SetTurnedScale(Matrix* matrix, double sx, double sy, float angle)
{
    // The matrix turns by the negated angle, and angle 0 skips cos and sin so the values are
    // exact. At 90 degrees, r is −π/2, so a = d = 0, b = Fixed(sx) and c = Fixed(−sy).
    const double r = -double(angle) * kDegreesToRadians;
    const double cosine = angle == 0 ? 1.0 : std::cos(r), sine = angle == 0 ? 0.0 : std::sin(r);
    matrix->a = Fixed(cosine * sx);
    matrix->d = Fixed(cosine * sy);
    matrix->b = Fixed(-sine * sx);
    matrix->c = Fixed(sine * sy);
}

// A matrix given in markup units, its scale factors as 16.16 and its
// translation in twips.
Matrix ScaledMatrix(const FloatMatrix& m, double scale)
{
    Matrix matrix;
    matrix.a = Fixed(double(m.a) * scale);
    matrix.b = Fixed(double(m.b) * scale);
    matrix.c = Fixed(double(m.c) * scale);
    matrix.d = Fixed(double(m.d) * scale);
    // The translation is truncated, not rounded, like the scale factors.
    matrix.tx = llTruncToInt32(double(m.tx) * scale);
    matrix.ty = llTruncToInt32(double(m.ty) * scale);
    return matrix;
}

// Gradient stops of "control": ratio (percent, or a raw value with '#'),
// separator, colour, separator. 1 read, 0 empty, -1 a bad colour.
int ReadGradientStops(const char* text, GradientStop* stops, int* count, int* hasAlpha)
{
    *count = 0;
    *hasAlpha = 0;
    const char* cursor = text;
    // At most kMaxGradientStops stops are read; text beyond them is ignored.
    while (*count < kMaxGradientStops) {
        SkipBlanks(&cursor);
        if (!*cursor) break;
        const char* start = cursor;
        double ratio = llParseDoubleA(&cursor);
        // The first thing that is not a number ends the list, and the stops read so far are kept.
        if (cursor == start) break;
        // A '#' touching the number marks a raw ratio from 0 to 255: "128#" gives 128. Otherwise
        // the number is a percent, so "50%" or "50" gives 127.5 before rounding. "50 #..." with a
        // blank is read as a percent.
        if (*cursor == '#') {
            ++cursor;
        } else {
            if (*cursor == '%') ++cursor;
            ratio *= 2.55;
        }
        SkipBlanks(&cursor);
        // One separator, such as ',' or ':', may come before the colour, as long as it is neither
        // '#' nor a hex digit.
        if (*cursor && *cursor != '#' && llHexDigitValue(*cursor) > 15) ++cursor;
        SkipBlanks(&cursor);
        unsigned int color = 0;
        const int digits = llParseColorA(&cursor, &color);
        // A bad colour fails the whole list, even after good stops.
        if (digits <= 0) return -1;
        if (digits == 1)
            color |= 0xFF000000u;
        else
            *hasAlpha = 1;
        SkipBlanks(&cursor);
        if (*cursor && !StartsNumber(*cursor)) ++cursor;
        // Rounded and clamped to a byte: "120%" gives 306, which is stored as 255.
        double rounded = llRound(ratio);
        if (rounded < 0) rounded = 0;
        if (rounded > 255) rounded = 255;
        stops[*count].ratio = uint8_t(rounded);
        stops[*count].color = color;
        ++*count;
    }
    return *count > 0 ? 1 : 0;
}

// A number after "word(" in a map box text.
const char* FindMapBoxPart(const char* text, const char* word)
{
    // The first case-insensitive match anywhere in the text; the answer points just past the word,
    // where its number starts.
    const char* at = llStrStrInsensitiveA(text, word);
    if (!at) return nullptr;
    return at + llStrLenA(word);
}

}  // namespace

void EnsureLineStyle(MMLMediaInputClass& input, ShapeClass* shape)
{
    // Only before a shape's first command: a 1-twip line in the input's current text colour, with
    // no alpha flag. Every drawing parser calls this; the fill, line style and palette parsers do
    // not.
    if (shape->CommandCount() == 0) shape->SetLineStyle(input.textformat.color, 1, 0);
}

int MMLParseMapBox(const char* text, float* x, float* y, float* w, float* h, float* angle)
{
    // Answers 0 only when the text is null, so a mapbox present but without any part still gives
    // box (0,0), 100 by 100, angle 0.
    if (!text) return 0;
    *x = 0;
    *y = 0;
    *w = kDefaultMapBoxSize;
    *h = kDefaultMapBoxSize;
    *angle = 0;
    if (const char* part = FindMapBoxPart(text, "pos(")) {
        SkipBlanks(&part);
        *x = llParseFloatA(&part);
        SkipBlanks(&part);
        if (*part == ',') ++part;
        SkipBlanks(&part);
        *y = llParseFloatA(&part);
    }
    // One number sets both sizes: "pos(10,20) size(50)" gives x 10, y 20, w = h = 50. The parts
    // are searched for separately, so their order does not matter.
    if (const char* part = FindMapBoxPart(text, "size(")) {
        SkipBlanks(&part);
        *w = llParseFloatA(&part);
        *h = *w;
        SkipBlanks(&part);
        if (*part == ',') {
            ++part;
            SkipBlanks(&part);
            *h = llParseFloatA(&part);
        }
    }
    if (const char* part = FindMapBoxPart(text, "angle(")) {
        SkipBlanks(&part);
        *angle = llParseFloatA(&part);
    }
    // Sizes of 0 or less, including unreadable ones that parse as 0, become 100.
    if (*w <= 0) *w = kDefaultMapBoxSize;
    if (*h <= 0) *h = kDefaultMapBoxSize;
    return 1;
}

int ParsePalette(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double /*scale*/)
{
    int32_t index;
    const MMLTableAttributes attributes(reader, MMLPaletteAttributes());
    const int read = attributes.Integer(MMLPaletteKey::use, &index, MML_BAD_QUIET);
    // With "use", the palette of that number is switched to. A value that is not a whole number, a
    // negative number, or a palette that does not exist gives a warning and answers 1.
    if (read >= 0) {
        if (read == 0 || index < 0 || !shape->SwitchPalette(uint32_t(index))) {
            // Quoted as written: a number past the whole numbers is not cut
            // to the digits the parser took.
            char16_t written[48];
            const char16_t* text = attributes.Text(MMLPaletteKey::use);
            llStrCopyNW(written, text ? text : u"", int(sizeof written));
            input.ReportError(MML_WARNING, kPaletteMissingCode, u"Palette '%ls' is not available", written);
        }
        return 1;
    }
    // Without "use", a new palette is started; its failure alone answers 0.
    return shape->NewPalette() ? 1 : 0;
}

int ParseMoveTo(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale)
{
    EnsureLineStyle(input, shape);
    const MMLTableAttributes attributes(reader, MMLMoveToAttributes());
    float x, y;
    // Pair answers 3 only when both numbers were read; otherwise there is a warning and nothing is
    // drawn.
    if (attributes.Pair(MMLMoveToKey::pos, &x, &y) != 3) {
        input.ReportError(MML_WARNING, kShapeMoveNoPosCode, u"Parameter pos is required on tag <Move>");
        return 1;
    }
    Coordinates pos(reader, attributes.Name(MMLMoveToKey::pos), scale);
    return shape->MoveTo(pos(x), pos(y));
}

int ParseLineTo(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale, int moveFirst)
{
    EnsureLineStyle(input, shape);
    // <Line> (which moves to its first point first) and <LineTo>.
    const MMLTableAttributes attributes(reader, moveFirst ? MMLLineAttributes() : MMLLineToAttributes());
    // "path", else "pos"; the key that was found also names the attribute in clamping warnings.
    MMLLineKey read = MMLLineKey::path;
    const char* path = attributes.TextA(read);
    if (!path) path = attributes.TextA(read = MMLLineKey::pos);
    if (!path) {
        input.ReportError(MML_WARNING, kShapeLineNoPathCode, u"Parameter path is required on tag <Line>");
        return 1;
    }
    NumberList points(path);
    Coordinates twips(reader, attributes.Name(read), scale);
    float x, y;
    bool first = true;
    // <Line> moves to its first point and draws lines to the rest: "0,0 100,0 100,100" at scale 20
    // moves to (0,0), then lines to (2000,0) and (2000,2000). An empty or unreadable list draws
    // nothing and answers 1.
    while (points.NextPoint(&x, &y)) {
        const int32_t tx = twips(x), ty = twips(y);
        const int done = (first && moveFirst) ? shape->MoveTo(tx, ty) : shape->LineTo(tx, ty);
        if (!done) return 0;
        first = false;
    }
    return 1;
}

int ParseCurveTo(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale, int moveFirst)
{
    EnsureLineStyle(input, shape);
    const MMLTableAttributes attributes(reader, MMLCurveAttributes());
    if (const char* order = attributes.TextA(MMLCurveKey::order)) {
        // Any order text holding "counter" or "left" is refused with a warning, and nothing is
        // drawn.
        if (llStrStrInsensitiveA(order, "counter") || llStrStrInsensitiveA(order, "left")) {
            input.ReportError(MML_WARNING, kCurveOrderCode,
                              u"Parameter \"order\" can only be set to \"right\" or \"clockwise\" on tag <Curve>");
            return 1;
        }
    }
    int cubic = 0;
    // A type starting with "bezier" draws cubic segments of three points each; otherwise quadratic
    // segments of two points, the control point and the end.
    if (const char* type = attributes.TrimmedA(MMLCurveKey::type)) cubic = llStrCmpPrefixInsensitiveA(type, "bezier");
    const char* path = attributes.TextA(MMLCurveKey::path);
    if (!path) {
        input.ReportError(MML_WARNING, kCurveNoPathCode, u"Parameter path is required on tag <Curve>");
        return 1;
    }
    NumberList points(path);
    Coordinates twips(reader, attributes.Name(MMLCurveKey::path), scale);
    float x, y;
    if (moveFirst) {
        // <Curve> moves to its first point; an empty path then draws nothing.
        if (!points.NextPoint(&x, &y)) return 1;
        if (!shape->MoveTo(twips(x), twips(y))) return 0;
    }
    for (;;) {
        int32_t p[6];
        const int needed = cubic ? 3 : 2;
        int got = 0;
        while (got < needed && points.NextPoint(&x, &y)) {
            p[got * 2] = twips(x);
            p[got * 2 + 1] = twips(y);
            got++;
        }
        // Points that do not fill a whole segment are dropped: after the move, five quadratic
        // points draw two curves, and the fifth point is left over.
        if (got < needed) break;
        const int done =
            cubic ? shape->CubicTo(p[0], p[1], p[2], p[3], p[4], p[5]) : shape->CurveTo(p[0], p[1], p[2], p[3]);
        if (!done) return 0;
    }
    return 1;
}

int ParseEllipse(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale, int circle)
{
    EnsureLineStyle(input, shape);
    // A <Circle>: one radius, "radius" else "diameter"; an <Ellipse>: two,
    // "radius" else "size", and their "scale".
    const MMLTableAttributes attributes(reader, circle ? MMLCircleAttributes() : MMLEllipseAttributes());
    const char16_t* radiusName =
        circle ? attributes.Name(MMLCircleKey::radius) : attributes.Name(MMLEllipseKey::radius);
    const char16_t* second = circle ? attributes.Name(MMLCircleKey::diameter) : attributes.Name(MMLEllipseKey::size);
    const char16_t* center = circle ? attributes.Name(MMLCircleKey::center) : attributes.Name(MMLEllipseKey::center);
    float rx = 0, ry = 0;
    if (!ReadRadii(reader, radiusName, second, circle, &rx, &ry)) {
        input.ReportError(MML_WARNING, kCircleNoRadiusCode,
                          circle ? u"Parameter radius or diameter must be specified for tag <Circle>"
                                 : u"Parameter radius or size must be specified for tag <Ellipse>");
        return 1;
    }
    // Either radius zero, as in size "10,0", gives a warning and draws nothing.
    if (rx == 0 || ry == 0) {
        input.ReportError(MML_WARNING, kCircleZeroRadiusCode,
                          circle ? u"Parameter radius or diameter must not be zero on tag <Circle>"
                                 : u"Parameter radius or size must not be zero on tag <Ellipse>");
        return 1;
    }
    // Only ellipses apply "scale"; a circle keeps its single radius.
    if (!circle) ApplyRadiusScale(reader, attributes.Name(MMLEllipseKey::scale), &rx, &ry);
    float cx, cy;
    ReadCenter(reader, center, &cx, &cy);
    Coordinates centre(reader, center, scale);
    Coordinates radius(reader, RadiusName(reader, radiusName, second), scale);
    const int32_t x = centre(cx), y = centre(cy);
    // Each radius is limited so that the centre plus or minus the radius stays within a movie's
    // coordinates.
    return shape->Ellipse(x, y, radius.Reach(x, rx), radius.Reach(y, ry), 1);
}

int ParseArc(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale, int mode)
{
    EnsureLineStyle(input, shape);
    const MMLTableAttributes attributes(reader, MMLArcAttributes());
    const char16_t* radiusName = attributes.Name(MMLArcKey::radius);
    const char16_t* size = attributes.Name(MMLArcKey::size);
    float rx = 0, ry = 0;
    if (!ReadRadii(reader, radiusName, size, 0, &rx, &ry)) {
        input.ReportError(MML_WARNING, kArcNoRadiusCode,
                          u"Parameter radius or size must be specified for tags <Arc>, <ArcTo> or <Slice>");
        return 1;
    }
    if (rx == 0 || ry == 0) {
        input.ReportError(MML_WARNING, kArcZeroRadiusCode,
                          u"Parameter radius or size must not be zero on tags <Arc>, <ArcTo> or <Slice>");
        return 1;
    }
    float start, end;
    // Both angles must read as numbers; either one missing gives a warning and draws nothing.
    if (attributes.Number(MMLArcKey::startangle, &start) != 1) {
        input.ReportError(MML_WARNING, kArcNoStartAngleCode,
                          u"Parameter startAngle must be specified on tags <Arc>, <ArcTo> or <Slice>");
        return 1;
    }
    if (attributes.Number(MMLArcKey::endangle, &end) != 1) {
        input.ReportError(MML_WARNING, kArcNoEndAngleCode,
                          u"Parameter endAngle must be specified on tags <Arc>, <ArcTo> or <Slice>");
        return 1;
    }
    // The scale is applied after the zero check, so a zero scale still reaches Arc or Slice.
    ApplyRadiusScale(reader, attributes.Name(MMLArcKey::scale), &rx, &ry);
    float cx, cy;
    const char16_t* center = attributes.Name(MMLArcKey::center);
    ReadCenter(reader, center, &cx, &cy);
    Coordinates centre(reader, center, scale);
    Coordinates radius(reader, RadiusName(reader, radiusName, size), scale);
    const int32_t x = centre(cx), y = centre(cy);
    const int32_t radiusX = radius.Reach(x, rx), radiusY = radius.Reach(y, ry);
    // <ArcTo> (mode 0) draws an arc; <Arc> (1) and <Slice> (2) go through Slice, whose last
    // argument is 1 only for <Slice>.
    if (mode == 0) return shape->Arc(x, y, radiusX, radiusY, start, end);
    return shape->Slice(x, y, radiusX, radiusY, start, end, mode == 2 ? 1 : 0);
}

int ParseRect(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale)
{
    EnsureLineStyle(input, shape);
    const MMLTableAttributes attributes(reader, MMLRectAttributes());
    float px = 0, py = 0;
    float x = 0, y = 0;
    // pos is optional: missing numbers leave the corner at 0, and no pos puts it at (0,0).
    const int posRead = attributes.Pair(MMLRectKey::pos, &x, &y, MML_BAD_AS_READ);
    if (posRead > 0) {
        if (posRead & 1) px = x;
        if (posRead & 2) py = y;
    }
    Coordinates corner(reader, attributes.Name(MMLRectKey::pos), scale);
    const int32_t x1 = corner(px), y1 = corner(py);
    int32_t x2, y2;
    float w = 0, h = 0;
    // With "size", the far corner is the corner plus the size, clamped as a sum. pos "10,10" and
    // size "20,5" at scale 20 give (200,200) to (600,300); a negative size puts the far corner
    // before the corner.
    if (attributes.Pair(MMLRectKey::size, &w, &h) == 3) {
        // The far corner is the one that must fit.
        Coordinates size(reader, attributes.Name(MMLRectKey::size), scale);
        x2 = size.Checked(double(x1) + double(w) * scale);
        y2 = size.Checked(double(y1) + double(h) * scale);
    } else if (attributes.Pair(MMLRectKey::pos1, &w, &h) == 3) {
        Coordinates other(reader, attributes.Name(MMLRectKey::pos1), scale);
        x2 = other(w);
        y2 = other(h);
    } else {
        // Neither a size nor pos1: nothing is drawn, and there is no message.
        return 1;
    }
    // A rectangle with zero width or height is dropped without a message.
    if (x1 == x2 || y1 == y2) return 1;
    return shape->Rectangle(x1, y1, x2, y2, 1);
}

int ParseRectEx(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale)
{
    EnsureLineStyle(input, shape);
    // The table object exists only to give the written name of "pos"; a zero answer from
    // MMLDrawAttrRects gives a warning, but the drawing goes on.
    const char16_t* pos = MMLTableAttributes(reader, MMLRectExAttributes()).Name(MMLRectExKey::pos);
    if (!MMLDrawAttrRects(reader, pos, shape, 1, 0, 0, 1, 1, scale))
        input.ReportError(MML_WARNING, kRectexNoPosCode, u"Parameter pos is required on tag <Rectex>");
    return 1;
}

int ParseLineStyle(MMLMediaInputClass& /*input*/, XMLReaderClass* reader, ShapeClass* shape, double scale)
{
    const MMLTableAttributes attributes(reader, MMLLineStyleAttributes());
    // An attribute that is present counts, even when it is empty.
    const bool hasColor = attributes.Untrimmed(MMLLineStyleKey::color) != nullptr;
    uint32_t color = 0xFF000000u;
    int hasAlpha = 0;
    // An unreadable colour becomes opaque black, with a message saying so.
    if (hasColor && !ReadDrawColor(reader, attributes.Name(MMLLineStyleKey::color), &color, &hasAlpha,
                                   MMLBadValue(u"taken as black"))) {
        color = 0xFF000000u;
        hasAlpha = 0;
    }
    float width = 0;
    const int widthRead = attributes.Number(MMLLineStyleKey::width, &width, MML_BAD_AS_READ);
    // Neither a colour nor a width clears the line style; this is how a bare <LineClear> works.
    if (!hasColor && widthRead < 0) {
        shape->ClearLineStyle();
        return 1;
    }
    // 1 twip when no width is given.
    uint32_t twips = 1;
    if (widthRead >= 0) {
        const int32_t value = Twips(width, scale);
        // Negative widths become 0; widths above kShapeLineWidthMax are clamped to it, and the
        // warning quotes that limit in markup units.
        twips = value < 0 ? 0u : (value > kShapeLineWidthMax ? uint32_t(kShapeLineWidthMax) : uint32_t(value));
        if (value > kShapeLineWidthMax) {
            char16_t expected[64], instead[64];
            const double widest = double(kShapeLineWidthMax) / (scale > 0 ? scale : 1.0);
            llStrFormatW(expected, sizeof(expected), u"wider than a line a movie holds (%.2f)", widest);
            llStrFormatW(instead, sizeof(instead), u"drawn %.2f wide", widest);
            MMLWarnBadValue(reader, attributes.Name(MMLLineStyleKey::width), attributes.Text(MMLLineStyleKey::width),
                            expected, instead);
        }
    }
    return shape->SetLineStyle(color, twips, hasAlpha) >= 0 ? 1 : 0;
}

int ParseFillColor(MMLMediaInputClass& /*input*/, XMLReaderClass* reader, ShapeClass* shape, double /*scale*/)
{
    const MMLTableAttributes attributes(reader, MMLFillColorAttributes());
    bool left = false, right = false;
    if (const char* side = attributes.TextA(MMLFillColorKey::side)) {
        left = llStrStrInsensitiveA(side, "left") != nullptr;
        right = llStrStrInsensitiveA(side, "right") != nullptr;
    }
    uint32_t color;
    int hasAlpha;
    // No readable colour (missing or bad, with no message) clears fills. Only "left" clears the
    // left side, only "right" clears the right, and neither or both clears both sides.
    if (!ReadDrawColor(reader, attributes.Name(MMLFillColorKey::color), &color, &hasAlpha, MML_BAD_NOT_GIVEN)) {
        if (left || !right) shape->ClearFill(SHAPE_SIDE_LEFT);
        if (right || !left) shape->ClearFill(SHAPE_SIDE_RIGHT);
        return 1;
    }
    // No side or both sides: the right side only.
    const int32_t side = (left && !right) ? SHAPE_SIDE_LEFT : SHAPE_SIDE_RIGHT;
    return shape->SetSolidFill(color, side, hasAlpha) >= 0 ? 1 : 0;
}

int ParseFillBitmap(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale)
{
    // The bitmap: one an earlier <Image id=...> exported, else the
    // element's own image attributes.
    const MMLTableAttributes attributes(reader, MMLFillBitmapAttributes());
    int32_t id = -1;
    uint32_t pixelWidth = 0, pixelHeight = 0;
    // With "id", the bitmap is looked up under its export name, built from a fixed prefix and the
    // id. Only an entry that holds a bitmap counts, and its resize size, when set, replaces its
    // stored size.
    if (const HeldTextA name(attributes.NameA(MMLFillBitmapKey::id)); name.get()) {
        char exportName[280];
        std::snprintf(exportName, sizeof exportName, "__BiTmAp__%s", name.get());
        DictionaryEntry* entry = input.dictionary->FindByExportName(exportName);
        if (entry && entry->object && entry->object->kind == OBJECT_BITMAP) {
            const BitmapClass* bitmap = static_cast<const BitmapClass*>(entry->object);
            id = bitmap->id;
            pixelWidth = bitmap->settings.fxResizeWidth ? bitmap->settings.fxResizeWidth : bitmap->width;
            pixelHeight = bitmap->settings.fxResizeHeight ? bitmap->settings.fxResizeHeight : bitmap->height;
        }
    }
    // Without an exported bitmap, the element's own image attributes are probed; when that fails,
    // nothing is drawn and the answer is 1.
    if (id < 0) {
        uint32_t w = 0, h = 0;
        if (!input.ProbeImageBitmap(&id, &w, &h, &pixelWidth, &pixelHeight)) return 1;
    }
    // A bitmap without a size is dropped, which also keeps the divisions below from dividing by
    // zero.
    if (!pixelWidth || !pixelHeight) return 1;

    const int32_t side = FillSide(attributes.TextA(MMLFillBitmapKey::side));
    const int32_t type =
        FillType(attributes.TextA(MMLFillBitmapKey::type), "clip", FillStyle::CLIPPED, FillStyle::TILED);

    Matrix matrix;
    float bx, by, bw, bh, angle;
    // The box size is mapped onto the bitmap's pixels: w 200 units for a 100-pixel bitmap at scale
    // 20 gives a scale of 40. The translation is the box corner in twips. Without a mapbox,
    // "matrix" is read, and the identity is used when it is missing.
    if (MMLParseMapBox(attributes.TextA(MMLFillBitmapKey::mapbox), &bx, &by, &bw, &bh, &angle)) {
        SetTurnedScale(&matrix, double(bw) * scale / double(pixelWidth), double(bh) * scale / double(pixelHeight),
                       angle);
        matrix.tx = llTruncToInt32(double(bx) * scale);
        matrix.ty = llTruncToInt32(double(by) * scale);
    } else {
        FloatMatrix given;
        llFloatMatrixIdentity(&given);
        MMLGetAttrMatrix(reader, attributes.Name(MMLFillBitmapKey::matrix), &given);
        matrix = ScaledMatrix(given, scale);
    }
    return shape->SetBitmapFill(type, id, &matrix, side) >= 0 ? 1 : 0;
}

int ParseFillGradient(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale)
{
    const MMLTableAttributes attributes(reader, MMLFillGradientAttributes());
    // The control list is required; without it there is a warning and nothing is drawn.
    const char* control = attributes.TextA(MMLFillGradientKey::control);
    if (!control) {
        input.ReportError(MML_WARNING, kGradientNoControlCode, u"Parameter control is required on tag <FillGradient>");
        return 1;
    }
    GradientStop stops[kMaxGradientStops];
    int count = 0, hasAlpha = 0;
    const int read = ReadGradientStops(control, stops, &count, &hasAlpha);
    if (read < 0) {
        input.ReportError(MML_WARNING, kGradientColorCode,
                          u"Error reading color in control attribute of <FillGradient> tag");
        return 1;
    }
    if (read == 0) {
        input.ReportError(MML_WARNING, kGradientControlCode, u"Control attribute is incorrect on tag <FillGradient>");
        return 1;
    }
    const int32_t side = FillSide(attributes.TextA(MMLFillGradientKey::side));
    // Any type text holding "rad" gives a radial gradient; otherwise it is linear.
    const int32_t type =
        FillType(attributes.TextA(MMLFillGradientKey::type), "rad", FillStyle::RADIAL, FillStyle::LINEAR);

    Matrix matrix;
    float bx, by, bw, bh, angle;
    if (MMLParseMapBox(attributes.TextA(MMLFillGradientKey::mapbox), &bx, &by, &bw, &bh, &angle)) {
        // The 32768-unit gradient square is scaled onto the box: w 100 at scale 20 gives 2000 /
        // 32768.
        SetTurnedScale(&matrix, scale * double(bw) / kGradientSquare, scale * double(bh) / kGradientSquare, angle);
        const double hw = double(bw) / 2, hh = double(bh) / 2;
        // The gradient's centre is the box centre: pos(0,0) size(100) at scale 20 puts it at
        // (1000, 1000).
        if (angle == 0) {
            matrix.tx = llTruncToInt32(scale * (double(bx) + hw));
            matrix.ty = llTruncToInt32(scale * (double(by) + hh));
        } else {
            const double r = -double(angle) * kDegreesToRadians;
            const double cosr = std::cos(r), sinr = std::sin(r);
            // The half sizes are turned by the same angle. At 90 degrees cosr is 0 and sinr is −1,
            // so ox = −hh and oy = hw; a 100 by 100 box centres at (bx − 50, by + 50).
            const double ox = cosr * hw + sinr * hh;
            const double oy = cosr * hh - sinr * hw;
            matrix.tx = llTruncToInt32(scale * (double(bx) + ox));
            matrix.ty = llTruncToInt32(scale * (double(by) + oy));
        }
    } else if (attributes.Untrimmed(MMLFillGradientKey::_matrix)) {
        FloatMatrix m;
        if (!MMLGetAttrMatrix(reader, attributes.Name(MMLFillGradientKey::_matrix), &m)) {
            m.a = m.d = float(100.0 / kGradientSquare);
            m.b = m.c = 0;
            m.tx = m.ty = 50;
        }
        matrix = ScaledMatrix(m, scale);
    } else {
        FloatMatrix m;
        if (!MMLGetAttrMatrix(reader, attributes.Name(MMLFillGradientKey::matrix), &m)) {
            m.a = m.d = 50;
            m.b = m.c = 0;
            m.tx = m.ty = 50;
        }
        // Half sizes in markup units over the 16384 units of half a gradient
        // square, in 16.16 fixed point.
        matrix.a = llTruncToInt32(double(m.a) * scale * 4.0);
        matrix.b = llTruncToInt32(double(m.b) * scale * 4.0);
        matrix.c = llTruncToInt32(double(m.c) * scale * 4.0);
        matrix.d = llTruncToInt32(double(m.d) * scale * 4.0);
        matrix.tx = llTruncToInt32(double(m.tx) * scale);
        matrix.ty = llTruncToInt32(double(m.ty) * scale);
    }
    // A negative answer from SetGradientFill answers 0, which stops the drawing.
    return shape->SetGradientFill(type, count, stops, &matrix, side, hasAlpha) >= 0 ? 1 : 0;
}
