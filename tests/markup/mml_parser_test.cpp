// The parse loop: frame flushing, conditionals, skips, #line, message forms,
// <Quit/>, unknown and unsupported tags, the stop tag.
#include <gtest/gtest.h>

#include <string>

#include "engine/log_codes.h"
#include "markup/mml_media_input.h"
#include "markup_test_support.h"
#include "movie/movie_object.h"

namespace {

// The fixture parses each case into a dictionary of its own, so every timeline starts empty. The
// shared env keeps collecting messages and variables.
class MMLParser : public MarkupTest {
protected:
    struct TimelineCase {
        const char16_t* text;
        const char* timeline;
    };
    // The text parsed into a fresh movie gives the timeline.
    void ExpectTimeline(const char16_t* text, const char* timeline)
    {
        // A fresh dictionary for every call means records from earlier cases never show up in the
        // timeline under test.
        DictionaryClass fresh;
        fresh.CreateRoot();
        ASSERT_EQ(ParseMMLMedia(1, text, u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &fresh, &env),
                  1)
            << U8(text);
        EXPECT_EQ(Timeline(fresh.Root()), timeline) << U8(text);
    }
    template <size_t N>
    void ExpectTimelines(const TimelineCase (&cases)[N])
    {
        for (const TimelineCase& c : cases) ExpectTimeline(c.text, c.timeline);
    }
};

// A </Frame> is only pending until the next element arrives. One at the very end adds no frame
// end, and two in a row leave an empty frame. The </Media> end tag and an <If> block do not close
// it either.
TEST_F(MMLParser, FrameEndClosesTheFrameAtTheNextElement)
{
    const TimelineCase cases[] = {
        {u"<Label name='a'/></Frame><Label name='b'/>", "L:a | L:b"},
        {u"<Label name='a'/></Frame>", "L:a"},
        {u"<Label name='a'/></Frame></Frame><Label name='b'/>", "L:a | | L:b"},
        {u"<Media><Label name='a'/></Frame><Label name='b'/></Frame></Media>", "L:a | L:b"},
        {u"<Label name='a'/></Frame><If test='1'></If>", "L:a"},
    };
    ExpectTimelines(cases);
}

// Each of the six roots wraps each of the six bodies, giving 36 parses. In "</Frame></Frame>" the
// second end flushes the first and is itself dropped at the end, giving "L:a |".
TEST_F(MMLParser, TheRootsEndTagLeavesNoEmptyFrame)
{
    // The same timelines under either root element, and with no end tag: a
    // frame end pending at the end carries nothing out, one followed by an
    // element still closes its frame, and a frame ended twice stays empty.
    struct Body {
        const char16_t* text;
        const char* timeline;
    } bodies[] = {
        {u"<Label name='a'/></Frame>", "L:a"},
        {u"<Label name='a'/></Frame><Label name='b'/></Frame>", "L:a | L:b"},
        {u"<Frame><Label name='a'/></Frame><Frame><Label name='b'/></Frame>", "L:a | L:b"},
        {u"<Label name='a'/></Frame><Label name='b'/>", "L:a | L:b"},
        {u"<Label name='a'/></Frame></Frame>", "L:a |"},
        {u"<Label name='a'/></Frame><!-- a comment -->", "L:a"},
    };
    struct Root {
        const char16_t* start;
        const char16_t* end;
    } roots[] = {
        {u"<mml>", u"</mml>"},
        {u"<MML>", u"</MML>"},
        {u"<Media>", u"</Media>"},
        {u"<mml><Media width='10' height='10'/>", u"</mml>"},
        {u"", u""},
        {u"<mml>", u""},
    };
    for (const Root& root : roots) {
        for (const Body& body : bodies) {
            const std::u16string text = std::u16string(root.start) + body.text + root.end;
            ExpectTimeline(text.c_str(), body.timeline);
        }
    }
}

// x is defined but empty, and n is 4, so "n - 4" evaluates to 0 and is false.
TEST_F(MMLParser, Conditionals)
{
    Set(u"x", u"");
    Set(u"n", u"4");
    // A value as small as 1e-10 counts as false. def is true for a defined empty variable, for the
    // &x form and for time.hour, which is never set. empty and notEmpty look at the attribute's
    // own text. A second <Else/> does not reopen the first branch, and tag names match in any
    // case.
    const TimelineCase cases[] = {
        {u"<If test='0'><Label name='t'/><Else/><Label name='e'/></If>", "L:e"},
        {u"<If test='1'><Label name='t'/><Else/><Label name='e'/></If>", "L:t"},
        {u"<If test=''><Label name='t'/></If><Label name='after'/>", "L:after"},
        {u"<If test='n - 4'><Label name='t'/></If>", ""},
        {u"<If test='n &gt; 3'><Label name='t'/></If>", "L:t"},
        {u"<If test='0.0000000001'><Label name='t'/></If>", ""},
        {u"<If test='0'><If test='1'><Label name='x'/></If><Label name='y'/><Else/><Label name='z'/></If>", "L:z"},
        {u"<If test='1'><If test='0'><Label name='x'/></If><Label name='y'/></If>", "L:y"},
        {u"<If test='0'><Label name='1'/><Else/><Label name='2'/><Else/><Label name='3'/></If>", "L:2"},
        {u"<If def='x'><Label name='t'/></If>", "L:t"},
        {u"<If def='&amp;x'><Label name='t'/></If>", "L:t"},
        {u"<If def='missing'><Label name='t'/></If>", ""},
        {u"<If def='time.hour'><Label name='t'/></If>", "L:t"},
        {u"<If empty=''><Label name='t'/></If>", "L:t"},
        {u"<If empty='a'><Label name='t'/></If>", ""},
        {u"<If notEmpty='a'><Label name='t'/></If>", "L:t"},
        {u"<IF TEST='0'><label name='t'/><ELSE/><LABEL name='e'/></if>", "L:e"},
    };
    ExpectTimelines(cases);
}

// Each case uses a fresh environment so that exactly one record can be counted. The leading <Var>
// makes the pre-pass run, and the warning must still appear only once across both passes.
TEST_F(MMLParser, ConditionalWarningsAreLoggedOnce)
{
    struct Case {
        const char16_t* text;
        int code;
        const char* message;
    } cases[] = {
        {u"<Var>v=1</Var><If/>", 53, "<If> tag must have a test, def, empty or notEmpty attribute at line 1"},
        {u"<Var>v=1</Var><If test='1 +'></If>", 54, "Error parsing expression on tag <If> at line 1"},
        {u"<Var>v=1</Var>\n</If>", 55, "Mistmatched </If> tag at line 2"},
        {u"<Var>v=1</Var><Else/>", 56, "Mistmatched <Else> tag at line 1"},
    };
    for (const Case& c : cases) {
        EnvStoreClass fresh;
        DictionaryClass movie;
        movie.CreateRoot();
        ASSERT_EQ(ParseMMLMedia(1, c.text, u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                                &fresh),
                  1);
        ASSERT_EQ(fresh.GetLogCount(), 1u) << U8(c.text);
        const LogRecord* r = fresh.GetLogRecordAt(0);
        EXPECT_EQ(r->code, c.code);
        EXPECT_EQ(r->flags, kLogWarning);
        EXPECT_EQ(U8(r->message), c.message);
    }
}

// The <If test='0'> that is never closed swallows the rest of the main pass only, so "a" still
// lands.
TEST_F(MMLParser, UnclosedFalseIfInThePrePassDoesNotSkipTheMainPass)
{
    // The pre-pass runs (the document defines a variable); the main pass
    // still sees the label before the unclosed block.
    ASSERT_EQ(Parse(u"<Var>v=1</Var><Label name='a'/><If test='0'><Label name='b'/>"), 1);
    EXPECT_EQ(Timeline(), "L:a");
    // A <SkipTo> with no matching <SkipLabel> skips the <Var> in both passes, so v stays 1.
    ASSERT_EQ(Parse(u"<SkipTo label='x'/><Var>v=2</Var>"), 1);
    EXPECT_EQ(Var(u"v"), "1");  // the pre-pass honours the skip too
    ASSERT_EQ(Parse(u"<Label name='c'/>"), 1);
    EXPECT_EQ(Timeline(), "L:a L:c");
}

TEST_F(MMLParser, SkipToAndSkipLabel)
{
    // Skipping runs across frame ends and into an unclosed <If>, and labels are matched in any
    // case: "end" finds "END". The skipped </Frame> leaves no frame end. A label attribute works
    // like name.
    const TimelineCase cases[] = {
        {u"<Label name='a'/><SkipTo label='end'/><Label name='b'/></Frame><If test='1'>"
         u"<SkipLabel name='other'/><Label name='c'/><SkipLabel name='END'/><Label name='d'/>",
         "L:a L:d"},
        {u"<SkipTo label='x'/><Label name='b'/><SkipLabel label='x'/><Label name='c'/>", "L:c"},
        {u"<SkipTo label='never'/><Label name='b'/>", ""},
        {u"<SkipTo/><Label name='b'/>", "L:b"},
        {u"<SkipLabel name='x'/><Label name='b'/>", "L:b"},
        {u"<If test='0'><SkipTo label='x'/></If><Label name='b'/><SkipLabel name='x'/>", "L:b"},
    };
    ExpectTimelines(cases);
}

TEST_F(MMLParser, LineDirectiveAndMessageForms)
{
    // The reported line is num plus the newlines since the directive plus one: 100 + 3 + 1 = 104.
    // A directive whose num is not a number changes nothing, and its location is ignored too.
    ASSERT_EQ(Parse(u"<mml>\n<Bogus/>\n<#line num='100' location='lib.mml'/>\n\n\n<Other a='1'/>\n"
                    u"<#line num='x' location='ignored.mml'/><Third/></Frame><Fourth/></mml>"),
              1);
    const std::vector<LoggedMessage> m = Messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].message, "Unknown tag 'Bogus' at line 2");
    EXPECT_EQ(m[1].message, "Unknown tag 'Other' in 'lib.mml' at line 104");
    EXPECT_EQ(m[2].message, "Unknown tag 'Third' in 'lib.mml' at line 105");
    EXPECT_EQ(m[3].message, "Unknown tag 'Fourth' in 'lib.mml' at line 105");
    for (const LoggedMessage& one : m) {
        EXPECT_EQ(one.code, 30);
        EXPECT_EQ(one.flags, kLogWarning);
    }
    // Third is logged while frame 0 is still open. The pending </Frame> is flushed by Fourth,
    // which is why Fourth is logged in frame 1.
    EXPECT_EQ(m[2].frame, 0);
    EXPECT_EQ(m[3].frame, 1);  // after the flushed </Frame>
}

