// The attributes each element reads: one table per element (name, kind,
// and for words and flag lists the words it takes), from which the checks
// of an element's start tag come. An attribute outside the element's table
// is told to the reader's value listener ("<Image> has no attribute
// 'opacity'"), and so is a word value that holds none of the words its
// attribute takes. Numbers, pairs and colours are checked by their readers
// (markup/attribute_parsers.h) when the tag reads them.
#pragma once

#include <cstddef>
#include <cstdint>

class XMLReaderClass;

enum MMLAttributeKind : uint8_t {
    MML_ATTR_NUMBER,  // a number (or a whole number)
    MML_ATTR_PAIR,    // "x,y" (or a size "w,h")
    MML_ATTR_COLOUR,  // "#rrggbb", "#aarrggbb"
    MML_ATTR_WORD,    // holds one of the words (anywhere, without regard to case)
    MML_ATTR_FLAGS,   // a list: each item holds one of the words
    MML_ATTR_TEXT,    // a name, a path, a list of its own form
    // Attributes of other elements, written as they are into every element
    // this one makes, which reads them (a generator's defaultattributes).
    MML_ATTR_PASSED_ON,
};

struct MMLAttribute {
    constexpr MMLAttribute(const char16_t* nameIn, MMLAttributeKind kindIn, const char16_t* wordsIn,
                           const char16_t* insteadIn)
        : name(nameIn),
          kind(kindIn),
          words(wordsIn),
          instead(insteadIn),
          length(LengthOf(nameIn)),
          first(LowerAscii(nameIn[0]))
    {
    }
    const char16_t* name;  // as the documents write it (ASCII); found without regard to case
    MMLAttributeKind kind;
    // Words and flag lists: the words, separated by blanks, as the tag finds
    // them in the value ("loop(n)" is found as "loop"); else null.
    const char16_t* words;
    // Words and flag lists: what the tag uses for a value (or an item) that
    // holds none of them ("taken as event").
    const char16_t* instead;
    // The name's length and its first character lowered: a lookup compares
    // the rest of the name only for an entry whose two are the name's.
    int32_t length;
    char16_t first;

private:
    static constexpr int32_t LengthOf(const char16_t* text)
    {
        int32_t n = 0;
        while (text[n]) ++n;
        return n;
    }
    static constexpr char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c; }
};

// What an element takes beside its own attributes.
enum MMLAttributesAlso : uint8_t {
    MML_ALSO_NOTHING = 0,
    MML_ALSO_PLACEMENT = 1,  // the placement attributes of <Place>
    MML_ALSO_TRANSFORM = 2,  // the transform and colour attributes of <Place>
};

// The lists of a table's entries by the first characters of their names.
constexpr size_t kMMLLetters = 32;

struct MMLElementAttributes {
    const char16_t* elements;  // the element names, lower case, separated by blanks
    const MMLAttribute* attributes;
    size_t count;  // at most 64
    uint8_t also;  // MMLAttributesAlso bits
    // For each (c % kMMLLetters), the entries whose names' lowered first
    // character c is: one bit per entry (bit i: entry i), so that a lookup
    // compares a name with the entries of its first letter only.
    const uint64_t* letters;
};

// The index of the lowest entry of a set of entry bits (not empty).
inline size_t MMLLowestEntry(uint64_t entries) { return size_t(__builtin_ctzll(entries)); }

// The placement attributes and the transform and colour attributes, as
// tables of their own (an element's own entry of a name comes first: a
// <Text>'s flags hold the placement's words and its own).
const MMLElementAttributes& MMLPlacementAttributes();
const MMLElementAttributes& MMLTransformAttributes();
// Their keys (the order of their tables): the transform's are the first of
// the placement's, so that the transform's readers read either table.
enum class MMLTransformKey : uint8_t { pos, angle, scale, matrix, alpha, brightness, tint, cxform };
enum class MMLPlacementKey : uint8_t {
    pos,
    angle,
    scale,
    matrix,
    alpha,
    brightness,
    tint,
    cxform,
    id,
    depth,
    size,
    placepoint,
    instance,
    name,
    background,
    ratio,
    exported,
    flags,
    component
};
// The tables of a placement's children, <Script> and <Param>, and their keys.
const MMLElementAttributes& MMLScriptAttributes();
const MMLElementAttributes& MMLParamAttributes();
enum class MMLScriptKey : uint8_t { src, type, event, key };
enum class MMLParamKey : uint8_t { name, value };

