/*
 * Searches script text for an event word case-insensitively, skipping hits whose neighbouring
 * letter the rule excludes and resuming one character past each rejected hit.
 */
#include "movie/event_words.h"

#include "foundation/string_functions.h"

namespace {

bool IsLetter(char16_t c, char16_t lower) { return c == lower || c == static_cast<char16_t>(lower - u'a' + u'A'); }

}  // namespace

bool FindEventWord(const char16_t* text, const char16_t* word, EventWordRule rule)
{
    if (!text || !word) return false;
    int length = llStrLenW(word);
    const char16_t* from = text;
    while (const char16_t* hit = llStrStrInsensitiveW(from, word)) {
        // A hit at the start of the text gets 0 as its preceding character, which matches no
        // letter.
        char16_t before = hit > text ? hit[-1] : 0;
        char16_t after = hit[length];
        bool counts = true;
        if (rule == EVENT_WORD_NOT_AFTER_N && IsLetter(before, u'n')) counts = false;
        if (rule == EVENT_WORD_NOT_AFTER_Y && IsLetter(before, u'y')) counts = false;
        if (rule == EVENT_WORD_NOT_BEFORE_O && IsLetter(after, u'o')) counts = false;
        if (counts) return true;
        // Stepping on by one character lets overlapping occurrences be found.
        from = hit + 1;
    }
    return false;
}
