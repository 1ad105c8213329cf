// <AutoLayout pos spacing type align placepoint>: automatic positioning of
// the elements placed after it (applied by every placement).
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"

int MMLMediaInputClass::ParseAutoLayout()
{
    // Placements inside a button use buttonlayout; all other placements use timelinelayout.
    AutoLayoutState& layout = currentbutton ? buttonlayout : timelinelayout;
    using Key = MMLAutoLayoutKey;
    const MMLTableAttributes attributes(reader, MMLAutoLayoutAttributes());

    float x, y;
    // Only a pair with both values (result 3) moves the start and the cursor, scaled and rounded:
    // pos="10,20" at scale 20 gives 200,400.
    if (attributes.Pair(Key::pos, &x, &y) == 3) {
        layout.startx = layout.cursorx = llRoundToInt32(double(x) * scale);
        layout.starty = layout.cursory = llRoundToInt32(double(y) * scale);
    }
    float spacing;
    if (attributes.Number(Key::spacing, &spacing) == 1) layout.spacing = llRoundToInt32(double(spacing) * scale);

    if (const char16_t* type = attributes.Text(Key::type)) {
        // type is rebuilt from letters found anywhere in the text. A 'v' adds 1 and an 'h' adds 2,
        // so "vh" gives 3.
        layout.type = 0;
        if (llStrStrInsensitiveW(type, u"v")) layout.type |= 1;
        if (llStrStrInsensitiveW(type, u"h")) layout.type |= 2;
    }

    MMLPlacepoint point;
    int pointRead = attributes.Placepoint(Key::align, 0, &point);
    // align wins, and placepoint is read only when align fails. Either one adds 4 to type and
    // keeps the other bits.
    if (pointRead < 0) pointRead = attributes.Placepoint(Key::placepoint, 0, &point);
    if (pointRead >= 0) {
        layout.alignx = point.h;
        layout.aligny = point.v;
        layout.type |= 4;
    }
    return 1;
}
