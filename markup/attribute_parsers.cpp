// Readers of attribute values shared by the tag handlers.
#include "markup/attribute_parsers.h"

#include <charconv>
#include <cmath>
#include <new>

#include "foundation/color.h"
#include "foundation/formatter.h"
#include "foundation/mfile.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_audit.h"
#include "movie/shape.h"
#include "movie/text/text_field.h"

namespace {

// The cursor parser, answering whether a digit was read.
template <class C>
bool ReadNumber(const C** cursor, double* value)
{
    // Success depends on whether the span the parser consumed holds a digit. A span holding only a
    // sign or a point counts as not read. The cursor then stays where it was and *value is 0, so
    // callers can report the text from that point.
    const C* start = *cursor;
    *value = 0;
    const C* p = start;
    double v;
    // The narrow and wide parsers are chosen by character size, so the same routine reads both the
    // wide attribute text and the narrow box-style text.
    if constexpr (sizeof(C) == 1)
        v = llParseDoubleA(&p);
    else
        v = llParseDoubleW(&p);
    // Example: for "5%" the consumed span "5" holds a digit, so the routine answers true and
    // leaves the cursor on '%'.
    bool digits = false;
    for (const C* q = start; q < p; ++q)
        if (*q >= C('0') && *q <= C('9')) digits = true;
    if (!digits) return false;
    *cursor = p;
    *value = v;
    return true;
}

// Every character from 1 to 32 counts as a blank, and the terminating 0 stops the loop. For a
// signed char, bytes above 127 are negative, so they stop it too.
template <class C>
void SkipBlanks(const C** cursor)
{
    while (**cursor > 0 && static_cast<unsigned>(**cursor) <= 32u) ++*cursor;
}

// This is the fallback wording BadValue uses whenever the caller names nothing better.
constexpr const char16_t* kNotGiven = u"taken as not given";

// The message of a value the tag cannot use, unless it is empty (nothing
// was written: as the form reads it, without a word) or the tag speaks for
// itself. asRead: what the tag takes with MML_BAD_AS_READ.
void BadValue(XMLReaderClass* reader, const char16_t* name, const char16_t* value, const char16_t* expected,
              MMLBadValue use, const char16_t* asRead)
{
    if (use.use == MML_BAD_QUIET || !value) return;
    const char16_t* start = value;
    SkipBlanks(&start);
    if (!*start) return;
    // Example: with use AS_READ and asRead "taken as 12", that text is quoted. With AS_READ but a
    // null asRead (colours, effects) the wording falls back to "taken as not given".
    const char16_t* instead = use.use == MML_BAD_SAID                ? use.said
                              : use.use == MML_BAD_AS_READ && asRead ? asRead
                                                                     : kNotGiven;
    MMLWarnBadValue(reader, name, value, expected, instead);
}

// "taken as N" for a number a tag takes as far as it could be read.
void TakenAs(float value, char16_t* out, uint32_t bytes)
{
    // to_chars writes the shortest text that reads back as the same float. One byte is kept back
    // for the terminator. On failure the digits become empty. Example: 2.5f gives "taken as 2.5".
    char digits[32];
    const std::to_chars_result printed = std::to_chars(digits, digits + sizeof(digits) - 1, value);
    *(printed.ec == std::errc() ? printed.ptr : digits) = 0;
    llStrFormatW(out, bytes, u"taken as %hs", digits);
}

// A value as a message quotes it: its first kMMLQuotedValueChars characters
// (a surrogate pair is not split), then "..." when there is more.
struct QuotedValue {
    // A null value quotes as empty. The byte limit allows 80 characters plus the terminator, and
    // the buffer's 4 extra characters hold "..." and the terminator. Any character left uncopied
    // means the value was cut.
    explicit QuotedValue(const char16_t* value)
    {
        if (!value) value = u"";
        const int copied = llStrCopyWholeNW(text, value, int(sizeof(char16_t)) * (kMMLQuotedValueChars + 1));
        if (value[copied]) llStrCatW(text, u"...");
    }
    char16_t text[kMMLQuotedValueChars + 4];
};

// "ignored from 'REST' on" for a list read as far as its items could be.
void IgnoredFrom(const char16_t* rest, char16_t* out, uint32_t bytes)
{
    // Leading blanks are skipped so the quote starts at the first item that was not read.
    SkipBlanks(&rest);
    llStrFormatW(out, bytes, u"ignored from '%ls' on", QuotedValue(rest).text);
}

// One part of a pair: trimmed, read when not empty. *bad when it is not
// empty and no number.
bool ReadPart(char16_t* part, float* out, int* percent, bool* bad)
{
    // The part is trimmed in place. An empty part answers false without setting *bad, so "3,"
    // reads x only and flags nothing.
    llStrTrimW(part);
    if (!part[0]) return false;
    const char16_t* cursor = part;
    double value;
    if (!ReadNumber(&cursor, &value)) {
        *bad = true;
        return false;
    }
    *out = float(value);
    // A percentage counts only when '%' directly follows the digits. For plain pairs the pointer
    // is null and '%' is ignored.
    if (percent) *percent = *cursor == u'%';
    return true;
}

// A pair or a size of the value in hand (the untrimmed value; cut in place).
int ReadPairOrSize(XMLReaderClass* reader, const char16_t* name, char16_t* value, float* x, float* y, bool sizes,
                   float referenceW, float referenceH, MMLBadValue use)
{
    // The value is cut at its first comma by writing 0 there. The reader's text is changed, which
    // is why the message reads the attribute again.
    MMLAuditReadAs(reader, name, MML_ATTR_PAIR);
    if (!value) return -1;
    char16_t* second = llStrChrW(value, u',');
    if (second) *second++ = 0;
    int result = 0;
    int percent = 0;
    float number;
    bool badX = false, badY = false;
    // Example: a size "50%,20" with reference 400 by 300 gives x = 50 * 400 * 0.01 = 200 and y =
    // 20, so the result is 3.
    if (ReadPart(value, &number, sizes ? &percent : nullptr, &badX)) {
        *x = percent ? float(double(number) * referenceW * double(0.01f)) : number;
        result |= 1;
    }
    if (second && ReadPart(second, &number, sizes ? &percent : nullptr, &badY)) {
        *y = percent ? float(double(number) * referenceH * double(0.01f)) : number;
        result |= 2;
    }
    // The message quotes the value as written (the parts above were cut
    // and trimmed in the reader's text).
    const bool bad = use.use == MML_BAD_AS_READ ? (badX || badY) : result != 3;
    if (bad && use.use != MML_BAD_QUIET) {
        // A bad first part wins the wording even when the second was read. With result 0 the whole
        // attribute is described as not given.
        const char16_t* asRead = result == 0 ? kNotGiven
                                 : badX      ? u"its first number is taken as not given"
                                             : u"its second number is taken as not given";
        BadValue(reader, name, reader->GetAttributeTrim(name), sizes ? u"no size (w,h)" : u"no pair of numbers", use,
                 asRead);
    }
    // Bit 1 means x was written and bit 2 means y was written. Unread outputs keep the caller's
    // values.
    return result;
}

// Reads groups of four numbers; calls take(x1, y1, x2, y2) for each. A
// value whose groups do not all read is told of: use NOT_GIVEN when nothing
// before could be read means the attribute is taken as not given.
template <class F>
int ReadRectGroups(XMLReaderClass* reader, const char16_t* name, MMLBadValueUse use, F take)
{
    // -1 means the attribute is missing. Every other outcome, whether a full read or an early
    // stop, answers 0.
    const char16_t* value = reader ? reader->GetAttributeTrim(name) : nullptr;
    if (!value) return -1;
    const char16_t* cursor = value;
    int groups = 0;
    for (;;) {
        SkipBlanks(&cursor);
        // The end of the text is the normal way out, after any number of complete groups.
        if (!*cursor) return 0;
        // The start of the group is kept so that a message quotes from the group that failed. The
        // numbers of that group already read are dropped.
        const char16_t* group = cursor;
        double v[4];
        for (int i = 0; i < 4; i++) {
            SkipBlanks(&cursor);
            if (!ReadNumber(&cursor, &v[i])) {
                char16_t instead[kMMLQuotedValueChars + 32];
                IgnoredFrom(group, instead, sizeof(instead));
                BadValue(reader, name, value, u"no list of rectangles (x1 y1 x2 y2 ...)",
                         MMLBadValue(groups ? MML_BAD_AS_READ : use), instead);
                return 0;
            }
            // The single character after each number is skipped whatever it is, so commas or
            // blanks both separate.
            if (*cursor) ++cursor;  // one separator
        }
        // Example: "0 0 10 5 1 1" takes (0,0,10,5). The next group fails at its third number, and
        // the message says "ignored from '1 1' on", under AS_READ.
        take(v[0], v[1], v[2], v[3]);
        groups++;
    }
}

// The unsigned number after optional blanks, '(' and blanks.
unsigned int ReadArgument(const char* p)
{
    // Both "(12)" and " 12" read as 12; the parenthesis is optional.
    SkipBlanks(&p);
    if (*p == '(') ++p;
    SkipBlanks(&p);
    return llParseUIntA(&p);
}

// After a word directly followed by '(': the text inside, cut at ')'.
const char* FindCall(const char* text, const char* word)
{
    // The search ignores case. A match not directly followed by '(' (as in "color (1)") is passed
    // over and the search goes on after it.
    const char* at = text;
    const size_t length = size_t(llStrLenA(word));
    while ((at = llStrStrInsensitiveA(at, word)) != nullptr) {
        if (at[length] == '(') return at + length + 1;
        at += length;
    }
    return nullptr;
}

// Result 1 means six digits, whose alpha reads as 0, so the colour is made fully opaque. Example:
// 0x00336699 becomes 0xFF336699. An explicit alpha (result 2) is kept.
uint32_t Opaque(uint32_t color, int result) { return result == 1 ? color | 0xFF000000u : color; }

// A colour transform that stopped before its end: from where it stopped.
void ReportCxformRest(XMLReaderClass* reader, const char16_t* name, const char16_t* value, const char16_t* rest,
                      int any)
{
    // A transform that read at least one field keeps it (AS_READ); otherwise it is taken as not
    // given.
    char16_t instead[kMMLQuotedValueChars + 32];
    IgnoredFrom(rest, instead, sizeof(instead));
    BadValue(reader, name, value, u"no colour transform (rm,gm,bm,am;ra,ga,ba,aa)",
             MMLBadValue(any ? MML_BAD_AS_READ : MML_BAD_NOT_GIVEN), instead);
}

}  // namespace

