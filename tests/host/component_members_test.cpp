// The component's members for templates, variables, frames and data sets,
// and their exception texts.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "foundation/mfile.h"
#include "host_test_support.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class ComponentMembersTest : public PageRequestTest {};

// Each row pairs a call with the exact text its exception must carry; the checks after the loop
// show neighbouring calls that succeed or return a neutral value instead.
TEST_F(ComponentMembersTest, ExceptionTexts)
{
    TestPage page;
    // vars.txt is written so that LoadVariableFile at the end has a file to read, while LoadVar
    // and LoadVars point at a file that is not there.
    std::ofstream(site + "/vars.txt") << "a=1\n";
    // Longer than the platform's longest path.
    const std::u16string unreachable = u"/" + std::u16string(KorvaneClass::kPathChars + 40, u'x') + u".mml";
    struct {
        const char* what;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {"Load unreachable", [&] { page.Load(unreachable); }, "Could not access media or template"},
        {"Load named unreachable", [&] { page.Load(unreachable, u"clip"); }, "Could not access media or template"},
        {"Template unreachable", [&] { page.Template(unreachable); }, "Could not access media or template"},
        {"Include unreachable", [&] { page.Include(unreachable); }, "Could not access media or template"},
        {"Load bad", [&] { page.Load(u"bad.mml"); }, "Could not load media or template"},
        {"Load named bad", [&] { page.Load(u"bad.mml", u"clip"); }, "Could not load media or template"},
        {"Include bad", [&] { page.Include(u"bad.mml"); }, "Could not load media or template"},
        {"set_Var long name", [&] { page.set_Var(std::u16string(52, u'a'), u"1"); }, "Variable name is too big"},
        {"Var long name", [&] { page.Var[std::u16string(60, u'b')] = u"1"; }, "Variable name is too big"},
        {"set_Var empty name", [&] { page.set_Var(u"", u"1"); }, "Variable name is empty"},
        {"set_Var blank name", [&] { page.set_Var(u" \t ", u"1"); }, "Variable name is empty"},
        {"Var empty name", [&] { page.Var[u""] = u"1"; }, "Variable name is empty"},
        {"delete empty name", [&] { page.set_Var(u"", nullptr); }, "Variable name is empty"},
        {"request field empty name", [&] { page.SetRequestVar(u"{}", "x"); }, "Variable name is empty"},
        {"LoadVar missing", [&] { page.LoadVar(u"missing.txt"); }, "Could not access variables file"},
        {"LoadVars missing", [&] { page.LoadVars(u"missing.txt"); }, "Could not access variables file"},
        {"MakeDataSet", [&] { page.MakeDataSet(u"", u""); }, "Columns parameter must be comma-separated"},
        {"GetDataSetRowCount", [&] { page.GetDataSetRowCount(u"nothing"); }, "DataSet not found"},
        {"GetDataSetValue", [&] { page.GetDataSetValue(u"nothing", u"x", 0); }, "Could not retrieve DataSet value"},
        {"Script", [&] { page.Script(u"x = (;"); }, "Script Compilation Error"},
    };
    // The what label is streamed only when a check fails, naming the row whose text differed.
    for (const auto& c : cases) EXPECT_EQ(c.text, Thrown(c.call)) << c.what;
    EXPECT_TRUE(page.LoadVariableFile(u"vars.txt"));
    EXPECT_EQ(u"1", page.getVar(u"a"));
    // A missing data set gives a column count of 0, whereas asking for the row count of the same
    // name throws.
    EXPECT_EQ(0, page.GetDataSetColumnCount(u"nothing"));
}

// Template returns the path it was given, and Create hands its text to the parser unchanged, as
// LastParsedText shows.
TEST_F(ComponentMembersTest, TemplateRemembersItsText)
{
    std::ofstream(site + "/movie.mml") << "<Media/>";
    TestPage page;
    page.Template(u"movie.mml");
    EXPECT_EQ(u"movie.mml", page.Template());
    EXPECT_TRUE(page.Include(u"movie.mml"));
    EXPECT_TRUE(page.Create(u"<Frame/>"));
    EXPECT_EQ(u"<Frame/>", LastParsedText());
}

