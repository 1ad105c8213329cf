// Reading an element's attributes through its table (element_attributes.h):
// a handler names an attribute by its key, the index of its entry, so that
// the name is written once, in the table, and the entry's kind says which
// reader reads it (a number reader on a pair's entry is caught by the
// attribute watch, attribute_audit.h). A handler that reads many optional
// attributes screens the tag first (Screen): an entry the tag does not
// write is then answered as missing without a lookup, and one it writes is
// read from where the screen found its value, while the screened tag is
// the reader's current one (else it is looked up by its name).
#pragma once

#include <cstdint>

#include "foundation/color.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/element_attributes.h"
#include "movie/movie_names.h"

// The entries of the table that the reader's current tag may write, one bit
// per key (bit i: entry i): the names of the reader's index of the tag
// (XMLTagAttributes) that its lookups find, set against the table, so that
// a bit is set exactly for the entries a lookup finds. Every bit when the
// index does not hold the whole tag, the table holds more than 64 entries,
// or a lookup listener watches the reader (the attribute watch then hears
// every name the handler asks for, as without a screen).
// Where the screen found the values of the entries it found: for each, the
// value of the first attribute that names it (the one a lookup finds), as
// offsets of the document of the tag it screened. Not located when the
// screen answers every entry.
struct MMLScreenedValues {
    bool located = false;
    uint32_t document;  // the reader's DocumentNumber
    int32_t tagStart, tagLength, nameEnd;
    int32_t start[64], end[64];  // of the entries found only
};
uint64_t MMLScreenAttributes(XMLReaderClass* reader, const MMLElementAttributes& table,
                             MMLScreenedValues* values = nullptr);

class MMLTableAttributes {
public:
    MMLTableAttributes(XMLReaderClass* readerIn, const MMLElementAttributes& tableIn) : reader(readerIn), table(tableIn)
    {
    }
    template <class Key>
    const char16_t* Name(Key key) const
    {
        return table.attributes[size_t(key)].name;
    }
    XMLReaderClass* Reader() const { return reader; }
    // Screens the reader's current tag (MMLScreenAttributes); the screen
    // holds while that tag is the current one.
    void Screen() { maybe = MMLScreenAttributes(reader, table, &values); }
    // false when the screened tag does not write the attribute; true when
    // it may (a lookup tells).
    template <class Key>
    bool May(Key key) const
    {
        return size_t(key) >= 64 || ((maybe >> size_t(key)) & 1u);
    }
    // 1 when the tag writes the attribute (of any value).
    template <class Key>
    int Has(Key key) const
    {
        if (!May(key)) return 0;
        return Located(key) ? 1 : reader->FindAttribute(reader->Top(), Name(key), nullptr, nullptr);
    }
    // Texts: the trimmed value (8-bit: Windows-1252), null when missing;
    // valid until the reader's next call.
    template <class Key>
    const char16_t* Text(Key key) const
    {
        return May(key) ? Value(key, 1) : nullptr;
    }
    template <class Key>
    const char16_t* Untrimmed(Key key) const
    {
        return May(key) ? Value(key, 0) : nullptr;
    }
    template <class Key>
    const char* TextA(Key key) const
    {
        return May(key) ? reader->GetAttributeA(Name(key)) : nullptr;
    }
    template <class Key>
    char* TrimmedA(Key key) const
    {
        return May(key) ? reader->GetAttributeTrimA(Name(key)) : nullptr;
    }
    // A name the movie or the markup holds (an id, a depth's name, an
    // instance name, a label, an export, a field's variable), an owned copy:
    // the 8-bit text of TextA (TrimmedA when trim), or, when Windows-1252
    // lacks a character of it, its UTF-8 after the template's mark
    // (movie/movie_names.h). Null when missing.
    template <class Key>
    char* NameA(Key key, int trim = 0) const
    {
        if (!May(key)) return nullptr;
        if (char* utf8 = MovieNameFromTemplateW(Value(key, trim))) return utf8;
        const char* text = trim ? reader->GetAttributeTrimA(Name(key)) : reader->GetAttributeA(Name(key));
        return text ? llStrDupA(text) : nullptr;
    }
    // A file or URL, as MMLGetAttrPath.
    template <class Key>
    const char16_t* Path(Key key) const
    {
        return May(key) ? MMLGetAttrPath(reader, Name(key)) : nullptr;
    }
    // Numbers, as MMLGetAttrInteger and MMLGetAttrNumber.
    template <class Key>
    int Integer(Key key, int32_t* out, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return May(key) ? MMLIntegerValue(reader, Name(key), Value(key, 1), out, use) : -1;
    }
    template <class Key>
    int Number(Key key, float* out, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return May(key) ? MMLNumberValue(reader, Name(key), Value(key, 1), out, use) : -1;
    }

