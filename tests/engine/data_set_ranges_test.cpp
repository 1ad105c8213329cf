// Row ranges of data sets and XML column specifications.
#include <gtest/gtest.h>

#include <string>

#include "engine/data_store.h"
#include "engine_test_text.h"

namespace {

// Each case runs against its own store, in which "sales" has three rows (0 to 2) and "empty" has
// none. A result of 1 means a range was found and first and last were clamped into the rows:
// "sales[1..3]" gives 1..2 and "sales[5]" gives 2..2. A result of 0 means refused, with name
// empty. A result of -1 means no range could be given, with name holding the trimmed text or the
// part before '['.
TEST(DataSetRange, RangesOfAThreeRowDataSet)
{
    struct Case {
        std::u16string text;
        int result;
        int first;
        int last;
        const char* name;
    };
    const Case cases[] = {
        {u"sales", 1, 0, 2, "sales"},
        {u"  SALES  ", 1, 0, 2, "SALES"},
        {u"sales[1..3]", 1, 1, 2, "sales"},
        {u"sales[5]", 1, 2, 2, "sales"},
        {u"sales[1]", 1, 1, 1, "sales"},
        {u"sales[2..]", 1, 2, 2, "sales"},
        {u"sales[..1]", 1, 0, 1, "sales"},
        {u"sales[0...1]", 1, 0, 1, "sales"},
        {u"sales[2..0]", 1, 0, 2, "sales"},  // reported smaller first
        {u" sales [ 1 .. 2 ] ", 1, 1, 2, "sales"},
        {u"sales[]", 1, 0, 0, "sales"},             // no number counts as 0
        {u"sales[-2000000000]", 1, 0, 0, "sales"},  // a negative first row is clamped
        {u"sales[-5..1]", 1, 0, 1, "sales"},
        {u"sales[1..-1]", 1, 1, 2, "sales"},
        {u"sales[+2]", 1, 2, 2, "sales"},
        {u"sales[2147483647]", 1, 2, 2, "sales"},
        {u"sales[-2147483648]", 1, 0, 0, "sales"},
        {u"sales[99999999999]", 0, 0, -1, ""},  // numbers that overflow are refused
        {u"sales[2147483648]", 0, 0, -1, ""},
        {u"sales[1..99999999999]", 0, 0, -1, ""},
        {u"[12]", 0, 0, -1, ""},     // '[' at the start
        {u"sales]", 0, 0, -1, ""},   // '[' missing
        {u"[1]", -1, 0, -1, "[1]"},  // too short for a range: a name
        {u"other[1]", -1, 0, -1, "other"},
        {u"empty", -1, 0, -1, "empty"},      // no rows
        {u"sales[1", -1, 0, -1, "sales[1"},  // no closing bracket: all a name
        {u"sales" + std::u16string(140, u' ') + u"[1]", 0, 0, -1, ""},
    };
    // A fresh store for each case, so no row count or cell from one case reaches the next.
    for (const Case& c : cases) {
        DataStoreClass store;
        ASSERT_EQ(store.SetDataSetRowCount(u"sales", 3), 1);
        ASSERT_EQ(store.SetDataSetRowCount(u"empty", 0), 1);
        // The 77s are only compared when the result is 1; refused or nameless cases may leave them
        // as they are.
        int first = 77, last = 77;
        // Room for a name of 51 characters and its terminator.
        char16_t name[52];
        EXPECT_EQ(store.ParseDataSetRange(c.text.c_str(), &first, &last, name), c.result) << U8(c.text);
        if (c.result == 1) {
            EXPECT_EQ(first, c.first) << U8(c.text);
            EXPECT_EQ(last, c.last) << U8(c.text);
        }
        // The name is checked in every case, so even a refusal must leave it written, as an empty
        // string.
        EXPECT_EQ(U8(name), c.name) << U8(c.text);
    }
}

// While the data set is open its rows so far count, though "#t" is not yet written. Before any
// row, "t" gives -1, as "empty" does. After two rows, "t[0..9]" clamps 9 to the last row, 1.
TEST(DataSetRange, OpenDataSetCountsItsRowsSoFar)
{
    DataStoreClass store;
    ASSERT_EQ(store.DefineDataSet(u"t", u"a"), 1);
    int first, last;
    char16_t name[52];
    EXPECT_EQ(store.ParseDataSetRange(u"t", &first, &last, name), -1);
    store.AddDataSetRow(u"1");
    store.AddDataSetRow(u"2");
    ASSERT_EQ(store.ParseDataSetRange(u"t[0..9]", &first, &last, name), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
}

// A spec has the form element#attribute=column, with blanks trimmed around each part. Without '=',
// the column is the whole spec before it, '#' included, so "price#cur" names its column
// "price#cur". Only a '#' before the '=' splits off an attribute. An empty spec still returns 1,
// with all three parts empty.
TEST(DataSetColumnSpec, FormsTable)
{
    struct Case {
        const char16_t* spec;
        const char* element;
        const char* attribute;
        const char* column;
    };
    const Case cases[] = {
        {u"name", "name", "", "name"},
        {u"  name  ", "name", "", "name"},
        {u"name=title", "name", "", "title"},
        {u"name = title", "name", "", "title"},
        {u"price#cur", "price", "cur", "price#cur"},
        {u"price#cur=currency", "price", "cur", "currency"},
        {u"price # cur = currency", "price", "cur", "currency"},
        {u"a=b#c", "a", "", "b#c"},  // a '#' after the '=' belongs to the column
        {u"", "", "", ""},
    };
    for (const Case& c : cases) {
        // Every output buffer is sized by kColumnSpecSize.
        char16_t element[DataStoreClass::kColumnSpecSize], attribute[DataStoreClass::kColumnSpecSize],
            column[DataStoreClass::kColumnSpecSize];
        EXPECT_EQ(DataStoreClass::ParseColumnSpec(c.spec, element, attribute, column), 1);
        EXPECT_EQ(U8(element), c.element) << U8(c.spec);
        EXPECT_EQ(U8(attribute), c.attribute) << U8(c.spec);
        EXPECT_EQ(U8(column), c.column) << U8(c.spec);
    }
}

}  // namespace
