// Reading an element's attributes through its table (element_attributes.h):
// a handler names an attribute by its key, the index of its entry, so that
// the name is written once, in the table, and the entry's kind says which
// reader reads it (a number reader on a pair's entry is caught by the
// attribute watch, attribute_audit.h). A handler that reads many optional
// attributes screens the tag first (Screen): an entry the tag does not
// write is then answered as missing without a lookup.
#pragma once

#include <cstdint>

#include "foundation/color.h"
#include "foundation/mfile.h"
#include "markup/attribute_parsers.h"
#include "markup/element_attributes.h"

// The entries of the table that the reader's current tag may write, one bit
// per key (bit i: entry i): the names of the reader's index of the tag
// (XMLTagAttributes) that its lookups find, set against the table, so that
// a bit is set exactly for the entries a lookup finds. Every bit when the
// index does not hold the whole tag, the table holds more than 64 entries,
// or a lookup listener watches the reader (the attribute watch then hears
// every name the handler asks for, as without a screen).
uint64_t MMLScreenAttributes(XMLReaderClass* reader, const MMLElementAttributes& table);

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
    void Screen() { maybe = MMLScreenAttributes(reader, table); }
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
        return May(key) ? reader->FindAttribute(reader->Top(), Name(key), nullptr, nullptr) : 0;
    }
    // Texts: the trimmed value (8-bit: Windows-1252), null when missing;
    // valid until the reader's next call.
    template <class Key>
    const char16_t* Text(Key key) const
    {
        return May(key) ? reader->GetAttributeTrim(Name(key)) : nullptr;
    }
    template <class Key>
    const char16_t* Untrimmed(Key key) const
    {
        return May(key) ? reader->GetAttribute(Name(key)) : nullptr;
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
        return May(key) ? MMLGetAttrInteger(reader, Name(key), out, use) : -1;
    }
    template <class Key>
    int Number(Key key, float* out, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return May(key) ? MMLGetAttrNumber(reader, Name(key), out, use) : -1;
    }

    // A pair, as MMLGetAttrPair; a size, as MMLGetAttrSize; a placepoint,
    // as MMLGetAttrPlacepoint.
    template <class Key>
    int Pair(Key key, float* x, float* y, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return May(key) ? MMLGetAttrPair(reader, Name(key), x, y, use) : -1;
    }
    template <class Key>
    int Size(Key key, float* w, float* h, float referenceW, float referenceH, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return May(key) ? MMLGetAttrSize(reader, Name(key), w, h, referenceW, referenceH, use) : -1;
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
        return May(key) ? MMLGetAttrColor(reader, Name(key), out, use) : -1;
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
    XMLReaderClass* reader;
    const MMLElementAttributes& table;
    uint64_t maybe = ~uint64_t(0);  // every entry until screened
};