TEST_F(ComponentMembersTest, VariablesThroughTheIndexers)
{
    TestPage page;
    page.Var[u"greeting"] = u"hello";
    // Names are matched without regard to case: greeting written through Var reads back as
    // GREETING.
    EXPECT_EQ(u"hello", page.getVar(u"GREETING"));
    EXPECT_EQ(u"hello", std::u16string(page.Variable[u"greeting"]));
    // Assigning nullptr through either indexer removes the value, as set_Var with nullptr does
    // below; a removed or never-set name reads as the empty string.
    page.Variable[u"greeting"] = nullptr;
    EXPECT_EQ(u"", page.Var[u"greeting"].Value());
    page.set_Var(u"x", u"1");
    page.set_Var(u"x", nullptr);
    EXPECT_EQ(u"", page.getVar(u"x"));
    EXPECT_EQ(u"", page.getVar(u"never.set"));
}

TEST_F(ComponentMembersTest, ShowFrameAddsAtLeastOneFrame)
{
    TestPage page;
    int frames = page.NumFrames();
    // Counts of 0 and below still add one frame each, and no argument adds one, so the three calls
    // add 3; ShowFrame(2) then adds 2 more, for 5 in all.
    EXPECT_TRUE(page.ShowFrame(0));
    EXPECT_TRUE(page.ShowFrame(-3));
    EXPECT_TRUE(page.ShowFrame());
    EXPECT_EQ(frames + 3, page.NumFrames());
    EXPECT_TRUE(page.ShowFrame(2));
    EXPECT_EQ(frames + 5, page.NumFrames());
    page.Frame(1);
    EXPECT_EQ(1, page.Frame());
}

TEST_F(ComponentMembersTest, WithoutEngineMembersReturnTheirEmptyResults)
{
    TestPage page;
    // Dispose drops the engine; each member then returns false, empty or 0 rather than throwing,
    // and set_Var neither throws nor sets LastError.
    page.Dispose();
    EXPECT_EQ(nullptr, page.Engine());
    EXPECT_FALSE(page.Load(u"missing.mml"));
    EXPECT_FALSE(page.Generate());
    EXPECT_TRUE(page.GenerateToMemory().empty());
    EXPECT_FALSE(page.ShowFrame());
    EXPECT_FALSE(page.Reset());
    EXPECT_EQ(u"", page.getVar(u"media.width"));
    page.set_Var(u"a", u"1");
    EXPECT_EQ(0, page.LastError());
    EXPECT_EQ(0, page.NumFrames());
}

TEST_F(ComponentMembersTest, VersionTexts)
{
    TestPage page;
    EXPECT_EQ(u"1.0.500", page.Version.ToString());
    EXPECT_EQ(u"1.0.500", page.Version.Assembly());
    // BaseCore is the core version written with commas and spaces, and system.version gives the
    // core version 7.0.500 rather than the component's 1.0.500.
    EXPECT_EQ(u"7, 0, 500", page.Version.BaseCore());
    EXPECT_EQ(u"7.0.500", page.Version.KorvaneCore());
    EXPECT_EQ(u"1.0.500", page.Version.Product());
    EXPECT_EQ(0u, page.Info().find(u"Version: 1.0.500<br/>\n<br/>\n<br/>\n"));
    EXPECT_EQ(u"7.0.500", page.getVar(u"system.version"));
}

TEST_F(ComponentMembersTest, HttpGetNeverThrows)
{
    TestPage page;
    // Whatever becomes of a fetch from port 1, the results are empty text and an empty array,
    // never an exception.
    EXPECT_EQ(u"", page.HTTPGet(u"http://127.0.0.1:1/nothing"));
    EXPECT_TRUE(page.HTTPGetArray(u"http://127.0.0.1:1/nothing").empty());
}

TEST_F(ComponentMembersTest, OnInitReadsTheRequestOnce)
{
    TestPage page;
    // OnInit after the page has set media.query leaves the page's value in place rather than
    // taking the request's query again.
    page.set_Var(u"media.query", u"changed");
    page.OnInit();
    EXPECT_EQ(u"changed", page.getVar(u"media.query"));
}

// ------------------------------------------------------------ data sets

