// TextRun: one piece of parsed rich text (a format change, a word, a blank,
// a line break, or a blank dropped at the start of a line), the unit the
// text layout works on.
#pragma once

#include <cstdint>

#include "movie/font/font_records.h"

enum TextRunType : int32_t {
    TEXT_RUN_FORMAT = 0,  // format
    TEXT_RUN_WORD = 1,    // text, advances
    TEXT_RUN_BLANK = 2,   // width (filled during layout)
    TEXT_RUN_BREAK = 3,
    TEXT_RUN_SKIPPED = 4,  // a blank dropped at the start of a line
};

struct TextRun {
    int32_t type;       // TextRunType
    TextFormat format;  // TEXT_RUN_FORMAT
    // TEXT_RUN_WORD: one owned block (llMemAlloc) at `advances` holds
    // length + 1 steps, then the word's characters with a terminating 0 at
    // `text`.
    char16_t* text;     // TEXT_RUN_WORD: wide copy, inside the block
    int32_t* advances;  // TEXT_RUN_WORD: one step per character, the block
    int32_t length;     // TEXT_RUN_WORD: characters of text
    int32_t start;      // TEXT_RUN_WORD: characters already placed on earlier lines
    int32_t placed;     // TEXT_RUN_WORD: characters placed on the current line
    int32_t width;      // TEXT_RUN_BLANK: width in twips
};
