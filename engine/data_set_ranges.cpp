// Data sets: row ranges ("sales[1..3]") and XML column specifications
// ("price#cur=currency").
#include <cstdint>

#include "engine/data_store.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"

namespace {

int IsBlank(char16_t c) { return c <= 32; }

// Longest range text read: a full-length name and a bracket of two numbers.
constexpr int kMaxRangeText = 127;

// [a, b) trimmed at both ends.
void Trim(const char16_t** a, const char16_t** b)
{
    while (*a < *b && IsBlank(**a)) (*a)++;
    while (*b > *a && IsBlank((*b)[-1])) (*b)--;
}

// An optional sign and digits at the cursor (blanks around it skipped). 1
// with *present 0 when there are no digits (a lone sign counts as none);
// 0 when the number does not fit 32 bits.
int ReadRangeNumber(const char16_t** cursor, const char16_t* end, int* value, int* present)
{
    const char16_t* p = *cursor;
    while (p < end && IsBlank(*p)) p++;
    const char16_t* start = p;
    int negative = 0;
    if (p < end && (*p == u'-' || *p == u'+')) negative = *p++ == u'-';
    int64_t number = 0;
    int digits = 0;
    while (p < end && *p >= u'0' && *p <= u'9') {
        number = number * 10 + (*p - u'0');
        if (number > int64_t(INT32_MAX) + 1) return 0;
        digits++;
        p++;
    }
    if (!digits) {
        *cursor = start;
        *value = 0;
        *present = 0;
        return 1;
    }
    if (negative) number = -number;
    if (number > INT32_MAX || number < INT32_MIN) return 0;
    while (p < end && IsBlank(*p)) p++;
    *cursor = p;
    *value = int(number);
    *present = 1;
    return 1;
}

// Copies [a, b) into out of the given size in characters, cut to fit.
void CopyPart(const char16_t* a, const char16_t* b, char16_t* out, int size)
{
    int n = int(b - a);
    if (n > size - 1) n = size - 1;
    if (n < 0) n = 0;
    llMemCopy(out, a, size_t(n) * 2);
    out[n] = 0;
}

}  // namespace

int DataStoreClass::ParseDataSetRange(const char16_t* text, int* first, int* last, char16_t* outName)
{
    outName[0] = 0;
    *first = 0;
    *last = -1;
    const char16_t* source = text ? text : u"";
    // A longer text is refused rather than cut: the cut text could name
    // another data set.
    if (llStrLenW(source) > kMaxRangeText) return 0;
    const char16_t* a = source;
    const char16_t* b = source + llStrLenW(source);
    Trim(&a, &b);

    const char16_t* nameEnd = b;
    int from = 0, to = -1, haveTo = 0;  // all rows
    if (b - a >= 4 && b[-1] == u']') {
        const char16_t* open = b - 1;
        while (open > a && *open != u'[') open--;
        if (open == a) return 0;  // '[' missing or at the start
        nameEnd = open;
        const char16_t* p = open + 1;
        const char16_t* close = b - 1;
        int present = 0;
        if (!ReadRangeNumber(&p, close, &from, &present)) return 0;
        if (p < close && *p == u'.') {
            while (p < close && *p == u'.') p++;
            int value = 0;
            if (!ReadRangeNumber(&p, close, &value, &present)) return 0;
            to = present ? value : -1;  // no second number: up to the last row
            haveTo = 1;
        } else {
            to = from;  // a single row
            haveTo = 2;
        }
    }
    const char16_t* nameStart = a;
    Trim(&nameStart, &nameEnd);
    if (nameEnd - nameStart > kMaxNameLength) return -1;  // no data set has such a name
    CopyPart(nameStart, nameEnd, outName, kMaxNameLength + 1);

    int count = GetDataSetRowCount(outName);
    if (count <= 0) return -1;
    if (from >= count) from = count - 1;
    if (from < 0) from = 0;  // rows below 0 hold no cells
    if (haveTo == 2) {
        to = from;
    } else if (to < 0 || to >= count) {
        to = count - 1;
    }
    *first = from < to ? from : to;
    *last = from < to ? to : from;
    return 1;
}

int DataStoreClass::ParseColumnSpec(const char16_t* spec, char16_t* element, char16_t* attribute, char16_t* column)
{
    element[0] = attribute[0] = column[0] = 0;
    const char16_t* a = spec ? spec : u"";
    const char16_t* b = a + llStrLenW(a);
    Trim(&a, &b);

    const char16_t* equals = a;
    while (equals < b && *equals != u'=') equals++;
    const char16_t* hash = a;
    while (hash < equals && *hash != u'#') hash++;

    const char16_t* e0 = a;
    const char16_t* e1 = hash;
    Trim(&e0, &e1);
    CopyPart(e0, e1, element, kColumnSpecSize);
    if (hash < equals) {
        const char16_t* t0 = hash + 1;
        const char16_t* t1 = equals;
        Trim(&t0, &t1);
        CopyPart(t0, t1, attribute, kColumnSpecSize);
    }
    if (equals < b) {
        const char16_t* c0 = equals + 1;
        const char16_t* c1 = b;
        Trim(&c0, &c1);
        CopyPart(c0, c1, column, kColumnSpecSize);
    } else if (hash < equals) {
        CopyPart(a, b, column, kColumnSpecSize);  // the whole specification
    } else {
        CopyPart(e0, e1, column, kColumnSpecSize);
    }
    return 1;
}