TEST_F(ComponentMembersTest, DataTableCellsArriveWhole)
{
    TestPage page;
    DataTable table(u"sales");
    table.AddColumn(u"name");
    table.AddColumn(u"price");
    table.AddColumn(u"open");
    // The cells hold a comma, a double, a bool, a string wrapped in 0x1F with a quote, an int and
    // an empty cell. Each must read back as its text, with separators and quotes untouched.
    table.AddRow({DataCell(u"a,b"), DataCell(3.5), DataCell(true)});
    table.AddRow({DataCell(u"\x1f"
                           u"quoted\""
                           u"\x1f"),
                  DataCell(12), DataCell()});
    ASSERT_TRUE(page.DataSetFromDataTable(table));
    EXPECT_EQ(2, page.GetDataSetRowCount(u"sales"));
    EXPECT_EQ(3, page.GetDataSetColumnCount(u"sales"));
    EXPECT_EQ(u"a,b", page.GetDataSetValue(u"sales", u"name", 0));
    EXPECT_EQ(u"3.5", page.GetDataSetValue(u"sales", u"price", 0));
    // A true cell reads back as True with a capital, 3.5 as 3.5, 12 as 12, and an empty cell as
    // the empty string.
    EXPECT_EQ(u"True", page.GetDataSetValue(u"sales", u"open", 0));
    EXPECT_EQ(
        u"\x1f"
        u"quoted\""
        u"\x1f",
        page.GetDataSetValue(u"sales", u"name", 1));
    EXPECT_EQ(u"12", page.GetDataSetValue(u"sales", u"price", 1));
    EXPECT_EQ(u"", page.GetDataSetValue(u"sales", u"open", 1));
    // A later template operation closes nothing that would lose the rows.
    page.Create(u"<Frame/>");
    EXPECT_EQ(2, page.GetDataSetRowCount(u"sales"));
}

TEST_F(ComponentMembersTest, DataViewShowsItsRowsInItsOrder)
{
    TestPage page;
    DataTable table(u"people");
    table.AddColumn(u"name");
    table.AddColumn(u"age");
    table.AddRow({DataCell(u"cleo"), DataCell(31)});
    table.AddRow({DataCell(u"ann"), DataCell(17)});
    table.AddRow({DataCell(u"bob"), DataCell(45)});
    DataView view(&table);
    // The filter drops ann, aged 17, and the sort by name puts bob before cleo. The data set
    // therefore gets 2 rows in the view's order, not the table's.
    view.SetRowFilter([](const DataRow& row) { return row[1].ToString() != u"17"; });
    view.SetSort(u"name");
    ASSERT_TRUE(page.DataSetFromDataView(view, u"adults"));
    EXPECT_EQ(2, page.GetDataSetRowCount(u"adults"));
    EXPECT_EQ(u"bob", page.GetDataSetValue(u"adults", u"name", 0));
    EXPECT_EQ(u"cleo", page.GetDataSetValue(u"adults", u"name", 1));
}

TEST_F(ComponentMembersTest, DataSetConvertsEveryTable)
{
    TestPage page;
    DataSet set;
    DataTable& first = set.AddTable(u"one");
    first.AddColumn(u"x");
    first.AddRow({DataCell(u"1")});
    DataTable& second = set.AddTable(u"two");
    second.AddColumn(u"y");
    second.AddRow({DataCell(u"2")});
    second.AddRow({DataCell(u"3")});
    // Each table of the set becomes a data set under its own name: one with 1 row and two with 2.
    ASSERT_TRUE(page.DataSetFromDataSet(set));
    EXPECT_EQ(1, page.GetDataSetRowCount(u"one"));
    EXPECT_EQ(2, page.GetDataSetRowCount(u"two"));
}

TEST_F(ComponentMembersTest, TablesOfADataSetStayWhereTheyAreAsMoreAreAdded)
{
    // A page fills its tables after making all of them, and keeps views of
    // them: neither may move when the next table is added.
    TestPage page;
    DataSet set;
    DataTable& first = set.AddTable(u"first");
    DataView view(&first);
    for (int i = 0; i < 20; i++) set.AddTable(u"more" + std::u16string(1, char16_t(u'a' + i)));
    first.AddColumn(u"name");
    first.AddRow({DataCell(u"ada")});
    first.AddRow({DataCell(u"bo")});
    // The view is converted after rows were added through the reference, so it sees ada and bo,
    // with bo at row 1.
    ASSERT_TRUE(page.DataSetFromDataView(view, u"viewed"));
    ASSERT_TRUE(page.DataSetFromDataSet(set));
    EXPECT_EQ(2, page.GetDataSetRowCount(u"first"));
    EXPECT_EQ(u"bo", page.GetDataSetValue(u"viewed", u"name", 1));
}

