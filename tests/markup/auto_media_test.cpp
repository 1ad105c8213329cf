// <AutoMedia>, <AutoImage> and <AutoMovieClip>: the exact generated text
// (formats, instance names, grid layout, attributes and script members),
// their errors, hostile cells that must stay data, and whole templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>

#include "foundation/mfile.h"
#include "foundation/xml_reader.h"
#include "markup/auto_media_input.h"
#include "markup/generator_support.h"
#include "script/script.h"
#include "tag_test_support.h"
#include "tests/media/image_fixtures.h"
#include "tests/media/media_test_support.h"

namespace {

class AutoMediaText : public TagTest {
protected:
    // An input standing on the first element of the text.
    std::unique_ptr<AutoMediaInputClass> At(const std::u16string& text)
    {
        return InputAt<AutoMediaInputClass>(env, dictionary, text);
    }

    // The generated text of the element, without its terminator.
    std::u16string Wide(const std::u16string& element, int kind = AUTO_MEDIA)
    {
        auto input = At(element);
        MFileClass out;
        const int built = kind == AUTO_MEDIA ? input->BuildAutoMedia(&out) : input->BuildAutoImage(&out, kind);
        EXPECT_EQ(built, 1);
        std::u16string text = TextOf(out);
        EXPECT_FALSE(text.empty() || text.back() != 0) << "the text is not terminated";
        if (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }
    std::string Built(const std::u16string& element, int kind = AUTO_MEDIA) { return U8(Wide(element, kind)); }

    void DataSet(const char16_t* name, const char16_t* text)
    {
        ASSERT_EQ(env.data.CreateDataSetFromString(name, text), 1);
    }

    // "x,y" of every pos attribute, blank-separated.
    static std::string Positions(const std::string& text)
    {
        std::string out;
        std::regex pos("pos=\"(-?[0-9.]+),(-?[0-9.]+)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pos); it != std::sregex_iterator(); ++it) {
            if (!out.empty()) out += ' ';
            out += std::to_string(int(std::stod((*it)[1]))) + "," + std::to_string(int(std::stod((*it)[2])));
        }
        return out;
    }
};

TEST_F(AutoMediaText, OneTextPerRowWithInstanceNamesAndAnEmptyScript)
{
    DataSet(u"sales", u"<_value>\n12\n7\n");
    EXPECT_EQ(Built(u"<AutoMedia dataset='sales'/>"),
              "<text instance=\"sales_0\" pos=\"0.00,0.00\">12</text>"
              "<text instance=\"sales_1\" pos=\"0.00,0.00\">7</text><script></script>");
    // A row range, and a data-set name written in another case.
    EXPECT_EQ(Built(u"<AutoMedia dataset='Sales[1]'/>"),
              "<text instance=\"Sales_1\" pos=\"0.00,0.00\">7</text><script></script>");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AutoMediaText, AttributesScriptMembersAndDefaults)
{
    DataSet(u"p", u"<p: _value, _color, price, _x, _offsety, _id, _tag>\nHi,red,12,5,3\nYo,,7,,,own,place\n,,,,,,\n");
    EXPECT_EQ(Built(u"<AutoMedia dataset='p' defaultid='lbl' defaultplacepoint='center' "
                    u"defaultattributes='font=\"Arial\"' defaultvalue='none'/>"),
              "<text instance=\"p_0\" pos=\"5.00,3.00\" id=\"lbl\" placePoint=\"center\" font=\"Arial\" "
              "color=\"red\">Hi</text>"
              "<place instance=\"p_1\" pos=\"5.00,0.00\" id=\"own\" placePoint=\"center\" font=\"Arial\">Yo</place>"
              "<text instance=\"p_2\" pos=\"5.00,0.00\" id=\"lbl\" placePoint=\"center\" font=\"Arial\">none</text>"
              "<script>p_0.price = &quot;12&quot;;p_1.price = &quot;7&quot;;p_2.price = &quot;&quot;;</script>");

    // Another value column; _instance names the instance in the element and
    // in the script; an element without content ends with "/>".
    DataSet(u"q", u"<q: label, _instance, _dx, _dy>\nA,first,,\n,,10,4\n");
    EXPECT_EQ(Built(u"<AutoMedia dataset='q' valuecolumn='label' defaulttag='Shape'/>"),
              "<Shape instance=\"first\" pos=\"0.00,0.00\" instance=\"first\">A</Shape>"
              "<Shape instance=\"q_1\" pos=\"10.00,4.00\"/>"
              "<script>first.label = &quot;A&quot;;q_1.label = &quot;&quot;;</script>");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AutoMediaText, GridLayout)
{
    DataSet(u"g", u"<_value>\na\nb\nc\nd\ne\nf\n");
    struct {
        const char16_t* attributes;
        const char* positions;
    } cases[] = {
        // Rows of three, each new row at x 0 and defaultdy lower.
        {u"defaultdx='100' defaultdy='50' cols='3'", "0,0 100,0 200,0 0,50 100,50 200,50"},
        {u"defaultdx='100' cols='2'", "0,0 100,0 0,0 100,0 0,0 100,0"},
        // Without cols along one axis.
        {u"defaultdx='30'", "0,0 30,0 60,0 90,0 120,0 150,0"},
        {u"defaultdy='15'", "0,0 0,15 0,30 0,45 0,60 0,75"},
        {u"", "0,0 0,0 0,0 0,0 0,0 0,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Positions(Built(u"<AutoMedia dataset='g' " + std::u16string(c.attributes) + u"/>")), c.positions)
            << U8(c.attributes);
}

TEST_F(AutoMediaText, NewlineAndHereRows)
{
    // A _newline row restarts the advancing axis and moves the other one by
    // newline; a _here row keeps the next element where the last one was.
    DataSet(u"n", u"<_value, note>\na,\nb,\nx,_newline\nc,\nd,\n");
    EXPECT_EQ(Positions(Built(u"<AutoMedia dataset='n' defaultdx='100' newline='40'/>")), "0,0 100,0 0,40 100,40");
    EXPECT_EQ(Positions(Built(u"<AutoMedia dataset='n' defaultdy='20' newline='70'/>")), "0,0 0,20 70,0 70,20");
    DataSet(u"h", u"<_value>\na\nb\n_here\nc\nd\n");
    EXPECT_EQ(Positions(Built(u"<AutoMedia dataset='h' defaultdx='10'/>")), "0,0 10,0 10,0 20,0");
    // Marker rows produce no element but keep their script members.
    const std::string text = Built(u"<AutoMedia dataset='n'/>");
    EXPECT_EQ(std::count(text.begin(), text.end(), '<'), 4 * 2 + 2);
    EXPECT_NE(text.find("n_2.note = &quot;_newline&quot;;"), std::string::npos) << text;
}

TEST_F(AutoMediaText, Errors)
{
    DataSet(u"g", u"<_value>\na\n");
    EXPECT_EQ(Built(u"<AutoMedia/>"), "");
    EXPECT_EQ(Built(u"<AutoMedia dataset='missing'/>"), "");
    EXPECT_EQ(Built(u"<AutoMedia dataset='g[' />"), "");
    EXPECT_EQ(Built(u"<AutoMedia dataset='g' defaulttag=''/>"), "<script></script>");
    EXPECT_EQ(Codes(), (std::vector<int>{65, 66, 66, 67}));
    for (const LoggedMessage& m : Messages()) EXPECT_EQ(m.flags, MML_ERROR) << m.message;
    EXPECT_EQ(Messages()[0].message, "DataSet attribute must be defined on <AutoMedia...> tag at line 1");
    EXPECT_EQ(Messages()[3].message, "Tag is not defined on <AutoMedia...> tag. Skipping... at line 1");
}

TEST_F(AutoMediaText, HostileCellsStayData)
{
    // Cells that try to end their attribute, their element or their string,
    // add attributes through the reader's blank-and-name rule, or start a
    // reference.
    const std::u16string title = u"x\" depth=\"7' onload=x alpha=5 {a}";
    const std::u16string value = u"</text><Place id='evil'/>]]><!-- & {b}";
    const std::u16string note = u"\"; _root.evil(); \"\\\n\x01'";
    ASSERT_EQ(env.data.AddDataSetValue(u"h", u"_value", 0, value.c_str()), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"h", u"_title", 0, title.c_str()), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"h", u"note", 0, note.c_str()), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"h", u"_x", 0, u"1e400"), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"h", u"_offsety", 0, u"-1e300"), 1);
    const std::u16string text = Wide(u"<AutoMedia dataset='h'/>");

