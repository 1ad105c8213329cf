// Text-level helpers of the XML reader: finding tags past CDATA sections and
// comments, removing that markup, and decoding element text and values.
#include "foundation/xml_reader.h"

#include "foundation/string_functions.h"
#include "foundation/unit_scan.h"
#include "foundation/xml_escape.h"

namespace {

// "<![CDATA[" ... "]]>" and "<!--" ... "-->".
constexpr int kCDataOpenLength = 9;
constexpr int kCommentOpenLength = 4;
constexpr int kCloseLength = 3;

template <typename C>
bool StartsWith(const C* text, const char* literal)
{
    for (; *literal; ++text, ++literal) {
        if (*text != static_cast<C>(static_cast<unsigned char>(*literal))) return false;
    }
    return true;
}

template <typename C>
bool OpensCData(const C* p)
{
    return StartsWith(p, "<![CDATA[");
}

template <typename C>
bool OpensComment(const C* p)
{
    return StartsWith(p, "<!--");
}

// First occurrence of the literal at or after p, or null.
template <typename C>
C* FindLiteral(C* p, const char* literal)
{
    for (; *p; ++p) {
        if (StartsWith(p, literal)) return p;
    }
    return nullptr;
}

template <typename C>
int32_t Length(const C* text)
{
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Moves the characters [from, from + n) to to (to <= from) and returns the
// end of the moved run.
template <typename C>
C* MoveDown(C* to, const C* from, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) to[i] = from[i];
    return to + n;
}

template <typename C>
int32_t StripMarkup(C* text)
{
    C* w = text;
    C* r = text;
    while (*r) {
        if (*r == '<' && OpensCData(r)) {
            C* close = FindLiteral(r + kCDataOpenLength, "]]>");
            if (!close) break;  // unterminated: it stays as written
            w = MoveDown(w, r + kCDataOpenLength, static_cast<int32_t>(close - r - kCDataOpenLength));
            r = close + kCloseLength;
        } else if (*r == '<' && OpensComment(r)) {
            C* close = FindLiteral(r + kCommentOpenLength, "-->");
            if (!close) break;
            r = close + kCloseLength;
        } else {
            *w++ = *r++;
        }
    }
    if (w != r)
        w = MoveDown(w, r, Length(r));
    else
        w = r + Length(r);
    *w = 0;
    return static_cast<int32_t>(w - text);
}

void Unescape(char16_t* text) { llXMLUnescapeW(text); }
void Unescape(char* text) { llXMLUnescapeA(text); }

// Decodes the entities of the run [r, end) and moves the result to w;
// returns the end of the written text. w <= r.
template <typename C>
C* DecodeRun(C* w, C* r, C* end)
{
    const int32_t n = static_cast<int32_t>(end - r);
    if (n == 0) return w;
    const C saved = *end;
    *end = 0;
    MoveDown(w, r, n);
    w[n] = 0;  // inside [w, end], already moved or the end itself
    Unescape(w);
    const int32_t decoded = Length(w);
    *end = saved;
    return w + decoded;
}

template <typename C>
int32_t DecodeText(C* text)
{
    C* w = text;
    C* r = text;
    C* run = text;  // start of the plain text not yet decoded
    while (*r) {
        if (*r != '<') {
            ++r;
            continue;
        }
        if (OpensCData(r)) {
            C* close = FindLiteral(r + kCDataOpenLength, "]]>");
            if (!close) break;  // unterminated: the rest is plain text
            w = DecodeRun(w, run, r);
            w = MoveDown(w, r + kCDataOpenLength, static_cast<int32_t>(close - r - kCDataOpenLength));
            r = run = close + kCloseLength;
        } else if (OpensComment(r)) {
            C* close = FindLiteral(r + kCommentOpenLength, "-->");
            if (!close) break;
            w = DecodeRun(w, run, r);
            r = run = close + kCloseLength;
        } else {
            ++r;
        }
    }
    C* end = run + Length(run);
    w = DecodeRun(w, run, end);
    *w = 0;
    return static_cast<int32_t>(w - text);
}

// Whether the text starts with the name, compared without regard to case
// as llStrCmpPrefixInsensitiveW compares, when its first character is
// known to match.
inline bool RestStarts(const char16_t* text, const char16_t* name)
{
    for (int32_t i = 1; name[i]; ++i) {
        const char16_t a = text[i], b = name[i];
        if (a != b && (!a || llCharLowerW(a) != llCharLowerW(b))) return false;
    }
    return true;
}

}  // namespace