// Example: a multiplier of 200 becomes 200 * 256 = 51200, which is stored as 32767. A multiplier
// of 1.5 gives 384 and stays as it is.
int16_t MMLClampTerm(double value)
{
    const int32_t v = llTruncToInt32(value);
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return int16_t(v);
}

void MMLWarnBadValue(XMLReaderClass* reader, const char16_t* name, const char16_t* value, const char16_t* expected,
                     const char16_t* instead)
{
    // Without a listener nothing is formatted at all.
    XMLValueListener* listener = reader ? reader->ValueListener() : nullptr;
    if (!listener) return;
    // The element name comes from the reader's top frame, and is empty when there is none.
    const XMLElementFrame* top = reader->Top();
    char16_t message[512];
    // The quoted value is at most 80 characters plus "...". The buffer's size is passed in bytes.
    llStrFormatW(message, sizeof(message), u"<%ls> %ls '%ls' is %ls: %ls", top ? top->name : u"", name,
                 QuotedValue(value).text, expected, instead);
    listener->UnusableValue(name, message);
}

void MMLWarnBeyond(XMLReaderClass* reader, const char16_t* name, double edge, const char16_t* quantity,
                   const char16_t* unit, const char16_t* done)
{
    char16_t expected[96], instead[96];
    // Example: quantity "coordinates", edge 100 and unit "" give "beyond the coordinates a movie
    // holds (-100.00 to 100.00)". With done "placed at" the instead text is "placed at 100.00 (or
    // -100.00) there".
    llStrFormatW(expected, sizeof(expected), u"beyond the %ls a movie holds (-%.2f to %.2f%ls)", quantity, edge, edge,
                 unit);
    llStrFormatW(instead, sizeof(instead), u"%ls %.2f (or -%.2f)%ls there", done, edge, edge, unit);
    const char16_t* value = reader ? reader->GetAttributeTrim(name) : nullptr;
    // A missing attribute is quoted as empty rather than skipped.
    MMLWarnBadValue(reader, name, value ? value : u"", expected, instead);
}