TEST_F(MMLParser, LineDirectiveWithALargeNumber)
{
    // 1999999999 + 2 newlines + 1 gives 2000000002, which still fits a signed 32-bit int.
    ASSERT_EQ(Parse(u"<#line num='1999999999' location='big.mml'/>\n\n<Bogus/>"), 1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].message, "Unknown tag 'Bogus' in 'big.mml' at line 2000000002");
}

// <Quit/> stops the rest of the document it appears in. Inside an include it ends only that file,
// and the outer document goes on to "after".
TEST_F(MMLParser, QuitEndsOnlyTheCurrentDocument)
{
    ASSERT_EQ(Parse(u"<Label name='a'/><Quit/><Label name='b'/>"), 1);
    EXPECT_EQ(Timeline(), "L:a");
    EXPECT_TRUE(Messages().empty());

    std::u16string inner = WriteFile("quit.mml", "<Label name='in'/><Quit/><Label name='never'/>");
    std::u16string outer = WriteFile("outer.mml", "<Include src='quit.mml'/><Label name='after'/>");
    DictionaryClass movie;
    movie.CreateRoot();
    ASSERT_EQ(ParseFileMedia(outer.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie, &env), 1);
    EXPECT_EQ(Timeline(movie.Root()), "L:after");  // include labels add nothing
    EXPECT_TRUE(Messages().empty());
}

