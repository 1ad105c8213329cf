// Data sets built value by value and column by column, and the lookups.
#include <gtest/gtest.h>

#include <string>

#include "engine/data_store.h"
#include "data_set_test_cells.h"
#include "engine_test_text.h"

namespace {

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

// AddDataSetValue creates the list variable on the first value and adds a column only once,
// comparing without case. The column keeps the spelling it was first given ("Item", not "ITEM").
// Data set and column names in lookups also ignore case.
TEST(DataSetValues, ColumnsAreAddedOnceAndKeepTheirCase)
{
    DataStoreClass store;
    EXPECT_EQ(store.AddDataSetValue(u"Stock", u"Item", 0, u"pen"), 1);
    EXPECT_EQ(store.AddDataSetValue(u"stock", u"ITEM", 1, u"ink"), 1);
    EXPECT_EQ(store.AddDataSetValue(u"stock", u"Count", 3, u"12"), 1);
    EXPECT_EQ(Var(store, u"stock"), "Item,Count");
    EXPECT_EQ(Cell(store, u"stock", u"item", 1), "ink");
    EXPECT_EQ(Cell(store, u"STOCK", u"count", 3), "12");
    // The row count is the highest row written plus one: row 3 gives 4.
    EXPECT_EQ(Var(store, u"#stock"), "4");
    // A lower row leaves the count alone.
    EXPECT_EQ(store.AddDataSetValue(u"stock", u"count", 0, u"1"), 1);
    // Writing row 0 adds nothing above the count of 4, so the count keeps its highest value.
    EXPECT_EQ(store.GetDataSetRowCount(u"stock"), 4);
}

TEST(DataSetValues, EmptyListTakesTheColumnWithoutAComma)
{
    DataStoreClass store;
    // A list holding only spaces counts as empty, so the first column becomes the whole list
    // instead of being joined with a comma.
    ASSERT_EQ(store.SetVarString(u"t", u"  "), 1);
    ASSERT_EQ(store.AddDataSetValue(u"t", u"a", 0, u"x"), 1);
    EXPECT_EQ(Var(store, u"t"), "a");
}

// Each case runs in a fresh store with Set first, then Add, so a refused Set shows the limit on
// cell names before Add gets to add the column.
TEST(DataSetValues, LengthLimits)
{
    struct Case {
        size_t columnLength;  // with the 5-character name "sales"
        int addValue;         // AddDataSetValue
        int setValue;         // SetDataSetValue: name, column and 12 at most 51
    };
    // With "sales" (5 units), a 34-unit column gives 5+34+12 = 51 and both calls pass. At 35 the
    // cell name is too long, yet Add still enters the column before failing. At 39 the column is
    // not entered at all.
    const Case cases[] = {
        {34, 1, 1},
        {35, 0, 0},  // set refuses (52 > 51), the column was added
        {38, 0, 0},
        {39, 0, 0},  // 44 together: the column cannot be added
    };
    for (const Case& c : cases) {
        DataStoreClass store;
        std::u16string column = Repeat(u'c', c.columnLength);
        EXPECT_EQ(store.SetDataSetValue(u"sales", column.c_str(), 0, u"v"), c.setValue) << c.columnLength;
        EXPECT_EQ(store.AddDataSetValue(u"sales", column.c_str(), 0, u"v"), c.addValue) << c.columnLength;
        // ListContains reads the list variable "sales", so this checks whether Add entered the
        // column even when it returned 0.
        EXPECT_EQ(store.ListContains(u"sales", column.c_str()), c.columnLength < 39 ? 1 : 0) << c.columnLength;
    }
    DataStoreClass store;
    // A negative row, an empty column and an empty data set name are each refused.
    EXPECT_EQ(store.SetDataSetValue(u"t", u"a", -1, u"v"), 0);
    EXPECT_EQ(store.AddDataSetValue(u"t", u"", 0, u"v"), 0);
    EXPECT_EQ(store.AddDataSetValue(u"", u"a", 0, u"v"), 0);
    // Row 2147483646 is accepted and the count becomes 2147483647, the largest int32, so row + 1
    // is computed without overflow.
    EXPECT_EQ(store.SetDataSetValue(u"t", u"a", 2147483646, u"v"), 1);
    EXPECT_EQ(Var(store, u"#t"), "2147483647");
}

TEST(DataSetColumns, FirstRowFiveLeavesRowsZeroToFourEmpty)
{
    DataStoreClass store;
    // Values start at row 5, and "a,b" fills rows 5 and 6. The count is 5 + 2 = 7, and rows 0 to 4
    // get no cell variables.
    ASSERT_EQ(store.AddDataSetColumn(u"t", u"c", 5, u"a,b"), 1);
    EXPECT_EQ(store.GetDataSetRowCount(u"t"), 7);
    for (int row = 0; row < 5; row++) EXPECT_EQ(Cell(store, u"t", u"c", row), "<none>") << row;
    EXPECT_EQ(Cell(store, u"t", u"c", 5), "a");
    EXPECT_EQ(Cell(store, u"t", u"c", 6), "b");
    // A shorter column does not lower the count.
    ASSERT_EQ(store.AddDataSetColumn(u"t", u"d", 0, u"x"), 1);
    EXPECT_EQ(store.GetDataSetRowCount(u"t"), 7);
    EXPECT_EQ(Var(store, u"t"), "c,d");
}

// Shows how AddDataSetColumn splits its value list. Leading spaces are skipped and trailing ones
// kept. A double-quoted value may hold commas, and text after its closing quote is dropped up to
// the next comma. An empty list stores no rows and no count, so the count reads -1.
TEST(DataSetColumns, ValueReadingTable)
{
    struct Case {
        const char16_t* values;
        const char* cells[4];
        int count;
    };
    const Case cases[] = {
        {u"a,b,c", {"a", "b", "c", "<none>"}, 3},
        {u"  x , y", {"x ", "y", "<none>", "<none>"}, 2},  // not trimmed at the end
        {u"\"y,z\" ignored,w", {"y,z", "w", "<none>", "<none>"}, 2},
        {u"\x1f"
         u"a\"b\x1f,,",
         {"a\"b", "", "<none>", "<none>"},
         2},
        {u"", {"<none>", "<none>", "<none>", "<none>"}, -1},
    };
    for (const Case& c : cases) {
        DataStoreClass store;
        ASSERT_EQ(store.AddDataSetColumn(u"t", u"c", 0, c.values), 1) << U8(c.values);
        for (int row = 0; row < 4; row++) EXPECT_EQ(Cell(store, u"t", u"c", row), c.cells[row]) << U8(c.values);
        // The count is the number of values read, since each case starts at row 0.
        EXPECT_EQ(store.GetDataSetRowCount(u"t"), c.count) << U8(c.values);
    }
}

TEST(DataSetColumns, CellNameTooLongEndsTheValues)
{
    // "t$" and 42 characters: row 999,999 fits 51 characters, row 1,000,000
    // would need 52 and must not land in row 100,000.
    DataStoreClass store;
    // "t", "$" and 42 units make 44, so ".999999" reaches 51 and ".1000000" would be 52.
    std::u16string column = Repeat(u'c', 42);
    ASSERT_EQ(store.AddDataSetValue(u"t", column.c_str(), 0, u"keep"), 0);  // 1+42+12 > 51
    ASSERT_EQ(store.AddDataSetColumn(u"t", column.c_str(), 100000, u"early"), 1);
    // "a" lands in row 999998 and "b" in row 999999. "c" would need row 1000000, so reading stops
    // there and the count is 999999 + 1.
    ASSERT_EQ(store.AddDataSetColumn(u"t", column.c_str(), 999998, u"a,b,c,d"), 1);
    EXPECT_EQ(Cell(store, u"t", column.c_str(), 999998), "a");
    EXPECT_EQ(Cell(store, u"t", column.c_str(), 999999), "b");
    EXPECT_EQ(Cell(store, u"t", column.c_str(), 100000), "early");
    EXPECT_EQ(store.GetDataSetRowCount(u"t"), 1000000);
    // A negative first row is refused before anything is stored.
    EXPECT_EQ(store.AddDataSetColumn(u"t", u"c", -1, u"x"), 0);
}

// ListContains compares whole entries without case. "alp" and "eta" are only parts of entries and
// miss. "unit" and "price" hit, so the space inside "unit price" also separates entries here. An
// empty word, and a name with no variable, give 0.
TEST(DataSetLookups, ListContainsTable)
{
    struct Case {
        const char16_t* word;
        int result;
    };
    const Case cases[] = {
        {u"alpha", 1}, {u"ALPHA", 1}, {u"beta", 1},  {u"gamma", 1}, {u"unit price", 1},  {u"delta", 1}, {u"alp", 0},
        {u"eta", 0},   {u"", 0},      {u"price", 1}, {u"unit", 1},  {u"gamma,delta", 1}, {u"x", 0},
    };
    DataStoreClass store;
    ASSERT_EQ(store.SetVarString(u"list", u"alpha, beta,gamma,delta\tunit price"), 1);
    for (const Case& c : cases) EXPECT_EQ(store.ListContains(u"list", c.word), c.result) << U8(c.word);
    EXPECT_EQ(store.ListContains(u"missing", u"alpha"), 0);
}

TEST(DataSetLookups, ColumnNamesCountsAndCells)
{
    DataStoreClass store;
    // The trailing comma makes a fourth, empty column name, so the count is 4.
    ASSERT_EQ(store.SetVarString(u"t", u" a , unit price,c,"), 1);
    struct Case {
        int index;
        int result;
        const char* name;
    };
    // Names are trimmed (" a " reads "a"), but the inner space of "unit price" is kept. An index
    // past the end or below zero returns 0 and clears the buffer, which starts as "junk".
    const Case cases[] = {{0, 1, "a"}, {1, 1, "unit price"}, {2, 1, "c"}, {3, 1, ""}, {4, 0, ""}, {-1, 0, ""}};
    for (const Case& c : cases) {
        // 52 units hold a name of at most 51 units plus its terminator.
        char16_t name[52] = u"junk";
        EXPECT_EQ(store.GetDataSetColumnName(u"t", c.index, name), c.result) << c.index;
        EXPECT_EQ(U8(name), c.name) << c.index;
    }
    char16_t name[52];
    // A data set with no list variable returns -1, unlike a bad index on an existing one, which
    // returns 0.
    EXPECT_EQ(store.GetDataSetColumnName(u"missing", 0, name), -1);
    EXPECT_EQ(store.GetDataSetColumnCount(u"t"), 4);
    EXPECT_EQ(store.GetDataSetColumnCount(u"missing"), 0);

    // A cell is the variable named data set, "$", column and "." row, so column index 1 and row 2
    // find this value.
    ASSERT_EQ(store.SetVarString(u"t$unit price.2", u"9"), 1);
    EXPECT_EQ(U8(store.GetDataSetValueByIndex(u"t", 1, 2)), "9");
    // A row, column or negative row with no such variable reads as null.
    EXPECT_EQ(store.GetDataSetValueByIndex(u"t", 1, 1), nullptr);
    EXPECT_EQ(store.GetDataSetValueByIndex(u"t", 9, 2), nullptr);
    EXPECT_EQ(store.GetDataSetValue(u"t", u"unit price", -1), nullptr);
}

TEST(DataSetLookups, RowCounts)
{
    DataStoreClass store;
    EXPECT_EQ(store.GetDataSetRowCount(u"t"), -1);
    // A count variable that is not a number reads as -1, the same as a missing one.
    ASSERT_EQ(store.SetVarString(u"#t", u"many"), 1);
    EXPECT_EQ(store.GetDataSetRowCount(u"t"), -1);
    ASSERT_EQ(store.SetDataSetRowCount(u"t", 12), 1);
    EXPECT_EQ(Var(store, u"#t"), "12");
    EXPECT_EQ(store.GetDataSetRowCount(u"T"), 12);
    // The count lives in "#" plus the name, so a 51-unit name would need 52 units and is refused.
    EXPECT_EQ(store.SetDataSetRowCount(Repeat(u'n', 51).c_str(), 1), 0);  // #name would be 52
}

}  // namespace