const char16_t* MMLGetAttrPath(XMLReaderClass* reader, const char16_t* name)
{
    if (!reader) return nullptr;
    // The marks object lives only for this read, so later lookups on the reader are not affected
    // by it.
    XMLDataMarksKept marks(reader);
    return reader->GetAttributeTrim(name);
}

int MMLGetAttrNumber(XMLReaderClass* reader, const char16_t* name, float* out, MMLBadValue use)
{
    return MMLNumberValue(reader, name, reader ? reader->GetAttributeTrim(name) : nullptr, out, use);
}

int MMLNumberValue(XMLReaderClass* reader, const char16_t* name, const char16_t* value, float* out, MMLBadValue use)
{
    // The read is recorded for the audit before the null check, so a missing attribute still
    // counts as read as a number.
    MMLAuditReadAs(reader, name, MML_ATTR_NUMBER);
    if (!value) return -1;
    // Only a value that converts as a whole answers 1. Otherwise the leading part is parsed, so
    // "12px" stores 12 and warns "taken as 12".
    if (llStrToFloatW(value, out)) return 1;
    const char16_t* cursor = value;
    *out = llParseFloatW(&cursor);
    char16_t asRead[48];
    TakenAs(*out, asRead, sizeof(asRead));
    BadValue(reader, name, value, u"no number", use, asRead);
    // 0 is answered even when the message was suppressed (QUIET or blank), and *out holds the
    // leading part.
    return 0;
}