    // Read back: one text element, then the script, nothing else; every
    // value exactly as stored, and no attribute the generator did not write.
    XMLReaderClass reader;
    ASSERT_EQ(reader.SetText(text.c_str()), 1);
    char16_t name[kXMLNameSize];
    ASSERT_TRUE(reader.FindNext(name, nullptr));
    EXPECT_EQ(U8(name), "text");
    EXPECT_EQ(U8(reader.GetAttribute(u"title")), U8(title));
    for (const char16_t* attribute : {u"depth", u"onload", u"alpha", u"id"})
        EXPECT_EQ(reader.GetAttribute(attribute), nullptr) << U8(attribute);
    // Numbers beyond what a position can be are held, never printed as
    // "inf" or "nan".
    EXPECT_TRUE(
        std::regex_match(U8(reader.GetAttribute(u"pos")), std::regex("[0-9]+\\.[0-9][0-9],-1000000000000000\\.00")))
        << U8(reader.GetAttribute(u"pos"));
    EXPECT_EQ(U8(reader.GetText(1)), U8(value));
    ASSERT_TRUE(reader.FindNext(name, nullptr));
    EXPECT_EQ(U8(name), "/text");
    ASSERT_TRUE(reader.FindNext(name, nullptr));
    EXPECT_EQ(U8(name), "script");
    EXPECT_EQ(U8(reader.GetText(1)), "h_0.note = \"\\\"; _root.evil(); \\\"\\\\\\n\\u0001\\'\";");
    ASSERT_TRUE(reader.FindNext(name, nullptr));
    EXPECT_EQ(U8(name), "/script");
    EXPECT_FALSE(reader.FindNext(name, nullptr));
    const std::string u8 = U8(text);
    for (const char* never : {"inf", "nan", "huge", "{"}) EXPECT_EQ(u8.find(never), std::string::npos) << never;
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AutoMediaText, NamesFromDataMustBePlainNames)
{
    // Tags, attribute names, script members and instances come from the
    // data set's structure: only plain names are written.
    DataSet(u"n",
            u"<n: _tag, _value, _a b, c-d, ok, _instance>\n"
            u"text onload=x,1,v,w,y,\n"
            u"script,2,v,w,y,\n"
            u"varx,3\n"
            u"Place,4,v,w,y,a;b\n");
    const std::string text = Built(u"<AutoMedia dataset='n'/>");
    EXPECT_EQ(text,
              "<Place instance=\"a;b\" pos=\"0.00,0.00\" instance=\"a;b\">4</Place>"
              "<script>n_0.ok = &quot;y&quot;;n_1.ok = &quot;y&quot;;</script>");
    std::vector<std::string> messages;
    for (const LoggedMessage& m : Messages()) messages.push_back(m.message);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Column '_a b' is not a plain name on <AutoMedia...> tag. Skipping... at line 1",
                            "Column 'c-d' is not a plain name on <AutoMedia...> tag. Skipping... at line 1",
                            "Tag 'text onload=x' cannot be generated on <AutoMedia...> tag. Skipping... at line 1",
                            "Tag 'script' cannot be generated on <AutoMedia...> tag. Skipping... at line 1",
                            "Tag 'varx' cannot be generated on <AutoMedia...> tag. Skipping... at line 1",
                            "Instance 'a;b' is not a script name on <AutoMedia...> tag. Skipping... at line 1",
                        }));
    // The template itself may choose any tag.
    DataSet(u"s", u"<_value>\ntrace('x');\n");
    EXPECT_EQ(Built(u"<AutoMedia dataset='s' defaulttag='script'/>"),
              "<script instance=\"s_0\" pos=\"0.00,0.00\">trace(&apos;x&apos;);</script><script></script>");
}

