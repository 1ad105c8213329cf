// Moving the reader over an element's content.
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"

int MMLMediaInputClass::SkipElementContent(int nested)
{
    XMLElementFrame* top = reader ? reader->Top() : nullptr;
    if (!top || !top->content || top->name[0] == u'/') return 0;
    if (nested) {
        XMLElementFrame frame = *top;
        if (!reader->FindClose(&frame)) return 0;
        *reader->Top() = frame;
        return 1;
    }
    char16_t closing[kXMLNameSize + 1];
    closing[0] = u'/';
    llStrCopyNW(closing + 1, top->name, int(sizeof(closing) - sizeof(char16_t)));
    // Not found: the reader stays on the element.
    return reader->FindNext(nullptr, closing) ? 1 : 0;
}

int MMLMediaInputClass::SkipDataElement()
{
    // The content was read by the pre-pass. An empty element (written with
    // "/>") has none, so nothing after it is skipped.
    SkipElementContent(0);
    return 1;
}

int MMLMediaInputClass::SkipUnsupported(int nested)
{
    if (nested >= 0) SkipElementContent(nested);
    return kTagUnsupported;
}
