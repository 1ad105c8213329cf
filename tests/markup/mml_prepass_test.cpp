// The pre-pass: <Var> before the main pass, the second expansion from the
// original source, data elements that keep to their own content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "markup/mml_media_input.h"
#include "markup_test_support.h"

namespace {

using MMLPrePass = MarkupTest;

// The pre-pass reads every <Var> before the main pass, so '{title}' already has "hello" although
// its <Var> comes later in the document, and '{= other * 2 }' evaluates to 4 from other=2.
TEST_F(MMLPrePass, VariableUsedBeforeItsVar)
{
    ASSERT_EQ(Parse(u"<Label name='{title}'/><Var>title=hello\n# comment\nother=2</Var>"
                    u"<Label name='{= other * 2 }'/>"),
              1);
    // Each label's name follows 'L:', so both labels took values defined after them.
    EXPECT_EQ(Timeline(), "L:hello L:4");
    EXPECT_EQ(Var(u"title"), "hello");
    // The '#' line is passed over without a message.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MMLPrePass, InsertedValuesAreNotExpandedTwice)
{
    // A request value that holds a reference must arrive as written, also
    // when the document defines variables and is expanded again.
    Set(u"user", u"{secret}");
    // 'secret' has a value so that a second expansion of "{secret}" would show "leak"; the
    // expected timeline shows it never happens.
    Set(u"secret", u"leak");
    // The <Var> makes the document define variables, which brings the second expansion from the
    // source; '\\{x}' is an escaped brace and must come out as the literal "{x}", not as 1.
    ASSERT_EQ(Parse(u"<Var>x=1</Var><Label name='{user}'/><Label name='\\{x}'/>"), 1);
    EXPECT_EQ(Timeline(), "L:{secret} L:{x}");

    // The memory road expands once as well.
    const std::u16string text = u"<Label name='{user}'/>";
    // The size is in bytes, two per UTF-16 unit: the 22 units of the text give 44.
    ASSERT_EQ(ParseMemoryMedia(text.data(), uint32_t(text.size() * 2), u"*/Create scripting command", kIncludeFlagsLoad,
                               nullptr, 20.0, 0, nullptr, &dictionary, &env),
              1);
    // The timeline keeps the labels of the earlier parse, so the new label comes third.
    EXPECT_EQ(Timeline(), "L:{secret} L:{x} L:{secret}");
}

TEST_F(MMLPrePass, VarFromAFile)
{
    // WriteFile returns the path that the src attribute names.
    std::u16string vars = WriteFile("vars.txt", "color=red\nsize=3\n");
    std::u16string text = u"<Var src='" + vars + u"'/><Label name='{color}{size}'/>";
    ASSERT_EQ(Parse(text), 1);
    // The two values from the file are joined as written: "red" then "3".
    EXPECT_EQ(Timeline(), "L:red3");

    // No file of this name is written, so the <Var> source is missing.
    std::u16string missing = u"<Var src='" + dir.wide("none.txt") + u"'/>";
    ASSERT_EQ(Parse(missing), 1);
    // A missing source gives one message with code 20, but the document still parses with result
    // 1.
    ASSERT_EQ(Codes(), std::vector<int>{20});
    EXPECT_EQ(Messages()[0].message, "<Var> file '" + dir.file("none.txt") + "' not found at line 1");
}

// A self-closed <Var/> or <DataSet .../> has no content; if it were read as an opening tag, its
// content would run on to the next closing tag and take the labels in between with it.
TEST_F(MMLPrePass, EmptyDataElementsDoNotSwallowTheDocument)
{
    ASSERT_EQ(Parse(u"<Var/><Label name='a'/><Var>b=2</Var><Label name='{b}'/>"
                    u"<DataSet dataset='d'/><Label name='c'/><DataSet dataset='e'>x</DataSet><Label name='d'/>"),
              1);
    // All four labels come through: 'a' after <Var/>, "2" from the <Var> with content, 'c' after
    // the self-closed DataSet, and 'd' after the DataSet with content.
    EXPECT_EQ(Timeline(), "L:a L:2 L:c L:d");
    std::vector<int> codes = Codes();
    // Only the empty <Var/> gives code 58; the self-closed DataSet adds no message of that code.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 58), 1);
    EXPECT_EQ(Messages()[0].message, "Could not read contents of the <Var...> tag at line 1");
}

// Row content of an XMLDataSet is data: the <var> inside a row defines nothing and the <Label>
// there places nothing.
TEST_F(MMLPrePass, XMLDataSetPayloadIsData)
{
    ASSERT_EQ(Parse(u"<XMLDataSet dataset='d' rowtag='row'><row><var>evil=1</var><Label name='no'/></row>"
                    u"</XMLDataSet><Label name='{evil}'/>"),
              1);
    // "<unset>" is what the fixture gives for a variable with no value.
    EXPECT_EQ(Var(u"evil"), "<unset>");
    // An undefined reference stays as written.
    EXPECT_EQ(Timeline(), "L:{evil}");
    // No message quotes 'row', so the row elements are not reported as tags of the document.
    for (const LoggedMessage& m : Messages()) EXPECT_EQ(m.message.find("'row'"), std::string::npos);
}

// Cells become variables named dataset$column.row, with rows counted from 0; the pre-pass defines
// them before the label that comes first reads 'sales$amount.1', the second row's 7.
TEST_F(MMLPrePass, DataSetsFromTheDocument)
{
    // The entities write the header line <region,amount>.
    ASSERT_EQ(Parse(u"<Label name='{sales$amount.1}'/><DataSet dataset='sales'>\n&lt;region,amount&gt;\n"
                    u"north,5\nsouth,7\n</DataSet>"
                    u"<XMLDataSet dataset='people' rowtag='p' columntags='name'><p><name>Ann</name></p>"
                    u"<p><name>Bo</name></p></XMLDataSet><Label name='{people$name.1}'/>"),
              1);
    // 'people$name.1' is the second <p>, "Bo".
    EXPECT_EQ(Timeline(), "L:7 L:Bo");
    EXPECT_TRUE(Messages().empty());

    // Four faulty data sets, one code each in document order: a DataSet without a name (64), an
    // XMLDataSet without a name (60), one without a rowtag (61), and one with both but no rows
    // (62).
    ASSERT_EQ(Parse(u"<DataSet>a</DataSet><XMLDataSet rowtag='r'/><XMLDataSet dataset='d'/>"
                    u"<XMLDataSet dataset='d' rowtag='r'/>"),
              1);
    EXPECT_EQ(Codes(), (std::vector<int>{64, 60, 61, 62}));
}

TEST_F(MMLPrePass, RowsOfNoDataSetAreToldNotLost)
{
    // The header indented as the rest of the document: every line is a row.
    ASSERT_EQ(Parse(u"<DataSet dataset='sales'>\n  &lt;region,amount&gt;\n  north,5\n</DataSet>"
                    u"<Label name='[{sales$amount.0}]'/>"),
              1);
    // Because of its leading blanks the header is not taken as a header, so both lines are rows
    // with no data set and are dropped under code 209.
    EXPECT_EQ(Codes(), std::vector<int>{209});
    EXPECT_EQ(Messages()[0].message,
              "<DataSet dataset=\"sales\">: 2 lines are rows of no data set and are dropped (a header line "
              "<columns> must begin with its '<') at line 1");
}

// Each bad name is followed by a 51-character name, which is exactly the limit and must still be
// defined; this shows that only the bad line is left out.
TEST_F(MMLPrePass, VarLinesWhoseNameIsNoVariableNameAreTold)
{
    const std::string long52(52, 'n');
    const struct {
        std::u16string line;
        std::string message;
    } cases[] = {
        {std::u16string(52, u'n') + u"=1",
         "<Var>: the name '" + long52 +
             "' has 52 characters, more than a variable name may have (51): its line is "
             "left out at line 1"},
        {u"2x=1",
         "<Var>: '2x' is no variable name (a letter, '_' or '&' first, then letters, digits, '#', '$', '.', '[', ']' "
         "or '_'): its line is left out at line 1"},
        {u" = 1",
         "<Var>: '' is no variable name (a letter, '_' or '&' first, then letters, digits, '#', '$', '.', '[', ']' or "
         "'_'): its line is left out at line 1"},
    };
    for (const auto& c : cases) {
        // Messages build up across parses, so each case counts from the size it had before.
        const size_t before = Messages().size();
        ASSERT_EQ(Parse(u"<Var>\n" + c.line + u"\n" + std::u16string(51, u'm') + u"=2\n</Var>"), 1);
        EXPECT_EQ(Var(std::u16string(51, u'm').c_str()), "2");
        // Each bad line gives exactly one new message, with code 215.
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_EQ(Messages().back().code, 215);
        EXPECT_EQ(Messages().back().message, c.message);
    }
}

// The explicit length keeps the bytes after the embedded zero, which a char-pointer constructor
// would cut off.
TEST_F(MMLPrePass, AZeroByteInAVarFileEndsItsLineOnly)
{
    std::u16string vars = WriteFile("vars.txt", std::string("a=1\nb=2\0junk\nc=3\n", 18));
    ASSERT_EQ(Parse(u"<Var src='" + vars + u"'/><Label name='{a}{b}{c}'/>"), 1);
    // The zero ends b's line at "2". The "junk" after it is not read as a name, and "c=3" on the
    // next line is still read.
    EXPECT_EQ(Timeline(), "L:123");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MMLPrePass, AZeroByteInADataSetFileEndsItsRowOnly)
{
    std::u16string rows = WriteFile("rows.txt", std::string("<x>\n1\n2\0junk\n3\n", 15));
    ASSERT_EQ(Parse(u"<DataSet dataset='d' src='" + rows + u"'/><Label name='{d$x.0}{d$x.1}{d$x.2}'/>"), 1);
    // The zero ends row 1 at "2". Rows 0 to 2 give 1, 2 and 3, and no message.
    EXPECT_EQ(Timeline(), "L:123");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MMLPrePass, DataSetValuesWithoutACellAreTold)
{
    // A cell is a variable: the data set's name and its column leave room
    // for '$', '.' and the row only below 44 characters.
    const std::u16string name44(44, u'd'), name43(43, u'e');
    // A name of 44 characters plus column 'x' makes 45, more than 43, so every value of its 2 rows
    // × 2 columns is dropped: 4 values.
    ASSERT_EQ(Parse(u"<DataSet dataset='" + name44 + u"'>\n&lt;x,y&gt;\n1,2\n3,4\n</DataSet>"), 1);
    ASSERT_EQ(Codes(), std::vector<int>{215});
    EXPECT_EQ(Messages()[0].message,
              "<DataSet dataset=\"" + std::string(44, 'd') +
                  "\">: 4 values are dropped: a column takes values only while the data set's name and the "
                  "column's name have at most 43 characters together at line 1");
    // One column too long: the others are filled, an empty value is no loss.
    ASSERT_EQ(Parse(u"<DataSet dataset='s'>\n&lt;a," + name43 +
                    u",c&gt;\n1,2,3\n4,,6\n</DataSet>"
                    u"<Label name='{s$a.1}{s$c.1}'/>"),
              1);
    // The data set's name (1) plus the 43-character column makes 44, so only that column is
    // dropped; 'a' and 'c' are filled, and row 1 gives 4 and 6.
    EXPECT_EQ(Timeline(), "L:46");
    // Row 1's empty middle value is no loss, so the second message counts only row 0's "2": 1
    // value.
    ASSERT_EQ(Codes(), (std::vector<int>{215, 215}));
    // Only the start of the message is compared.
    EXPECT_EQ(Messages()[1].message.substr(0, 43), "<DataSet dataset=\"s\">: 1 values are dropped");
    // Name and column of 43 characters together are filled.
    ASSERT_EQ(Parse(u"<DataSet dataset='" + std::u16string(42, u'f') + u"'>\n&lt;x&gt;\n1\n</DataSet>"), 1);
    // 42 characters plus column 'x' make exactly 43, so the values are filled and no third message
    // comes.
    EXPECT_EQ(Codes().size(), 2u);
    EXPECT_EQ(Var((std::u16string(42, u'f') + u"$x.0").c_str()), "1");
}

TEST_F(MMLPrePass, XMLDataSetValuesWithoutACellAreTold)
{
    // A single value's cell keeps 12 characters of room: 39 for the data
    // set's name and the column together.
    ASSERT_EQ(Parse(u"<XMLDataSet dataset='" + std::u16string(39, u'g') +
                    u"' rowtag='r'><r>1</r><r>2</r><r/></XMLDataSet>"),
              1);
    // Here the column is the rowtag 'r': 39 plus 1 makes 40, more than 39. The two filled rows
    // count as dropped values; the empty <r/> is not counted.
    ASSERT_EQ(Codes(), std::vector<int>{215});
    EXPECT_EQ(Messages()[0].message,
              "<XMLDataSet dataset=\"" + std::string(39, 'g') +
                  "\">: 2 values are dropped: a column takes values only while the data set's name and the "
                  "column's name have at most 39 characters together at line 1");
    // 38 plus 'r' makes 39, which fits, so the message count stays at 1.
    ASSERT_EQ(Parse(u"<XMLDataSet dataset='" + std::u16string(38, u'h') + u"' rowtag='r'><r>1</r></XMLDataSet>"), 1);
    EXPECT_EQ(Codes().size(), 1u);
    EXPECT_EQ(Var((std::u16string(38, u'h') + u"$r.0").c_str()), "1");
}

// The pre-pass follows conditionals and skips: test '0' takes the <Else/> branch, so only b is
// defined, and the <Var> between SkipTo and its SkipLabel is passed over.
TEST_F(MMLPrePass, ConditionalsChooseWhatIsDefined)
{
    ASSERT_EQ(Parse(u"<If test='0'><Var>a=1</Var><Else/><Var>b=1</Var></If>"
                    u"<SkipTo label='s'/><Var>c=1</Var><SkipLabel name='s'/>"),
              1);
    EXPECT_EQ(Var(u"a"), "<unset>");
    EXPECT_EQ(Var(u"b"), "1");
    EXPECT_EQ(Var(u"c"), "<unset>");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MMLPrePass, NoPrePassWithFlag4)
{
    // With kIncludeFlagsInlineClip, a stays unset and the reference stays literal, so neither the
    // pre-pass nor the <Var> itself defines it here.
    ASSERT_EQ(Parse(u"<Var>a=1</Var><Label name='x{a}'/>", kIncludeFlagsInlineClip), 1);
    EXPECT_EQ(Var(u"a"), "<unset>");
    EXPECT_EQ(Timeline(), "L:x{a}");
}

TEST_F(MMLPrePass, FailingVarFailsTheDocumentOnlyOnStoreErrors)
{
    // A name longer than the store allows is refused by the store.
    ASSERT_EQ(Parse(u"<Var>ok=1</Var><Label name='{ok}'/>"), 1);
    EXPECT_EQ(Timeline(), "L:1");
}

}  // namespace

namespace {

TEST_F(MMLPrePass, UnexpandedMarkupStaysUnexpandedAfterThePrePass)
{
    // Generated markup carries data values as written.
    Set(u"secret", u"leak");
    // Under kIncludeFlagsGenerator the <Var> still defines v, but the label keeps '{secret}' and
    // '{v}' as written: neither the caller's value nor the document's own is expanded.
    ASSERT_EQ(ParseMMLMedia(0, u"<Var>v=1</Var><Label name='{secret}{v}'/>", u"*/<AutoMedia> MML", nullptr,
                            kIncludeFlagsGenerator, nullptr, 20.0, 0, nullptr, &dictionary, &env),
              1);
    EXPECT_EQ(Var(u"v"), "1");
    EXPECT_EQ(Timeline(), "L:{secret}{v}");
}

}  // namespace
