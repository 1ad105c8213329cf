// <Chart>: the chart variables and their formatting as the chart type's
// templates see them, the value axis (linear and logarithmic), skipped rows,
// errors, hostile cells, and whole charts from the example chart types.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "foundation/mfile.h"
#include "foundation/xml_reader.h"
#include "markup/auto_media_input.h"
#include "tag_test_support.h"

namespace {

// Chart types that print the variables they see.
struct ChartType {
    const char* name;
    const char* background;  // null: no such file
    const char* label;
    const char* bar;
    const char* frame;
};

// Each entry becomes a folder under chart/ holding up to four templates. "probe" prints every
// variable, and the others print one slice so that a test compares a short string. An empty string
// still writes an empty file, while null writes none: "marks" has an empty bar.mml, and "nobar"
// has no bar.mml.
const ChartType kTypes[] = {
    {"probe",
     "[bg {_framewidth}x{_frameheight} d={_threeddepth},{_threeddepthx},{_threeddepthy},{_threedangle}"
     " font={_defaultFontName},{_defaultFontHeight},{_defaultFontStyle}]",
     "[mark {_framelabely}:{_framelabelvalue}]",
     "[bar x={_barx} w={_barwidth} v={_barvalue} c={_currentvalue} p={_currentpercentagevalue}"
     " s={_currentsumvalue},{_nextsumvalue} h={_barheight0},{_barheight1} col={_barcolor} l={_barLabel}"
     " t={_bartooltip} u={_barURL} sum={_sumvalues} y={_bary}]",
     "[frame]"},
    {"marks", nullptr, "[{_framelabely}:{_framelabelvalue}]", "", nullptr},
    {"bars", nullptr, nullptr, "[{_barx}:{_barheight0}/{_barheight1}]", nullptr},
    {"sums", nullptr, nullptr,
     "[{_barvalue}={_currentvalue} {_currentsumvalue}..{_nextsumvalue} {_currentpercentagevalue}]", nullptr},
    {"vars", nullptr, nullptr, "[{_rowindex} {name} {value} {_barLabel}]", nullptr},
    {"column", nullptr, nullptr, "[c]", nullptr},
    {"nobar", "[bg]", nullptr, nullptr, "[frame]"},
};

// Writes the chart types into the test directory, makes that directory the bin directory, and
// creates the three-row data set v that most tests chart.
class ChartText : public TagTest {
protected:
    // The base setup runs first, so the fixture's dir and env are set up before templates and data
    // are added to them.
    void SetUp() override
    {
        TagTest::SetUp();
        for (const ChartType& type : kTypes) {
            // The folder is <dir>/chart/<name>/, the same path the error messages report as
            // '%chart/<type>/' with % standing for the base directory.
            const std::string folder = dir.file("chart/") + type.name + "/";
            std::filesystem::create_directories(folder);
            const std::pair<const char*, const char*> files[] = {{"framebackground.mml", type.background},
                                                                 {"framelabel.mml", type.label},
                                                                 {"bar.mml", type.bar},
                                                                 {"frame.mml", type.frame}};
            // Binary mode writes the template bytes exactly as given; a null field leaves that
            // file absent.
            for (const auto& file : files)
                if (file.second) std::ofstream(folder + file.first, std::ios::binary) << file.second;
        }
        // An empty name gives the directory itself, so chart types resolve as chart/<type>/ below
        // it.
        const std::u16string bin = dir.wide("");
        ASSERT_EQ(env.SetDirectories(bin.c_str(), nullptr), 1);
        // Row b has an empty color and row c has no tip cell. The probe test relies on this: b
        // falls back to defaultcolor and c prints an empty tooltip.
        ASSERT_EQ(env.data.CreateDataSetFromString(u"v",
                                                   u"<v: name, value, color, tip>\n"
                                                   u"a,1,#ff0000,first\nb,2,,second\nc,5,#00ff00\n"),
                  1);
    }

    std::unique_ptr<AutoMediaInputClass> At(const std::u16string& text)
    {
        return InputAt<AutoMediaInputClass>(env, dictionary, text);
    }

