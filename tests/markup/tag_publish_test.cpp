// <PublishVar>, <PublishDataSet> and <InjectData>: the published text, its
// frame script, and the errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/publishing.h"
#include "foundation/mfile.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "markup/tag_publish.h"
#include "script/script.h"
#include "tag_test_support.h"

namespace {

// Fixture that adds a data set named sales before each test: the header in angle brackets names
// the columns region and price, and the four lines after it are rows 0 to 3, so row 2 is east,3
// and row 3 is west,4.
class PublishTag : public TagTest {
protected:
    void SetUp() override
    {
        TagTest::SetUp();
        // The whole data set goes in as one string, so a change to these rows changes every
        // expected text below.
        ASSERT_EQ(env.data.CreateDataSetFromString(u"sales", u"<region,price>\nnorth,1\nsouth,2\neast,3\nwest,4\n"), 1);
    }

    // An input standing on the first element of the text.
    std::unique_ptr<MMLMediaInputClass> At(const std::u16string& text)
    {
        // The input is wired to the fixture's environment and dictionary and targets the root
        // entry, so anything a tag adds lands where Refs and Timeline look.
        auto input = std::make_unique<MMLMediaInputClass>();
        input->SetEnvironment(&env);
        input->SetDictionary(&dictionary);
        input->SetTarget(dictionary.RootEntry());
        input->SetDocumentText(text.c_str(), int32_t(text.size()));
        char16_t name[kXMLNameSize];
        // FindNext moves the reader onto the first element, so a build function gets the input
        // already standing on the tag it must read; the name it fills is not used.
        input->reader->FindNext(name, nullptr);
        return input;
    }

    // Runs one build function on a single element and returns, as UTF-8, the text it wrote to a
    // fresh MFileClass; the build's return value is handed back only when result points somewhere.
    std::string Built(int (*build)(MMLMediaInputClass&, MFileClass*), const std::u16string& element,
                      int* result = nullptr)
    {
        auto input = At(element);
        MFileClass out;
        const int r = build(*input, &out);
        if (result) *result = r;
        return U8(TextOf(out));
    }

    // Counts the root's CONTROL_REF records, which these tests read as the number of frame scripts
    // the tags added; the count covers every Parse made so far in the test.
    uint32_t Refs()
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < Root()->records.count; i++)
            if (Root()->RecordAt(i)->type == CONTROL_REF) n++;
        return n;
    }
};

TEST_F(PublishTag, PublishVarText)
{
    Set(u"a", u"x");
    // The value holds a quote, a newline and a backslash, so the expected text shows each one
    // escaped inside the double-quoted string.
    Set(u"b.c", u"say \"hi\"\nthere\\");
    // Names are trimmed around the commas, the unset name none is left out, and the dot of b.c
    // becomes an underscore in the key b_c.
    EXPECT_EQ(Built(BuildPublishVar, u"<PublishVar name=' a , b.c,none ' namedarray='v'/>"),
              "v=new Array();v['a']=\"x\";v['b_c']=\"say \\\"hi\\\"\\nthere\\\\\";");
    // With array the index is the name's place in the list: none is skipped but still uses index
    // 0, so b.c lands at v[1].
    EXPECT_EQ(Built(BuildPublishVar, u"<PublishVar name='none,b.c' array='v'/>"),
              "v=new Array();v[1]=\"say \\\"hi\\\"\\nthere\\\\\";");
    // Without array or namedarray each name becomes a plain assignment.
    EXPECT_EQ(Built(BuildPublishVar, u"<PublishVar name='a'/>"), "a=\"x\";");
    // "array" wins over "namedarray".
    EXPECT_EQ(Built(BuildPublishVar, u"<PublishVar name='a' array='p' namedarray='q'/>"), "p=new Array();p[0]=\"x\";");
    // A variable that holds no text publishes empty text.
    ASSERT_EQ(env.data.SetVar(u"bin", "\x01\x02\x03", 3), 1);
    // bin holds three raw bytes set with an explicit length, and the expected text for it is an
    // empty string.
    EXPECT_EQ(Built(BuildPublishVar, u"<PublishVar name='bin'/>"), "bin=\"\";");
}

