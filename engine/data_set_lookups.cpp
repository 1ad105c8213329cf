// Data sets: reading cells, columns and row counts.
#include <cstdint>

#include "engine/data_store.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"

namespace {

// Any blank or control character, or a comma, ends a word for ListContains.
int IsSeparator(char16_t c) { return c <= 32 || c == u','; }

// The column at the position of the list, trimmed at both ends only (a
// column may hold inner blanks): 1 with [*start, *stop); 0 when the list has
// fewer columns.
int FindColumn(const char16_t* list, int index, const char16_t** start, const char16_t** stop)
{
    if (index < 0) return 0;
    const char16_t* p = list;
    // Skips index commas: in "a, b ,c" index 1 starts at " b ", which llCommaPieceW trims to "b".
    for (int k = 0; k < index; k++) {
        while (*p && *p != u',') p++;
        if (!*p) return 0;
        p++;
    }
    llCommaPieceW(p, start, stop);
    return 1;
}

}  // namespace

const char16_t* DataStoreClass::GetDataSetValue(const char16_t* name, const char16_t* column, int row)
{
    char16_t cell[kMaxNameLength + 1];
    if (!MakeCellName(name, column, row, cell)) return nullptr;
    return GetVarString(cell);
}

int DataStoreClass::DataSetValueIsOutside(const char16_t* name, const char16_t* column, int row)
{
    char16_t cell[kMaxNameLength + 1];
    if (!MakeCellName(name, column, row, cell)) return 0;
    const datastoreentry* entry = GetEntry(cell);
    // 1 only when the cell exists and its entry carries kEntryOutsideData.
    return entry && (entry->flags & kEntryOutsideData) ? 1 : 0;
}

const char16_t* DataStoreClass::GetDataSetValueByIndex(const char16_t* name, int column, int row)
{
    const char16_t* list = GetVarString(name);
    const char16_t *a, *b;
    if (!list || !FindColumn(list, column, &a, &b)) return nullptr;
    // A column that long has no cells: never cut it into another's name.
    if (b - a > kMaxNameLength) return nullptr;
    char16_t ownName[kMaxNameLength + 1];
    char16_t ownColumn[kMaxNameLength + 1];
    // The column lies in the list as a range without a terminator, so it is copied out and
    // terminated here.
    llStrCopyNW(ownName, name, int(sizeof(ownName)));
    llMemCopy(ownColumn, a, size_t(b - a) * 2);
    ownColumn[b - a] = 0;
    return GetDataSetValue(ownName, ownColumn, row);
}

int DataStoreClass::GetDataSetColumnName(const char16_t* name, int column, char16_t* outName)
{
    outName[0] = 0;
    const char16_t* list = GetVarString(name);
    // -1 when the list variable is missing, 0 when the list has fewer columns.
    if (!list) return -1;
    const char16_t *a, *b;
    if (!FindColumn(list, column, &a, &b)) return 0;
    int n = int(b - a);
    // A long column name is cut to kMaxNameLength characters here, where GetDataSetValueByIndex
    // gives null for it.
    if (n > kMaxNameLength) n = kMaxNameLength;
    llMemCopy(outName, a, size_t(n) * 2);
    outName[n] = 0;
    return 1;
}

int DataStoreClass::GetDataSetColumnCount(const char16_t* name)
{
    const char16_t* list = GetVarString(name);
    if (!list) return 0;
    // One more than the commas, so an empty list counts one column.
    int count = 1;
    for (; *list; list++)
        if (*list == u',') count++;
    return count;
}

int DataStoreClass::GetDataSetRowCount(const char16_t* name)
{
    if (!name || !name[0]) return -1;
    // The data set being read answers from datasetrow without looking up "#name".
    if (datasetrow >= 0 && datasetname[0] && llStrCmpInsensitiveW(datasetname, name)) return datasetrow;
    int length = llStrLenW(name);
    // '#' and the name must fit in kMaxNameLength characters.
    if (length + 1 > kMaxNameLength) return -1;
    char16_t countName[kMaxNameLength + 1];
    countName[0] = u'#';
    llMemCopy(countName + 1, name, size_t(length + 1) * 2);
    const char16_t* text = GetVarString(countName);
    int count;
    // A missing or non-numeric count gives -1.
    if (!text || !llStrToIntW(text, &count)) return -1;
    return count;
}

int DataStoreClass::SetDataSetRowCount(const char16_t* name, int count)
{
    if (!name || !name[0]) return 0;
    int length = llStrLenW(name);
    if (length + 1 > kMaxNameLength) return 0;
    char16_t countName[kMaxNameLength + 1];
    countName[0] = u'#';
    llMemCopy(countName + 1, name, size_t(length + 1) * 2);
    char16_t digits[16];
    llIntToStrW(count, digits, 10);
    return SetVarString(countName, digits);
}

int DataStoreClass::ListContains(const char16_t* variable, const char16_t* word)
{
    if (!word || !word[0]) return 0;
    const char16_t* text = GetVarString(variable);
    if (!text) return 0;
    int length = llStrLenW(word);
    for (const char16_t* p = text; *p; p++) {
        // A match may start only at the start of the text or after a separator.
        if (p != text && !IsSeparator(p[-1])) continue;
        int i = 0;
        while (i < length && p[i] && llCharLowerW(p[i]) == llCharLowerW(word[i])) i++;
        // The word must also end at a separator or the end: "cat" is not in "cats,dog" but is in
        // "dog, CAT".
        if (i == length && (!p[length] || IsSeparator(p[length]))) return 1;
    }
    return 0;
}
