// The text of a data tag of the pre-pass (<Var>, <DataSet>, <XMLDataSet>):
// the file that "src" names, else the element's own content.
#pragma once

#include <cstdint>

class MMLMediaInputClass;

// What a data tag without "src" holds its text in.
enum DataTagContent {
    DATA_TAG_TEXT,       // the element's text
    DATA_TAG_INNER_XML,  // the markup inside the element, undecoded
};

// The text of the file the source names (the value of the tag's "src", as
// MMLGetAttrPath reads it; null none), else the element's content, into
// *text (new wide text, free with llMemFree; null unless 1 is returned).
// 1 read; -1 not read and logged (error 19 or 20 for the file, missingCode
// with missingMessage for missing content), the tag being done; -2 out of
// memory. *count (when given) gets the text's length: a file's text may
// hold zero characters.
int ReadDataTagText(MMLMediaInputClass* input, const char16_t* source, DataTagContent content, int missingCode,
                    const char16_t* missingMessage, char16_t** text, uint32_t* count = nullptr);