int MMLGetAttrInteger(XMLReaderClass* reader, const char16_t* name, int32_t* out, MMLBadValue use)
{
    return MMLIntegerValue(reader, name, reader ? reader->GetAttributeTrim(name) : nullptr, out, use);
}

int MMLIntegerValue(XMLReaderClass* reader, const char16_t* name, const char16_t* value, int32_t* out, MMLBadValue use)
{
    MMLAuditReadAs(reader, name, MML_ATTR_NUMBER);
    if (!value) return -1;
    int number;
    // The same pattern as for numbers, with whole numbers. The fallback stores what llParseIntW
    // takes from the start of the value.
    if (llStrToIntW(value, &number)) {
        *out = number;
        return 1;
    }
    const char16_t* cursor = value;
    *out = llParseIntW(&cursor);
    char16_t asRead[48];
    llStrFormatW(asRead, sizeof(asRead), u"taken as %i", int(*out));
    BadValue(reader, name, value, u"no whole number", use, asRead);
    return 0;
}

int MMLGetAttrColor(XMLReaderClass* reader, const char16_t* name, uint32_t* out, MMLBadValue use)
{
    return MMLColorValue(reader, name, reader ? reader->GetAttributeTrim(name) : nullptr, out, use);
}

int MMLColorValue(XMLReaderClass* reader, const char16_t* name, const char16_t* value, uint32_t* out, MMLBadValue use)
{
    MMLAuditReadAs(reader, name, MML_ATTR_COLOUR);
    if (!value) return -1;
    // The conversion starts from the caller's colour, and whatever it leaves is written back even
    // on failure. The null asRead means AS_READ is worded as not given.
    unsigned int color = *out;
    const int result = llStrToColorW(value, &color);
    *out = color;
    if (!result) BadValue(reader, name, value, u"no colour (rrggbb or aarrggbb)", use, nullptr);
    return result;
}

int MMLGetAttrPair(XMLReaderClass* reader, const char16_t* name, float* x, float* y, MMLBadValue use)
{
    MMLAuditReadAs(reader, name, MML_ATTR_PAIR);
    // The untrimmed value is passed because ReadPairOrSize trims each part itself after cutting
    // the text in place.
    return ReadPairOrSize(reader, name, reader ? reader->GetAttribute(name) : nullptr, x, y, false, 0, 0, use);
}

