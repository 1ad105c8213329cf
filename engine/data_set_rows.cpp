// Data sets: defining the open data set and filling it row by row.
#include <cstdint>

#include "engine/data_store.h"

#include "foundation/data_marks.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"

namespace {

// Blanks before a value: characters 1 to 32, but not the quote U+001F.
int IsValueBlank(char16_t c) { return c >= 1 && c <= 32 && c != 0x1f; }

int IsTrimBlank(char16_t c) { return c <= 32; }

// The closing quote of a value whose text starts at p (just after the
// opening one): the next quote not preceded by a backslash.
const char16_t* FindClosingQuote(const char16_t* p, const char16_t* end, char16_t quote)
{
    for (; p < end; p++) {
        // Marked data is all value: nothing in it ends the value.
        p = llSkipDataRegionW(p, end);
        if (p >= end) break;
        if (*p == quote && p[-1] != u'\\') return p;
    }
    return nullptr;
}

// The next ',' outside marked data at or after p, or end.
const char16_t* FindComma(const char16_t* p, const char16_t* end)
{
    while (p < end && *p != u',') {
        const char16_t* after = llSkipDataRegionW(p, end);
        p = after != p ? after : p + 1;
    }
    return p;
}

// prefix '.' row into out (kMaxNameLength + 1 characters); 0 when longer
// than kMaxNameLength.
int JoinRow(const char16_t* prefix, int prefixLength, int row, char16_t* out)
{
    return DataSetCellStore::JoinRow(prefix, prefixLength, row, out);
}

char16_t* ColumnAt(const MFileClass& list, uint32_t index)
{
    char16_t* column = nullptr;
    if ((index + 1) * sizeof(char16_t*) <= list.size)
        llMemCopy(&column, list.mgetstartpointer() + index * sizeof(char16_t*), sizeof(column));
    return column;
}

int32_t CellColumnAt(const MFileClass& list, uint32_t index)
{
    int32_t column = -1;
    if ((index + 1) * sizeof(int32_t) <= list.size)
        llMemCopy(&column, list.mgetstartpointer() + index * sizeof(int32_t), sizeof(column));
    return column;
}

// Characters of the row number as a cell name prints it.
int RowDigits(int row)
{
    int n = 1;
    for (unsigned value = unsigned(row); value >= 10u; value /= 10u) n++;
    return n;
}

}  // namespace

int DataStoreClass::ReadDataSetValue(const char16_t* cursor, const char16_t* end, const char16_t** start,
                                     const char16_t** stop, const char16_t** next, int* more)
{
    const char16_t* p = cursor;
    while (p < end && IsValueBlank(*p)) p++;
    if (p >= end) return 0;
    const char16_t* comma;
    if (*p == u'"' || *p == 0x1f) {
        char16_t quote = *p;
        *start = p + 1;
        const char16_t* close = FindClosingQuote(p + 1, end, quote);
        if (!close) {
            *stop = end;
            *next = end;
            *more = 0;
            return 1;
        }
        *stop = close;
        comma = FindComma(close + 1, end);
    } else {
        *start = p;
        comma = FindComma(p, end);
        *stop = comma;
    }
    *more = comma < end ? 1 : 0;
    *next = comma < end ? comma + 1 : end;
    return 1;
}

int DataStoreClass::MakeCellName(const char16_t* name, const char16_t* column, int row, char16_t* out)
{
    out[0] = 0;
    if (!name || !column || row < 0) return 0;
    int nameLength = llStrLenW(name);
    int columnLength = llStrLenW(column);
    if (nameLength + columnLength + 1 > kMaxNameLength) return 0;
    char16_t prefix[kMaxNameLength + 1];
    llMemCopy(prefix, name, size_t(nameLength) * 2);
    prefix[nameLength] = u'$';
    llMemCopy(prefix + nameLength + 1, column, size_t(columnLength) * 2);
    return JoinRow(prefix, nameLength + 1 + columnLength, row, out);
}

void DataStoreClass::FreeColumnNames()
{
    for (uint32_t i = 0; i < columncount; i++) llMemFree(ColumnAt(columnnames, i));
    columnnames.mclear();
    columncells.mclear();
    columncount = 0;
}

