/*
 * Copies text into a buffer sized for the worst case, six units per source unit. Trailing CR and
 * LF are trimmed first, then each control unit is expanded into an escape of two, four or six
 * units.
 */
#include "foundation/control_escape.h"

#include "foundation/memory.h"
#include "foundation/string_functions.h"

char16_t* llStrEscapeControlsDupW(const char16_t* text, bool c1Controls)
{
    if (!text) text = u"";
    int length = llStrLenW(text);
    while (length > 0 && (text[length - 1] == u'\n' || text[length - 1] == u'\r')) length--;
    // At most six characters for one.
    char16_t* out = static_cast<char16_t*>(llMemAlloc((size_t(length) * 6 + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    static const char16_t hex[] = u"0123456789abcdef";
    char16_t* w = out;
    for (int i = 0; i < length; i++) {
        char16_t c = text[i];
        // The branches are tested in order, so CR, LF and tab get their short escapes before the
        // \x form. For example 0x1B gives \x1b.
        if (c == u'\n' || c == u'\r' || c == u'\t') {
            *w++ = u'\\';
            *w++ = c == u'\n' ? u'n' : c == u'\r' ? u'r' : u't';
        } else if (c < 32 || c == 127) {
            *w++ = u'\\';
            *w++ = u'x';
            *w++ = hex[(c >> 4) & 15];
            *w++ = hex[c & 15];
        } else if (c == 0x85 || c == 0x2028 || c == 0x2029 || (c1Controls && c >= 0x80 && c <= 0x9f)) {
            *w++ = u'\\';
            *w++ = u'u';
            for (int shift = 12; shift >= 0; shift -= 4) *w++ = hex[(c >> shift) & 15];
        } else {
            *w++ = c;
        }
    }
    *w = 0;
    return out;
}