int MMLPairValue(XMLReaderClass* reader, const char16_t* name, char16_t* value, float* x, float* y, MMLBadValue use)
{
    MMLAuditReadAs(reader, name, MML_ATTR_PAIR);
    return ReadPairOrSize(reader, name, value, x, y, false, 0, 0, use);
}

int MMLGetAttrSize(XMLReaderClass* reader, const char16_t* name, float* w, float* h, float referenceW, float referenceH,
                   MMLBadValue use)
{
    return MMLSizeValue(reader, name, reader ? reader->GetAttribute(name) : nullptr, w, h, referenceW, referenceH, use);
}

int MMLSizeValue(XMLReaderClass* reader, const char16_t* name, char16_t* value, float* w, float* h, float referenceW,
                 float referenceH, MMLBadValue use)
{
    return ReadPairOrSize(reader, name, value, w, h, true, referenceW, referenceH, use);
}

int MMLGetAttrMatrix(XMLReaderClass* reader, const char16_t* name, FloatMatrix* out)
{
    // A missing attribute answers 0 and leaves *out untouched.
    const char16_t* value = reader ? reader->GetAttributeTrim(name) : nullptr;
    if (!value) return 0;
    FloatMatrix m;
    llFloatMatrixIdentity(&m);
    float* fields[6] = {&m.a, &m.b, &m.c, &m.d, &m.tx, &m.ty};
    const char16_t* cursor = value;
    int count = 0;
    // Each number must be followed by a comma (blanks around it are allowed) for the next one to
    // be read. "1 0 0 1" reads only a = 1 and reports "0 0 1" as ignored.
    while (count < 6) {
        double number;
        if (!ReadNumber(&cursor, &number)) break;
        *fields[count++] = float(number);
        SkipBlanks(&cursor);
        if (*cursor != u',') break;
        ++cursor;
        SkipBlanks(&cursor);
    }
    // Example: "2,0,0,2" sets a to d, while tx and ty keep the identity's values. Nothing is
    // written when no field was read.
    if (count) *out = m;
    SkipBlanks(&cursor);
    // Any text left after the last field read is reported. The matrix stays as read when some
    // field was taken.
    if (*cursor) {
        char16_t instead[kMMLQuotedValueChars + 32];
        IgnoredFrom(cursor, instead, sizeof(instead));
        BadValue(reader, name, value, u"no matrix (a,b,c,d,tx,ty)",
                 MMLBadValue(count ? MML_BAD_AS_READ : MML_BAD_NOT_GIVEN), instead);
    }
    return count;
}

int MMLParseCxform(XMLReaderClass* reader, const char16_t* name, ColorTransform* out)
{
    // The transform is reset first, so a missing or unreadable attribute still leaves the identity
    // in *out.
    llColorTransformIdentity(out);
    const char16_t* value = reader ? reader->GetAttributeTrim(name) : nullptr;
    if (!value) return 0;
    ColorTransformTerms* terms[4] = {&out->red, &out->green, &out->blue, &out->alpha};
    const char16_t* cursor = value;
    int part = 0;   // 0 multipliers, 1 additions
    int index = 0;  // field within the part
    int any = 0;
    while (*cursor) {
        SkipBlanks(&cursor);
        if (!*cursor) break;
        // The first ';' switches to the additions and restarts at the red field.
        if (*cursor == u';' && part == 0) {
            part = 1;
            index = 0;
            ++cursor;
            continue;
        }
        // A separator with nothing before it skips a channel. ",,,0.5" sets only alpha's
        // multiplier.
        if (*cursor == u',' || *cursor == u';') {  // an empty field
            index++;
            ++cursor;
            continue;
        }
        double number;
        if (!ReadNumber(&cursor, &number)) {
            ReportCxformRest(reader, name, value, cursor, any);
            break;
        }
        // Fields past the fourth are ignored without a message among the multipliers, but among
        // the additions they stop the read with one.
        if (index < 4) {
            any = 1;
            if (part == 0) {
                // Multipliers are fractions scaled by 256, so 0.5 is stored as 128. Any multiplier
                // sets flag bit 1, any addition bit 2, and alpha's terms also set bit 4.
                terms[index]->multiply = MMLClampTerm(number * 256.0);
                out->flags |= index == 3 ? 5u : 1u;
            } else {
                terms[index]->add = MMLClampTerm(number);
                out->flags |= index == 3 ? 6u : 2u;
            }
        } else if (part == 1) {
            ReportCxformRest(reader, name, value, cursor, any);
            break;
        }
        SkipBlanks(&cursor);
        if (!*cursor) break;
        // The character after a number is taken as its separator. ';' among the multipliers moves
        // to the additions, and any other character moves to the next field.
        if (*cursor == u';' && part == 0) {
            part = 1;
            index = 0;
        } else {
            index++;
        }
        ++cursor;
    }
    return any;
}

