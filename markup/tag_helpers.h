// The placement, structure and drawing handlers' shared operations: the
// placement of a character through the <Place> attributes (used by every tag
// that creates a character and places it at once), the clip scripts and
// component parameters of a placement, and the drawing sub-tags of <Shape>
// (also used by the glyph outlines of <Font>).
//
// These work on an MMLMediaInputClass and read its current reader; each
// returns what the comment says and logs through the input's ReportError.
#pragma once

#include <cstdint>

#include "foundation/held_text.h"
#include "movie/variable_numbers.h"

class DictionaryClass;
class EnvStoreClass;
class MMLMediaInputClass;
class XMLReaderClass;
struct DictionaryEntry;
struct XMLElementFrame;
class ShapeClass;
class MFileClass;
class ScriptClass;
struct ClipActionList;
struct ComponentEntry;

// --- files and texts ------------------------------------------------------------

// Loads a file a tag names into the reader, when it is a file the limits let
// through (engine/input_limits.h; the refusal logged). 1 loaded, else 0.
int LoadInputDocument(EnvStoreClass* env, const char16_t* path, XMLReaderClass* reader);
// Characters from the end of the reader's current start tag to the next
// tag named `closing` (such as u"/text"), or to the end of the document.
// With found, that closing tag is kept there (its tagLength 0 when none was
// found), for the reader to move to without a second search.
uint32_t ElementTextLength(XMLReaderClass* reader, const char16_t* closing, XMLElementFrame* found = nullptr);

// --- saved states and new shapes -------------------------------------------------

// Takes the last `size` bytes a start tag saved on the stack (<Origin>,
// <BaseDepth>, <Mask>, <Button>) into out; false, and nothing taken, when the
// stack holds fewer (an end tag without its start).
bool MMLPopSaved(MFileClass* stack, void* out, uint32_t size);
// Adds a shape a tag made to the dictionary, which then owns it (or, when it
// holds the same shape already, the shape is freed and the one held is
// answered); the id and entry of the dictionary's shape. False when the
// dictionary cannot take it (the shape freed).
bool MMLAddShape(DictionaryClass* dictionary, ShapeClass* shape, int32_t* id, DictionaryEntry** entry);

// --- characters by name ------------------------------------------------------------

// The entry of the character exported under the name (case-insensitive),
// else of "#" and a character id; null when there is none (or it was
// released).
DictionaryEntry* FindNamedCharacter(DictionaryClass* dictionary, const char* name);

// --- placement ------------------------------------------------------------------

// What the calling handler decides about a placement.
enum PlacePresetFlags : uint32_t {
    PLACE_PRESET_NO_SIZE = 0x1,  // no size fitting (texts)
    PLACE_PRESET_NO_WRAP = 0x2,  // neither wrapper clip nor background (video frames)
};

struct PlacePreset {
    int32_t id;         // -1: the character comes from the "id" attribute
    int32_t depth;      // -1: chosen
    int32_t clipDepth;  // -1: none
    uint32_t flags;     // PlacePresetFlags
};

// The preset of <Place> itself (-1, -1, -1, 0) and of a caller that gives the
// character.
inline PlacePreset PlacePresetNone() { return PlacePreset{-1, -1, -1, 0}; }
inline PlacePreset PlacePresetId(int32_t id, uint32_t flags = 0) { return PlacePreset{id, -1, -1, flags}; }

// Places a character with the attributes of the reader's current element: a
// PLACE record in the target clip's current frame, or a button record while a
// button is being defined. Always 1 (errors are logged and skip the tag).
// Only <Place> reads the element's children (clip scripts and component
// parameters); its handler passes readChildren = 1.
int ParsePlace(MMLMediaInputClass& input, const PlacePreset& preset, int readChildren = 0);

// The "size" attribute of the reader's element against an own size in
// units: the target size in twips (floor of units x scale; one number
// keeps the aspect ratio; 0 or less becomes one unit). 0 when the
// attribute gives nothing.
int ReadSizeAttribute(XMLReaderClass* in, double scale, double ownWidth, double ownHeight, int32_t* outW,
                      int32_t* outH);

// A placement's matrix beyond what a movie holds (kPlaceMatrixFieldMax of
// movie/control_record.h, where the writer writes it): whether a field (a
// translation in twips, a factor in 16.16) or a factor is beyond, and the
// warning for the attribute that gave it, naming the edge used instead.
bool MMLMatrixFieldBeyond(int64_t field);
bool MMLFactorBeyond(double factor);
void MMLWarnPositionBeyond(XMLReaderClass* reader, const char16_t* attribute, double scale);
void MMLWarnFactorBeyond(XMLReaderClass* reader, const char16_t* attribute);