TEST_F(ComponentMembersTest, TableAdaptersReportFailures)
{
    TestPage page;
    DataTable unnamed;
    unnamed.AddColumn(u"x");
    // A table with no name fails with the same text as MakeDataSet given no columns.
    EXPECT_EQ("Columns parameter must be comma-separated", Thrown([&] { page.DataSetFromDataTable(unnamed); }));
    DataTable wide(u"table");
    wide.AddColumn(std::u16string(48, u'c'));
    wide.AddRow({DataCell(u"v")});
    // A column name of 48 characters is refused when its value is set.
    EXPECT_EQ("Error setting value", Thrown([&] { page.DataSetFromDataTable(wide); }));
    // A cell name within the limit is stored, however little room is left.
    DataTable narrow(u"customers");
    // This name is 31 characters long and is stored under exactly that name.
    narrow.AddColumn(u"preferred_contact_method_code_x");
    narrow.AddRow({DataCell(u"email")});
    ASSERT_TRUE(page.DataSetFromDataTable(narrow));
    EXPECT_EQ(u"email", page.GetDataSetValue(u"customers", u"preferred_contact_method_code_x", 0));
    DataSet set;
    // An empty table name inside a DataSet fails the same way as the unnamed DataTable above.
    set.AddTable(u"");
    set.Tables()[0].AddColumn(u"x");
    EXPECT_EQ("Columns parameter must be comma-separated", Thrown([&] { page.DataSetFromDataSet(set); }));
}

TEST_F(ComponentMembersTest, DataSetFromStringForwards)
{
    TestPage page;
    // The data set takes its name and columns from the header line <fruit:name,colour>, not from
    // the second argument, and a quoted field keeps its comma.
    ASSERT_TRUE(page.DataSetFromString(u"<fruit:name,colour>\napple,red\n\"kiwi, gold\",green\n", u"ignored"));
    EXPECT_EQ(2, page.GetDataSetRowCount(u"fruit"));
    EXPECT_EQ(u"kiwi, gold", page.GetDataSetValue(u"fruit", u"name", 1));
    // Adding a value at row index 2, one past the last row, makes a third row.
    ASSERT_TRUE(page.AddDataSetValue(u"fruit", u"name", 2, u"fig"));
    EXPECT_EQ(3, page.GetDataSetRowCount(u"fruit"));
}

TEST_F(ComponentMembersTest, InjectDataQuotesItsNames)
{
    TestPage page;
    page.set_Var(u"x", u"EXPANDED");
    // The names go into single-quoted attributes. The apostrophe, double quote and angle brackets
    // become entities and the brace gets a backslash, so the variable x is not expanded into them.
    ASSERT_TRUE(page.InjectData(u"a'b{x}", u"clip\"<1>"));
    std::u16string markup = LastParsedText();
    EXPECT_EQ(u"<InjectData dataset='a&apos;b\\{x}' instance='clip&quot;&lt;1&gt;'/>", markup);
    // The expansion the markup road applies leaves the names as given.
    MFileClass expanded;
    // The environment's substitution drops the backslash and leaves {x} as written, instead of
    // putting EXPANDED in its place.
    page.Engine()->GetEnvironment()->Substitute(markup.c_str(), &expanded, 1);
    EXPECT_EQ(u"<InjectData dataset='a&apos;b{x}' instance='clip&quot;&lt;1&gt;'/>",
              std::u16string(reinterpret_cast<const char16_t*>(expanded.mgetstartpointer())));
    ASSERT_TRUE(page.InjectData(u"sales", u"chart", u"7&8"));
    // The optional third argument becomes an id attribute, with & written as &amp;.
    EXPECT_EQ(u"<InjectData dataset='sales' instance='chart' id='7&amp;8'/>", LastParsedText());
}

}  // namespace
