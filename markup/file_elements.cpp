// The reader and the line directive of an input while it reads elements of
// a file a tag names.
#include "markup/file_elements.h"

#include "foundation/string_functions.h"

MMLFileElements::MMLFileElements(MMLMediaInputClass& input, XMLReaderClass* file, const char16_t* name)
    : input(input), own(input.reader), number(input.linenumber), base(input.linebase)
{
    llStrCopyNW(location, input.linelocation, int(sizeof(location)));
    input.reader = file;
    // The file's own lines, counted from 1 as the template's are.
    llStrCopyNW(input.linelocation, name ? name : u"", int(sizeof(input.linelocation)));
    input.linenumber = 0;
    input.linebase = 0;
}

MMLFileElements::~MMLFileElements()
{
    input.reader = own;
    llStrCopyNW(input.linelocation, location, int(sizeof(input.linelocation)));
    input.linenumber = number;
    input.linebase = base;
}
