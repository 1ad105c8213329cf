// Data sets built value by value and column by column. The names keep the
// case given; lookups ignore case anyway.
#include <cstdint>

#include "engine/data_store.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"

namespace {

int IsBlank(char16_t c) { return c <= 32; }

// An empty text also counts as all blank, so an empty or blank-only list is replaced rather than
// extended.
int IsAllBlank(const char16_t* text)
{
    for (; *text; text++)
        if (!IsBlank(*text)) return 0;
    return 1;
}

}  // namespace

// Appends column to the comma-separated list held in the variable name: "price,qty" plus "cur"
// gives "price,qty,cur". A column already listed returns 1 with nothing written. The length limit
// matches the one RegisterColumns uses for a column that can take cells.
int DataStoreClass::AddColumnToList(const char16_t* name, const char16_t* column)
{
    if (!name || !name[0] || !column || !column[0]) return 0;
    if (ListContains(name, column)) return 1;
    int nameLength = llStrLenW(name);
    int columnLength = llStrLenW(column);
    if (nameLength + columnLength >= kMaxDataSetColumnName) return 0;

    // Both may be texts of this store, which the write below can move.
    char16_t ownName[kMaxNameLength + 1];
    char16_t ownColumn[kMaxDataSetColumnName];
    llStrCopyNW(ownName, name, int(sizeof(ownName)));
    llStrCopyNW(ownColumn, column, int(sizeof(ownColumn)));

    // The list lies in the values buffer; scratch holds the joined copy, and the size passed to
    // SetVar counts the closing zero unit.
    const char16_t* list = GetVarString(ownName);
    if (!list || IsAllBlank(list)) return SetVarString(ownName, ownColumn);
    scratch.mclear();
    uint32_t bytes = uint32_t(llStrLenW(list)) * 2;
    if (scratch.mwrite(list, bytes) != bytes || !scratch.mputwc(u',') ||
        scratch.mwrite(ownColumn, uint32_t(columnLength) * 2) != uint32_t(columnLength) * 2 || !scratch.mputwc(0))
        return 0;
    return SetVar(ownName, scratch.mgetstartpointer(), scratch.size);
}

// A prefix name$column longer than kMaxPrefixLength gives -1, which SetTextTo treats as kByName,
// so such cells are stored by name instead.
int32_t DataStoreClass::RegisterCellColumn(const char16_t* name, const char16_t* column)
{
    const int nameLength = llStrLenW(name);
    const int columnLength = llStrLenW(column);
    if (nameLength + 1 + columnLength > DataSetCellStore::kMaxPrefixLength) return -1;
    char16_t prefix[kMaxNameLength + 1];
    llMemCopy(prefix, name, size_t(nameLength) * 2);
    prefix[nameLength] = u'$';
    llMemCopy(prefix + nameLength + 1, column, size_t(columnLength) * 2);
    return cells.Register(prefix, nameLength + 1 + columnLength);
}

int DataStoreClass::SetDataSetValue(const char16_t* name, const char16_t* column, int row, const char16_t* value)
{
    if (!name || !column) return 0;
    if (llStrLenW(name) + llStrLenW(column) + kCellNameReserve > kMaxNameLength) return 0;
    return SetDataSetCell(name, column, row, value);
}

// Row INT32_MAX is refused because the count becomes row + 1. Writing row 3 of "sales" raises a
// count of 3 or less to 4; a count is never lowered here.
int DataStoreClass::SetDataSetCell(const char16_t* name, const char16_t* column, int row, const char16_t* value)
{
    if (!name || !name[0] || !column || row < 0 || row == INT32_MAX) return 0;
    if (llStrLenW(name) > kMaxNameLength) return 0;
    char16_t ownName[kMaxNameLength + 1];
    llStrCopyNW(ownName, name, int(sizeof(ownName)));
    char16_t cell[kMaxNameLength + 1];
    if (!MakeCellName(ownName, column, row, cell)) return 0;
    if (!SetTextTo(cell, RegisterCellColumn(ownName, column), row, value ? value : u"")) return 0;
    if (row >= GetDataSetRowCount(ownName)) return SetDataSetRowCount(ownName, row + 1);
    return 1;
}

// The column is listed before the value is written, so a refused list stores nothing; KeepText may
// hand back a copy of value, freed afterwards.
int DataStoreClass::AddDataSetValue(const char16_t* name, const char16_t* column, int row, const char16_t* value)
{
    if (!name || !column) return 0;
    int nameLength = llStrLenW(name);
    int columnLength = llStrLenW(column);
    if (nameLength > kMaxNameLength || columnLength > kMaxNameLength) return 0;
    // Adding the column writes to the store, which may move texts of its
    // own that were passed in.
    char16_t ownName[kMaxNameLength + 1];
    char16_t ownColumn[kMaxNameLength + 1];
    llStrCopyNW(ownName, name, int(sizeof(ownName)));
    llStrCopyNW(ownColumn, column, int(sizeof(ownColumn)));
    char16_t* copy = nullptr;
    if (!KeepText(&value, &copy)) return 0;
    int result = AddColumnToList(ownName, ownColumn) ? SetDataSetValue(ownName, ownColumn, row, value) : 0;
    llMemFree(copy);
    return result;
}

// Values are split by ReadDataSetValue: quoted ones may hold commas, unquoted ones lose leading
// blanks but keep trailing ones ("x ,y" gives "x " and "y"). From firstRow 2 they fill rows 2 and
// 3, raising the count to at least 4. The first failure ends the loop, earlier rows stay, and 1 is
// still returned.
int DataStoreClass::AddDataSetColumn(const char16_t* name, const char16_t* column, int firstRow, const char16_t* values)
{
    if (firstRow < 0 || !name || !column) return 0;
    if (llStrLenW(name) > kMaxNameLength || llStrLenW(column) > kMaxNameLength) return 0;
    char16_t ownName[kMaxNameLength + 1];
    char16_t ownColumn[kMaxNameLength + 1];
    llStrCopyNW(ownName, name, int(sizeof(ownName)));
    llStrCopyNW(ownColumn, column, int(sizeof(ownColumn)));
    const char16_t* text = values ? values : u"";
    char16_t* copy = nullptr;
    if (!KeepText(&text, &copy)) return 0;
    if (!AddColumnToList(ownName, ownColumn)) {
        llMemFree(copy);
        return 0;
    }

    const int32_t cellColumn = RegisterCellColumn(ownName, ownColumn);
    const char16_t* end = text + llStrLenW(text);
    const char16_t* cursor = text;
    int row = firstRow;
    // Stopping below INT32_MAX keeps row, and the count set from it, within int range.
    while (row < INT32_MAX) {
        const char16_t *a, *b, *next;
        int more;
        if (!ReadDataSetValue(cursor, end, &a, &b, &next, &more)) break;
        cursor = next;
        char16_t cell[kMaxNameLength + 1];
        if (!MakeCellName(ownName, ownColumn, row, cell)) break;
        if (!SetPieceTo(cell, cellColumn, row, a, b)) break;
        row++;
        if (!more) break;
    }
    llMemFree(copy);
    // An empty values text stores no row and leaves the count as it was.
    if (row > firstRow && row > GetDataSetRowCount(ownName)) SetDataSetRowCount(ownName, row);
    return 1;
}
