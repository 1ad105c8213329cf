// The XML form of data sets: row tags and column specifications.
#include <gtest/gtest.h>

#include <string>

#include "engine/data_store.h"
#include "data_set_test_cells.h"
#include "engine_test_text.h"

namespace {

// Both "item" and "Item" are row elements, and the note between them is not, so two rows are read.
constexpr const char16_t* kItems =
    u"<?xml version=\"1.0\"?>\n"
    u"<catalog>\n"
    u"  <item><name>Tea</name><price cur=\"EUR\">3</price></item>\n"
    u"  <note>not a row</note>\n"
    u"  <Item><name> Coffee &amp; milk </name><price cur=\"USD\">4</price></Item>\n"
    u"</catalog>\n";

TEST(DataSetXML, ElementsAndAttributesBySpecification)
{
    DataStoreClass store;
    // In the specification, a plain element name reads that element's text. "#cur" reads the
    // attribute cur of the element price, and "=currency" names the column.
    ASSERT_EQ(store.LoadXMLDataSet(u"menu", u"item", u"name, price#cur=currency", kItems), 1);
    EXPECT_EQ(Var(store, u"menu"), "name,currency");
    EXPECT_EQ(Cell(store, u"menu", u"name", 0), "Tea");
    EXPECT_EQ(Cell(store, u"menu", u"currency", 0), "EUR");
    // The element text is trimmed and "&amp;" is decoded.
    EXPECT_EQ(Cell(store, u"menu", u"name", 1), "Coffee & milk");
    EXPECT_EQ(Cell(store, u"menu", u"currency", 1), "USD");
    EXPECT_EQ(Var(store, u"#menu"), "2");
}

TEST(DataSetXML, SpecificationFormsTable)
{
    struct Case {
        const char16_t* spec;
        const char16_t* column;
        const char* row0;
        const char* row1;
    };
    // Without "=", the column is named by the trimmed specification itself, "price#cur" included.
    // A missing element or attribute leaves no cell in either row.
    const Case cases[] = {
        {u"name", u"name", "Tea", "Coffee & milk"},
        {u" name = title ", u"title", "Tea", "Coffee & milk"},
        {u"price", u"price", "3", "4"},
        {u"price#cur", u"price#cur", "EUR", "USD"},
        {u"price#cur=currency", u"currency", "EUR", "USD"},
        {u"price#missing", u"price#missing", "<none>", "<none>"},
        {u"absent", u"absent", "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        DataStoreClass store;
        // The row tag "ITEM" matches the rows without case.
        ASSERT_EQ(store.LoadXMLDataSet(u"menu", u"ITEM", c.spec, kItems), 1) << U8(c.spec);
        EXPECT_EQ(Cell(store, u"menu", c.column, 0), c.row0) << U8(c.spec);
        EXPECT_EQ(Cell(store, u"menu", c.column, 1), c.row1) << U8(c.spec);
    }
}

TEST(DataSetXML, RowTextWithoutSpecifications)
{
    DataStoreClass store;
    // The empty element <item/> gives an empty cell, not a missing one, and "&lt;" is decoded and
    // the text trimmed. The <item> after </list> is not a sibling of the first row, so it is not
    // read.
    ASSERT_EQ(store.LoadXMLDataSet(u"fruit", u"item", nullptr,
                                   u"<doc><head/><body><list>"
                                   u"<item>apple</item><item/><ITEM> pear &lt;3 </ITEM>"
                                   u"</list><item>outside</item></body></doc>"),
              1);
    // The column is named as the first row element spells it.
    EXPECT_EQ(Var(store, u"fruit"), "item");
    EXPECT_EQ(Cell(store, u"fruit", u"item", 0), "apple");
    EXPECT_EQ(Cell(store, u"fruit", u"item", 1), "");
    EXPECT_EQ(Cell(store, u"fruit", u"item", 2), "pear <3");
    // Rows are siblings of the first one: the list's end ends them.
    EXPECT_EQ(Cell(store, u"fruit", u"item", 3), "<none>");
    EXPECT_EQ(Var(store, u"#fruit"), "3");
}

// An empty or blank specification list reads the same way as no list: one column of row texts.
TEST(DataSetXML, EmptySpecificationListReadsTheRowTexts)
{
    for (const char16_t* specs : {u"", u"  "}) {
        DataStoreClass store;
        ASSERT_EQ(store.LoadXMLDataSet(u"t", u"v", specs, u"<r><v>1</v><v>2</v></r>"), 1);
        EXPECT_EQ(Cell(store, u"t", u"v", 1), "2");
    }
}

TEST(DataSetXML, SpecificationsStayInsideTheirRow)
{
    DataStoreClass store;
    // Row 1 is <row/>, which counts as a row with no cells, so four rows are counted.
    ASSERT_EQ(store.LoadXMLDataSet(u"t", u"row", u"a,b#x",
                                   u"<rows><row><a>1</a></row>"
                                   u"<row/>"
                                   u"<row><b>no attribute</b><b x=\"2\"/><a/></row>"
                                   u"<row><a>4</a><b x='5'>t</b></row></rows>"),
              1);
    EXPECT_EQ(Cell(store, u"t", u"a", 0), "1");
    EXPECT_EQ(Cell(store, u"t", u"b#x", 0), "<none>");  // not taken from a later row
    EXPECT_EQ(Cell(store, u"t", u"a", 1), "<none>");
    // In row 2, the first b has no x attribute, so the second b gives the value.
    EXPECT_EQ(Cell(store, u"t", u"b#x", 2), "2");  // the first b that has the attribute
    EXPECT_EQ(Cell(store, u"t", u"a", 2), "");
    EXPECT_EQ(Cell(store, u"t", u"a", 3), "4");
    EXPECT_EQ(Cell(store, u"t", u"b#x", 3), "5");
    EXPECT_EQ(Var(store, u"#t"), "4");
}

TEST(DataSetXML, Refusals)
{
    DataStoreClass store;
    // An empty or null row tag, or null XML text, returns 0.
    EXPECT_EQ(store.LoadXMLDataSet(u"t", u"", nullptr, u"<a>1</a>"), 0);
    EXPECT_EQ(store.LoadXMLDataSet(u"t", nullptr, nullptr, u"<a>1</a>"), 0);
    EXPECT_EQ(store.LoadXMLDataSet(u"t", u"a", nullptr, nullptr), 0);
    // No row element: nothing stored, still a success.
    EXPECT_EQ(store.LoadXMLDataSet(u"t", u"row", nullptr, u"<a>1</a>"), 1);
    EXPECT_EQ(store.GetVarString(u"t"), nullptr);
}

// DefineDataSet leaves "t" open. LoadXMLDataSet closes it before loading, so datasetrow reads -1
// afterwards.
TEST(DataSetXML, ClosesTheOpenDataSetFirst)
{
    DataStoreClass store;
    ASSERT_EQ(store.DefineDataSet(u"t", u"a"), 1);
    ASSERT_EQ(store.LoadXMLDataSet(u"t", u"a", nullptr, u"<r><a>1</a><a>2</a></r>"), 1);
    EXPECT_EQ(Var(store, u"#t"), "2");
    EXPECT_EQ(store.datasetrow, -1);
}

}  // namespace
