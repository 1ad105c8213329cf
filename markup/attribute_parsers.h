// Readers of attribute values: numbers, pairs, sizes, colours, matrices,
// colour transforms, rectangle lists, image effects and background boxes.
// All read the current start tag of the reader; attribute names compare
// without regard to case and numbers use '.' as the decimal point.
//
// Single values answer -1 when the attribute is missing, 0 when it is
// present but not a valid value (the out value then holds what could be
// read), 1 when it was parsed.
//
// A value that is present but cannot be used (not empty, and not of the
// attribute's form) is told to the reader's value listener with a message
// naming the element, the attribute, the value and what the tag uses
// instead, which the caller states with an MMLBadValue. The markup input
// makes that a warning (kBadValueCode).
#pragma once

#include <cstdint>

#include "foundation/geometry.h"

class XMLReaderClass;
class MFileClass;
class ShapeClass;

// What the tag makes of a value that is present but not valid.
enum MMLBadValueUse : uint8_t {
    // As if the attribute were missing. A pair then needs both numbers.
    MML_BAD_NOT_GIVEN,
    // What could be read: a number's leading part (0 when there is none), a
    // pair's numbers each on its own, a list's items before the first that
    // cannot be read.
    MML_BAD_AS_READ,
    // No message: the tag reports the value in words of its own.
    MML_BAD_QUIET,
    // Something else, said by the text ("taken as black").
    MML_BAD_SAID,
};

struct MMLBadValue {
    constexpr MMLBadValue(MMLBadValueUse how = MML_BAD_NOT_GIVEN) : use(how), said(nullptr) {}
    constexpr explicit MMLBadValue(const char16_t* instead) : use(MML_BAD_SAID), said(instead) {}
    MMLBadValueUse use;
    const char16_t* said;
};

// The longest part of a value quoted in a message (longer ones are cut and
// end in "...").
constexpr int kMMLQuotedValueChars = 80;

// Tells the reader's value listener (when it has one) that the value of the
// current element's attribute cannot be used: "<element> name 'value' is
// expected: instead" ("is no colour (rrggbb or aarrggbb): taken as not
// given").
void MMLWarnBadValue(XMLReaderClass* reader, const char16_t* name, const char16_t* value, const char16_t* expected,
                     const char16_t* instead);
// The bad-value warning of a value past what a movie holds: "... is beyond
// the <quantity> a movie holds (-edge to edge<unit>): <done> edge (or -edge)<unit>
// there" ("coordinates", "", "placed at"; "scale", " times", "drawn at").
void MMLWarnBeyond(XMLReaderClass* reader, const char16_t* name, double edge, const char16_t* quantity,
                   const char16_t* unit, const char16_t* done);

// The trimmed value of an attribute that names a file or URL, with the data
// marks of a request's values kept (null when missing): ResolvePath confines
// what such a value may name. Valid until the reader's next call.
const char16_t* MMLGetAttrPath(XMLReaderClass* reader, const char16_t* name);

// The trimmed value as a number followed by the end or a character up to 32.
int MMLGetAttrNumber(XMLReaderClass* reader, const char16_t* name, float* out, MMLBadValue use = MML_BAD_NOT_GIVEN);
int MMLGetAttrInteger(XMLReaderClass* reader, const char16_t* name, int32_t* out, MMLBadValue use = MML_BAD_NOT_GIVEN);
// 0 fewer than 6 hexadecimal digits, 1 exactly 6 (RRGGBB, alpha 0), 2 seven
// or eight (AARRGGBB); an optional '#' first.
int MMLGetAttrColor(XMLReaderClass* reader, const char16_t* name, uint32_t* out, MMLBadValue use = MML_BAD_NOT_GIVEN);
// "x,y": -1 missing, else bit 1 when x was read and bit 2 when y was read.
int MMLGetAttrPair(XMLReaderClass* reader, const char16_t* name, float* x, float* y,
                   MMLBadValue use = MML_BAD_NOT_GIVEN);
// As a pair; a number directly followed by '%' is that percentage of the
// reference width (x) or height (y).
int MMLGetAttrSize(XMLReaderClass* reader, const char16_t* name, float* w, float* h, float referenceW, float referenceH,
                   MMLBadValue use = MML_BAD_NOT_GIVEN);
// The five readers above of a value in hand: what the reader's
// GetAttributeTrim (for a pair and a size: GetAttribute) gives for the name,
// null when the attribute is missing. A pair's or a size's value is cut in
// place. A bad value's message quotes the attribute as the reader finds it
// on the current tag.
int MMLNumberValue(XMLReaderClass* reader, const char16_t* name, const char16_t* value, float* out,
                   MMLBadValue use = MML_BAD_NOT_GIVEN);