TEST_F(AutoMediaText, RowCountsBeyondTheBoundAreCut)
{
    // A row count is a variable: a template may claim almost two billion
    // rows. A generator reads no more than its bound.
    ASSERT_EQ(env.data.AddDataSetValue(u"big", u"_value", 0, u"x"), 1);
    ASSERT_EQ(env.data.SetDataSetRowCount(u"big", 1999999999), 1);
    GeneratorData data;
    ASSERT_EQ(data.Open(&env.data, u"big[5..]"), 1);
    EXPECT_EQ(data.first, 5);
    EXPECT_EQ(data.last, 5 + kMaxGeneratorRows - 1);
    EXPECT_EQ(data.cut, 1);
    ASSERT_EQ(data.Open(&env.data, u"big[1..10]"), 1);
    EXPECT_EQ(data.last, 10);
    EXPECT_EQ(data.cut, 0);
}

TEST_F(AutoMediaText, CutTextsKeepWholeCharacters)
{
    // An instance cell of 50 letters and a character outside the BMP: the
    // cut at 51 characters drops the whole pair.
    std::u16string instance(50, u'a');
    instance += u"\xD83D\xDE00";
    ASSERT_EQ(env.data.AddDataSetValue(u"c", u"_instance", 0, instance.c_str()), 1);
    const std::u16string text = Wide(u"<AutoMedia dataset='c'/>");
    EXPECT_EQ(text.find(u"instance=\"" + std::u16string(50, u'a') + u"\" pos="), 6u) << U8(text);
    // The column also makes an attribute, uncut: every pair stays whole.
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF) {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) << i;
            i++;
        } else {
            EXPECT_FALSE(text[i] >= 0xDC00 && text[i] <= 0xDFFF) << i;
        }
    }
}

