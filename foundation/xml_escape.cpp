/*
 * Escapes wide text for XML and decodes character and entity references in place. One Unescape
 * template serves wide and 8-bit text: a read pointer and a write pointer walk the same buffer,
 * and since a reference is never shorter than the character it becomes, the writer never overtakes
 * the reader. The two reference readers return the characters they consumed, or 0 to leave the '&'
 * as an ordinary character. Names are matched first against a few basic entities, then against the
 * 64 letter names.
 */
#include "foundation/xml_escape.h"

#include <cstdint>

#include "foundation/memory.h"

namespace {

struct NamedEntity {
    const char* name;
    char16_t value;
};

// Names of U+00C0-U+00FF in order; U+00D7 and U+00F7 have none here.
const char* const kLetterNames[] = {
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",
    "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   nullptr,  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave",
    "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",
    "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",
    nullptr,  "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};
// NamedValue turns index i into U+00C0 + i, so the table must have exactly 64 entries.
static_assert(sizeof(kLetterNames) / sizeof(kLetterNames[0]) == 64, "U+00C0-U+00FF");

const NamedEntity kBasicEntities[] = {
    {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00A0'}, {"deg", u'\u00B0'},
};

constexpr int kLongestName = 6;

template <typename Char>
bool NameEquals(const Char* text, int length, const char* name)
{
    int i = 0;
    for (; i < length; ++i)
        if (name[i] == 0 || static_cast<unsigned char>(name[i]) != unsigned(text[i])) return false;
    // The name must end where the text ends: "am" does not match "amp", nor "ampx".
    return name[i] == 0;
}

// Value of the named entity text[0..length), or 0 when there is none.
template <typename Char>
char16_t NamedValue(const Char* text, int length)
{
    for (const NamedEntity& e : kBasicEntities)
        if (NameEquals(text, length, e.name)) return e.value;
    // The null entries (U+00D7, U+00F7) are skipped.
    for (int i = 0; i < 64; ++i)
        if (kLetterNames[i] && NameEquals(text, length, kLetterNames[i])) return static_cast<char16_t>(0xC0 + i);
    return 0;
}

template <typename Char>
int HexDigit(Char c)
{
    unsigned u = unsigned(c);
    if (u >= '0' && u <= '9') return int(u - '0');
    if (u >= 'a' && u <= 'f') return int(u - 'a' + 10);
    if (u >= 'A' && u <= 'F') return int(u - 'A' + 10);
    return -1;
}

// Reads a numeric reference at p (p[0] == '&', p[1] == '#'). On success
// returns the number of characters it spans and its value (1-0xFFFF).
template <typename Char>
int ReadNumericReference(const Char* p, uint32_t* value)
{
    uint32_t v = 0;
    int i = 2;
    if (p[i] == Char('x') || p[i] == Char('X')) {
        ++i;
        int digits = 0;
        // A fifth digit is read only so that the check below refuses it: "&#x41;" gives 0x41,
        // while "&#x9;" (one digit) and "&#x10000;" (five) stay as written.
        for (; digits < 5; ++digits) {
            int d = HexDigit(p[i + digits]);
            if (d < 0) break;
            v = v * 16 + uint32_t(d);
        }
        if (digits < 2 || digits > 4) return 0;
        i += digits;
    } else {
        int digits = 0;
        // Likewise for decimal: six digits are refused, and five digits above 65535 fail the range
        // check below; 999999 still fits in v.
        for (; digits < 6; ++digits) {
            unsigned u = unsigned(p[i + digits]);
            if (u < '0' || u > '9') break;
            v = v * 10 + (u - '0');
        }
        if (digits < 1 || digits > 5) return 0;
        i += digits;
    }
    if (p[i] != Char(';')) return 0;
    // A value of 0 would end the string early; values above 16 bits do not fit a char16_t.
    if (v == 0 || v > 0xFFFF) return 0;
    *value = v;
    return i + 1;
}

// Reads a named entity at p (p[0] == '&').
template <typename Char>
int ReadNamedReference(const Char* p, uint32_t* value)
{
    int length = 0;
    while (length <= kLongestName && p[1 + length] && p[1 + length] != Char(';')) ++length;
    if (length == 0 || length > kLongestName || p[1 + length] != Char(';')) return 0;
    char16_t v = NamedValue(p + 1, length);
    if (!v) return 0;
    *value = v;
    // The span counts the '&', the name and the ';'.
    return length + 2;
}

// One pass over the text; `bits` is 16 for wide text and 8 for 8-bit text.
template <typename Char>
size_t Unescape(Char* text, bool numericOnly, int bits)
{
    if (!text) return 0;
    // For 8-bit text only the low byte is kept: "&#x141;" stores 0x41, while "&#x100;" has a low
    // byte of 0.
    const uint32_t mask = bits == 8 ? 0xFFu : 0xFFFFu;
    Char* w = text;
    const Char* r = text;
    while (*r) {
        if (*r == Char('&')) {
            uint32_t value = 0;
            int span = 0;
            if (r[1] == Char('#'))
                span = ReadNumericReference(r, &value);
            else if (!numericOnly)
                span = ReadNamedReference(r, &value);
            // A reference whose stored value would be 0 is copied as written, so it cannot end the
            // text early.
            if (span && (value & mask) != 0) {
                *w++ = static_cast<Char>(value & mask);
                r += span;
                continue;
            }
        }
        *w++ = *r++;
    }
    *w = 0;
    return size_t(w - text);
}

void AppendAscii(char16_t*& w, const char* s)
{
    while (*s) *w++ = static_cast<char16_t>(*s++);
}

}  // namespace

size_t llXMLEscapeW(const char16_t* text, char16_t* dest)
{
    static const char kHex[] = "0123456789abcdef";
    char16_t* w = dest;
    for (const char16_t* p = text; p && *p; ++p) {
        char16_t c = *p;
        switch (c) {
        case u'"': AppendAscii(w, "&quot;"); break;
        case u'&': AppendAscii(w, "&amp;"); break;
        case u'\'': AppendAscii(w, "&apos;"); break;
        case u'<': AppendAscii(w, "&lt;"); break;
        case u'>': AppendAscii(w, "&gt;"); break;
        default:
            // Characters 1-31 take two hex digits, e.g. tab (9) becomes "&#x09;".
            if (c < 32) {
                AppendAscii(w, "&#x");
                *w++ = static_cast<char16_t>(kHex[c >> 4]);
                *w++ = static_cast<char16_t>(kHex[c & 15]);
                *w++ = u';';
            } else {
                *w++ = c;
            }
        }
    }
    *w = 0;
    return size_t(w - dest);
}

char16_t* llXMLEscapeDupW(const char16_t* text)
{
    size_t length = 0;
    if (text)
        while (text[length]) ++length;
    // length * 18 + 2 bytes leaves 9 wide characters per source character plus the terminator,
    // more than the 6 of the longest escape; a null text gives an empty string.
    char16_t* dest = static_cast<char16_t*>(llMemAlloc(length * 18 + 2));
    if (!dest) return nullptr;
    llXMLEscapeW(text, dest);
    return dest;
}

size_t llXMLUnescapeW(char16_t* text) { return Unescape(text, false, 16); }

size_t llXMLUnescapeA(char* text) { return Unescape(text, false, 8); }

size_t llXMLUnescapeNumericW(char16_t* text) { return Unescape(text, true, 16); }