    // The chart's text (without its terminator) for the element.
    std::string Built(const std::u16string& element)
    {
        // Every test expects 1 from BuildChart, including the error cases, so failures show only
        // as logged messages and as empty text.
        auto input = At(element);
        MFileClass out;
        EXPECT_EQ(input->BuildChart(&out), 1);
        std::u16string text = TextOf(out);
        // The chart text ends in a 0 character, which is removed so that tests compare plain
        // UTF-8.
        EXPECT_TRUE(!text.empty() && text.back() == 0) << "the text is not terminated";
        if (!text.empty() && text.back() == 0) text.pop_back();
        return U8(text);
    }

    std::vector<std::string> MessageTexts()
    {
        std::vector<std::string> out;
        // Each entry is "code message", the form the expected message lists are written in.
        for (const LoggedMessage& m : Messages()) out.push_back(std::to_string(m.code) + " " + m.message);
        return out;
    }
};

TEST_F(ChartText, VariablesOfEveryTemplate)
{
    // Sum 1+2+5=8 gives the percentages 12.5, 25.0 and 62.5. The width is 300/3=100 per bar. On a
    // 0..10 axis 200 high, the values 1, 2 and 5 give heights 20, 40 and 100. h pairs a bar's
    // height with the next bar's height, and the last bar repeats its own. Three marks step by 5
    // at y 200, 100 and 0.
    EXPECT_EQ(Built(u"<Chart type='probe' dataset='v' valuecolumn='value' labelcolumn='name' ymax='10' ymarks='3'"
                    u" tooltipcolumn='tip' colorcolumn='color' defaultcolor='#123456' bounds='300,200'/>"),
              "[bg 300x200 d=10,10,10,45 font=Arial,16,regular]"
              "[mark 200:0][mark 100:5][mark 0:10]"
              "[bar x=0 w=100 v=1 c=1 p=12.5 s=0,1 h=20,40 col=#ff0000 l=a t=first u= sum=8 y=200]"
              "[bar x=100 w=100 v=2 c=2 p=25.0 s=1,3 h=40,100 col=#123456 l=b t=second u= sum=8 y=200]"
              "[bar x=200 w=100 v=5 c=5 p=62.5 s=3,8 h=100,100 col=#00ff00 l=c t= u= sum=8 y=200]"
              "[frame]");
    // The streamed MessageTexts()[0] is evaluated only when the check fails, so it never indexes
    // an empty list.
    EXPECT_TRUE(Messages().empty()) << MessageTexts()[0];
    // The variables stay set for later expansions.
    EXPECT_EQ(Var(u"_sumvalues"), "8");
    EXPECT_EQ(Var(u"_framewidth"), "300");
}

TEST_F(ChartText, ValueAxisMarks)
{
    struct {
        const char16_t* attributes;
        const char* text;
    } cases[] = {
        {u"ymin='0' ymax='100' ymarks='11' bounds='300,200'",
         "[200:0][180:10][160:20][140:30][120:40][100:50][80:60][60:70][40:80][20:90][0:100]"},
        {u"ymin='-1' ymax='1' ymarks='3' yprecision='2' bounds='10,50'", "[50:-1.00][25:0.00][0:1.00]"},
        // A precision that is not a whole number is not taken.
        {u"ymin='0' ymax='1' ymarks='2' yprecision='1.5' bounds='10,10'", "[10:0][0:1]"},
        // One mark: at the bottom, no step to divide by. None: no marks.
        {u"ymin='0' ymax='9' ymarks='1' bounds='10,90'", "[90:0]"},
        {u"ymarks='0' bounds='10,90'", ""},
        {u"ymarks='-4' bounds='10,90'", ""},
        // Logarithmic: the values still step evenly, their heights do not.
        {u"ymin='1' ymax='1000' ymarks='2' flags='logscale' bounds='10,300'", "[300:1][0:1000]"},
    };
    // Each case charts data set v, so only the axis attributes differ. The first case has 11 marks
    // from 0 to 100, stepping 10 in value and 20 in height over 200.
    for (const auto& c : cases)
        EXPECT_EQ(Built(u"<Chart type='marks' dataset='v' valuecolumn='value' labelcolumn='name' " +
                        std::u16string(c.attributes) + u"/>"),
                  c.text)
            << U8(c.attributes);
    EXPECT_TRUE(Messages().empty()) << MessageTexts()[0];
}

// The expected values follow value/range times length on a linear axis. On a log axis they use
// log10 distances: 10 within 1..1000 over 300 is 1/3 of 300, or 100, and 0 becomes 0.0001, giving
// -4/3 of 300, or -400.
TEST_F(ChartText, ScaleValue)
{
    struct {
        int log;
        double value, min, max, length, expected;
    } cases[] = {
        {0, 50, 0, 100, 200, 100},
        {0, -5, 0, 10, 100, -50},
        {1, 10, 1, 1000, 300, 100},
        {1, 1000, 1, 1000, 300, 300},
        // Values, minimum and maximum not above 0 are taken as 0.0001.
        {1, 0, 1, 1000, 300, -400},
        {1, 5, -10, 0, 300, 0},  // both ends at 0.0001: no axis
        {0, 5, 3, 3, 100, 0},
        {0, 1e308, -1e308, 1e308, 1e308, 0},  // not finite
    };
    // The first argument is the logarithmic flag as an int, with 0 for linear.
    for (const auto& c : cases)
        EXPECT_NEAR(AutoMediaInputClass::ChartScaleValue(c.log, c.value, c.min, c.max, c.length), c.expected, 1e-9)
            << c.log << " " << c.value << " " << c.min << " " << c.max;
}

TEST_F(ChartText, BarsOnALogarithmicAxis)
{
    ASSERT_EQ(env.data.CreateDataSetFromString(u"l", u"<l: name, value>\na,1\nb,10\nc,100\n"), 1);
    // The flags value is matched in any case. A width of 90 over three bars puts the bars at x 0,
    // 30 and 60. The heights 0, 100 and 200 are log10 of 1, 10 and 100 times 300/3.
    EXPECT_EQ(Built(u"<Chart type='bars' dataset='l' valuecolumn='value' labelcolumn='name' ymin='1' ymax='1000'"
                    u" flags='LogScale' bounds='90,300'/>"),
              "[0:0/100][30:100/200][60:200/200]");
}

// At the default angle of 45 both offsets equal the depth. Angle 0 puts all of the depth in x and
// angle 90 puts all of it in y. An out-of-range angle falls back to 45, and explicit offsets
// override the computed ones.
TEST_F(ChartText, ThreeDSettings)
{
    struct {
        const char16_t* attributes;
        const char* text;
    } cases[] = {
        {u"", "d=10,10,10,45"},
        {u"threeddepth='20'", "d=20,20,20,45"},
        {u"threeddepth='20' threedangle='0'", "d=20,20,0,0"},
        {u"threeddepth='20' threedangle='90'", "d=20,0,20,90"},
        {u"threeddepth='20' threedangle='120'", "d=20,20,20,45"},
        {u"threeddepth='20' threedangle='0' threeddepthx='7' threeddepthy='3'", "d=20,7,3,0"},
    };
    for (const auto& c : cases) {
        const std::string text = Built(u"<Chart type='probe' dataset='v' valuecolumn='value' labelcolumn='name' " +
                                       std::u16string(c.attributes) + u"/>");
        // A substring search, because the probe chart prints far more than the depth.
        EXPECT_NE(text.find(c.text), std::string::npos) << U8(c.attributes) << ": " << text;
    }
    // One warning across all cases: only the angle of 120 is out of range.
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"80 ThreeDAngle must be between 0 and 90 on <Chart...> tag at line 1"});
}

