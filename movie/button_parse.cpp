// The state, mouse-event and key-press names of button tags.
#include "foundation/string_functions.h"
#include "movie/button.h"
#include "movie/event_words.h"

// These are substring tests, not whole words. "hitUp" gives HIT|UP (9), and any text containing
// "over" sets OVER.
int32_t ParseButtonStates(const char16_t* text)
{
    if (!text) return 0;
    int32_t states = 0;
    if (llStrStrInsensitiveW(text, u"up")) states |= BUTTON_STATE_UP;
    if (llStrStrInsensitiveW(text, u"over")) states |= BUTTON_STATE_OVER;
    if (llStrStrInsensitiveW(text, u"down")) states |= BUTTON_STATE_DOWN;
    if (llStrStrInsensitiveW(text, u"hit")) states |= BUTTON_STATE_HIT;
    return states;
}

int32_t ParseButtonEvents(const char16_t* text)
{
    if (!text) return 0;
    int32_t events = 0;
    if (FindEventWord(text, u"press", EVENT_WORD_NOT_AFTER_Y)) events |= BUTTON_EVENT_PRESS;
    if (FindEventWord(text, u"release", EVENT_WORD_NOT_BEFORE_O)) events |= BUTTON_EVENT_RELEASE;
    // "outside" alone is enough for RELEASE_OUTSIDE, whatever word it is part of.
    if (llStrStrInsensitiveW(text, u"outside")) events |= BUTTON_EVENT_RELEASE_OUTSIDE;
    if (llStrStrInsensitiveW(text, u"rollover")) events |= BUTTON_EVENT_ROLL_OVER;
    if (llStrStrInsensitiveW(text, u"rollout")) events |= BUTTON_EVENT_ROLL_OUT;
    if (llStrStrInsensitiveW(text, u"dragover")) events |= BUTTON_EVENT_DRAG_OVER;
    if (llStrStrInsensitiveW(text, u"dragout")) events |= BUTTON_EVENT_DRAG_OUT;
    return events;
}

namespace {

struct KeyName {
    const char16_t* name;
    int32_t code;
};

// "enter" and "new" share code 13. The first name that prefixes the text wins.
const KeyName kKeyNames[] = {
    {u"left", 1},   {u"right", 2},     {u"home", 3},      {u"end", 4},  {u"insert", 5},
    {u"delete", 6}, {u"backspace", 8}, {u"enter", 13},    {u"new", 13}, {u"up", 14},
    {u"down", 15},  {u"pageup", 16},   {u"pagedown", 17}, {u"tab", 18}, {u"esc", 19},
};

}  // namespace

// After "keypress" and any blanks, one optional "(" or "'" is skipped. A single character followed
// by ")" or "'" is the key itself, so "keyPress (a)" gives 97. Otherwise one optional "<" is
// skipped and the text is matched against the key names, so "keyPress <Left>" gives 1.
int32_t ParseKeyPress(const char16_t* text)
{
    if (!text) return 0;
    const char16_t* p = llStrStrInsensitiveW(text, u"keypress");
    if (!p) return 0;
    p += 8;
    llSkipBlanksW(&p);
    if (*p == u'(' || *p == u'\'') ++p;
    char16_t key = *p;
    // An empty key position, as in "keypress" at the end of the text, gives 0.
    if (key == 0) return 0;
    if (p[1] == u')' || p[1] == u'\'') {
        // The key field of a button condition holds 7 bits.
        return (key >= 32 && key <= 126) ? static_cast<int32_t>(key) : 0;
    }
    if (*p == u'<') ++p;
    for (const KeyName& k : kKeyNames)
        if (llStrCmpPrefixInsensitiveW(p, k.name)) return k.code;
    return 0;
}