// The <?xml?> declaration is passed over silently. Each missing file is logged by its own tag, and
// the labels around them still land.
TEST_F(MMLParser, UnknownAndUnsupportedTagsWarnAndParsingGoesOn)
{
    // An image or a video that cannot be read is an error, and parsing goes
    // on too.
    ASSERT_EQ(Parse(u"<?xml version='1.0'?><mml><Foo/><Image src='i.png'/><Label name='a'/>"
                    u"<Video src='v.avi'/></mml>"),
              1);
    EXPECT_EQ(Timeline(), "L:a");
    std::vector<std::string> texts;
    for (const LoggedMessage& m : Messages()) texts.push_back(m.message);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Unknown tag 'Foo' at line 1", "<Image> file 'i.png' not found at line 1",
                                        "<Video> file 'v.avi' not found at line 1"}));

    // Setting System.MMLWarnUnknownTags to false stops unknown tag warnings; the rest of the
    // document is still parsed.
    EnvStoreClass quiet;
    quiet.data.SetVarString(u"System.MMLWarnUnknownTags", u"false");
    DictionaryClass movie;
    movie.CreateRoot();
    ASSERT_EQ(ParseMMLMedia(1, u"<Foo/><Label name='b'/>", u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0,
                            nullptr, &movie, &quiet),
              1);
    EXPECT_EQ(quiet.GetLogCount(), 0u);
    EXPECT_EQ(Timeline(movie.Root()), "L:b");
}