TEST_F(ChartText, SkippedRowsAndTextValues)
{
    // "$12.50" reads as 12.5; a row without a value cell draws no bar; a
    // cell without a number draws a bar of ymin and leaves the sums alone.
    ASSERT_EQ(env.data.CreateDataSetFromString(u"s", u"<s: name, value>\na,$12.50\nb\nc,abc\nd,2\n"), 1);
    // The sum counts 12.5+2=14.5, so a's share is 12.5/14.5=86.2% and d's is 2/14.5=13.8%. The
    // "abc" cell keeps the running sum at 12.5.
    EXPECT_EQ(Built(u"<Chart type='sums' dataset='s' valuecolumn='value' labelcolumn='name' bounds='300,100'/>"),
              "[$12.50=12.5 0..12.5 86.2][abc=0 0..12.5 0.0][2=2 12.5..14.5 13.8]");
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "84 Could not read DataSet value for column 'value' on row 1 - skipping... at line 1",
                                  "84 Could not read DataSet value for column 'value' on row 2 at line 1",
                                  "84 Could not read DataSet value for column 'value', row 2 at line 1",
                              }));
    // Every row problem is a warning, not an error, so the chart is still built.
    for (const LoggedMessage& m : Messages()) EXPECT_EQ(m.flags, MML_WARNING);
    // The bar width counts the rows with a value cell; the next bar's height
    // skips rows without one.
    EXPECT_EQ(Built(u"<Chart type='bars' dataset='s' valuecolumn='value' labelcolumn='name' ymin='0' ymax='100'"
                    u" bounds='300,100'/>"),
              "[0:12.5/0][100:0/2][200:2/2]");
}

