// <DefaultText>: changes the input's default text format, which text tags
// read and inputs created later by this one inherit.
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "movie/font/font.h"
#include "movie/text/text_field.h"

// Each attribute present overwrites one field of the input's text format in place, and fields
// whose attributes are absent keep their values; the method always returns 1.
int MMLMediaInputClass::ParseDefaultText()
{
    using Key = MMLDefaultTextKey;
    const MMLTableAttributes attributes(reader, MMLDefaultTextAttributes());
    MMLTextFormat& format = textformat;
    const char16_t* value = attributes.Text(Key::font);
    // face is read only when font is absent, so font wins when both are given.
    if (!value) value = attributes.Text(Key::face);
    if (value) SetTextFormatFace(&format, value);

    value = attributes.Untrimmed(Key::fontstyle);
    if (!value) value = attributes.Untrimmed(Key::style);
    if (value) format.style = llFontStyleFromStringW(value);

    float number = 0;
    // size is tried before fontsize. The value is scaled and rounded, so size 12 with a scale of
    // 20 stores 240.
    if (attributes.Number(Key::size, &number) == 1 || attributes.Number(Key::fontsize, &number) == 1)
        format.size = llRoundToInt32(double(number) * scale);

    int32_t charset = 0;
    if (attributes.Integer(Key::charset, &charset) == 1) format.charset = charset;

    attributes.TextColour(Key::color, &format.color);

    int32_t alignment = 0;
    // Any non-negative result of Align counts as a value given.
    if (attributes.Align(Key::align, &alignment) >= 0) format.alignment = alignment;
    // leading and spacing are scaled the same way as size.
    if (attributes.Number(Key::leading, &number) == 1) format.leading = llRoundToInt32(double(number) * scale);
    if (attributes.Number(Key::spacing, &number) == 1) format.spacing = llRoundToInt32(double(number) * scale);
    return 1;
}
