/*
 * DataCell holds one typed value and renders it as UTF-16 text. DataTable keeps column names and
 * rows, with each row padded to one cell per column. DataView filters and sorts a table's row
 * indexes without copying rows, and DataSet holds tables.
 */
#include "host/data_table.h"

#include <algorithm>

#include "engine/data_store.h"

namespace Korvane {

DataCell::DataCell(const char16_t* value)
{
    // A null pointer sets nothing, so the cell keeps its member defaults.
    if (value) {
        kind = kText;
        text = value;
    }
}

DataCell::DataCell(std::u16string value) : kind(kText), text(std::move(value)) {}
DataCell::DataCell(int value) : kind(kInteger), integer(value) {}
DataCell::DataCell(int64_t value) : kind(kInteger), integer(value) {}
DataCell::DataCell(double value) : kind(kNumber), number(value) {}
// A boolean is stored in integer as 1 or 0, which ToString reads back as True or False.
DataCell::DataCell(bool value) : kind(kBoolean), integer(value ? 1 : 0) {}

std::u16string DataCell::ToString() const
{
    switch (kind) {
    case kText: return text;
    case kInteger: {
        std::string digits = std::to_string(integer);
        return std::u16string(digits.begin(), digits.end());
    }
    case kNumber: {
        char16_t buffer[40];
        int length = DataStoreClass::PrintDouble(number, buffer);
        return std::u16string(buffer, size_t(length));
    }
    case kBoolean: return integer ? u"True" : u"False";
    case kNull:
    default: return std::u16string();
    }
}

size_t DataTable::AddColumn(std::u16string name)
{
    columns.push_back(std::move(name));
    // Each existing row gains a default cell, so every row keeps one cell per column.
    for (DataRow& row : rows) row.cells.emplace_back();
    return columns.size() - 1;
}

size_t DataTable::AddRow(std::vector<DataCell> cells)
{
    // The row is fitted to the columns: with 3 columns, {a} becomes {a, default, default} and {a,
    // b, c, d} loses d.
    cells.resize(columns.size());
    DataRow row;
    row.cells = std::move(cells);
    rows.push_back(std::move(row));
    return rows.size() - 1;
}

int DataTable::ColumnIndex(const std::u16string& name) const
{
    for (size_t i = 0; i < columns.size(); i++) {
        // With duplicate names the first match wins.
        if (columns[i] == name) return int(i);
    }
    return -1;
}

void DataView::SetSort(const std::u16string& column, bool descending)
{
    // An unknown column, or no table, gives -1, which turns sorting off in RowIndexes.
    sortColumn = table ? table->ColumnIndex(column) : -1;
    sortDescending = descending;
}

std::vector<size_t> DataView::RowIndexes() const
{
    std::vector<size_t> indexes;
    if (!table) return indexes;
    for (size_t i = 0; i < table->RowCount(); i++) {
        if (!rowFilter || rowFilter(table->Row(i))) indexes.push_back(i);
    }
    if (sortColumn >= 0) {
        size_t column = size_t(sortColumn);
        // Cells are compared by their text, so the integer 10 sorts before 9 because "10" < "9".
        // Stable sorting keeps table order among equal cells.
        std::stable_sort(indexes.begin(), indexes.end(), [&](size_t x, size_t y) {
            std::u16string a = table->Row(x)[column].ToString();
            std::u16string b = table->Row(y)[column].ToString();
            return sortDescending ? b < a : a < b;
        });
    }
    return indexes;
}

DataTable& DataSet::AddTable(std::u16string tableName)
{
    // The name is moved in after the table is made: moving it through
    // emplace_back's constructor call makes GCC 12 warn that the moved
    // string may be used uninitialized.
    tables.emplace_back();
    tables.back().TableName = std::move(tableName);
    return tables.back();
}

}  // namespace Korvane