// Each element name reaches its handler: exact names in any case, then
// the prefixes in the table's order ("textfield" before "text"); a name
// that only starts like an exact one, or is shorter than a prefix, is
// unknown. What a handler did shows which one ran.
TEST_F(MMLParser, ElementNamesFindTheirHandlers)
{
    struct Case {
        const char16_t* element;
        const char* outcome;
    } cases[] = {
        {u"<Label name='a'/>", "L:a"},
        {u"<LABEL name='a'/>", "L:a"},
        {u"<lAbEl name='a'/>", "L:a"},
        {u"<Labels name='a'/>", "unknown"},
        {u"<Labe name='a'/>", "unknown"},
        {u"<Text font='F'>a</Text>", "text ?"},
        {u"<TEXT font='F'>a</TEXT>", "text ?"},
        {u"<Texts font='F'>a</Texts>", "text ?"},
        {u"<Textfiel font='F'>a</Textfiel>", "text ?"},
        {u"<TextField font='F' size='40,20'>a</TextField>", "textfield ?"},
        {u"<textfieldbox font='F' size='40,20'>a</textfieldbox>", "textfield ?"},
        {u"<Tex font='F'>a</Tex>", "unknown"},
        {u"<VarX name='v' value='1'/>", ""},
        {u"<XMLDataSetY/>", ""},
        {u"<?anything?>", ""},
        {u"<Quit/><Label name='a'/>", ""},
        // A first character that lowers to a letter of the table's names.
        {u"<\u0130mage src='i.png'/>", "file"},
        {u"<Image src='i.png'/>", "file"},
        {u"<Imagex src='i.png'/>", "unknown"},
        {u"<Foo/>", "unknown"},
        {u"<_/>", "unknown"},
    };
    // Every case gets its own environment and dictionary, so object kinds and log records come
    // from that one element. The document's own font F gives the text elements a font to use.
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.element));
        EnvStoreClass fresh;
        DictionaryClass movie;
        movie.SetEnvironment(&fresh);
        ASSERT_EQ(movie.CreateRoot(), 1);
        // A font of the document's own for the texts.
        const std::u16string text =
            std::u16string(
                u"<mml><Font font='F' ascent='800' descent='200'><Glyph unicode='97' advance='500'/>"
                u"</Font>") +
            c.element + u"</mml>";
        ASSERT_EQ(ParseMMLMedia(1, text.c_str(), u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &movie,
                                &fresh),
                  1);
        // The outcome lists text objects first, then the timeline, then words taken from the log.
        // "text ?" therefore means one text object plus one record that is neither a label nor a
        // frame end.
        std::string outcome;
        auto add = [&](const std::string& word) { outcome += (outcome.empty() ? "" : " ") + word; };
        for (uint32_t i = 0; i < movie.EntryCount(); i++) {
            const DictionaryEntry* entry = movie.EntryAt(int32_t(i));
            const int32_t kind = entry && entry->object ? entry->object->kind : OBJECT_NONE;
            if (kind == OBJECT_TEXT) add("text");
            if (kind == OBJECT_TEXTFIELD) add("textfield");
        }
        const std::string timeline = Timeline(movie.Root());
        if (!timeline.empty()) add(timeline);
        for (uint32_t i = 0; i < fresh.GetLogCount(); i++) {
            const std::string message = U8(fresh.GetLogRecordAt(i)->message);
            if (fresh.GetLogRecordAt(i)->code == kUnknownTagCode) add("unknown");
            if (message.find("file 'i.png' not found") != std::string::npos) add("file");
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST_F(MMLParser, LabelWarnings)
{
    // A <Label> without a name warns with code 89 and adds no record.
    ASSERT_EQ(Parse(u"<Label/>"), 1);
    ASSERT_EQ(Codes(), std::vector<int>{89});
    EXPECT_EQ(Messages()[0].message, "<Label> tag must have a name parameter at line 1");
}

TEST_F(MMLParser, StopTagEndsTheDocument)
{
    // The stop tag is given as "/movieclip" and ends the document at </MovieClip>, in any case.
    // The </Frame> still pending before it adds no frame end, and "b" is never reached.
    ASSERT_EQ(ParseMMLMedia(1, u"<Label name='a'/></Frame></MovieClip><Label name='b'/>", u"*/t", u"/movieclip",
                            kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env),
              1);
    EXPECT_EQ(Timeline(), "L:a");
}

TEST_F(MMLParser, ParseFrameStopsAtFrameEnds)
{
    MMLMediaInputClass input;
    input.SetEnvironment(&env);
    input.SetDictionary(&dictionary);
    input.SetScale(20.0);
    input.SetDefaultFont(nullptr);
    input.SetSourceName(u"*/frames");
    input.SetTarget(dictionary.RootEntry());
    ASSERT_EQ(input.Reset(), 1);
    const std::u16string text = u"<Label name='a'/></Frame><Label name='b'/></Frame><Label name='c'/>";
    // The size is given in bytes: two for each character.
    ASSERT_EQ(input.OpenMemory(text.data(), uint32_t(text.size() * 2)), 1);
    // After one frame the timeline holds a, a frame end and b. The second </Frame> stays pending
    // until ParseAll reaches "c".
    EXPECT_EQ(input.ParseFrames(1), 1);
    EXPECT_EQ(Timeline(), "L:a | L:b");
    EXPECT_EQ(input.ParseAll(), 1);
    EXPECT_EQ(Timeline(), "L:a | L:b | L:c");
}

TEST_F(MMLParser, InstanceNamesNewestFirst)
{
    MMLMediaInputClass input;
    int32_t value = 0;
    // Lookups ignore case, and the newest entry with a matching name wins: "ball" finds 7, not 3.
    EXPECT_EQ(input.FindInstance("ball", &value), 0);
    EXPECT_EQ(input.AddInstance("Ball", 3), 1);
    EXPECT_EQ(input.AddInstance("other", 4), 1);
    EXPECT_EQ(input.AddInstance("BALL", 7), 1);
    EXPECT_EQ(input.FindInstance("ball", &value), 1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(input.FindInstance("other", &value), 1);
    EXPECT_EQ(value, 4);
    // ClearInstances removes every name, so the earlier match is gone.
    input.ClearInstances();
    EXPECT_EQ(input.FindInstance("ball", &value), 0);
}

// Reset returns 0 until an environment, a dictionary and a target are all set. Once it succeeds,
// warnunknown is 1 and the layout spacing is 4.
TEST_F(MMLParser, ResetNeedsAMovie)
{
    MMLMediaInputClass input;
    EXPECT_EQ(input.Reset(), 0);
    input.SetEnvironment(&env);
    input.SetDictionary(&dictionary);
    EXPECT_EQ(input.Reset(), 0);
    input.SetTarget(dictionary.RootEntry());
    EXPECT_EQ(input.Reset(), 1);
    EXPECT_EQ(input.warnunknown, 1);
    EXPECT_EQ(input.timelinelayout.spacing, 4);
}

// The environment's system.* and media.* variables fill the default text format when
// SetDefaultFont is given nullptr.
TEST_F(MMLParser, DefaultTextFormatFromVariables)
{
    Set(u"system.fontcolor", u"#336699");
    Set(u"system.fontname", u"Verdana");
    Set(u"system.fontsize", u"240.7");
    Set(u"system.fontstyle", u"Bold Italic");
    Set(u"media.width", u"8000");
    MMLMediaInputClass input;
    input.SetEnvironment(&env);
    input.SetScale(20.0);
    input.SetDefaultFont(nullptr);
    // The color gains a full FF top byte, the size 240.7 is cut to 240, and "Bold Italic" gives
    // style 3.
    EXPECT_EQ(input.textformat.color, 0xFF336699u);
    EXPECT_EQ(U8(input.textformat.face), "Verdana");
    EXPECT_EQ(input.textformat.size, 240);
    EXPECT_EQ(input.textformat.style, 3);
    EXPECT_EQ(input.textformat.charset, -1);
    EXPECT_EQ(input.textformat.box.xmax, 8000);
    // With scale 20 the default box height is 20 times 156, while the width comes straight from
    // media.width.
    EXPECT_EQ(input.textformat.box.ymax, 20 * 156);
    EXPECT_EQ(input.textformat.leading, 40);
    EXPECT_EQ(input.textformat.inherited, 0);

    // A font handed down from another input marks the copy as inherited and keeps its face.
    MMLMediaInputClass child;
    child.SetDefaultFont(&input.textformat);
    EXPECT_EQ(child.textformat.inherited, 1);
    EXPECT_EQ(U8(child.textformat.face), "Verdana");

    // With this compatibility value the box no longer follows media.width and becomes 4000 by
    // 3000.
    env.compatibility = 70432;
    input.SetDefaultFont(nullptr);
    EXPECT_EQ(input.textformat.box.xmax, 4000);
    EXPECT_EQ(input.textformat.box.ymax, 3000);
}

}  // namespace

namespace {

// The document is cut after every length, from empty to whole, so that each cut ends inside a tag,
// a value, a conditional or a data element. The return value is ignored. Each cut must still leave
// the include stack empty.
TEST_F(MarkupTest, EveryPrefixOfADocumentIsSafe)
{
    // Cut documents end inside tags, values, conditionals and data elements.
    const std::u16string text =
        u"<?xml version='1.0'?><mml><Var>a=1\nb={c}</Var><If test='a'><Label name='x{b}'/><Else/>"
        u"<SkipTo label='e'/></If><SkipLabel name='e'/><#line num='3' location='l'/><Text>t<b>u</b></Text>"
        u"<XMLDataSet dataset='d' rowtag='r'><r>1</r></XMLDataSet><DataSet dataset='s'>&lt;c&gt;\n1</DataSet>"
        u"</Frame><Label name='{= a + 1 }'/><Quit/></mml>";
    for (size_t n = 0; n <= text.size(); n++) {
        EnvStoreClass local;
        DictionaryClass movie;
        movie.CreateRoot();
        // Each block holds exactly n characters with no terminator, so the size argument is the
        // only bound on the read.
        std::vector<char16_t> block(text.begin(), text.begin() + n);
        ParseMemoryMedia(block.data(), uint32_t(n * 2), u"*/prefix", kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr,
                         &movie, &local);
        EXPECT_EQ(local.GetIncludeCount(), 0u);
    }
}

}  // namespace