TEST_F(ChartText, NothingDividesByZero)
{
    // No value cells at all, a sum of 0, a zero-width frame: only numbers
    // come out.
    ASSERT_EQ(env.data.CreateDataSetFromString(u"z", u"<z: name, value, other>\na,,x\nb,0,y\nc,0\n"), 1);
    ASSERT_EQ(env.data.CreateDataSetFromString(u"e", u"<e: name, value, other>\na\nb\n"), 1);
    // A frame of 0 by 0 with a single mark must still print finite numbers: the expected bar width
    // is 0.2 and the percentage is 0.0.
    const std::string zero = Built(
        u"<Chart type='probe' dataset='z' valuecolumn='value' labelcolumn='name'"
        u" ymarks='1' bounds='0,0'/>");
    // On a log axis from -50 to 0, both ends are read as 0.0001, the case where the axis has no
    // length.
    const std::string none = Built(
        u"<Chart type='probe' dataset='e' valuecolumn='value' labelcolumn='name'"
        u" bounds='300,100' ymin='-50' ymax='0' flags='logscale'/>");
    for (const std::string& text : {zero, none})
        for (const char* never : {"inf", "nan", "huge"}) EXPECT_EQ(text.find(never), std::string::npos) << text;
    EXPECT_NE(zero.find("w=0.2 v= c=0 p=0.0"), std::string::npos) << zero;
    EXPECT_NE(zero.find("[mark 0:0]"), std::string::npos) << zero;
    // No bars: the width is the frame's.
    EXPECT_EQ(Var(u"_barwidth"), "300");
    EXPECT_EQ(none.find("[bar"), std::string::npos);
}

TEST_F(ChartText, CellsAreEscapedAndNeverExpandedAgain)
{
    Set(u"secret", u"s3cr3t");
    // The cells carry markup characters, a braced variable name and an expression, to show that
    // they reach the output escaped and unexpanded.
    ASSERT_EQ(env.data.AddDataSetValue(u"h", u"name", 0, u"<b>\"q\" {secret} & x"), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"h", u"value", 0, u"3 {= 1 + 1 }"), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"h", u"system.logto", 0, u"file"), 1);
    // The variable is set after the data, so the check below shows that the data's system.logto
    // column did not overwrite it.
    Set(u"system.logto", u"none");
    const std::string text = Built(
        u"<Chart type='vars' dataset='h' valuecolumn='value' labelcolumn='name'"
        u" flags='datasetcolumnvars'/>");
    // The datasetcolumnvars flag makes {name} and {value} available to the bar template, escaped
    // just like _barLabel.
    EXPECT_EQ(
        text,
        "[0 &lt;b&gt;&quot;q&quot;&#x20;&#x7b;secret}&#x20;&amp;&#x20;x 3&#x20;&#x7b;=&#x20;1&#x20;+&#x20;1&#x20;}"
        " &lt;b&gt;&quot;q&quot;&#x20;&#x7b;secret}&#x20;&amp;&#x20;x]");
    // A column of the system's own names is not set from the data.
    EXPECT_EQ(Var(u"system.logto"), "none");
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"81 Column 'system.logto' is not set as a <Chart> variable at line 1"});
}

