// Expansion of references in braces inside a text:
//   {name}         the value of the variable, unchanged (a value from
//                  outside XML-escaped where the caller asks, see
//                  SubstituteOutside)
//   {&name}        the value, XML-escaped
//   {= expression} the computed number or colour
// A backslash before '{' in the text makes it a literal brace (the backslash
// is removed after expansion; a value inserted keeps its backslashes); a '}'
// after a backslash does not close a reference.
// Unknown references stay as written unless the caller drops them.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/data_store.h"
#include "engine/expression.h"
#include "foundation/data_marks.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "foundation/xml_escape.h"

namespace {

void WriteUnits(MFileClass* out, const char16_t* text, uint32_t count)
{
    if (count) out->mwrite(text, count * 2);
}

void WriteText(MFileClass* out, const char16_t* text) { WriteUnits(out, text, uint32_t(llStrLenW(text))); }

// The terminator, counted or not (then later appends continue the text).
void Terminate(MFileClass* out, int keepTerminator)
{
    if (out->mputwc(0) && !keepTerminator) out->mseekrel(-2);
}

// Removes the backslash before every '{' (after the first unit) in the
// units [start, start + count) of the buffer; the buffer may be unaligned.
// Returns the new count.
uint32_t UnescapeRegion(uint8_t* base, uint32_t count, char16_t character)
{
    // The region may be unaligned; the units are read and written whole.
    auto load = [base](uint32_t i) {
        char16_t c;
        memcpy(&c, base + i * 2, 2);
        return c;
    };
    // Most texts have nothing to unescape: nothing is rewritten then.
    uint32_t i = 0;
    while (i + 1 < count && !(load(i) == u'\\' && load(i + 1) == character)) i++;
    if (i + 1 >= count) return count;
    uint32_t w = i;
    for (; i < count; i++) {
        char16_t c = load(i);
        if (c == u'\\' && i + 1 < count && load(i + 1) == character) continue;
        if (w != i) memcpy(base + w * 2, &c, 2);
        w++;
    }
    return w;
}

}  // namespace

uint32_t llStrUnescapeCharW(char16_t* text, char16_t character)
{
    if (!text) return 0;
    uint32_t count = uint32_t(llStrLenW(text));
    uint32_t n = UnescapeRegion(reinterpret_cast<uint8_t*>(text), count, character);
    text[n] = 0;
    return n;
}

int DataStoreClass::PrintDouble(double value, char16_t* out)
{
    char text[40];
    auto result = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::general, 16);
    *result.ptr = 0;
    if (result.ec != std::errc()) text[0] = 0;
    return llStrConvertWA(out, text, 32 * 2, u' ') / 2;
}

int DataStoreClass::HoldsText(const void* text) const
{
    const uint8_t* p = static_cast<const uint8_t*>(text);
    if (!p) return 0;
    if (values.buffer && p >= values.buffer && p < values.buffer + values.capacity) return 1;
    if (scratch.buffer && p >= scratch.buffer && p < scratch.buffer + scratch.capacity) return 1;
    return 0;
}

int DataStoreClass::KeepText(const char16_t** text, char16_t** copy) const
{
    *copy = nullptr;
    if (!HoldsText(*text)) return 1;
    *copy = llStrDupW(*text);
    if (!*copy) return 0;
    *text = *copy;
    return 1;
}

int DataStoreClass::IsExpression(const char16_t* text)
{
    if (!text) return 0;
    return text[0] == u'=' || (text[0] == u'{' && text[1] == u'=');
}

const char16_t* DataStoreClass::FindClosingBrace(const char16_t* text, int* isClosing)
{
    if (!text) return nullptr;
    for (const char16_t* p = text; *p; p++) {
        if (*p != u'{' && *p != u'}') continue;
        if (p > text && p[-1] == u'\\') continue;
        if (isClosing) *isClosing = *p == u'}';
        return p;
    }
    return nullptr;
}

int DataStoreClass::HasReference(const char16_t* text)
{
    if (!text) return 0;
    for (const char16_t* p = llStrChrUnescapedW(text, u'{'); p; p = llStrChrUnescapedW(p + 1, u'{')) {
        if (p[1] == u'=' || CheckName(p, 0)) return 1;
        if (!p[1]) break;
    }
    return 0;
}