// The tables of the elements whose handlers read through them
// (table_attributes.h), and the keys of their attributes (the order of
// their tables), by which the handlers read them.
const MMLElementAttributes& MMLTextAttributes();
enum class MMLTextKey : uint8_t {
    font,
    face,
    size,
    fontsize,
    style,
    fontstyle,
    color,
    charset,
    align,
    width,
    bounds,
    leading,
    spacing,
    flags,
    charpos,
    src
};
const MMLElementAttributes& MMLTextFieldAttributes();
enum class MMLTextFieldKey : uint8_t {
    size,
    font,
    face,
    style,
    fontstyle,
    color,
    charset,
    fontsize,
    flags,
    variable,
    var,
    maxlength,
    align,
    margins,
    indent,
    leading,
    outlines,
    src
};
const MMLElementAttributes& MMLDefaultTextAttributes();
enum class MMLDefaultTextKey : uint8_t {
    font,
    face,
    size,
    fontsize,
    style,
    fontstyle,
    charset,
    color,
    align,
    leading,
    spacing
};
// The image part (MMLMediaInputClass::LoadImagePixels and the mask and
// size of its shape) reads <Image>'s keys for <FillBitmap> and <Video> as
// well: their entries of those names are checked to be there.
const MMLElementAttributes& MMLImageAttributes();
enum class MMLImageKey : uint8_t { src, size, resample, encoding, encodingquality, fx, maskrectex, id };
// The attributes of <Image> (and of <FillBitmap>, which takes the image
// attributes) that each give one field of the bitmap settings
// (media/bitmap_settings.h) as a whole number: the image part reads them in
// one loop, each into its field, cut to least..most; a value that is no
// whole number is taken as not given. The list ends with a row without a
// name. The bitmap's attributes of other forms (fx, encoding, resample) are
// read by hand.
enum class BitmapSettingsField : uint8_t;
struct MMLImageSetting {
    const char16_t* name;  // as in <Image>'s table
    BitmapSettingsField field;
    uint32_t least;
    uint32_t most;
};
const MMLImageSetting* MMLImageSettings();
const MMLElementAttributes& MMLAudioAttributes();
enum class MMLAudioKey : uint8_t { src, id, type, fx, encoding, event, exportName };
const MMLElementAttributes& MMLVideoAttributes();
enum class MMLVideoKey : uint8_t { src, framerate, encoding, size, resample, maskrectex };
const MMLElementAttributes& MMLAutoLayoutAttributes();
enum class MMLAutoLayoutKey : uint8_t { type, pos, spacing, align, placepoint };
const MMLElementAttributes& MMLOriginAttributes();
enum class MMLOriginKey : uint8_t { pos, delta };
const MMLElementAttributes& MMLVarAttributes();
enum class MMLVarKey : uint8_t { src };
// <DataSet> and <XMLDataSet> share one table.
const MMLElementAttributes& MMLDataSetAttributes();
enum class MMLDataSetKey : uint8_t { dataset, src, rowtag, columntags };
const MMLElementAttributes& MMLPublishVarAttributes();
enum class MMLPublishVarKey : uint8_t { name, array, namedarray };
const MMLElementAttributes& MMLPublishDataSetAttributes();
enum class MMLPublishDataSetKey : uint8_t { dataset, array, namedarray };
const MMLElementAttributes& MMLInjectDataAttributes();
enum class MMLInjectDataKey : uint8_t { instance, dataset, id };
const MMLElementAttributes& MMLAutoMediaAttributes();
enum class MMLAutoMediaKey : uint8_t {
    dataset,
    defaulttag,
    valuecolumn,
    defaultvalue,
    defaultid,
    defaultplacepoint,
    defaultattributes,
    defaultdx,
    defaultdy,
    cols,
    newline
};
// <AutoImage> and <AutoMovieClip> share one table.
const MMLElementAttributes& MMLAutoImageAttributes();
enum class MMLAutoImageKey : uint8_t {
    dataset,
    defaultid,
    defaultsymbol,
    defaultsrc,
    defaultimagesrc,
    defaultmoviesrc,
    defaultplacepoint,
    defaultdx,
    defaultdy,
    dx,
    dy,
    cols,
    newline
};
const MMLElementAttributes& MMLFontAttributes();
const MMLElementAttributes& MMLGlyphAttributes();
const MMLElementAttributes& MMLKerningAttributes();
enum class MMLFontKey : uint8_t { font, style, ascent, descent, leading, charset, src };
enum class MMLGlyphKey : uint8_t { unicode, character, advance };
enum class MMLKerningKey : uint8_t { unicode1, unicode2, delta };