// The <Script type=...> children of a <Place>, starting at the current
// element: each compiled script is appended to the list (an initialised
// header the caller owns). Error 123 when none compiled. 1, or 0 when memory
// runs out.
int ParsePlaceScript(MMLMediaInputClass& input, ClipActionList* list);

// Component parameters (<Param name value> children, starting at the current
// element, with withParams) as one clip script run on the initialize event,
// appended to the list. With a component (the registry's entry, or null) a
// <Param> name the component defines is mapped to its variable, and every
// parameter of the component no <Param> named is set to its default value;
// defaults are written like <Param> values (MMLParseParamValue). 1, or 0
// when the script cannot be built or compiled.
int ParsePlaceParam(MMLMediaInputClass& input, ClipActionList* list, const ComponentEntry* component, int withParams);

// Compiles the clip script of the reader's current <Script> element (its
// "src" file or its text, or "type=bytecode" hexadecimal bytes) into the
// script, for Flash version 5, and moves the reader past its </Script>.
// 1 compiled, 0 not (messages logged).
int CompileElementScript(MMLMediaInputClass& input, ScriptClass* script);

// A <Param> value as script text appended to out (wide characters, no
// terminator): "#" and hexadecimal digits as a 0x number, a whole number,
// text starting with '[' or '{' and the words true and false unchanged,
// anything else (and any value holding data from outside, marks dropped) as a
// string literal in double quotes with backslash escapes. 1, or 0 when
// memory runs out.
int MMLParseParamValue(const char16_t* text, MFileClass* out);

// The placed-depth list: every depth this document placed, once, in the
// order of their first placement (markup/placed_depths.cpp).
// 1 when the depth was added (or was there already), 0 when memory ran out.
int AddPlacedDepth(MMLMediaInputClass& input, uint32_t depth);
// 1 when the depth is in the list.
int HasPlacedDepth(const MMLMediaInputClass& input, uint32_t depth);
// Removes the depth from the list when it is there.
void RemovePlacedDepth(MMLMediaInputClass& input, uint32_t depth);
// Empties the list.
void ClearPlacedDepths(MMLMediaInputClass& input);
uint32_t PlacedDepthCount(const MMLMediaInputClass& input);
// The depth at position i of the list (i < PlacedDepthCount).
uint32_t PlacedDepthAt(const MMLMediaInputClass& input, uint32_t i);

// A "depth" attribute of <Move> and <Remove>: an unsigned number or the name
// of a depth given by an earlier placement. 1 found, 0 not.
int ResolveDepthAttribute(MMLMediaInputClass& input, const char* text, uint32_t* depth);

// --- drawing ----------------------------------------------------------------------

// Runs the drawing sub-tags of the element `name` ("shape", "glyph", ...)
// into the shape: 1 when the element's closing tag was reached, 2 at the end
// of the document without it, 0 when a sub-tag failed (memory) or the element
// was not found.
int ParseShapeElements(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, const char16_t* name,
                       double scale);
// 1 when the element is one of the drawing sub-tags (<Rect>, <LineStyle...>).
int IsDrawingTag(const char16_t* name);

// When the shape holds no command yet, selects a line of the default text
// colour, 1 twip wide.
void EnsureLineStyle(MMLMediaInputClass& input, ShapeClass* shape);

// The "mapbox" attribute's value: "pos(x,y)", "size(w,h)" (one number: a
// square) and "angle(a)" in any order; pos defaults to (0, 0), size to
// 100 x 100 (also a side not above 0), angle to 0. 1 when there is a value,
// else 0 (a missing attribute's null; nothing written).
int MMLParseMapBox(const char* text, float* x, float* y, float* w, float* h, float* angle);

// The sub-tag handlers, each 1 (also after a warning: the sub-tag is
// skipped), 0 only when memory runs out.
int ParsePalette(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale);
int ParseMoveTo(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale);
int ParseLineTo(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale, int moveFirst);
int ParseCurveTo(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale, int moveFirst);
int ParseEllipse(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale, int circle);
// mode 0 <ArcTo>, 1 <Arc>, 2 <Slice>.
int ParseArc(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale, int mode);
int ParseRect(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale);
int ParseRectEx(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale);
int ParseLineStyle(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale);
int ParseFillColor(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale);
int ParseFillBitmap(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale);
int ParseFillGradient(MMLMediaInputClass& input, XMLReaderClass* reader, ShapeClass* shape, double scale);