TEST_F(PublishTag, PublishDataSetText)
{
    // A range keeps each row's own number as its index, so rows 2 and 3 appear as s[2] and s[3];
    // each row gets its own array before its cells, and cells are indexed by column position.
    EXPECT_EQ(Built(BuildPublishDataSet, u"<PublishDataSet dataset='sales[2..3]' array='s'/>"),
              "s=new Array();s[2] = new Array();s[2][0]=\"east\";s[2][1]=\"3\";"
              "s[3] = new Array();s[3][0]=\"west\";s[3][1]=\"4\";");
    // namedarray keys the cells by column name instead of column position.
    EXPECT_EQ(Built(BuildPublishDataSet, u"<PublishDataSet dataset='sales[1]' namedarray='s'/>"),
              "s=new Array();s[1] = new Array();s[1]['region']=\"south\";s[1]['price']=\"2\";");
    // Without an array each cell becomes a variable named from data set, column and row joined by
    // underscores, as sales_region_0.
    EXPECT_EQ(Built(BuildPublishDataSet, u"<PublishDataSet dataset='sales[0]'/>"),
              "sales_region_0=\"north\";sales_price_0=\"1\";");
    // A missing first cell still gets its row array first.
    env.data.DeleteVar(u"sales$region.1");
    // With the region cell of row 1 deleted, only price is published, still at its column index 1,
    // and the row array comes ahead of it.
    EXPECT_EQ(Built(BuildPublishDataSet, u"<PublishDataSet dataset='sales[1]' array='s'/>"),
              "s=new Array();s[1] = new Array();s[1][1]=\"2\";");
}

TEST_F(PublishTag, TagsAddFrameScripts)
{
    Set(u"a", u"x");
    ASSERT_EQ(Parse(u"<PublishVar name='a'/><PublishDataSet dataset='sales' array='s'/><Label name='e'/>"), 1);
    // Each publishing tag leaves one timeline entry ahead of the label.
    EXPECT_EQ(Timeline(), "? ? L:e");
    EXPECT_EQ(Refs(), 2u);
    EXPECT_TRUE(Messages().empty());
    // <PublishDataSet> raises the script version to 5.
    EXPECT_EQ(Var(u"media.flash.version"), "5");
    Set(u"media.flash.version", u"7");
    ASSERT_EQ(Parse(u"<PublishDataSet dataset='sales[0]'/>"), 1);
    // A version already above 5 is kept: 7 stays 7.
    EXPECT_EQ(Var(u"media.flash.version"), "7");
    // The root is not reset between Parse calls, so the count goes from 2 to 3.
    EXPECT_EQ(Refs(), 3u);
}

TEST_F(PublishTag, DataTagsDefineBeforeTheMainPass)
{
    // Two r rows, each with one n column, giving rows one and two.
    const std::u16string xml = WriteFile("rows.xml", "<list><r><n>one</n></r><r><n>two</n></r></list>");
    // The data tags run in the pre-pass, so a <PublishDataSet> before them
    // finds their rows; in the main pass they only skip their content, and an
    // empty element skips nothing after it.
    ASSERT_EQ(Parse(u"<PublishDataSet dataset='inline' array='a'/><PublishDataSet dataset='fromxml' array='b'/>"
                    u"<DataSet dataset='inline'>\n&lt;c1,c2&gt;\n\"x,y\",2\n</DataSet>"
                    u"<XMLDataSet dataset='fromxml' rowtag='r' columntags='n' src='" +
                    xml +
                    u"'/>"
                    u"<Label name='after'/>"),
              1);
    // The streamed message is only evaluated when the expectation fails, so index 0 is read only
    // when a message exists.
    EXPECT_TRUE(Messages().empty()) << Messages()[0].message;
    // The data tags leave no timeline entry of their own.
    EXPECT_EQ(Timeline(), "? ? L:after");
    // The header is written with entities in the template; the quoted "x,y" stays one cell.
    EXPECT_EQ(Built(BuildPublishDataSet, u"<PublishDataSet dataset='inline' array='a'/>"),
              "a=new Array();a[0] = new Array();a[0][0]=\"x,y\";a[0][1]=\"2\";");
    // Rows read from the XML file are keyed by their column tag n.
    EXPECT_EQ(Built(BuildPublishDataSet, u"<PublishDataSet dataset='fromxml' namedarray='b'/>"),
              "b=new Array();b[0] = new Array();b[0]['n']=\"one\";b[1] = new Array();b[1]['n']=\"two\";");
}