int MMLGetAttrRects(XMLReaderClass* reader, const char16_t* name, MFileClass* list, double factor)
{
    // Without a list, the attribute is not even read.
    if (!list) return 0;
    ReadRectGroups(reader, name, MML_BAD_NOT_GIVEN, [&](double x1, double y1, double x2, double y2) {
        Rect r;
        r.xmin = llRoundToInt32(x1 * factor);
        r.ymin = llRoundToInt32(y1 * factor);
        r.xmax = llRoundToInt32(x2 * factor);
        r.ymax = llRoundToInt32(y2 * factor);
        // Rectangles that collapse after rounding are dropped. With factor 20, x1 0 and x2 0.01
        // both round to 0.
        if (r.xmin == r.xmax || r.ymin == r.ymax) return;
        list->mwrite(&r, sizeof(r));
    });
    // The answer depends on what the list holds after the read.
    return list->size >= sizeof(Rect) ? 1 : 0;
}

int MMLDrawAttrRects(XMLReaderClass* reader, const char16_t* name, ShapeClass* shape, int direction, double originX,
                     double originY, double scaleX, double scaleY, double factor)
{
    const int found = ReadRectGroups(reader, name, MML_BAD_AS_READ, [&](double x1, double y1, double x2, double y2) {
        // Example: factor 20, scaleX 2, originX 5 and x1 1 give 20 * 2 * 6 = 240.
        const int32_t ax = llRoundToInt32(factor * scaleX * (originX + x1));
        const int32_t ay = llRoundToInt32(factor * scaleY * (originY + y1));
        const int32_t bx = llRoundToInt32(factor * scaleX * (originX + x2));
        const int32_t by = llRoundToInt32(factor * scaleY * (originY + y2));
        // Without a shape the groups are still parsed and reported, but nothing is drawn.
        if (ax == bx || ay == by || !shape) return;
        shape->Rectangle(ax, ay, bx, by, direction);
    });
    return found == -1 ? 0 : 1;
}