int MMLIntegerValue(XMLReaderClass* reader, const char16_t* name, const char16_t* value, int32_t* out,
                    MMLBadValue use = MML_BAD_NOT_GIVEN);
int MMLColorValue(XMLReaderClass* reader, const char16_t* name, const char16_t* value, uint32_t* out,
                  MMLBadValue use = MML_BAD_NOT_GIVEN);
int MMLPairValue(XMLReaderClass* reader, const char16_t* name, char16_t* value, float* x, float* y,
                 MMLBadValue use = MML_BAD_NOT_GIVEN);
int MMLSizeValue(XMLReaderClass* reader, const char16_t* name, char16_t* value, float* w, float* h, float referenceW,
                 float referenceH, MMLBadValue use = MML_BAD_NOT_GIVEN);
// Up to six numbers a, b, c, d, tx, ty; fields not given keep the identity
// values. The number of fields read; 0 (nothing written) when the attribute
// is missing or its first field is not a number (taken as not given).
int MMLGetAttrMatrix(XMLReaderClass* reader, const char16_t* name, FloatMatrix* out);
// "rm,gm,bm,am;ra,ga,ba,aa" (multipliers as fractions, additions as
// integers), starting from the identity. 1 when any field was read.
int MMLParseCxform(XMLReaderClass* reader, const char16_t* name, ColorTransform* out);
// Groups x1 y1 x2 y2, each number times the factor and rounded; rectangles
// with no width or no height are dropped; the others are appended to the
// list as Rect records. 1 when the list holds at least one rectangle (a
// value of none is taken as not given).
int MMLGetAttrRects(XMLReaderClass* reader, const char16_t* name, MFileClass* list, double factor);
// The same groups drawn into the shape, each corner
// round(factor * scale * (origin + value)). 0 missing, else 1.
int MMLDrawAttrRects(XMLReaderClass* reader, const char16_t* name, ShapeClass* shape, int direction, double originX,
                     double originY, double scaleX, double scaleY, double factor);
// A text alignment (as llTextAlignFromStringW: "rig" 1, "cent" 2, "just" 3,
// else 0, left): -1 missing, 1 read, 0 a value holding none of the words
// (*out 0, taken as left).
int MMLGetAttrAlign(XMLReaderClass* reader, const char16_t* name, int32_t* out);
// A placepoint: the words "cen", then "lef" or "rig", "top" or "bot" give
// the reference point's alignments (-1 left or top, 0 centre, 1 right or
// bottom; without "cen" both start at -1); "origin", where allowed, is the
// character's own origin. -1 missing, 1 read, 0 a value holding none of the
// words (taken as the top left corner).
struct MMLPlacepoint {
    int origin;  // "origin" given (only where allowed)
    int h;
    int v;
};
int MMLGetAttrPlacepoint(XMLReaderClass* reader, const char16_t* name, int originAllowed, MMLPlacepoint* out);
// Image effect words ("smooth(n)", "gray", "blackwhite(n)",
// "alphacolor(tolerance,colour)") anywhere in the text; each out may be
// null and is written only when its word is there. The effects found
// (MMLEffect bits).
enum MMLEffect : int {
    MML_EFFECT_SMOOTH = 1,
    MML_EFFECT_GRAY = 2,
    MML_EFFECT_BLACKWHITE = 4,
    MML_EFFECT_ALPHACOLOR = 8,
    MML_EFFECT_NO_KEY_COLOUR = 16,  // "alphacolor" without a colour: ignored
};
int MMLParseFx(const char* text, uint32_t* keyColor, uint32_t* tolerance, uint8_t* threshold, int* gray,
               uint32_t* smoothing);
// The same for the attribute (-1 when it is missing), with a message for a
// value that holds no effect or an "alphacolor" without a colour.
int MMLGetAttrFx(XMLReaderClass* reader, const char16_t* name, uint32_t* keyColor, uint32_t* tolerance,
                 uint8_t* threshold, int* gray, uint32_t* smoothing);
// A background box around the rectangle: "#colour", or any of
// "color(colour)", "border(colour,width)", "space(n)" /
// "space(left,top,right,bottom)". A new shape the caller owns, or null when
// memory runs out. *styled (may be null): 1 when a fill, a border or a
// space was read.
ShapeClass* MMLParseBoxStyle(const char* text, const Rect& rect, double factor, int* styled = nullptr);
// The box of the attribute's value (a missing attribute reads as empty),
// with a message for a value of which nothing could be read (the box then
// draws nothing).
ShapeClass* MMLGetAttrBoxStyle(XMLReaderClass* reader, const char16_t* name, const Rect& rect, double factor);

// A colour-transform term as the writer can store it (16-bit signed).
int16_t MMLClampTerm(double value);