TEST_F(AutoMediaText, AutoImageAndAutoMovieClip)
{
    DataSet(u"im",
            u"<im: _id, _imagesrc, _width, _height, _alpha, caption, _symbol>\n"
            u"dot,,,,50,First,\n"
            u",pic.png,30,20,,Second,\n"
            u",,,,,,_newline\n"
            u",,,,,Third,star\n"
            u",,,,,,\n");
    EXPECT_EQ(Built(u"<AutoImage dataset='im' defaultdx='40' newline='25'/>", AUTO_IMAGE),
              "<Place id=\"dot\" pos=\"0.00,0.00\" scale=\"1,1\" angle=\"0\" alpha=\"50\" instance=\"im_0\" "
              "placepoint=\"\"/>"
              "<Image src=\"pic.png\" size=\"30.00,20.000000\" pos=\"40.00,0.00\" angle=\"0\" alpha=\"100\" "
              "instance=\"im_1\" placepoint=\"\"/>"
              "<Place id=\"star\" pos=\"0.00,25.00\" scale=\"1,1\" angle=\"0\" alpha=\"100\" instance=\"im_3\" "
              "placepoint=\"\"/>"
              "<script>im_0.caption = &quot;First&quot;;im_1.caption = &quot;Second&quot;;"
              "im_2.caption = &quot;&quot;;im_2._symbol = &quot;_newline&quot;;im_3.caption = &quot;Third&quot;;"
              "im_3._symbol = &quot;star&quot;;im_4.caption = &quot;&quot;;</script>");
    EXPECT_EQ(Codes(), std::vector<int>{68});

    // A row with both an id and a source writes both elements at the same
    // place; _src is the clip file of <AutoMovieClip> and the image of
    // <AutoImage>; defaults from the attributes.
    DataSet(u"mc", u"<mc: _id, _src, _scalex, _angle, _placepoint>\ndot,clip.mml,2,90,center\n,,,,\n");
    EXPECT_EQ(Built(u"<AutoMovieClip dataset='mc' defaultmoviesrc='d.mml' dx='5'/>", AUTO_MOVIECLIP),
              "<Place id=\"dot\" pos=\"0.00,0.00\" scale=\"2,1\" angle=\"90\" alpha=\"100\" instance=\"mc_0\" "
              "placepoint=\"center\"/>"
              "<movieclip src=\"clip.mml\" pos=\"0.00,0.00\" scale=\"2,1\" angle=\"90\" alpha=\"100\" "
              "instance=\"mc_0\" placepoint=\"center\"/>"
              "<movieclip src=\"d.mml\" pos=\"5.00,0.00\" scale=\"1,1\" angle=\"0\" alpha=\"100\" "
              "instance=\"mc_1\" placepoint=\"\"/>"
              "<script>mc_0._src = &quot;clip.mml&quot;;mc_1._src = &quot;&quot;;</script>");
    EXPECT_EQ(Built(u"<AutoImage dataset='mc[0]' defaultsrc='a.png' defaultimagesrc='b.png'/>", AUTO_IMAGE),
              "<Place id=\"dot\" pos=\"0.00,0.00\" scale=\"2,1\" angle=\"90\" alpha=\"100\" instance=\"mc_0\" "
              "placepoint=\"center\"/>"
              "<Image src=\"clip.mml\" pos=\"0.00,0.00\" angle=\"90\" alpha=\"100\" instance=\"mc_0\" "
              "placepoint=\"center\"/><script>mc_0._src = &quot;clip.mml&quot;;</script>");
    EXPECT_EQ(Built(u"<AutoImage dataset='mc[1]' defaultsrc='a.png' defaultimagesrc='b.png'/>", AUTO_IMAGE),
              "<Image src=\"a.png\" pos=\"0.00,0.00\" angle=\"0\" alpha=\"100\" instance=\"mc_1\" "
              "placepoint=\"\"/><script>mc_1._src = &quot;&quot;;</script>");
}