// The tables and keys of <Media>, <Label>, <Include>, <Shape>, <MovieClip>,
// <Button>, <State>, <Use>, <Move>, <Remove>, <BaseDepth>, <Chart>, of the
// transform attributes (MMLTransformAttributes) and of the drawing elements.
const MMLElementAttributes& MMLMediaAttributes();
enum class MMLMediaKey : uint8_t { width, height, size, color, framerate, version, compress, protect, debug };
const MMLElementAttributes& MMLLabelAttributes();
enum class MMLLabelKey : uint8_t { name };
const MMLElementAttributes& MMLIncludeAttributes();
enum class MMLIncludeKey : uint8_t { src };
const MMLElementAttributes& MMLShapeAttributes();
enum class MMLShapeKey : uint8_t { src };
const MMLElementAttributes& MMLMovieClipAttributes();
enum class MMLMovieClipKey : uint8_t { src, flags };
const MMLElementAttributes& MMLButtonAttributes();
enum class MMLButtonKey : uint8_t { type };
const MMLElementAttributes& MMLStateAttributes();
enum class MMLStateKey : uint8_t { type };
const MMLElementAttributes& MMLUseAttributes();
enum class MMLUseKey : uint8_t { id, component };
const MMLElementAttributes& MMLMoveAttributes();
enum class MMLMoveKey : uint8_t { depth, id };
const MMLElementAttributes& MMLRemoveAttributes();
enum class MMLRemoveKey : uint8_t { depth, id };
const MMLElementAttributes& MMLBaseDepthAttributes();
enum class MMLBaseDepthKey : uint8_t { depth };
const MMLElementAttributes& MMLChartAttributes();
enum class MMLChartKey : uint8_t {
    type,
    dataset,
    valuecolumn,
    labelcolumn,
    ymin,
    ymax,
    ymarks,
    yprecision,
    colorcolumn,
    defaultcolor,
    tooltipcolumn,
    urlcolumn,
    drawbackground,
    threeddepth,
    threedangle,
    threeddepthx,
    threeddepthy,
    flags,
    bounds
};
const MMLElementAttributes& MMLLineStyleAttributes();
enum class MMLLineStyleKey : uint8_t { color, width };
const MMLElementAttributes& MMLFillColorAttributes();
enum class MMLFillColorKey : uint8_t { color, side };
const MMLElementAttributes& MMLFillGradientAttributes();
enum class MMLFillGradientKey : uint8_t { control, type, mapbox, matrix, _matrix, side };
const MMLElementAttributes& MMLFillBitmapAttributes();
enum class MMLFillBitmapKey : uint8_t { id, type, mapbox, matrix, side };
const MMLElementAttributes& MMLMoveToAttributes();
enum class MMLMoveToKey : uint8_t { pos };
// <LineTo> and <Line> (tables of their own, read alike).
const MMLElementAttributes& MMLLineToAttributes();
const MMLElementAttributes& MMLLineAttributes();
enum class MMLLineKey : uint8_t { path, pos };
const MMLElementAttributes& MMLCurveAttributes();
enum class MMLCurveKey : uint8_t { path, type, order };
const MMLElementAttributes& MMLRectAttributes();
enum class MMLRectKey : uint8_t { pos, size, pos1 };
const MMLElementAttributes& MMLRectExAttributes();
enum class MMLRectExKey : uint8_t { pos };
const MMLElementAttributes& MMLCircleAttributes();
enum class MMLCircleKey : uint8_t { radius, diameter, center };
const MMLElementAttributes& MMLEllipseAttributes();
enum class MMLEllipseKey : uint8_t { radius, size, center, scale };
const MMLElementAttributes& MMLArcAttributes();
enum class MMLArcKey : uint8_t { radius, size, center, startangle, endangle, scale };
const MMLElementAttributes& MMLPaletteAttributes();
enum class MMLPaletteKey : uint8_t { use };

// Every element's table, in the order docs/mml.md describes them (then the
// children of a <Font> and of a <Place>).
const MMLElementAttributes* MMLElementTables(size_t* count);
// The drawing elements' tables (inside a <Shape> or a <Glyph>).
const MMLElementAttributes* MMLDrawingTables(size_t* count);
// The inline tags of a <Text>'s rich text (<b>, <font>, <p>, ...).
const MMLElementAttributes* MMLRichTextTables(size_t* count);
// The table of an element name (without regard to case); null for an
// element of no table. The drawing elements and the rich-text tags are
// looked up apart: a <Rect> is one only inside a drawing, a <font> only
// inside a text.
const MMLElementAttributes* MMLFindElementAttributes(const char16_t* element);
const MMLElementAttributes* MMLFindDrawingAttributes(const char16_t* element);
const MMLElementAttributes* MMLFindRichTextAttributes(const char16_t* element);
// The attribute of the name the element reads (its own, then those it also
// takes); null when it reads none of that name. The second form takes the
// name's length (a name need not end there).
const MMLAttribute* MMLFindElementAttribute(const MMLElementAttributes& table, const char16_t* name);
const MMLAttribute* MMLFindElementAttribute(const MMLElementAttributes& table, const char16_t* name, int32_t length);
// The entries of the table (at most the first 64) named by the length
// characters at name, compared without regard to case: one bit per entry.
uint64_t MMLEntriesNamed(const MMLElementAttributes& table, const char16_t* name, int32_t length);

// The current start tag of the reader against its table: one message for
// each attribute outside it and for each word value holding none of its
// words. At most
// kMMLAttributesChecked attributes of a tag are looked at, each starting
// within kMMLAttributesCheckedChars characters of the tag's start (a tag
// of huge values costs no more than one of short ones).
constexpr int kMMLAttributesChecked = 64;
constexpr int32_t kMMLAttributesCheckedChars = 65536;
void MMLCheckElementAttributes(XMLReaderClass* reader, const MMLElementAttributes& table);
