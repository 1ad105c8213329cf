// <AutoLayout pos spacing type align placepoint>: automatic positioning of
// the elements placed after it (applied by every placement).
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"

int MMLMediaInputClass::ParseAutoLayout()
{
    AutoLayoutState& layout = currentbutton ? buttonlayout : timelinelayout;

    float x, y;
    if (MMLGetAttrPair(reader, u"pos", &x, &y) == 3) {
        layout.startx = layout.cursorx = llRoundToInt32(double(x) * scale);
        layout.starty = layout.cursory = llRoundToInt32(double(y) * scale);
    }
    float spacing;
    if (MMLGetAttrNumber(reader, u"spacing", &spacing) == 1) layout.spacing = llRoundToInt32(double(spacing) * scale);

    if (const char16_t* type = reader->GetAttributeTrim(u"type")) {
        layout.type = 0;
        if (llStrStrInsensitiveW(type, u"v")) layout.type |= 1;
        if (llStrStrInsensitiveW(type, u"h")) layout.type |= 2;
    }

    MMLPlacepoint point;
    int pointRead = MMLGetAttrPlacepoint(reader, u"align", 0, &point);
    if (pointRead < 0) pointRead = MMLGetAttrPlacepoint(reader, u"placepoint", 0, &point);
    if (pointRead >= 0) {
        layout.alignx = point.h;
        layout.aligny = point.v;
        layout.type |= 4;
    }
    return 1;
}