TEST_F(PublishTag, Errors)
{
    ASSERT_EQ(Parse(u"<PublishVar/>"), 1);
    ASSERT_EQ(Codes(), std::vector<int>{145});
    // The message pairs with the 145 above; even so one empty script is still added, as the next
    // line shows.
    EXPECT_EQ(Messages()[0].message, "Name attribute must be defined on <PublishVar...> tag at line 1");
    EXPECT_EQ(Refs(), 1u);  // the empty script

    ASSERT_EQ(
        Parse(u"<PublishDataSet/><PublishDataSet dataset='nothing'/><PublishDataSet dataset='sales[99999999999]'/>"),
        1);
    // Codes keep the 145 of the <PublishVar/> parse; the new ones are 146 for the missing
    // attribute, 147 for the unknown set and another 147 for the row index 99999999999.
    EXPECT_EQ(Codes(), (std::vector<int>{145, 146, 147, 147}));
    EXPECT_EQ(Messages()[1].message, "DataSet attribute must be defined on <PublishDataSet...> tag at line 1");
    EXPECT_EQ(Messages()[2].message, "DataSet 'nothing' not found on <PublishDataSet...> tag at line 1");
    // None of the three failing tags adds a script, so the count stays at the empty script's 1.
    EXPECT_EQ(Refs(), 1u);

    // A name the script language reserves does not compile: the compiler's
    // message and the tag's are logged, and no script is added.
    Set(u"if", u"x");
    // Clear drops the logged messages, so the next codes count from zero; the root's records stay.
    env.Clear();
    ASSERT_EQ(Parse(u"<PublishVar name='if'/>"), 1);
    ASSERT_EQ(Codes().size(), 2u);
    // The compiler's message comes first, then the tag's own.
    EXPECT_EQ(Codes()[0], 29);
    EXPECT_EQ(Codes()[1], 137);
    EXPECT_EQ(Messages()[1].message, "Could not compile the script of the <PublishVar...> tag at line 1");
    EXPECT_EQ(Refs(), 1u);

    // An array name that would be code is refused.
    Set(u"a", u"x");
    // The array value holds script code, so the tag logs 145 and adds nothing.
    ASSERT_EQ(Parse(u"<PublishVar name='a' array='v=0;evil();v'/>"), 1);
    EXPECT_EQ(Codes().back(), 145);
    EXPECT_EQ(Refs(), 1u);
}

TEST_F(PublishTag, InjectDataUsesTheDefaultScript)
{
    // This call skips the parser and builds the markup directly.
    auto input = At(u"<InjectData dataset='sales[0]' instance='grid'/>");
    MFileClass markup;
    ASSERT_EQ(BuildInjectData(*input, &markup), 1);
    // The build writes UTF-16 markup: a publishdataset into a temporary named array, then a script
    // that passes that array to setDataProvider on the instance.
    EXPECT_EQ(U8(reinterpret_cast<const char16_t*>(markup.mgetstartpointer())),
              "<publishdataset dataset=\"sales[0]\" namedarray=\"__korvaneTmp\"/>"
              "<script>grid.setDataProvider(__korvaneTmp);</script>");
    // The direct build with no id logs two messages, 143 and 144.
    EXPECT_EQ(Codes(), (std::vector<int>{143, 144}));

    env.Clear();
    // With an id given only 144 is logged, with flags 4.
    ASSERT_EQ(Parse(u"<InjectData dataset='sales' instance='grid' id='DataGrid'/><Label name='e'/>"), 1);
    EXPECT_EQ(Codes(), std::vector<int>{144});
    EXPECT_EQ(Messages()[0].flags, 4);
    // The published data set and the call, each a frame script.
    EXPECT_EQ(Refs(), 2u);
    EXPECT_EQ(Timeline(), "? ? L:e");
}

TEST_F(PublishTag, InjectDataErrors)
{
    // The first lacks dataset, the second lacks instance, and the third has code characters in its
    // instance.
    ASSERT_EQ(Parse(u"<InjectData instance='g'/><InjectData dataset='sales'/>"
                    u"<InjectData dataset='sales' instance='g);evil(' id='x'/>"),
              1);
    // Each of the three is refused and none adds a frame script.
    EXPECT_EQ(Codes(), (std::vector<int>{139, 140, 140}));
    EXPECT_EQ(Refs(), 0u);
    // The data set name goes into generated markup escaped.
    auto input = At(u"<InjectData dataset='a&quot;&lt;b' instance='g' id='x'/>");
    MFileClass markup;
    ASSERT_EQ(BuildInjectData(*input, &markup), 1);
    EXPECT_NE(U8(reinterpret_cast<const char16_t*>(markup.mgetstartpointer())).find("dataset=\"a&quot;&lt;b\""),
              std::string::npos);
}

}  // namespace