    // A pair, as MMLGetAttrPair; a size, as MMLGetAttrSize; a placepoint,
    // as MMLGetAttrPlacepoint.
    template <class Key>
    int Pair(Key key, float* x, float* y, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return May(key) ? MMLPairValue(reader, Name(key), Value(key, 0), x, y, use) : -1;
    }
    template <class Key>
    int Size(Key key, float* w, float* h, float referenceW, float referenceH, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return May(key) ? MMLSizeValue(reader, Name(key), Value(key, 0), w, h, referenceW, referenceH, use) : -1;
    }
    template <class Key>
    int Placepoint(Key key, int originAllowed, MMLPlacepoint* out) const
    {
        return May(key) ? MMLGetAttrPlacepoint(reader, Name(key), originAllowed, out) : -1;
    }
    // A colour, as MMLGetAttrColor; an alignment, as MMLGetAttrAlign.
    template <class Key>
    int Colour(Key key, uint32_t* out, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return May(key) ? MMLColorValue(reader, Name(key), Value(key, 1), out, use) : -1;
    }
    // A text's colour: written without alpha it is opaque, with alpha it is
    // as written; missing or bad, *color stays as it was.
    template <class Key>
    void TextColour(Key key, uint32_t* color) const
    {
        uint32_t given = 0;
        const int form = Colour(key, &given);
        if (form == 1)
            *color = given | 0xff000000u;
        else if (form == 2)
            *color = given;
    }
    template <class Key>
    int Align(Key key, int32_t* out) const
    {
        return May(key) ? MMLGetAttrAlign(reader, Name(key), out) : -1;
    }
    // A matrix, as MMLGetAttrMatrix; a colour transform, as MMLParseCxform
    // (the identity when missing).
    template <class Key>
    int Matrix(Key key, FloatMatrix* out) const
    {
        return May(key) ? MMLGetAttrMatrix(reader, Name(key), out) : 0;
    }
    template <class Key>
    int Cxform(Key key, ColorTransform* out) const
    {
        if (May(key)) return MMLParseCxform(reader, Name(key), out);
        llColorTransformIdentity(out);
        return 0;
    }
    // Rectangles, as MMLGetAttrRects (into a list) and MMLDrawAttrRects
    // (drawn into a shape); image effects, as MMLGetAttrFx.
    // Each answers as its reader does for a missing attribute when the
    // screen says the tag does not write it (a list that already holds a
    // rectangle: 1).
    template <class Key>
    int Rects(Key key, MFileClass* list, double factor) const
    {
        if (May(key)) return MMLGetAttrRects(reader, Name(key), list, factor);
        return list && list->size >= sizeof(Rect) ? 1 : 0;
    }
    template <class Key>
    int DrawRects(Key key, ShapeClass* shape, int direction, double originX, double originY, double scaleX,
                  double scaleY, double factor) const
    {
        if (!May(key)) return 0;
        return MMLDrawAttrRects(reader, Name(key), shape, direction, originX, originY, scaleX, scaleY, factor);
    }
    template <class Key>
    int Fx(Key key, uint32_t* keyColor, uint32_t* tolerance, uint8_t* threshold, int* gray, uint32_t* smoothing) const
    {
        if (!May(key)) return -1;
        return MMLGetAttrFx(reader, Name(key), keyColor, tolerance, threshold, gray, smoothing);
    }

private:
    // Whether the screen found where the entry's value stands, for the
    // reader's current tag.
    template <class Key>
    bool Located(Key key) const
    {
        if (!values.located || size_t(key) >= 64) return false;
        const XMLElementFrame* top = reader->Top();
        return top && top->tagStart == values.tagStart && top->tagLength == values.tagLength &&
               top->nameEnd == values.nameEnd && reader->DocumentNumber() == values.document;
    }
    // The value of an entry the tag may write (trimmed when asked), from
    // where the screen found it, else looked up by its name; null when
    // missing.
    template <class Key>
    char16_t* Value(Key key, int trim) const
    {
        if (Located(key)) return reader->AttributeValueAt(values.start[size_t(key)], values.end[size_t(key)], trim);
        return trim ? reader->GetAttributeTrim(Name(key)) : reader->GetAttribute(Name(key));
    }

    XMLReaderClass* reader;
    const MMLElementAttributes& table;
    uint64_t maybe = ~uint64_t(0);  // every entry until screened
    MMLScreenedValues values;
};
