// TextRun: one piece of parsed rich text (a format change, a word, a blank,
// a line break, or a blank dropped at the start of a line), the unit the
// text layout works on; TextRunList, the runs of one text with the
// characters and steps of their words.
#pragma once

#include <cstdint>

#include "movie/font/font_records.h"
#include "movie/text/inline_array.h"

enum TextRunType : int32_t {
    TEXT_RUN_FORMAT = 0,  // format
    TEXT_RUN_WORD = 1,    // its characters and steps in the list
    TEXT_RUN_BLANK = 2,   // width (filled during layout)
    TEXT_RUN_BREAK = 3,
    TEXT_RUN_SKIPPED = 4,  // a blank dropped at the start of a line
};

struct TextRun {
    int32_t type;       // TextRunType
    TextFormat format;  // TEXT_RUN_FORMAT
    uint32_t at;        // TEXT_RUN_WORD: its first character and step in the list
    int32_t length;     // TEXT_RUN_WORD: characters of the word
    int32_t start;      // TEXT_RUN_WORD: characters already placed on earlier lines
    int32_t placed;     // TEXT_RUN_WORD: characters placed on the current line
    int32_t width;      // TEXT_RUN_BLANK: width in twips
};

// The runs of a text, and beside them two arrays of equal length: the
// words' characters, each word followed by a 0, and their steps, one for
// each character and its 0. A word run finds both at its `at`, so that the
// arrays may move as they grow. The runs and characters of a line of a few
// words lie in the list itself; a longer text takes three blocks, whatever
// its number of words.
class TextRunList {
public:
    // A run without characters (a format, a blank, a break); 1, 0 when
    // memory runs out.
    int Add(const TextRun& run) { return runs.madd(run) >= 0; }
    // A word run of the characters (copied) with its steps 0; 1, 0 when
    // memory runs out (the list is then as it was).
    int AddWord(const char16_t* text, int32_t length)
    {
        const uint32_t at = chars.count;
        const uint32_t room = uint32_t(length) + 1;
        char16_t* copy = chars.mextend(room);
        if (!copy) return 0;
        int32_t* zero = steps.mextend(room);
        if (zero) {
            TextRun run = {};
            run.type = TEXT_RUN_WORD;
            run.at = at;
            run.length = length;
            if (Add(run)) {
                llMemCopy(copy, text, size_t(length) * sizeof(char16_t));
                copy[length] = 0;
                llMemSet(zero, 0, size_t(room) * sizeof(int32_t));
                return 1;
            }
            steps.mtruncate(at);
        }
        chars.mtruncate(at);
        return 0;
    }

    uint32_t Count() const { return runs.count; }
    TextRun& operator[](uint32_t i) { return runs[i]; }
    const TextRun& operator[](uint32_t i) const { return runs[i]; }
    // A word run's characters (ended by a 0) and steps; valid until the next
    // word is added.
    const char16_t* Text(const TextRun& run) const { return chars.data + run.at; }
    int32_t* Steps(const TextRun& run) { return steps.data + run.at; }

private:
    InlineArray<TextRun, 8> runs;
    InlineArray<char16_t, 64> chars;
    InlineArray<int32_t, 64> steps;
};