// --- whole templates ---------------------------------------------------------------

using AutoMediaTemplate = AutoMediaText;

const char16_t kDot[] =
    u"<Shape id='dot' flags='define'><LineClear/><FillColor color='#ff0000'/>"
    u"<Rect pos='0,0' size='10,10'/></Shape>";

TEST_F(AutoMediaTemplate, GeneratedClipPlacedLikeTheElement)
{
    ASSERT_EQ(Parse(std::u16string(kDot) +
                    u"<DataSet dataset='d'>\n&lt;price&gt;\n5\n6\n</DataSet>"
                    u"<AutoMedia dataset='d' defaulttag='place' defaultid='dot' defaultdx='30' pos='100,50' "
                    u"instance='grid' id='gridclip'/><Label name='after'/>"),
              1);
    EXPECT_TRUE(Messages().empty()) << Messages()[0].message;
    // The clip at the element's position under its instance name, exported
    // under its id; parsing goes on after it.
    const std::string root = RootRecords();
    EXPECT_TRUE(std::regex_match(root, std::regex("F #[0-9]+ / P7 d1 #[0-9]+ @2000,1000 grid / L:after"))) << root;
    MovieClipClass* clip = static_cast<MovieClipClass*>(PlacedObject(Root(), 1));
    ASSERT_TRUE(clip && clip->kind == OBJECT_MOVIECLIP);
    EXPECT_EQ(std::string(clip->exportName ? clip->exportName : ""), "gridclip");
    // Two named placements (shapes wrapped in clips to carry a name) 30
    // pixels apart, and the frame script that sets their members.
    const std::string records = Records(clip);
    EXPECT_TRUE(std::regex_match(records, std::regex("P7 d1 #[0-9]+ @0,0 d_0 / P7 d2 #[0-9]+ @600,0 d_1 / F #[0-9]+")))
        << records;
}

TEST_F(AutoMediaTemplate, TransformsOfTheClipAndOfEachRow)
{
    // The generator element's scale goes on the clip; each row's
    // _scalex, _scaley, _angle and _alpha on its own placement.
    ASSERT_EQ(Parse(std::u16string(kDot) + u"<DataSet dataset='t'>\n&lt;_id, _scalex, _scaley, _angle, _alpha, _x&gt;\n"
                                           u"dot,2,3,,,\ndot,,,90,50,40\n</DataSet>"
                                           u"<AutoImage dataset='t' scale='0.5' pos='10,20' instance='rows'/>"),
              1);
    EXPECT_TRUE(Messages().empty()) << Messages()[0].message;
    EXPECT_TRUE(std::regex_match(RootRecords(), std::regex("F #[0-9]+ / P7 d1 #[0-9]+ @200,400 rows m32768,0,0,32768")))
        << RootRecords();
    MovieClipClass* clip = static_cast<MovieClipClass*>(PlacedObject(Root(), 1));
    ASSERT_TRUE(clip && clip->kind == OBJECT_MOVIECLIP);
    // Row 0 twice as wide and three times as high; row 1 turned a quarter
    // at x 40, at half alpha (a colour transform).
    EXPECT_TRUE(std::regex_match(Records(clip), std::regex("P7 d1 #[0-9]+ @0,0 t_0 m131072,0,0,196608 / "
                                                           "Pf d2 #[0-9]+ @800,0 t_1 m0,65536,-65536,0 / F #[0-9]+")))
        << Records(clip);
    const PlaceRecord& faded = clip->RecordAt(1)->place;
    EXPECT_EQ(faded.cxform.alpha.multiply, 127);  // as <Place alpha="50">
    EXPECT_EQ(clip->RecordAt(0)->place.cxform.alpha.multiply, 256);
}

