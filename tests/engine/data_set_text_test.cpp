// The text form of data sets: headers, rows, quotes, comments and trimming.
#include <gtest/gtest.h>

#include <string>

#include "engine/data_store.h"
#include "data_set_test_cells.h"
#include "engine_test_text.h"

namespace {

// The header names the set because the name argument is null. The list variable keeps the text
// after ':', lower-cased, with its leading blank. The quoted value keeps its comma. The last line
// needs no newline, and the set is closed at the end, which writes "#sales".
TEST(DataSetText, HeaderWithNameAndQuotedRow)
{
    DataStoreClass store;
    ASSERT_EQ(store.CreateDataSetFromString(nullptr,
                                            u"<Sales: Region, Price>\n"
                                            u"north, 12\n"
                                            u"\"south, east\", 3"),
              1);
    EXPECT_EQ(Var(store, u"sales"), " region, price");
    EXPECT_EQ(Cell(store, u"sales", u"region", 0), "north");
    EXPECT_EQ(Cell(store, u"sales", u"price", 0), "12");
    EXPECT_EQ(Cell(store, u"sales", u"region", 1), "south, east");
    EXPECT_EQ(Cell(store, u"sales", u"price", 1), "3");
    EXPECT_EQ(Var(store, u"#sales"), "2");
    EXPECT_EQ(store.datasetrow, -1);  // closed at the end
}

// Every case is read back through data set t; the "T" case reaches it because names ignore case. A
// line whose first non-blank character is '#' is a comment, and blank lines are skipped. A header
// still counts without its closing '>'. A line that starts with a blank before '<' is a row, not a
// header.
TEST(DataSetText, LinesTable)
{
    struct Case {
        const char* what;
        const char16_t* name;
        const char16_t* text;
        const char* a0;
        const char* b0;
        const char* a1;
        const char* count;
    };
    const Case cases[] = {
        {"CR LF lines and trimming", u"t", u"<a,b>\r\n x , y \r\n1,2\r\n", "x", "y", "1", "2"},
        {"comments and blank lines", u"t", u"# first\n<a,b>\n\n   # indented\n  \t\nx,y\n#x,z\n1,2", "x", "y", "1",
         "2"},
        {"rows before any header are dropped", u"t", u"0,0\n<a,b>\nx,y", "x", "y", "<none>", "1"},
        {"no name: rows dropped", nullptr, u"<a,b>\nx,y", "<none>", "<none>", "<none>", "<none>"},
        {"U+001F quotes", u"t", u"<a,b>\n\x1fx,\"q\"\x1f, y", "x,\"q\"", "y", "<none>", "1"},
        {"header without closing bracket", u"t", u"<a,b\nx,y", "x", "y", "<none>", "1"},
        {"a row starting with a blank and '<' is a row", u"t", u"<a,b>\n <i>,y", "<i>", "y", "<none>", "1"},
        {"header only", u"t", u"<a,b>", "<none>", "<none>", "<none>", "0"},
        {"case of the values is kept", u"T", u"<A,B>\nMiXed,Up", "MiXed", "Up", "<none>", "1"},
    };
    for (const Case& c : cases) {
        DataStoreClass store;
        EXPECT_EQ(store.CreateDataSetFromString(c.name, c.text), 1) << c.what;
        EXPECT_EQ(Cell(store, u"t", u"a", 0), c.a0) << c.what;
        EXPECT_EQ(Cell(store, u"t", u"b", 0), c.b0) << c.what;
        EXPECT_EQ(Cell(store, u"t", u"a", 1), c.a1) << c.what;
        EXPECT_EQ(Var(store, u"#t"), c.count) << c.what;
    }
}

// Each header closes the data set before it. "<b>" has no ':', so it takes the argument's name:
// "first" ends with two rows and "fallback" with one.
TEST(DataSetText, SeveralHeadersMakeSeveralDataSets)
{
    DataStoreClass store;
    ASSERT_EQ(store.CreateDataSetFromString(u"fallback", u"<first:a>\n1\n2\n<b>\n3\n<second:c>\n4"), 1);
    EXPECT_EQ(Var(store, u"#first"), "2");
    EXPECT_EQ(Cell(store, u"fallback", u"b", 0), "3");
    EXPECT_EQ(Var(store, u"#fallback"), "1");
    EXPECT_EQ(Cell(store, u"second", u"c", 0), "4");
}

// A row before the first header never lands in a data set that was already open. That set is
// closed with a count of 0.
TEST(DataSetText, RowsBeforeTheHeaderNeverReachAnOpenDataSet)
{
    DataStoreClass store;
    ASSERT_EQ(store.DefineDataSet(u"open", u"a"), 1);
    ASSERT_EQ(store.CreateDataSetFromString(u"t", u"stray\n<a>\n2"), 1);
    EXPECT_EQ(Cell(store, u"open", u"a", 0), "<none>");
    EXPECT_EQ(Var(store, u"#open"), "0");
    EXPECT_EQ(Cell(store, u"t", u"a", 0), "2");
}

// The optional count receives the rows that reached no open data set. An indented header is a row,
// so it and the two lines after it make 3. With a null name, "<b>" opens nothing, so both of its
// rows count.
TEST(DataSetText, RowsThatMeetNoDataSetAreCounted)
{
    struct {
        const char16_t* name;
        const char16_t* text;
        uint32_t orphans;
    } cases[] = {
        {u"t", u"<a,b>\n1,2\n3,4", 0},
        {u"t", u"# comment\n\n<a>\n1", 0},
        {u"t", u"  <a,b>\n1,2\n3,4", 3},  // an indented header is a row
        {u"t", u"1,2\n<a,b>\n3,4", 1},
        {u"t", u"1\n2", 2},
        {nullptr, u"<first:a>\n1\n<b>\n2\n3", 2},  // a header that names no data set opens none
    };
    for (const auto& c : cases) {
        DataStoreClass store;
        // The 99 must be overwritten, so a count of 0 is really written.
        uint32_t orphans = 99;
        ASSERT_EQ(store.CreateDataSetFromString(c.name, c.text, &orphans), 1) << U8(c.text);
        EXPECT_EQ(orphans, c.orphans) << U8(c.text);
    }
}

TEST(DataSetText, TextHeldByTheStoreItself)
{
    // The source text lives in the store itself, and writing cells may move it while it is still
    // being read.
    DataStoreClass store(2, 64);  // small buffers: every write moves them
    ASSERT_EQ(store.SetVarString(u"source", u"<t:a,b>\nleft value,right value\nsecond,row"), 1);
    ASSERT_EQ(store.CreateDataSetFromString(nullptr, store.GetVarString(u"source")), 1);
    EXPECT_EQ(Cell(store, u"t", u"b", 0), "right value");
    EXPECT_EQ(Cell(store, u"t", u"a", 1), "second");
}

}  // namespace
