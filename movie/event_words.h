// Case-insensitive search for event words in the type texts of clip and
// button scripts.
#pragma once

enum EventWordRule {
    EVENT_WORD_ANY,
    EVENT_WORD_NOT_AFTER_N,   // an occurrence preceded by n or N does not count ("unload")
    EVENT_WORD_NOT_AFTER_Y,   // preceded by y or Y ("keypress")
    EVENT_WORD_NOT_BEFORE_O,  // followed by o or O ("releaseOutside")
};

// True when some occurrence of the word in the text satisfies the rule.
bool FindEventWord(const char16_t* text, const char16_t* word, EventWordRule rule);
