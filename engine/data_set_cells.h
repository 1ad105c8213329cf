// The cells of data sets, kept compactly beside the variable store's
// entries: one column is the variables prefix.0, prefix.1, ... (prefix being
// name$column) as an array of eight-byte cells indexed by row, whose values
// lie in the store's values buffer. The store asks the cell store first for
// every name of that form, so that a cell reads, writes and deletes like any
// other variable without a 120-byte entry of its own.
#pragma once

#include <cstdint>

#include "foundation/mfile.h"

// One cell: its value in the store's values buffer (offset -1: no cell) and
// its length in bytes, with kCellOutsideData in the top bit.
struct DataSetCell {
    int32_t valueoffset;
    uint32_t valuelength;
};

class DataSetCellStore {
public:
    // The cell's value came from outside (kEntryOutsideData of an entry).
    static constexpr uint32_t kCellOutsideData = 0x80000000u;
    // Longest prefix: room for '.' and one digit within a 51-character name.
    static constexpr int kMaxPrefixLength = 49;
    // A write may open at most this many rows beyond twice the column's
    // cells (rows between get no cell); a write farther out is no cell of
    // the column (the store keeps it as an ordinary entry), so a few far
    // rows never reserve room for all the rows before them.
    static constexpr uint32_t kRowSlack = 64;

    DataSetCellStore();
    ~DataSetCellStore();
    DataSetCellStore(const DataSetCellStore&) = delete;
    DataSetCellStore& operator=(const DataSetCellStore&) = delete;

    // The column of the prefix (compared without regard to case), made
    // when there is none; it keeps the case of its first registration.
    // -1 for an empty prefix, one longer than kMaxPrefixLength or one
    // without '$', or when memory fails.
    int32_t Register(const char16_t* prefix, int length);
    // 1 with the column and row when the name is a registered prefix, '.'
    // and a row number as a row prints (decimal, no leading zero, below
    // INT32_MAX), at most 51 characters in all; else 0.
    int Resolve(const char16_t* name, int32_t* column, int32_t* row) const;
    // The cell of the row when the column has one there (offset -1 when
    // it holds no value), else null. Valid until the column grows.
    DataSetCell* Find(int32_t column, int32_t row) const;
    // The cell of the row for writing, the column grown to it (with empty
    // cells between) when the row is within reach (kRowSlack); null when it
    // is not or memory fails.
    DataSetCell* Reach(int32_t column, int32_t row);
    // Counts a cell that got or lost its value (delta +1 or -1).
    void CountCell(int32_t column, int delta);

    // The prefix as registered, and its length.
    const char16_t* Prefix(int32_t column) const;
    int PrefixLength(int32_t column) const;
    // The cell's name, the prefix '.' row, into out (52 characters); 0 when
    // longer than 51 characters.
    int MakeName(int32_t column, int32_t row, char16_t* out) const;
    // prefix '.' row (the row printed in decimal) into out (52 characters);
    // 0 (out empty) for a negative row or a name longer than 51 characters.
    static int JoinRow(const char16_t* prefix, int prefixLength, int32_t row, char16_t* out);

    int32_t ColumnCount() const { return columncount; }
    // Forgets every column.
    void Clear();
    // Becomes a copy of the other; 0 (and empty) when memory fails.
    int CopyFrom(const DataSetCellStore& other);
    // Bytes of memory reserved for the columns and their cells (values
    // excluded: they are the store's).
    uint64_t BytesReserved() const;

private:
    struct Column;
    Column* ColumnAt(int32_t column) const;
    int32_t FindPrefix(const char16_t* prefix, int length, uint32_t hash) const;
    int Rehash(uint32_t count);

    MFileClass columntable;  // Column* in registration order
    MFileClass buckettable;  // int32_t heads of the prefix chains, -1 none
    uint32_t bucketcount;
    int32_t columncount;
};
