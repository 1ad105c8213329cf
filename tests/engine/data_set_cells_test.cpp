// The cells of data sets in the cell store: every road that reads a
// variable reaches them, writes and deletes by name land on them, and the
// names keep the rules of variables (case, 51 characters, one value a name).
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/data_store.h"
#include "foundation/data_marks.h"
#include "data_set_test_cells.h"
#include "engine_test_text.h"

namespace {

std::string Expand(DataStoreClass& store, const char16_t* text)
{
    MFileClass out(64);
    out.mcreate();
    store.Substitute(text, &out, 0, 0);
    return U8(TextOf(out));
}

// A store with the data set d (columns a, b) of three rows, from its text form.
void FillSales(DataStoreClass& store)
{
    ASSERT_EQ(store.CreateDataSetFromString(u"d", u"<a, b>\n1, one\n2.5, two\n-4, three\n"), 1);
    ASSERT_GE(store.cells.ColumnCount(), 2);
}

TEST(DataSetCells, EveryRoadReadsACell)
{
    DataStoreClass store;
    FillSales(store);
    EXPECT_EQ(store.entries.size / sizeof(datastoreentry), 2u);  // d and #d; the cells are no entries

    EXPECT_EQ(Var(store, u"d$b.1"), "two");
    uint32_t length = 0;
    ASSERT_NE(store.GetVarBin(u"d$b.1", &length), nullptr);
    EXPECT_EQ(length, 8u);  // three characters and the terminator
    const datastoreentry* entry = store.GetEntry(u"d$a.2");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(U8(entry->name), "d$a.2");
    EXPECT_EQ(entry->flags, 0u);
    double number = 0;
    EXPECT_EQ(store.GetVarDouble(u"d$a.1", &number), 1);
    EXPECT_EQ(number, 2.5);
    EXPECT_EQ(store.CheckName(u"{d$a.0}", 1), 1);
    EXPECT_EQ(store.CheckName(u"{d$a.3}", 1), 0);
    EXPECT_EQ(store.HasReference(u"x {d$b.0} y"), 1);

    EXPECT_EQ(Expand(store, u"{d$b.0}/{D$B.2}/{d$b.3}"), "one/three/{d$b.3}");
    EXPECT_EQ(Expand(store, u"{= d$a.1 * 2 + d$a.2 }"), "1");
    EXPECT_EQ(Cell(store, u"d", u"b", 2), "three");
    const char16_t* byIndex = store.GetDataSetValueByIndex(u"d", 1, 0);
    EXPECT_EQ(U8(byIndex), "one");
    EXPECT_EQ(store.GetDataSetRowCount(u"d"), 3);
    EXPECT_EQ(store.ListContains(u"d$b.2", u"three"), 1);
}

TEST(DataSetCells, NamesAreCaseInsensitiveAndExact)
{
    DataStoreClass store;
    FillSales(store);
    const struct {
        const char16_t* name;
        const char* text;
    } cases[] = {
        {u"D$A.0", "1"},       {u"d$B.1", "two"},      {u"D$a.2", "-4"},      {u"d$a.00", "<none>"},
        {u"d$a.01", "<none>"}, {u"d$a.+1", "<none>"},  {u"d$a.", "<none>"},   {u"d$a", "<none>"},
        {u"d$a.3", "<none>"},  {u"d$c.0", "<none>"},   {u"d$a.-1", "<none>"}, {u"d$a.99999999999", "<none>"},
        {u"dd$a.0", "<none>"}, {u"d$a.0.0", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Var(store, c.name), c.text) << U8(c.name);
}

TEST(DataSetCells, AVarOverwritesACellAndTheDataSetOverwritesAVar)
{
    DataStoreClass store;
    // A variable of a cell's name before the data set: the rows take its place.
    store.SetVarString(u"D$B.0", u"earlier");
    store.SetVarString(u"d$b.7", u"far");
    FillSales(store);
    EXPECT_EQ(Var(store, u"d$b.0"), "one");
    EXPECT_EQ(Var(store, u"d$b.7"), "far");  // no row wrote it
    EXPECT_EQ(store.DeleteVar(u"d$b.0"), 1);
    EXPECT_EQ(Var(store, u"d$b.0"), "<none>");  // no older value behind it
    EXPECT_EQ(store.DeleteVar(u"d$b.0"), 0);

    // A <Var> of a cell's name: shorter, longer, from outside, then the row API again.
    store.SetVarString(u"d$B.1", u"2");
    EXPECT_EQ(Cell(store, u"d", u"b", 1), "2");
    store.SetVarString(u"d$b.1", u"a much longer value");
    EXPECT_EQ(Cell(store, u"D", u"B", 1), "a much longer value");
    const std::u16string marked = std::u16string(u"x") + kDataMarkOpen + u"<q>" + kDataMarkClose;
    store.SetVarString(u"d$b.1", marked.c_str());
    EXPECT_EQ(Var(store, u"d$b.1"), "x<q>");
    EXPECT_EQ(store.DataSetValueIsOutside(u"d", u"b", 1), 1);
    EXPECT_EQ(store.GetEntry(u"d$b.1")->flags, kEntryOutsideData);
    EXPECT_EQ(Expand(store, u"{d$b.1}"), "x<q>");
    EXPECT_EQ(store.SetDataSetValue(u"d", u"b", 1, u"plain"), 1);
    EXPECT_EQ(store.DataSetValueIsOutside(u"d", u"b", 1), 0);
    EXPECT_EQ(Var(store, u"d$b.1"), "plain");
    store.SetVarString(u"d$b.1", nullptr);  // a null value deletes
    EXPECT_EQ(Cell(store, u"d", u"b", 1), "<none>");
    // Binary bytes are kept as they are.
    const uint8_t odd[3] = {'A', 0, 'B'};
    EXPECT_EQ(store.SetVar(u"d$a.0", odd, 3), 1);
    uint32_t length = 0;
    EXPECT_NE(store.GetVarBin(u"d$a.0", &length), nullptr);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(store.GetVarString(u"d$a.0"), nullptr);
}

TEST(DataSetCells, DeletingAndRedefiningADataSet)
{
    DataStoreClass store;
    FillSales(store);
    for (int row = 0; row < 3; row++) {
        EXPECT_EQ(store.DeleteVar((u"d$a." + std::u16string(1, char16_t(u'0' + row))).c_str()), 1);
        EXPECT_EQ(store.DeleteVar((u"D$B." + std::u16string(1, char16_t(u'0' + row))).c_str()), 1);
    }
    EXPECT_EQ(store.DeleteVar(u"d"), 1);
    EXPECT_EQ(store.DeleteVar(u"#d"), 1);
    EXPECT_EQ(store.GetDataSetColumnCount(u"d"), 0);
    EXPECT_EQ(store.GetDataSetRowCount(u"d"), -1);
    EXPECT_EQ(Cell(store, u"d", u"a", 0), "<none>");
    EXPECT_EQ(Expand(store, u"[{d$a.0}]"), "[{d$a.0}]");

    // Defined again with fewer rows: the rows given replace, the others stay,
    // as they would as variables.
    ASSERT_EQ(store.CreateDataSetFromString(u"d", u"<a>\nnew\n"), 1);
    FillSales(store);
    ASSERT_EQ(store.CreateDataSetFromString(u"d", u"<a>\nnew\n"), 1);
    EXPECT_EQ(Cell(store, u"d", u"a", 0), "new");
    EXPECT_EQ(Cell(store, u"d", u"a", 2), "-4");
    EXPECT_EQ(store.GetDataSetRowCount(u"d"), 1);
}

TEST(DataSetCells, RowsNearTheLimitAndFarRows)
{
    DataStoreClass store;
    // Far from the rows there are: an entry of its own, no reservation for the rows before.
    EXPECT_EQ(store.SetDataSetValue(u"d", u"a", INT_MAX - 1, u"last"), 1);
    EXPECT_EQ(Var(store, u"#d"), "2147483647");
    EXPECT_EQ(Var(store, u"d$a.2147483646"), "last");
    EXPECT_EQ(store.SetDataSetValue(u"d", u"a", INT_MAX, u"beyond"), 0);
    EXPECT_LT(store.cells.BytesReserved(), 4096u);
    EXPECT_EQ(store.SetDataSetValue(u"d", u"a", 0, u"first"), 1);
    EXPECT_EQ(store.SetDataSetValue(u"d", u"a", 1000, u"thousand"), 1);  // out of reach too
    EXPECT_EQ(Var(store, u"d$a.0"), "first");
    EXPECT_EQ(Var(store, u"d$a.1000"), "thousand");
    EXPECT_EQ(store.DeleteVar(u"d$a.2147483646"), 1);
    EXPECT_EQ(Var(store, u"d$a.2147483646"), "<none>");
    EXPECT_LT(store.cells.BytesReserved(), 4096u);

    // Filling a data set row by row up to the last row number there is.
    ASSERT_EQ(store.DefineDataSet(u"n", u"v"), 1);
    store.datasetrow = INT_MAX - 2;
    EXPECT_EQ(store.AddDataSetRow(u"x"), 1);
    EXPECT_EQ(store.AddDataSetRow(u"y"), 1);
    EXPECT_EQ(store.AddDataSetRow(u"z"), 1);  // the row stops advancing at INT_MAX
    EXPECT_EQ(store.AddDataSetRow(u"w"), 1);
    store.CloseDataSet();
    EXPECT_EQ(Var(store, u"#n"), "2147483647");
    EXPECT_EQ(Var(store, u"n$v.2147483645"), "x");
    EXPECT_EQ(Var(store, u"n$v.2147483646"), "y");
    EXPECT_EQ(Var(store, u"n$v.2147483647"), "w");
}

TEST(DataSetCells, NameLengthLimit)
{
    DataStoreClass store;
    // A registered column of 43 characters with its name: rows up to 7 digits fit in 51.
    const std::u16string column(41, u'c');
    ASSERT_EQ(store.DefineDataSet(u"n", column.c_str()), 1);
    store.datasetrow = 9999999 - 1;
    EXPECT_EQ(store.AddDataSetRow(u"fits"), 1);   // row 9999998: 51 characters
    EXPECT_EQ(store.AddDataSetRow(u"fits2"), 1);  // row 9999999
    EXPECT_EQ(store.AddDataSetRow(u"cut"), 1);    // row 10000000: 52 characters, no cell
    EXPECT_EQ(store.datasetrow, 10000000);
    store.CloseDataSet();
    const std::u16string prefix = u"n$" + column + u".";
    EXPECT_EQ(Var(store, (prefix + u"9999999").c_str()), "fits2");
    EXPECT_EQ(Var(store, (prefix + u"10000000").c_str()), "<none>");
    EXPECT_EQ(store.SetVarString((prefix + u"10000000").c_str(), u"x"), 0);  // refused, never cut

    // SetDataSetCell builds longer prefixes, up to a 51-character cell name.
    const std::u16string longColumn(47, u'L');
    EXPECT_EQ(store.SetDataSetCell(u"m", longColumn.c_str(), 0, u"v"), 1);
    EXPECT_EQ(Var(store, (u"M$" + longColumn + u".0").c_str()), "v");
    EXPECT_EQ(store.SetDataSetCell(u"m", longColumn.c_str(), 10, u"w"), 0);
}

TEST(DataSetCells, CopiesCarryTheCells)
{
    DataStoreClass store;
    FillSales(store);
    DataStoreClass copy;
    ASSERT_EQ(copy.CopyFrom(store), 1);
    EXPECT_EQ(Var(copy, u"d$b.2"), "three");
    copy.SetVarString(u"d$b.2", u"changed");
    EXPECT_EQ(Var(store, u"d$b.2"), "three");
    EXPECT_EQ(Var(copy, u"d$b.2"), "changed");
}

TEST(DataSetCells, DeferredVariableOfACellName)
{
    DataStoreClass store;
    FillSales(store);
    ASSERT_EQ(store.SetVarDeferred(u"d$a.0", u"stand-in"), 1);
    EXPECT_EQ(store.IsDeferred(u"d$a.0"), 1);
    EXPECT_EQ(Var(store, u"d$a.0"), "stand-in");
    EXPECT_EQ(store.IsDeferred(u"d$a.0"), 0);
    store.SetVarString(u"d$a.0", u"again");
    EXPECT_EQ(Var(store, u"d$a.0"), "again");
    EXPECT_EQ(store.DeleteVar(u"d$a.0"), 1);
    EXPECT_EQ(Var(store, u"d$a.0"), "<none>");
}

TEST(DataSetCells, ValueByValueRoadsUseTheCellStore)
{
    DataStoreClass store;
    ASSERT_EQ(store.AddDataSetColumn(u"Col", u"Price", 5, u"a,b"), 1);
    ASSERT_EQ(store.AddDataSetValue(u"col", u"price", 7, u"c"), 1);
    ASSERT_EQ(store.LoadXMLDataSet(u"x", u"item", u"", u"<r><item>1</item><item>2</item></r>"), 1);
    EXPECT_EQ(store.entries.size / sizeof(datastoreentry), 4u);  // two lists, two counts
    EXPECT_EQ(Var(store, u"col$price.6"), "b");
    EXPECT_EQ(Var(store, u"COL$PRICE.7"), "c");
    EXPECT_EQ(Var(store, u"col$price.4"), "<none>");
    EXPECT_EQ(store.GetDataSetRowCount(u"col"), 8);
    EXPECT_EQ(Var(store, u"x$item.1"), "2");
}

TEST(DataSetCells, ManyRowsCostLittleBeyondTheirText)
{
    DataStoreClass store;
    ASSERT_EQ(store.DefineDataSet(u"big", u"a,b,c"), 1);
    const int rows = 100000;
    for (int i = 0; i < rows; i++) store.AddDataSetRow(u"1,22,333");
    store.CloseDataSet();
    EXPECT_EQ(Var(store, u"big$c.99999"), "333");
    EXPECT_EQ(store.entries.size / sizeof(datastoreentry), 2u);
    EXPECT_LE(store.cells.BytesReserved(), uint64_t(rows) * 3 * 16);
}

}  // namespace
