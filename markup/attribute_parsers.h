// Readers of attribute values: numbers, pairs, sizes, colours, matrices,
// colour transforms, rectangle lists, image effects and background boxes.
// All read the current start tag of the reader; attribute names compare
// without regard to case and numbers use '.' as the decimal point.
//
// Single values answer -1 when the attribute is missing, 0 when it is
// present but not a valid value (the out value then holds what could be
// read), 1 when it was parsed.
#pragma once

#include <cstdint>

#include "foundation/geometry.h"

class XMLReaderClass;
class MFileClass;
class ShapeClass;

// The trimmed value of an attribute that names a file or URL, with the data
// marks of a request's values kept (null when missing): ResolvePath confines
// what such a value may name. Valid until the reader's next call.
const char16_t* MMLGetAttrPath(XMLReaderClass* reader, const char16_t* name);

// The trimmed value as a number followed by the end or a character up to 32.
int MMLGetAttrNumber(XMLReaderClass* reader, const char16_t* name, float* out);
int MMLGetAttrInteger(XMLReaderClass* reader, const char16_t* name, int32_t* out);
// 0 fewer than 6 hexadecimal digits, 1 exactly 6 (RRGGBB, alpha 0), 2 seven
// or eight (AARRGGBB); an optional '#' first.
int MMLGetAttrColor(XMLReaderClass* reader, const char16_t* name, uint32_t* out);
// "x,y": -1 missing, else bit 1 when x was read and bit 2 when y was read.
int MMLGetAttrPair(XMLReaderClass* reader, const char16_t* name, float* x, float* y);
// As a pair; a number directly followed by '%' is that percentage of the
// reference width (x) or height (y).
int MMLGetAttrSize(XMLReaderClass* reader, const char16_t* name, float* w, float* h,
                   float referenceW, float referenceH);
// Up to six numbers a, b, c, d, tx, ty; fields not given keep the identity
// values. The number of fields read; 0 (nothing written) when the attribute
// is missing or its first field is not a number.
int MMLGetAttrMatrix(XMLReaderClass* reader, const char16_t* name, FloatMatrix* out);
// "rm,gm,bm,am;ra,ga,ba,aa" (multipliers as fractions, additions as
// integers), starting from the identity. 1 when any field was read.
int MMLParseCxform(XMLReaderClass* reader, const char16_t* name, ColorTransform* out);
// Groups x1 y1 x2 y2, each number times the factor and rounded; rectangles
// with no width or no height are dropped; the others are appended to the
// list as Rect records. 1 when the list holds at least one rectangle.
int MMLGetAttrRects(XMLReaderClass* reader, const char16_t* name, MFileClass* list, double factor);
// The same groups drawn into the shape, each corner
// round(factor * scale * (origin + value)). 0 missing, else 1.
int MMLDrawAttrRects(XMLReaderClass* reader, const char16_t* name, ShapeClass* shape,
                     int direction, double originX, double originY, double scaleX,
                     double scaleY, double factor);
// Image effect words ("smooth(n)", "gray", "blackwhite(n)",
// "alphacolor(tolerance,colour)") anywhere in the text; each out may be
// null and is written only when its word is there.
void MMLParseFx(const char* text, uint32_t* keyColor, uint32_t* tolerance, uint8_t* threshold,
                int* gray, uint32_t* smoothing);
// A background box around the rectangle: "#colour", or any of
// "color(colour)", "border(colour,width)", "space(n)" /
// "space(left,top,right,bottom)". A new shape the caller owns, or null when
// memory runs out.
ShapeClass* MMLParseBoxStyle(const char* text, const Rect& rect, double factor);

// A colour-transform term as the writer can store it (16-bit signed).
int16_t MMLClampTerm(double value);