namespace {

// The search of llXMLFindTagW; with an end (where a zero stands, at the
// latest) the '<' is looked for eight units at a time.
const char16_t* FindTag(const char16_t* text, const char16_t* end, const char16_t* pattern)
{
    if (!text || !pattern) return nullptr;
    const char16_t* name = pattern[0] == u'<' ? pattern + 1 : pattern;
    // The first character settles most tags (lowered as the compare lowers);
    // only a '<' followed by '!' may open a section or a comment.
    const char16_t first = llCharLowerW(name[0]);
    const char16_t* p = text;
    for (;;) {
        if (end)
            p += llFindUnitOrZeroW(p, 0, static_cast<uint32_t>(end - p), u'<');
        else
            while (*p && *p != u'<') ++p;
        if (!*p) return nullptr;
        const char16_t next = p[1];
        if (next == u'!') {
            const bool cdata = OpensCData(p);
            if (cdata || OpensComment(p)) {
                const char16_t* close =
                    FindLiteral(p + (cdata ? kCDataOpenLength : kCommentOpenLength), cdata ? "]]>" : "-->");
                if (!close) return nullptr;
                p = close + kCloseLength;
                continue;
            }
        }
        if (first && next != name[0] && llCharLowerW(next) != first) {
            ++p;
            continue;
        }
        // The pattern "<" matches any tag.
        if (!first || RestStarts(p + 1, name)) return p;
        ++p;
    }
}

}  // namespace

const char16_t* llXMLFindTagW(const char16_t* text, const char16_t* pattern) { return FindTag(text, nullptr, pattern); }

const char16_t* llXMLFindTagInW(const char16_t* text, const char16_t* end, const char16_t* pattern)
{
    return FindTag(text, end && end >= text ? end : nullptr, pattern);
}

const char16_t* llXMLNextSectionW(const char16_t* text, const char16_t** end)
{
    if (end) *end = nullptr;
    if (!text) return nullptr;
    for (const char16_t* p = text; *p; ++p) {
        if (*p != u'<') continue;
        const bool cdata = OpensCData(p);
        if (!cdata && !OpensComment(p)) continue;
        const char16_t* close = FindLiteral(p + (cdata ? kCDataOpenLength : kCommentOpenLength), cdata ? "]]>" : "-->");
        if (end) *end = close ? close + kCloseLength : nullptr;
        return p;
    }
    return nullptr;
}

int32_t llXMLStripMarkupW(char16_t* text) { return text ? StripMarkup(text) : 0; }
int32_t llXMLStripMarkupA(char* text) { return text ? StripMarkup(text) : 0; }
int32_t llXMLDecodeTextW(char16_t* text) { return text ? DecodeText(text) : 0; }
int32_t llXMLDecodeTextA(char* text) { return text ? DecodeText(text) : 0; }

const char16_t* llStrStrInsensitiveRangeW(const char16_t* text, const char16_t* pattern, const char16_t* end)
{
    if (!text || !pattern || !pattern[0]) return nullptr;
    const char16_t first = llCharLowerW(pattern[0]);
    for (const char16_t* p = text; p < end && *p; ++p) {
        if (llCharLowerW(*p) != first) continue;
        int32_t i = 1;
        while (pattern[i] && p[i] && llCharLowerW(p[i]) == llCharLowerW(pattern[i])) ++i;
        if (!pattern[i]) return p;
    }
    return nullptr;
}