int DataStoreClass::Substitute(const char16_t* text, MFileClass* out, int dropUnknown, int keepTerminator,
                               int markOutside)
{
    if (!out) return 1;
    // A text held in this store's buffers may move or be overwritten while
    // computed variables are written: expand a copy of it.
    char16_t* copy = nullptr;
    if (!KeepText(&text, &copy)) {
        Terminate(out, keepTerminator);
        return 1;
    }
    // The backslashes of escaped braces are removed from the text of the
    // template (also from references written back as they were), never from
    // the values inserted: a value arrives as it was set.
    auto unescapeFrom = [out](uint32_t start) {
        if (!out->buffer || out->position <= start) return;
        uint32_t count = (out->position - start) / 2;
        uint32_t kept = UnescapeRegion(out->buffer + start, count, u'{');
        out->mseek(start + kept * 2);
    };
    const char16_t* p = text ? text : u"";
    // A text without any brace (most long templates) has nothing to expand
    // nor to unescape: one scan finds that, and the text is written whole.
    const char16_t* end = p;
    while (*end && *end != u'{') end++;
    if (!*end) {
        WriteUnits(out, p, uint32_t(end - p));
        Terminate(out, keepTerminator);
        llMemFree(copy);
        return 1;
    }
    for (;;) {
        const char16_t* open = llStrChrUnescapedW(p, u'{');
        if (!open) break;
        const char16_t* close = nullptr;
        for (;;) {
            int isClosing = 0;
            const char16_t* found = FindClosingBrace(open + 1, &isClosing);
            if (!found) break;
            if (isClosing) {
                close = found;
                break;
            }
            open = found;  // an unescaped '{' first: take the new one
        }
        if (!close) break;  // no end: the rest stays as it is
        uint32_t start = out->position;
        WriteUnits(out, p, uint32_t(open - p));
        unescapeFrom(start);
        uint32_t length = uint32_t(close - open) + 1;
        start = out->position;
        int inserted = 0;
        if (open[1] == u'=')
            inserted = WriteExpression(open, length, out, dropUnknown);
        else if (CheckName(open, 0))
            inserted = WriteReference(open, length, out, dropUnknown, markOutside);
        else
            WriteUnits(out, open, length);
        if (!inserted) unescapeFrom(start);
        p = close + 1;
    }
    uint32_t start = out->position;
    WriteText(out, p);
    unescapeFrom(start);
    Terminate(out, keepTerminator);
    llMemFree(copy);
    return 1;
}

// Writes the value of a reference of the given length ('{' name '}',
// '{' '&' name '}' or '&' name) without terminator; 1 inserted, 0 unknown.
int DataStoreClass::WriteReference(const char16_t* reference, uint32_t length, MFileClass* out, int dropUnknown,
                                   int markOutside)
{
    const char16_t* p = reference;
    const char16_t* end = reference + length;
    int escaped = 0;
    if (p < end && *p == u'{') {
        p++;
        if (p < end && *p == u'&') escaped = 1, p++;
    } else if (p < end && *p == u'&') {
        escaped = 1, p++;
    }
    const char16_t* nameEnd = p;
    while (nameEnd < end && *nameEnd && *nameEnd != u'}') nameEnd++;
    uint32_t nameLength = uint32_t(nameEnd - p);

    char16_t name[kMaxNameLength + 1];
    int valid = nameLength > 0 && nameLength <= uint32_t(kMaxNameLength);
    if (valid) {
        for (uint32_t i = 0; i < nameLength; i++) name[i] = p[i];
        name[nameLength] = 0;
        valid = CheckName(name, 0);
    }
    if (valid) {
        const datastoreentry* entry = GetEntry(name);
        const uint8_t* bytes =
            entry && entry->valueoffset >= 0 && values.buffer ? values.buffer + entry->valueoffset : nullptr;
        if (bytes) {
            uint32_t size = entry->valuelength;
            int isText = size >= 2 && !(size & 1u) && !bytes[size - 1] && !bytes[size - 2];
            const int outside = isText && markOutside != OUTSIDE_AS_SET && (entry->flags & kEntryOutsideData);
            const int marked = outside && markOutside == OUTSIDE_MARKED;
            if (marked) out->mputwc(kDataMarkOpen);
            if (isText && (escaped || outside)) {
                char16_t* escapedText = llXMLEscapeDupW(reinterpret_cast<const char16_t*>(bytes));
                if (escapedText) WriteText(out, escapedText);
                llMemFree(escapedText);
            } else if (isText) {
                WriteText(out, reinterpret_cast<const char16_t*>(bytes));
            } else {
                // Raw bytes, whole UTF-16 units only.
                uint32_t units = size / 2;
                if (units) out->mwrite(bytes, units * 2);
            }
            if (marked) out->mputwc(kDataMarkClose);
            return 1;
        }
    }
    if (!dropUnknown) {
        out->mputwc(u'{');
        if (escaped) out->mputwc(u'&');
        WriteUnits(out, p, nameLength);
        out->mputwc(u'}');
    }
    return 0;
}

