// Defining data sets and filling them row by row.
#include <gtest/gtest.h>

#include <string>

#include "engine/data_store.h"
#include "data_set_test_cells.h"
#include "engine_test_text.h"

namespace {

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

TEST(DataSetDefine, HeaderNameAndColumnsAreLowerCased)
{
    DataStoreClass store;
    // The header's name before ':' wins over the argument "ignored". The name and the columns are
    // lower-cased, and the row counter starts at 0.
    ASSERT_EQ(store.DefineDataSet(u"ignored", u" Sales : Region, Price "), 1);
    EXPECT_EQ(U8(store.datasetname), "sales");
    EXPECT_EQ(store.datasetrow, 0);
    // The list is kept as written after the ':', only lower-cased.
    EXPECT_EQ(U8(store.GetVarString(u"sales")), " region, price ");
    EXPECT_EQ(store.GetDataSetColumnCount(u"SALES"), 2);
    EXPECT_EQ(store.GetDataSetRowCount(u"sales"), 0);
}

// The name comes from the header before ':' when there is one that is neither empty nor longer
// than 51 characters. Otherwise it comes from the argument. A refused definition returns 0, leaves
// datasetname empty and datasetrow -1.
TEST(DataSetDefine, NameRules)
{
    const std::u16string tooLong = Repeat(u'x', 52);
    struct Case {
        const char16_t* name;
        std::u16string header;
        int result;
        std::string defined;
    };
    const Case cases[] = {
        {u"Orders", u"a,b", 1, "orders"},  // no ':': the argument names it
        {nullptr, u"a,b", 0, ""},          // no name at all
        {u"", u"a,b", 0, ""},
        {nullptr, u"t:a", 1, "t"},
        {u"kept", u" :a", 1, "kept"},                    // empty header name: the argument
        {u"kept", Repeat(u'n', 52) + u":a", 1, "kept"},  // too long: the argument
        {nullptr, Repeat(u'n', 52) + u":a", 0, ""},
        {tooLong.c_str(), u"a", 0, ""},  // never cut into another name
        {nullptr, Repeat(u'n', 51) + u":a", 1, U8(Repeat(u'n', 51))},
    };
    for (const Case& c : cases) {
        DataStoreClass store;
        EXPECT_EQ(store.DefineDataSet(c.name, c.header.c_str()), c.result) << U8(c.header);
        EXPECT_EQ(U8(store.datasetname), c.defined) << U8(c.header);
        EXPECT_EQ(store.datasetrow, c.result ? 0 : -1) << U8(c.header);
    }
}

// Values are split at commas and trimmed of blanks, tabs and CR. A value opened by a double quote
// or by U+001F ends only at the same character. Text after the closing quote, up to the comma, is
// dropped, as in "x, y" ignored. Missing values create no cell. Values beyond the last column are
// ignored.
TEST(DataSetRows, ValueReadingTable)
{
    struct Case {
        const char16_t* row;
        const char* a;
        const char* b;
        const char* c;
    };
    const Case cases[] = {
        {u"1, 2, 3", "1", "2", "3"},
        {u"1,2,3,4", "1", "2", "3"},      // extra values ignored
        {u"1", "1", "<none>", "<none>"},  // missing values get no cell
        {u"1,", "1", "<none>", "<none>"},
        {u"1,,3", "1", "", "3"},
        {u"  spaced  ,\t 2 \r", "spaced", "2", "<none>"},
        {u"\"x, y\" ignored, 2", "x, y", "2", "<none>"},
        {u"\" padded \",2", "padded", "2", "<none>"},
        {u"\x1fx, \"y\x1f, 2", "x, \"y", "2", "<none>"},
        {u"\"a \\\" b\", 2", "a \\\" b", "2", "<none>"},  // an escaped quote does not close
        {u"\"open, 2", "open, 2", "<none>", "<none>"},    // unclosed: to the row's end
        // A double quote opens: the later U+001F does not close it.
        {u"\"a\x1f b\", \x1f"
         u"c\"d\x1f",
         "a\x1f b", "c\"d", "<none>"},
    };
    for (const Case& c : cases) {
        DataStoreClass store;
        ASSERT_EQ(store.DefineDataSet(u"t", u"a, b, c"), 1);
        EXPECT_EQ(store.AddDataSetRow(c.row), 1) << U8(c.row);
        EXPECT_EQ(Cell(store, u"t", u"a", 0), c.a) << U8(c.row);
        EXPECT_EQ(Cell(store, u"t", u"b", 0), c.b) << U8(c.row);
        EXPECT_EQ(Cell(store, u"t", u"c", 0), c.c) << U8(c.row);
        // Every one of these rows advances the counter to 1, even one that fills only column a.
        EXPECT_EQ(store.datasetrow, 1) << U8(c.row);
    }
}

// A column name too long to take cells still keeps its place in the column list, so the third
// value still lands in c. For the long column, no entry is ever created.
TEST(DataSetRows, LongColumnKeepsItsPositionWithoutCells)
{
    DataStoreClass store;
    std::u16string header = u"a, " + Repeat(u'l', 40) + u", c";
    ASSERT_EQ(store.DefineDataSet(u"sales", header.c_str()), 1);
    EXPECT_EQ(store.GetDataSetColumnCount(u"sales"), 3);
    ASSERT_EQ(store.AddDataSetRow(u"1, 2, 3"), 1);
    EXPECT_EQ(Cell(store, u"sales", u"a", 0), "1");
    EXPECT_EQ(Cell(store, u"sales", u"c", 0), "3");
    EXPECT_EQ(store.GetEntry((u"sales$" + Repeat(u'l', 40) + u".0").c_str()), nullptr);
}

TEST(DataSetRows, RefusedWithoutAColumnThatCanReceiveCells)
{
    DataStoreClass store;
    EXPECT_EQ(store.AddDataSetRow(u"1,2"), 0);  // nothing open
    // The header gives one column of 50 characters and two empty names, and none of them can take
    // a cell. Defining still succeeds, but adding a row returns 0.
    ASSERT_EQ(store.DefineDataSet(u"t", (Repeat(u'x', 50) + u", ,").c_str()), 1);
    EXPECT_EQ(store.AddDataSetRow(u"1,2"), 0);
    store.CloseDataSet();
    EXPECT_EQ(store.AddDataSetRow(u"1,2"), 0);
}

// A row with no value, only blanks and CR, does not advance the counter. While open, the count
// comes from the counter; "#t" is written only by CloseDataSet, which also resets datasetrow to -1
// and the name to empty.
TEST(DataSetRows, RowCountWhileOpenAndAfterClose)
{
    DataStoreClass store;
    ASSERT_EQ(store.DefineDataSet(u"t", u"a"), 1);
    store.AddDataSetRow(u"x");
    store.AddDataSetRow(u"  \r");  // no value: the row does not count
    store.AddDataSetRow(u"y");
    EXPECT_EQ(store.GetDataSetRowCount(u"T"), 2);
    EXPECT_EQ(store.GetVarString(u"#t"), nullptr);
    store.CloseDataSet();
    EXPECT_EQ(store.datasetrow, -1);
    EXPECT_EQ(U8(store.datasetname), "");
    EXPECT_EQ(U8(store.GetVarString(u"#t")), "2");
    EXPECT_EQ(store.GetDataSetRowCount(u"t"), 2);
    EXPECT_EQ(Cell(store, u"t", u"a", 1), "y");
}

// Blanks inside a column name are kept and only its ends are trimmed. The cell name therefore
// contains the blank, as in "t$unit price.0".
TEST(DataSetRows, ColumnWithInnerBlanksIsTrimmedAtTheEndsOnly)
{
    DataStoreClass store;
    ASSERT_EQ(store.DefineDataSet(u"t", u"id,  Unit Price  "), 1);
    ASSERT_EQ(store.AddDataSetRow(u"7, 9.5"), 1);
    EXPECT_EQ(U8(store.GetVarString(u"t$unit price.0")), "9.5");
    char16_t column[52];
    ASSERT_EQ(store.GetDataSetColumnName(u"t", 1, column), 1);
    EXPECT_EQ(U8(column), "unit price");
    EXPECT_EQ(U8(store.GetDataSetValueByIndex(u"t", 1, 0)), "9.5");
}

TEST(DataSetRows, CellNameTooLongIsRefusedNotCut)
{
    // name and column together 43 characters: the cell name reaches 51 at
    // row 999,999 and would need 52 at row 1,000,000.
    DataStoreClass store;
    std::u16string column = Repeat(u'c', 42);
    ASSERT_EQ(store.DefineDataSet(u"t", (column + u", s").c_str()), 1);
    // Setting datasetrow directly jumps to that row without writing the rows before it.
    store.datasetrow = 100000;
    ASSERT_EQ(store.AddDataSetRow(u"early, 1"), 1);
    store.datasetrow = 999999;
    ASSERT_EQ(store.AddDataSetRow(u"last, 2"), 1);
    // At row 1,000,000, "t$", 42 characters, '.' and 7 digits make 52. The long column's cell is
    // refused rather than shortened, and the row still counts.
    ASSERT_EQ(store.AddDataSetRow(u"beyond, 3"), 1);
    EXPECT_EQ(Cell(store, u"t", column.c_str(), 100000), "early");
    EXPECT_EQ(Cell(store, u"t", column.c_str(), 999999), "last");
    // The short column still receives its cell of row 1,000,000.
    EXPECT_EQ(Cell(store, u"t", u"s", 1000000), "3");
    // The counter has advanced past all three rows, to 1,000,001.
    EXPECT_EQ(store.datasetrow, 1000001);
}

TEST(DataSetRows, RowTextFromTheStoreItself)
{
    DataStoreClass store(2, 64);  // small buffers: every write moves them
    ASSERT_EQ(store.SetVarString(u"row", u"first value, second value, third value"), 1);
    ASSERT_EQ(store.DefineDataSet(u"t", u"a,b,c"), 1);
    // The row text points into the store's own buffer, which the cell writes may move. The third
    // value must still arrive whole.
    ASSERT_EQ(store.AddDataSetRow(store.GetVarString(u"row")), 1);
    EXPECT_EQ(Cell(store, u"t", u"c", 0), "third value");
}

// Defining a second data set first closes the open one. That writes "#one" as 1, and the new set
// starts with no rows.
TEST(DataSetRows, RedefiningClosesThePreviousDataSet)
{
    DataStoreClass store;
    ASSERT_EQ(store.DefineDataSet(u"one", u"a"), 1);
    store.AddDataSetRow(u"1");
    ASSERT_EQ(store.DefineDataSet(u"two", u"a"), 1);
    EXPECT_EQ(U8(store.GetVarString(u"#one")), "1");
    EXPECT_EQ(store.GetDataSetRowCount(u"two"), 0);
}

}  // namespace
