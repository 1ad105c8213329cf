// Attribute values the tags cannot use, as warnings of the markup input.
#include "engine/input_limits.h"
#include "foundation/hashes.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"

void MMLValueWarnings::UnusableValue(const char16_t* attribute, const char16_t* message)
{
    // A tag may read an attribute more than once (the placement reads what
    // the tag read): one warning for each attribute of an element.
    const XMLElementFrame* top = input->reader ? input->reader->Top() : nullptr;
    const int32_t at = top ? top->tagStart : -1;
    if (at != element) {
        element = at;
        count = 0;
    }
    const uint32_t name = llHashStrInsensitiveW(attribute ? attribute : u"");
    for (int i = 0; i < count; i++)
        if (said[i] == name) return;
    if (count < kRemembered) said[count++] = name;
    input->ReportError(MML_WARNING, kBadValueCode, u"%ls", message);
}