int DataStoreClass::SubstituteReference(const char16_t* reference, MFileClass* out, int dropUnknown, int keepTerminator)
{
    if (!out) return 0;
    char16_t* copy = nullptr;
    if (!KeepText(&reference, &copy)) reference = nullptr;
    int result = 0;
    if (reference) result = WriteReference(reference, uint32_t(llStrLenW(reference)), out, dropUnknown);
    Terminate(out, keepTerminator);
    llMemFree(copy);
    return result;
}

int DataStoreClass::SubstituteExpression(const char16_t* reference, MFileClass* out, int dropUnknown,
                                         int keepTerminator)
{
    if (!reference) reference = u"";
    return SubstituteExpressionN(reference, uint32_t(llStrLenW(reference)), out, dropUnknown, keepTerminator);
}

int DataStoreClass::SubstituteExpressionN(const char16_t* reference, uint32_t length, MFileClass* out, int dropUnknown,
                                          int keepTerminator)
{
    if (!out) return 0;
    char16_t* copy = nullptr;
    if (HoldsText(reference)) {
        copy = static_cast<char16_t*>(llMemDup(reference, size_t(length) * 2 + 2));
        reference = copy;
    }
    int result = reference ? WriteExpression(reference, length, out, dropUnknown) : 0;
    Terminate(out, keepTerminator);
    llMemFree(copy);
    return result;
}

// Writes the value of an expression reference of the given length without
// terminator; 1 inserted, 0 when evaluation failed.
int DataStoreClass::WriteExpression(const char16_t* reference, uint32_t length, MFileClass* out, int dropUnknown)
{
    int braced = length > 0 && reference[0] == u'{';

    // The expression is evaluated from a copy in the scratch buffer, which
    // nothing writes while it is read.
    scratch.mclear();
    int result = 0;
    if (scratch.mgrow((length + 1) * 2)) {
        scratch.mwrite(reference, length * 2);
        scratch.mputwc(0);
        char16_t* text = reinterpret_cast<char16_t*>(scratch.mgetstartpointer());
        char16_t* p = text;
        if (*p == u'{') p++;
        char16_t* closing = llStrChrW(p, u'}');
        if (closing) *closing = 0;
        if (*p == u'=') p++;

        colorresult = 0;
        double value = 0;
        const char16_t* cursor = p;
        if (Evaluate(&cursor, &value) == kEvalOk) {
            char16_t printed[48];
            if (colorresult) {
                char hex[16];
                llSPrintfA(hex, sizeof(hex), "#%0.8x", unsigned(ExprToUInt32(value)));
                llStrConvertWA(printed, hex, int(sizeof(printed)), u' ');
            } else if (std::fabs(value) >= 0.0001) {
                PrintDouble(value, printed);
            } else {
                printed[0] = u'0';
                printed[1] = 0;
            }
            WriteText(out, printed);
            result = 1;
        }
    }
    if (!result && !dropUnknown) {
        // Written back whole, as it was given (an escaped "\}" inside included).
        if (!braced) out->mputwc(u'{');
        WriteUnits(out, reference, length);
        if (!braced) out->mputwc(u'}');
    }
    return result;
}