int MMLParseFx(const char* text, uint32_t* keyColor, uint32_t* tolerance, uint8_t* threshold, int* gray,
               uint32_t* smoothing)
{
    if (!text) return 0;
    int found = 0;
    // Each word is found anywhere, ignoring case and order. 6 and 10 skip the lengths of "smooth"
    // and "blackwhite".
    const char* at = llStrStrInsensitiveA(text, "smooth");
    if (at) {
        found |= MML_EFFECT_SMOOTH;
        if (smoothing) *smoothing = ReadArgument(at + 6);
    }
    if (llStrStrInsensitiveA(text, "gray")) {
        found |= MML_EFFECT_GRAY;
        if (gray) *gray = 1;
    }
    at = llStrStrInsensitiveA(text, "blackwhite");
    if (at) found |= MML_EFFECT_BLACKWHITE;
    // The threshold is written whenever the word is there. With '(' it is the argument's low byte
    // (300 gives 44), otherwise 128.
    if (at && threshold) {
        const char* p = at + 10;
        SkipBlanks(&p);
        *threshold = *p == '(' ? uint8_t(ReadArgument(p) & 0xFFu) : uint8_t(128);
    }
    at = llStrStrInsensitiveA(text, "alphacolor");
    if (at) {
        const char* p = at + 10;
        SkipBlanks(&p);
        if (*p == '(') ++p;
        SkipBlanks(&p);
        // The argument, cut at ')'.
        char argument[128];
        int n = 0;
        // The argument is copied up to ')' or 127 characters.
        while (p[n] && p[n] != ')' && n < int(sizeof(argument)) - 1) {
            argument[n] = p[n];
            n++;
        }
        argument[n] = 0;
        unsigned int tolerant = 0;
        const char* colorText = argument;
        // Before a comma is the tolerance and after it is the colour. Without a comma the whole
        // argument is the colour and the tolerance is 0.
        if (char* comma = llStrChrA(argument, ',')) {
            const char* q = argument;
            tolerant = llParseUIntA(&q);
            colorText = comma + 1;
            SkipBlanks(&colorText);
        }
        unsigned int color;
        // Example: "alphacolor(10, 00ff00)" gives tolerance 10 and key 0x00FF00, with alpha
        // dropped. Without a colour, neither output is written.
        if (llStrToColorA(colorText, &color)) {
            found |= MML_EFFECT_ALPHACOLOR;
            if (keyColor) *keyColor = color & 0xFFFFFFu;
            if (tolerance) *tolerance = tolerant;
        } else {
            found |= MML_EFFECT_NO_KEY_COLOUR;
        }
    }
    return found;
}

int MMLGetAttrFx(XMLReaderClass* reader, const char16_t* name, uint32_t* keyColor, uint32_t* tolerance,
                 uint8_t* threshold, int* gray, uint32_t* smoothing)
{
    const char* text = reader ? reader->GetAttributeA(name) : nullptr;
    if (!text) return -1;
    const int found = MMLParseFx(text, keyColor, tolerance, threshold, gray, smoothing);
    // Both the case of no effect and the case of an alphacolor without a colour are reported. Each
    // uses its own wording of what happens instead.
    if (!found || (found & MML_EFFECT_NO_KEY_COLOUR))
        BadValue(reader, name, reader->GetAttributeTrim(name),
                 u"no image effect (smooth(n), gray, blackwhite(n), alphacolor(tolerance,colour))",
                 MMLBadValue(found ? u"its alphacolor holds no colour and is ignored" : kNotGiven), nullptr);
    return found;
}

ShapeClass* MMLParseBoxStyle(const char* text, const Rect& rect, double factor, int* styled)
{
    // A missing text reads as empty, which still yields a box with nothing styled.
    if (!text) text = "";
    int spaced = 0;
    int hasFill = 0;
    int hasBorder = 0;
    unsigned int fill = 0;
    unsigned int border = 0;
    int32_t width = 0;
    int32_t space[4] = {0, 0, 0, 0};  // left, top, right, bottom
    // A leading '#' makes the whole text a fill colour. The call forms are not looked for then.
    if (text[0] == '#') {
        const int result = llStrToColorA(text, &fill);
        if (result) {
            hasFill = 1;
            fill = Opaque(fill, result);
        }
    } else {
        if (const char* p = FindCall(text, "color")) {
            SkipBlanks(&p);
            const int result = llParseColorA(&p, &fill);
            if (result) {
                hasFill = 1;
                fill = Opaque(fill, result);
            }
        }
        if (const char* p = FindCall(text, "border")) {
            SkipBlanks(&p);
            const int result = llParseColorA(&p, &border);
            if (result) {
                hasBorder = 1;
                border = Opaque(border, result);
                SkipBlanks(&p);
                double number;
                if (*p == ',') {
                    ++p;
                    SkipBlanks(&p);
                    // The width is read only after a border colour and a comma. It is scaled by
                    // the factor and rounded.
                    if (ReadNumber(&p, &number)) width = llRoundToInt32(number * factor);
                }
            }
        }
        if (const char* p = FindCall(text, "space")) {
            double number;
            int count = 0;
            while (count < 4) {
                SkipBlanks(&p);
                if (!ReadNumber(&p, &number)) break;
                space[count++] = llRoundToInt32(number * factor);
                SkipBlanks(&p);
                if (*p != ',') break;
                ++p;
            }
            // A single number pads all four sides. Two or three numbers leave the remaining sides
            // at 0.
            if (count == 1) space[1] = space[2] = space[3] = space[0];
            spaced = count > 0;
        }
    }
    if (styled) *styled = hasFill || hasBorder || spaced;
    // The shape is made even when nothing was styled. Its rectangle then has no fill or line set.
    ShapeClass* shape = new (std::nothrow) ShapeClass();
    if (!shape) return nullptr;
    if (hasFill) shape->SetSolidFill(fill, 0, 1);
    if (hasBorder) shape->SetLineStyle(border, width < 0 ? 0u : uint32_t(width), 1);
    // The rectangle is widened in 64 bits and clamped, so a large space cannot wrap a coordinate.
    // Example: space(10) with factor 20 moves each edge out by 200.
    auto clamp = [](int64_t v) {
        if (v > INT32_MAX) return int32_t(INT32_MAX);
        if (v < INT32_MIN) return int32_t(INT32_MIN);
        return int32_t(v);
    };
    shape->Rectangle(clamp(int64_t(rect.xmin) - space[0]), clamp(int64_t(rect.ymin) - space[1]),
                     clamp(int64_t(rect.xmax) + space[2]), clamp(int64_t(rect.ymax) + space[3]), 1);
    return shape;
}

