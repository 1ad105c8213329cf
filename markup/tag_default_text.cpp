// <DefaultText>: changes the input's default text format, which text tags
// read and inputs created later by this one inherit.
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "movie/font/font.h"
#include "movie/text/text_field.h"

int MMLMediaInputClass::ParseDefaultText()
{
    MMLTextFormat& format = textformat;
    const char16_t* value = reader->GetAttributeTrim(u"font");
    if (!value) value = reader->GetAttributeTrim(u"face");
    if (value) SetTextFormatFace(&format, value);

    value = reader->GetAttribute(u"fontstyle");
    if (!value) value = reader->GetAttribute(u"style");
    if (value) format.style = llFontStyleFromStringW(value);

    float number = 0;
    if (MMLGetAttrNumber(reader, u"size", &number) == 1 || MMLGetAttrNumber(reader, u"fontsize", &number) == 1)
        format.size = llRoundToInt32(double(number) * scale);

    int32_t charset = 0;
    if (MMLGetAttrInteger(reader, u"charset", &charset) == 1) format.charset = charset;

    uint32_t color = 0;
    const int colorForm = MMLGetAttrColor(reader, u"color", &color);
    if (colorForm == 1) format.color = color | 0xff000000u;
    else if (colorForm == 2) format.color = color;

    int32_t alignment = 0;
    if (MMLGetAttrAlign(reader, u"align", &alignment) >= 0) format.alignment = alignment;
    if (MMLGetAttrNumber(reader, u"leading", &number) == 1)
        format.leading = llRoundToInt32(double(number) * scale);
    if (MMLGetAttrNumber(reader, u"spacing", &number) == 1)
        format.spacing = llRoundToInt32(double(number) * scale);
    return 1;
}
