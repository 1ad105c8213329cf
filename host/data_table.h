// Small in-memory tables that a page hands to the component's data-set
// members: a DataTable of ordered columns and rows of cells, a DataView that
// shows some of a table's rows in an order of its own, and a DataSet that
// holds several tables. A cell keeps its value and gives its text form the
// way the framework's ToString does (booleans "True" and "False", numbers
// with '.', an empty text for no value).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Korvane {

class DataCell {
public:
    enum Kind { kNull, kText, kInteger, kNumber, kBoolean };

    DataCell() = default;
    DataCell(const char16_t* text);
    DataCell(std::u16string text);
    DataCell(int value);
    DataCell(int64_t value);
    DataCell(double value);
    DataCell(bool value);

    Kind GetKind() const { return kind; }
    bool IsNull() const { return kind == kNull; }
    std::u16string ToString() const;

private:
    Kind kind = kNull;
    std::u16string text;
    int64_t integer = 0;
    double number = 0;
};

class DataRow {
public:
    explicit DataRow(size_t columns = 0) : cells(columns) {}
    DataCell& operator[](size_t column) { return cells.at(column); }
    const DataCell& operator[](size_t column) const { return cells.at(column); }
    size_t Count() const { return cells.size(); }

private:
    friend class DataTable;
    std::vector<DataCell> cells;
};

class DataTable {
public:
    explicit DataTable(std::u16string tableName = std::u16string()) : TableName(std::move(tableName)) {}

    // Adds a column at the end (existing rows get an empty cell); its index.
    size_t AddColumn(std::u16string name);
    // Adds a row of the given cells (missing ones empty, extra ones dropped);
    // its index.
    size_t AddRow(std::vector<DataCell> cells);
    // The index of a column (compared exactly), or -1.
    int ColumnIndex(const std::u16string& name) const;

    const std::vector<std::u16string>& Columns() const { return columns; }
    size_t RowCount() const { return rows.size(); }
    DataRow& Row(size_t index) { return rows.at(index); }
    const DataRow& Row(size_t index) const { return rows.at(index); }

    std::u16string TableName;

private:
    std::vector<std::u16string> columns;
    std::vector<DataRow> rows;
};

// The rows of a table that a view shows, in its order: all rows in table
// order until a filter or a sort is given.
class DataView {
public:
    explicit DataView(const DataTable* table) : table(table) {}

    const DataTable* Table() const { return table; }
    // Keeps the rows the predicate accepts.
    void SetRowFilter(std::function<bool(const DataRow&)> filter) { rowFilter = std::move(filter); }
    // Orders the shown rows by a column's text (stable; descending on request).
    void SetSort(const std::u16string& column, bool descending = false);
    // The table indexes of the shown rows, in the view's order.
    std::vector<size_t> RowIndexes() const;

private:
    const DataTable* table;
    std::function<bool(const DataRow&)> rowFilter;
    int sortColumn = -1;
    bool sortDescending = false;
};

// The tables stay where they are as more are added: the reference AddTable
// gives, and a view made on it, hold for the data set's life.
class DataSet {
public:
    DataTable& AddTable(std::u16string tableName);
    std::deque<DataTable>& Tables() { return tables; }
    const std::deque<DataTable>& Tables() const { return tables; }

private:
    std::deque<DataTable> tables;
};

}  // namespace Korvane