namespace {

TEST(DataSetValues, ArgumentsHeldByTheStoreItself)
{
    // Small buffers: every write moves them, so arguments read from the store
    // must be copied before the first write.
    DataStoreClass store(2, 64);
    ASSERT_EQ(store.SetVarString(u"n", u"table"), 1);
    ASSERT_EQ(store.SetVarString(u"c", u"column"), 1);
    ASSERT_EQ(store.SetVarString(u"v", u"a value long enough to need a new place"), 1);
    // All three arguments point into the store's own value buffer, which this write moves. The
    // test passes only if they are read before the buffer changes.
    ASSERT_EQ(store.AddDataSetValue(store.GetVarString(u"n"), store.GetVarString(u"c"), 0, store.GetVarString(u"v")),
              1);
    EXPECT_EQ(Cell(store, u"table", u"column", 0), "a value long enough to need a new place");
    ASSERT_EQ(store.SetVarString(u"list", u"first value,second value,third value"), 1);
    ASSERT_EQ(store.AddDataSetColumn(store.GetVarString(u"n"), u"other", 0, store.GetVarString(u"list")), 1);
    EXPECT_EQ(Cell(store, u"table", u"other", 2), "third value");
    ASSERT_EQ(store.SetVarString(u"h", u"again: one, two, three, four"), 1);
    // With no name, the name is taken from the text before the colon, as the later check that the
    // name is "again" shows.
    ASSERT_EQ(store.DefineDataSet(nullptr, store.GetVarString(u"h")), 1);
    // Passes the store's own datasetname field as the name. The call replaces the column list of
    // "again" with "x" and keeps the name unchanged.
    ASSERT_EQ(store.DefineDataSet(store.datasetname, u"x"), 1);
    EXPECT_EQ(U8(store.datasetname), "again");
    EXPECT_EQ(Var(store, u"again"), "x");
}

}  // namespace