TEST_F(AutoMediaTemplate, GeneratorsNeedTheirFlagAndNeverNest)
{
    DataSet(u"d", u"<_tag, _value>\nAutoMedia,x\n");
    // A document without the generator flag does not know the tags.
    ASSERT_EQ(Parse(u"<AutoMedia dataset='d'/>", kIncludeFlagsLoad & ~uint32_t(MEDIA_GENERATORS)), 1);
    EXPECT_EQ(Codes(), std::vector<int>{30});
    EXPECT_EQ(Messages()[0].message, "Unknown tag 'AutoMedia' at line 1");
    // Generated markup is parsed without them: a row's <AutoMedia> is an
    // unknown tag there, reported once (not again by its closing tag).
    ASSERT_EQ(Parse(u"<AutoMedia dataset='d'/>"), 1);
    EXPECT_EQ(Codes(), (std::vector<int>{30, 30}));
    EXPECT_EQ(Messages()[1].message, "Unknown tag 'AutoMedia' at line 1");
    EXPECT_EQ(Messages()[1].source, "test - <AutoMedia> MML");
}

TEST_F(AutoMediaTemplate, GeneratedTextIsNeverExpanded)
{
    Set(u"secret", u"s3cr3t");
    ASSERT_EQ(env.data.AddDataSetValue(u"e", u"_instance", 0, u"{secret}"), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"e", u"_instance", 1, u"b"), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"e", u"price", 1, u"{= 1 + 1 } {&secret}"), 1);
    ASSERT_EQ(Parse(std::u16string(kDot) + u"<AutoMedia dataset='e' defaulttag='place' defaultid='dot'/>"), 1);
    MovieClipClass* clip = static_cast<MovieClipClass*>(PlacedObject(Root(), 1));
    ASSERT_TRUE(clip && clip->kind == OBJECT_MOVIECLIP);
    const std::string records = Records(clip);
    EXPECT_TRUE(
        std::regex_match(records, std::regex("P7 d1 #[0-9]+ @0,0 \\{secret\\} / P7 d2 #[0-9]+ @0,0 b / F #([0-9]+)")))
        << records;
    // The script holds the cell as a string, as it was stored.
    const ControlRecord* ref = clip->RecordAt(2);
    ASSERT_EQ(ref->type, CONTROL_REF);
    auto* script = static_cast<ScriptClass*>(dictionary.GetObject(int32_t(ref->ref.id), 0));
    ASSERT_NE(script, nullptr);
    uint32_t size = 0;
    const uint8_t* bytes = script->GetByteCode(&size);
    ASSERT_NE(bytes, nullptr);
    const std::string code(reinterpret_cast<const char*>(bytes), size);
    EXPECT_NE(code.find("{= 1 + 1 } {&secret}"), std::string::npos);
    EXPECT_EQ(code.find("s3cr3t"), std::string::npos);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AutoMediaTemplate, AutoMovieClipLoadsClipFilesPerRow)
{
    const std::u16string part =
        WriteFile("part.mml", "<Shape><FillColor color='#00ff00'/><Rect pos='0,0' size='4,4'/></Shape>");
    ASSERT_EQ(env.data.AddDataSetValue(u"m", u"_src", 0, part.c_str()), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"m", u"_src", 1, part.c_str()), 1);
    ASSERT_EQ(Parse(u"<AutoMovieClip dataset='m' defaultdy='10'/>"), 1);
    EXPECT_TRUE(Messages().empty()) << Messages()[0].message;
    MovieClipClass* clip = static_cast<MovieClipClass*>(PlacedObject(Root(), 0));
    ASSERT_TRUE(clip && clip->kind == OBJECT_MOVIECLIP);
    const std::string records = Records(clip);
    EXPECT_TRUE(std::regex_match(records, std::regex("P7 d1 #[0-9]+ @0,0 m_0 / P7 d2 #[0-9]+ @0,200 m_1 / F #[0-9]+")))
        << records;
}