TEST_F(ChartText, Errors)
{
    struct {
        const char16_t* element;
        const char* message;
    } cases[] = {
        {u"<Chart type='../probe' dataset='v' valuecolumn='value' labelcolumn='name'/>",
         "70 Chart definition directory does not exist: '%chart/../probe/' at line 1"},
        {u"<Chart type='pro be' dataset='v' valuecolumn='value' labelcolumn='name'/>",
         "70 Chart definition directory does not exist: '%chart/pro be/' at line 1"},
        {u"<Chart type='missing' dataset='v' valuecolumn='value' labelcolumn='name'/>",
         "70 Chart definition directory does not exist: '%chart/missing/' at line 1"},
        {u"<Chart type='probe' valuecolumn='value' labelcolumn='name'/>",
         "71 DataSet attribute must be defined on <Chart...> tag at line 1"},
        {u"<Chart type='probe' dataset='w' valuecolumn='value' labelcolumn='name'/>",
         "72 DataSet 'w' not found at line 1"},
        {u"<Chart type='probe' dataset='v' labelcolumn='name'/>",
         "73 ValueColumn attribute must be defined on <Chart...> tag at line 1"},
        {u"<Chart type='probe' dataset='v' valuecolumn='price' labelcolumn='name'/>",
         "74 ValueColumn 'price' is not a valid dataset column at line 1"},
        {u"<Chart type='probe' dataset='v' valuecolumn='value'/>",
         "75 LabelColumn attribute must be defined on <Chart...> tag at line 1"},
        {u"<Chart type='probe' dataset='v' valuecolumn='value' labelcolumn='label'/>",
         "74 LabelColumn 'label' is not a valid dataset column at line 1"},
        {u"<Chart type='probe' dataset='v' valuecolumn='value' labelcolumn='name' ymin='5' ymax='5'/>",
         "76 Min Step parameter must be less than the Max Step parameter at line 1"},
    };
    // Stands in for the % in expected messages, since the directory is a temporary path.
    const std::string bin = U8(env.basedirectory);
    for (const auto& c : cases) {
        // Messages accumulate across cases, so each case checks that exactly one was added.
        const size_t before = Messages().size();
        EXPECT_EQ(Built(c.element), "") << U8(c.element);
        ASSERT_EQ(Messages().size(), before + 1) << U8(c.element);
        const LoggedMessage m = Messages().back();
        std::string expected = c.message;
        const size_t mark = expected.find('%');
        if (mark != std::string::npos) expected.replace(mark, 1, bin);
        EXPECT_EQ(std::to_string(m.code) + " " + m.message, expected);
        EXPECT_EQ(m.flags, MML_ERROR);
    }
}

TEST_F(ChartText, TypeDefaultsAndCase)
{
    // With no type attribute the "column" type is used, and a warning says so.
    EXPECT_EQ(Built(u"<Chart dataset='v' valuecolumn='value' labelcolumn='name'/>"), "[c][c][c]");
    // The type and column names match in any case. The range v[1..2] keeps two of the three rows,
    // so two bars are drawn.
    EXPECT_EQ(Built(u"<Chart type='COLUMN' dataset='v[1..2]' valuecolumn='VALUE' labelcolumn='Name'/>"), "[c][c]");
    // Only the first chart logs anything: an explicit type in another case raises no message.
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"69 Type attribute not defined on <Chart...> tag - using 'column' at line 1"});
    EXPECT_EQ(Messages()[0].flags, MML_WARNING);
}