// One entry per column of the list, in its order: the owned name$column,
// or null for a column that can receive no cells (empty, or too long).
int DataStoreClass::RegisterColumns(const char16_t* columns)
{
    FreeColumnNames();
    int nameLength = llStrLenW(datasetname);
    const char16_t* p = columns ? columns : u"";
    for (;;) {
        const char16_t *a, *b;
        const char16_t* stop = llCommaPieceW(p, &a, &b);
        int columnLength = int(b - a);
        char16_t* entry = nullptr;
        if (columnLength > 0 && nameLength + columnLength < kMaxDataSetColumnName) {
            entry = static_cast<char16_t*>(llMemAlloc(size_t(nameLength + columnLength + 2) * 2));
            if (!entry) {
                FreeColumnNames();
                return 0;
            }
            llMemCopy(entry, datasetname, size_t(nameLength) * 2);
            entry[nameLength] = u'$';
            llMemCopy(entry + nameLength + 1, a, size_t(columnLength) * 2);
            entry[nameLength + 1 + columnLength] = 0;
        }
        // Its cells go to the cell store (an entry each when it cannot
        // take the column).
        const int32_t cellColumn = entry ? cells.Register(entry, nameLength + 1 + columnLength) : -1;
        columnnames.mseek(columncount * uint32_t(sizeof(char16_t*)));
        columncells.mseek(columncount * uint32_t(sizeof(int32_t)));
        if (columnnames.mwrite(&entry, sizeof(entry)) != sizeof(entry) ||
            columncells.mwrite(&cellColumn, sizeof(cellColumn)) != sizeof(cellColumn)) {
            llMemFree(entry);
            FreeColumnNames();
            return 0;
        }
        columncount++;
        if (!*stop) break;
        p = stop + 1;
    }
    return 1;
}

int DataStoreClass::DefineDataSet(const char16_t* name, const char16_t* header)
{
    // Both texts may belong to this store (the open data set's own name, a
    // variable's value), which closing the open data set writes to.
    char16_t argument[kMaxNameLength + 1];
    argument[0] = 0;
    int haveArgument = name && name[0] && llStrLenW(name) <= kMaxNameLength;
    if (haveArgument) llStrCopyNW(argument, name, int(sizeof(argument)));
    char16_t* text = llStrDupW(header ? header : u"");
    CloseDataSet();
    if (!text) return 0;

    char16_t setName[kMaxNameLength + 1];
    setName[0] = 0;
    const char16_t* colon = llStrChrW(text, u':');
    if (colon) {
        const char16_t* a = text;
        const char16_t* b = colon;
        while (a < b && IsTrimBlank(*a)) a++;
        while (b > a && IsTrimBlank(b[-1])) b--;
        if (b > a && b - a <= kMaxNameLength) {
            llMemCopy(setName, a, size_t(b - a) * 2);
            setName[b - a] = 0;
        }
    }
    if (!setName[0]) {
        // A name that does not fit is no name: cutting it could name another
        // data set.
        if (!haveArgument) {
            llMemFree(text);
            return 0;
        }
        llStrCopyNW(setName, argument, int(sizeof(setName)));
    }
    llStrLowerW(setName);
    char16_t* list = text + (colon ? colon - text + 1 : 0);
    llStrLowerW(list);

    int ok = SetVarString(setName, list);
    if (ok) {
        llStrCopyNW(datasetname, setName, int(sizeof(datasetname)));
        ok = RegisterColumns(list);
        if (!ok) datasetname[0] = 0;
    }
    llMemFree(text);
    if (!ok) return 0;
    datasetrow = 0;
    return 1;
}

int DataStoreClass::AddRowText(const char16_t* row, const char16_t* end, uint32_t* dropped)
{
    if (datasetrow < 0 || !datasetname[0]) return 0;
    int registered = 0;
    for (uint32_t i = 0; i < columncount; i++)
        if (ColumnAt(columnnames, i)) registered = 1;
    // Without a column to fill the row stores nothing; its values are
    // still read when someone counts what is dropped.
    if (!registered && !dropped) return 0;

    int stored = 0;
    const char16_t* cursor = row;
    for (uint32_t k = 0; k < columncount; k++) {
        const char16_t *a, *b, *next;
        int more;
        if (!ReadDataSetValue(cursor, end, &a, &b, &next, &more)) break;
        cursor = next;
        const char16_t* column = ColumnAt(columnnames, k);
        const int32_t cellColumn = CellColumnAt(columncells, k);
        char16_t cell[kMaxNameLength + 1];
        cell[0] = 0;
        // A column without registration, or a cell name that would not fit,
        // skips its value; the later values keep their positions.
        const int fits =
            column && (cellColumn >= 0 ? cells.PrefixLength(cellColumn) + 1 + RowDigits(datasetrow) <= kMaxNameLength
                                       : JoinRow(column, llStrLenW(column), datasetrow, cell));
        while (a < b && IsTrimBlank(*a)) a++;
        while (b > a && IsTrimBlank(b[-1])) b--;
        if (fits) {
            if (!SetPieceTo(cell, cellColumn, datasetrow, a, b)) break;
            stored++;
        } else if (dropped && b > a) {
            (*dropped)++;
        }
        if (!more) break;
    }
    if (stored && datasetrow < INT32_MAX) datasetrow++;
    return registered;
}

int DataStoreClass::AddDataSetRow(const char16_t* row)
{
    const char16_t* text = row ? row : u"";
    // A row read from the store itself must not move under the reading.
    char16_t* copy = nullptr;
    if (!KeepText(&text, &copy)) return 0;
    int result = AddRowText(text, text + llStrLenW(text));
    llMemFree(copy);
    return result;
}

void DataStoreClass::CloseDataSet()
{
    if (datasetname[0] && datasetrow >= 0) SetDataSetRowCount(datasetname, datasetrow);
    FreeColumnNames();
    datasetrow = -1;
    datasetname[0] = 0;
}
