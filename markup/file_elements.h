// Elements a tag reads from a file it names (<Shape src>, <Font src>): while
// they are read, the input's reader is the file's, and its messages name the
// file and the line there ("... in 'shapes.xml' at line 5"), not the
// template, whose line they are not.
#pragma once

#include <cstdint>

#include "markup/mml_media_input.h"

class XMLReaderClass;

class MMLFileElements {
public:
    // name: the file as the tag wrote it.
    MMLFileElements(MMLMediaInputClass& input, XMLReaderClass* file, const char16_t* name);
    ~MMLFileElements();
    MMLFileElements(const MMLFileElements&) = delete;
    MMLFileElements& operator=(const MMLFileElements&) = delete;

private:
    MMLMediaInputClass& input;
    XMLReaderClass* own;
    int32_t number;
    int32_t base;
    char16_t location[kMMLLocationMax + 1];
};