TEST_F(ChartText, OptionalColumnsAndBackground)
{
    // v[0] keeps only row a. A missing optional column is reported and then ignored: the color
    // falls back to #ffffff and the tooltip and URL stay empty.
    const std::string text = Built(
        u"<Chart type='probe' dataset='v[0]' valuecolumn='value' labelcolumn='name'"
        u" colorcolumn='hue' tooltipcolumn='tips' urlcolumn='link' drawbackground='false'"
        u" ymarks='20000'/>");
    // Without the background only the bars are drawn, without labels.
    EXPECT_EQ(text.find("[bg"), std::string::npos);
    EXPECT_EQ(text.find("[frame]"), std::string::npos);
    EXPECT_NE(text.find("col=#ffffff l= t= u="), std::string::npos) << text;
    // The ymarks clamp is reported before the column checks.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "80 YMarks attribute is above 10000 on <Chart...> tag - using 10000 at line 1",
                                  "77 ColorColumn 'hue' is not a valid dataset column at line 1",
                                  "78 TooltipColumn 'tips' is not a valid dataset column at line 1",
                                  "79 URLColumn 'link' is not a valid dataset column at line 1",
                              }));
}

TEST_F(ChartText, MissingBarTemplate)
{
    // The background is still drawn, but after the missing bar.mml nothing more is: the frame.mml
    // that exists is not printed.
    EXPECT_EQ(Built(u"<Chart type='nobar' dataset='v' valuecolumn='value' labelcolumn='name'/>"), "[bg]");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"83 Chart definition file '" + U8(env.basedirectory) +
                                                       "chart/nobar/bar.mml" + "' not found at line 1"});
}

// --- whole templates -------------------------------------------------------------------

using ChartTemplate = ChartText;

// Neither chart can be built, but each still adds a clip placement to the root, and the second
// carries its instance name c.
TEST_F(ChartTemplate, FailedChartsStillPlaceAClip)
{
    ASSERT_EQ(Parse(u"<Chart type='nobar' dataset='v' valuecolumn='value' labelcolumn='name' pos='5,6'/>"
                    u"<Chart type='missing' dataset='v' valuecolumn='value' labelcolumn='name' instance='c'/>"),
              1);
    const std::string root = RootRecords();
    // (The second one has no pos: it goes where the last placement was.)
    EXPECT_TRUE(std::regex_match(root, std::regex("P5 d1 #[0-9]+ @100,120 / P7 d2 #[0-9]+ @100,120 c"))) << root;
    // "[bg]" is no markup: nothing is placed inside the first clip.
    auto* first = static_cast<MovieClipClass*>(PlacedObject(Root(), 0));
    // The kind is checked before the clip's records are read, since the static_cast above does no
    // checking.
    ASSERT_TRUE(first && first->kind == OBJECT_MOVIECLIP);
    EXPECT_EQ(Records(first), "");
    // The missing bar template is reported first, then the missing chart type.
    EXPECT_EQ(Codes(), (std::vector<int>{83, 70}));
}

TEST_F(ChartTemplate, ExampleColumnChart)
{
    // The example chart types live in a bin directory of their own.
    const std::u16string examples = std::u16string(u"" KORVANIX_SOURCE_DIR "/examples/charts/");
    // Replaces the fixture's test directory, so type='column' now reads the example templates.
    ASSERT_EQ(env.SetDirectories(examples.c_str(), nullptr), 1);
    ASSERT_EQ(Parse(u"<Chart type='column' dataset='v' valuecolumn='value' labelcolumn='name' ymax='10'"
                    u" bounds='300,200' pos='20,10' instance='chart'/>"),
              1);
    EXPECT_TRUE(Messages().empty()) << MessageTexts()[0];
    const std::string root = RootRecords();
    // One clip named chart is placed at the root. The check that follows only requires it to hold
    // more than three records, not any exact drawing.
    EXPECT_TRUE(std::regex_match(root, std::regex("P7 d1 #[0-9]+ @400,200 chart"))) << root;
    auto* chart = static_cast<MovieClipClass*>(PlacedObject(Root(), 0));
    ASSERT_TRUE(chart && chart->kind == OBJECT_MOVIECLIP);
    EXPECT_GT(chart->records.count, 3u);
}

}  // namespace