ShapeClass* MMLGetAttrBoxStyle(XMLReaderClass* reader, const char16_t* name, const Rect& rect, double factor)
{
    int styled = 0;
    ShapeClass* box = MMLParseBoxStyle(reader ? reader->GetAttributeA(name) : nullptr, rect, factor, &styled);
    // A missing or blank attribute quotes as nothing, so BadValue stays silent and only text that
    // styled nothing is reported.
    if (box && !styled && reader)
        BadValue(reader, name, reader->GetAttributeTrim(name),
                 u"no background (#rrggbb, or color(rrggbb), border(rrggbb,width), space(n))",
                 MMLBadValue(u"the box draws nothing"), nullptr);
    return box;
}

int MMLGetAttrAlign(XMLReaderClass* reader, const char16_t* name, int32_t* out)
{
    const char16_t* value = reader ? reader->GetAttribute(name) : nullptr;
    if (!value) return -1;
    *out = llTextAlignFromStringW(value);
    // Alignment 0 counts as read only when "lef" appears. Any other unknown word leaves 0 and
    // warns "taken as left".
    if (*out || llStrStrInsensitiveW(value, u"lef")) return 1;
    BadValue(reader, name, value, u"no alignment (left, right, center or justify)", MML_BAD_AS_READ, u"taken as left");
    return 0;
}

int MMLGetAttrPlacepoint(XMLReaderClass* reader, const char16_t* name, int originAllowed, MMLPlacepoint* out)
{
    const char16_t* value = reader ? reader->GetAttribute(name) : nullptr;
    if (!value) return -1;
    auto has = [value](const char16_t* word) { return llStrStrInsensitiveW(value, word) != nullptr; };
    // Each word is matched anywhere, ignoring case.
    const bool centre = has(u"cen"), left = has(u"lef"), right = has(u"rig"), top = has(u"top"), bottom = has(u"bot");
    out->origin = originAllowed && has(u"origin");
    // Left wins over right and top over bottom. Centre applies only to an axis with neither, so
    // "center left" gives h -1 and v 0. Without any word both are -1.
    out->h = left ? -1 : right ? 1 : centre ? 0 : -1;
    out->v = top ? -1 : bottom ? 1 : centre ? 0 : -1;
    // The outputs are written even for an unreadable value: -1, -1, which is the top left corner
    // the message names.
    if (out->origin || centre || left || right || top || bottom) return 1;
    BadValue(reader, name, value,
             originAllowed ? u"no placepoint (origin, or center, left, right, top, bottom)"
                           : u"no placepoint (center, left, right, top, bottom)",
             MML_BAD_AS_READ, u"taken as the top left corner");
    return 0;
}