TEST_F(AutoMediaTemplate, AutoImagePlacesImageFilesPerRow)
{
    // A 20 x 10 red picture, placed as it is and fitted into 40 x 30.
    std::vector<fixtures::Bytes> rows(10, fixtures::Bytes());
    for (fixtures::Bytes& row : rows)
        for (int x = 0; x < 20; x++) row.insert(row.end(), {255, 0, 0});
    mediatest::WriteFile(dir.file("red.png"), fixtures::BuildPng(20, 10, 8, 2, rows));
    const std::u16string path = dir.wide("red.png");
    ASSERT_EQ(env.data.AddDataSetValue(u"p", u"_imagesrc", 0, path.c_str()), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"p", u"_imagesrc", 1, path.c_str()), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"p", u"_width", 1, u"40"), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"p", u"_height", 1, u"30"), 1);
    ASSERT_EQ(env.data.AddDataSetValue(u"p", u"_imagesrc", 2, u"missing.png"), 1);
    ASSERT_EQ(Parse(u"<AutoImage dataset='p' defaultdx='50' pos='5,5'/>"), 1);
    MovieClipClass* clip = static_cast<MovieClipClass*>(PlacedObject(Root(), 0));
    ASSERT_TRUE(clip && clip->kind == OBJECT_MOVIECLIP);
    // Each image under its row's instance name (a clip around the image's
    // shape), 50 pixels apart; the second one fitted to 40 x 30.
    const std::string records = Records(clip);
    EXPECT_TRUE(std::regex_match(records, std::regex("P7 d1 #[0-9]+ @0,0 p_0 / P7 d2 #[0-9]+ @1000,0 p_1 / F #[0-9]+")))
        << records;
    const int32_t sizes[][2] = {{400, 200}, {800, 600}};
    for (uint32_t i = 0; i < 2; i++) {
        auto* wrapper = static_cast<MovieClipClass*>(PlacedObject(clip, i));
        ASSERT_TRUE(wrapper && wrapper->kind == OBJECT_MOVIECLIP) << i;
        auto* shape = static_cast<ShapeClass*>(PlacedObject(wrapper, 0));
        ASSERT_TRUE(shape && shape->kind == OBJECT_SHAPE) << i;
        const Rect* bounds = shape->GetBounds();
        EXPECT_EQ(bounds->xmax - bounds->xmin, sizes[i][0]) << i;
        EXPECT_EQ(bounds->ymax - bounds->ymin, sizes[i][1]) << i;
    }
    // The missing file is reported by <Image> inside the generated markup,
    // and the rest of the rows are placed.
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().source, "test - <AutoMedia> MML");
    EXPECT_EQ(Messages().back().flags, MML_ERROR);
}

}  // namespace

TEST_F(AutoMediaTemplate, PastTheLastCharacterIdTheRestIsMade)
{
    // 100,000 rows (all a generator reads), each a named placement, which
    // is a clip of its own: past the last id one error names the limit, no
    // other error follows, and the rest of the movie is made.
    std::u16string rows = u"<price>\n";
    for (int i = 0; i < 100000; i++) rows += u"1\n";
    DataSet(u"d", rows.c_str());
    ASSERT_EQ(Parse(std::u16string(kDot) + u"<AutoMedia dataset='d' defaulttag='place' defaultid='dot'/>"
                                           u"<Label name='after'/>"),
              1);
    int limit = 0;
    for (const LoggedMessage& m : Messages()) {
        if (m.code == kDictionaryIdsExhaustedCode)
            limit++;
        else
            EXPECT_EQ(m.flags & 1, 0) << m.message;
    }
    EXPECT_EQ(limit, 1);
    EXPECT_NE(RootRecords().find("L:after"), std::string::npos);
}
