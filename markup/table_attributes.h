// Reading an element's attributes through its table (element_attributes.h):
// a handler names an attribute by its key, the index of its entry, so that
// the name is written once, in the table, and the entry's kind says which
// reader reads it (a number reader on a pair's entry is caught by the
// attribute watch, attribute_audit.h).
#pragma once

#include <cstdint>

#include "markup/attribute_parsers.h"
#include "markup/element_attributes.h"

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
    // 1 when the tag writes the attribute (of any value).
    template <class Key>
    int Has(Key key) const
    {
        return reader->FindAttribute(reader->Top(), Name(key), nullptr, nullptr);
    }
    // Texts: the trimmed value (8-bit: Windows-1252), null when missing;
    // valid until the reader's next call.
    template <class Key>
    const char16_t* Text(Key key) const
    {
        return reader->GetAttributeTrim(Name(key));
    }
    template <class Key>
    const char16_t* Untrimmed(Key key) const
    {
        return reader->GetAttribute(Name(key));
    }
    template <class Key>
    const char* TextA(Key key) const
    {
        return reader->GetAttributeA(Name(key));
    }
    template <class Key>
    const char* TrimmedA(Key key) const
    {
        return reader->GetAttributeTrimA(Name(key));
    }
    // A file or URL, as MMLGetAttrPath.
    template <class Key>
    const char16_t* Path(Key key) const
    {
        return MMLGetAttrPath(reader, Name(key));
    }
    // Numbers, as MMLGetAttrInteger and MMLGetAttrNumber.
    template <class Key>
    int Integer(Key key, int32_t* out, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return MMLGetAttrInteger(reader, Name(key), out, use);
    }
    template <class Key>
    int Number(Key key, float* out, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return MMLGetAttrNumber(reader, Name(key), out, use);
    }

    // A pair, as MMLGetAttrPair; a placepoint, as MMLGetAttrPlacepoint.
    template <class Key>
    int Pair(Key key, float* x, float* y, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return MMLGetAttrPair(reader, Name(key), x, y, use);
    }
    // A size (a pair whose numbers may be percentages), as MMLGetAttrSize.
    template <class Key>
    int Size(Key key, float* w, float* h, float referenceW, float referenceH,
             MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return MMLGetAttrSize(reader, Name(key), w, h, referenceW, referenceH, use);
    }
    template <class Key>
    int Placepoint(Key key, int originAllowed, MMLPlacepoint* out) const
    {
        return MMLGetAttrPlacepoint(reader, Name(key), originAllowed, out);
    }
    // A colour, as MMLGetAttrColor; an alignment, as MMLGetAttrAlign.
    template <class Key>
    int Colour(Key key, uint32_t* out, MMLBadValue use = MML_BAD_NOT_GIVEN) const
    {
        return MMLGetAttrColor(reader, Name(key), out, use);
    }
    template <class Key>
    int Align(Key key, int32_t* out) const
    {
        return MMLGetAttrAlign(reader, Name(key), out);
    }
    // Rectangles, as MMLGetAttrRects (into a list) and MMLDrawAttrRects
    // (drawn into a shape); image effects, as MMLGetAttrFx.
    template <class Key>
    int Rects(Key key, MFileClass* list, double factor) const
    {
        return MMLGetAttrRects(reader, Name(key), list, factor);
    }
    template <class Key>
    int DrawRects(Key key, ShapeClass* shape, int direction, double originX, double originY, double scaleX,
                  double scaleY, double factor) const
    {
        return MMLDrawAttrRects(reader, Name(key), shape, direction, originX, originY, scaleX, scaleY, factor);
    }
    template <class Key>
    int Fx(Key key, uint32_t* keyColor, uint32_t* tolerance, uint8_t* threshold, int* gray, uint32_t* smoothing) const
    {
        return MMLGetAttrFx(reader, Name(key), keyColor, tolerance, threshold, gray, smoothing);
    }

private:
    XMLReaderClass* reader;
    const MMLElementAttributes& table;
};
