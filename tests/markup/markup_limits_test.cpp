// The limits a template meets in the markup: the last depth, the frames of a
// timeline, negative stage sides, the text one tag may hold and the files
// tags may read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "engine/input_limits.h"
#include "markup/mml_media_input.h"
#include "movie/dictionary.h"
#include "tag_test_support.h"

namespace {

// A one-glyph font, put before the case in each text test so <Text font='Mine'> has a face from
// the same template.
const char16_t* kFont = u"<Font font='Mine' ascent='800' descent='200'><Glyph unicode='65' advance='600'/></Font>";

// Of filters the logged messages by code into "message|flags" strings, ExpectWarning checks that
// exactly one message of a code was logged, and Placements counts PLACE records on the root
// timeline.
class MarkupLimits : public TagTest {
protected:
    // The messages of one code, as "message|flags".
    std::vector<std::string> Of(int code)
    {
        std::vector<std::string> out;
        for (const LoggedMessage& m : Messages())
            if (m.code == code) out.push_back(m.message + "|" + std::to_string(m.flags));
        return out;
    }
    // Exactly one warning of the code with the message, or (empty) none.
    void ExpectWarning(int code, const std::string& message)
    {
        const std::vector<std::string> warnings = Of(code);
        if (message.empty()) {
            // The streamed warnings[0] is only built when the check fails, that is when the list
            // is not empty, so the index is in range.
            EXPECT_TRUE(warnings.empty()) << warnings[0];
            return;
        }
        ASSERT_EQ(warnings.size(), 1u);
        // Warnings carry flags 2 here; the errors checked later in this file carry flags 1.
        EXPECT_EQ(warnings[0], message + "|2");
    }
    int Placements()
    {
        int count = 0;
        // Adding the comparison counts each true result as 1.
        for (uint32_t i = 0; i < Root()->records.count; i++) count += Root()->RecordAt(i)->type == CONTROL_PLACE;
        return count;
    }
};

// Widens byte by byte, so it only suits ASCII text.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST_F(MarkupLimits, PlacementsPastTheLastDepthAreRefused)
{
    const std::u16string shape = Square(u"id='s' flags='define'");
    struct Case {
        const char16_t* markup;
        int placed;           // PLACE records
        const char* warning;  // the message of code 201, or null
    } cases[] = {
        {u"<Place id='s' depth='65000'/>", 1, nullptr},
        {u"<Place id='s' depth='65001'/>", 0,
         "<Place> is skipped: depth 65001 is past the last depth, 65000 at line 2"},
        {u"<Place id='s' depth='3000000000'/>", 0,
         "<Place> is skipped: depth 3000000000 is past the last depth, 65000 at line 2"},
        // Automatic depths run out too: 64999, 65000, then past the last.
        {u"<BaseDepth depth='64998'/><Place id='s'/><Place id='s'/>\n<Shape><Rect size='1,1'/></Shape>", 2,
         "<Shape> is skipped: depth 65001 is past the last depth, 65000 at line 3"},
        {u"<Move depth='65000'/>", 1, nullptr},
        {u"<Move depth='65001'/>", 0, "<Move> is skipped: depth 65001 is past the last depth, 65000 at line 2"},
        {u"<Remove depth='70000'/>", 0, "<Remove> is skipped: depth 70000 is past the last depth, 65000 at line 2"},
    };
    // Each case clears the environment and dictionary and makes a new root, so counts and messages
    // belong to that case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.markup));
        env.Clear();
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(Parse(shape + u"\n" + c.markup), 1);
        // A <Move> is written as a PLACE record too, which is why the accepted Move case counts
        // one placement.
        EXPECT_EQ(Placements(), c.placed);
        ExpectWarning(kDepthLimitCode, c.warning ? std::string(c.warning) : std::string());
        // Only refused cases are scanned: a refused depth must not be clamped to 65000 and
        // written, nor turned into a removal.
        if (!c.warning) continue;
        // Nothing was written at the capped depth either.
        for (uint32_t i = 0; i < Root()->records.count; i++) {
            const ControlRecord* r = Root()->RecordAt(i);
            EXPECT_FALSE(r->type == CONTROL_REMOVE) << i;
            if (r->type == CONTROL_PLACE) {
                EXPECT_LE(r->place.depth, 65000u) << i;
            }
        }
    }
}

TEST_F(MarkupLimits, FramesStopAtTheLimitWithOneWarning)
{
    std::u16string markup;
    // 65540 frame ends is five past the 65535 limit, yet only one warning is expected for all of
    // them.
    for (int i = 0; i < 65540; i++) markup += u"</Frame>";
    markup += Square(u"");
    ASSERT_EQ(Parse(markup), 1);
    // The frame count stops at kMaxFrames instead of counting every frame end.
    EXPECT_EQ(Root()->GetNumFrames(), MovieClipClass::kMaxFrames);
    const std::vector<std::string> warnings = Of(kFrameLimitCode);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "A timeline holds at most 65535 frames: this and later frame ends are ignored at line 1|2");
    // The rest of the document lands in the last frame.
    EXPECT_EQ(Root()->RecordAt(Root()->records.count - 1)->type, uint32_t(CONTROL_PLACE));
}

// Stage sides are stored in twips, 20 per pixel: width -100 becomes -2000 twips and height 50
// becomes 1000. A height of -2147483649 pixels is reported as -2147483648 twips, the lowest 32-bit
// value. A side of 0 gives no variable and no warning.
TEST_F(MarkupLimits, NegativeStageSidesCountAsNotGiven)
{
    struct Case {
        const char16_t* markup;
        const char* width;
        const char* height;
        const char* warning;
    } cases[] = {
        {u"<Media width='-100' height='50'/>", "<unset>", "1000",
         "<Media> width of -2000 twips is negative: taken as 0"},
        {u"<Media size='20,-2147483649'/>", "400", "<unset>",
         "<Media> height of -2147483648 twips is negative: taken as 0"},
        {u"<Media width='0' height='0'/>", "<unset>", "<unset>", nullptr},
        // No number at all (also infinite or NaN): as a negative side.
        {u"<Media width='-inf' height='50'/>", "<unset>", "1000",
         "<Media> width '-inf' is no number of pixels: taken as 0"},
        {u"<Media width='10' height='NaN'/>", "200", "<unset>",
         "<Media> height 'NaN' is no number of pixels: taken as 0"},
        {u"<Media width='1e999' height='5'/>", "<unset>", "100",
         "<Media> width '1e999' is no number of pixels: taken as 0"},
        {u"<Media width='-1e999' height='5'/>", "<unset>", "100",
         "<Media> width '-1e999' is no number of pixels: taken as 0"},
        {u"<Media size='nan,inf'/>", "<unset>", "<unset>", "<Media> size 'nan,inf' is no number of pixels: taken as 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.markup));
        env.Clear();
        // Both variables are deleted first, so an expected "<unset>" means this case wrote none.
        env.data.DeleteVar(u"media.width");
        env.data.DeleteVar(u"media.height");
        ASSERT_EQ(Parse(c.markup), 1);
        EXPECT_EQ(Var(u"media.width"), c.width);
        EXPECT_EQ(Var(u"media.height"), c.height);
        ExpectWarning(kStageSizeCode, c.warning ? std::string(c.warning) + " at line 1" : std::string());
    }
}

TEST_F(MarkupLimits, TagTextIsBoundedBySetting)
{
    // With the limit at 20, fits is exactly 20 characters and over is 21. The long script is
    // "x=1;" plus 30 spaces, 34 characters, while "x=1;" alone is 4.
    Set(u"system.maxtagtext", u"20");
    const std::string fits(20, 'A'), over(21, 'A');
    WriteFile("long.txt", over);
    struct Case {
        std::u16string markup;
        bool kept;  // the tag made its character or script
        const char* tag;
    } cases[] = {
        {u"<Text font='Mine'>" + Wide(fits) + u"</Text>", true, "Text"},
        {u"<Text font='Mine'>" + Wide(over) + u"</Text>", false, "Text"},
        {u"<Text font='Mine' src='" + dir.wide("long.txt") + u"'/>", false, "Text"},
        {u"<TextField font='Mine'>" + Wide(over) + u"</TextField>", false, "TextField"},
        {u"<Script>x=1;" + Wide(std::string(30, ' ')) + u"</Script>", false, "Script"},
        {u"<Script>x=1;</Script>", true, "Script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.markup));
        env.Clear();
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(Parse(std::u16string(kFont) + u"\n" + c.markup + u"<Label name='after'/>"), 1);
        const std::vector<std::string> errors = Of(kTagTextLimitCode);
        EXPECT_EQ(errors.empty(), c.kept);
        if (!c.kept) {
            ASSERT_EQ(errors.size(), 1u);
            // rfind with position 0 is a starts-with test, so the character count in the middle of
            // the message is not checked.
            EXPECT_EQ(errors[0].rfind("<" + std::string(c.tag) + "> is skipped: its text of ", 0), 0u) << errors[0];
            // The "|1" flag marks these as errors, not warnings.
            EXPECT_NE(errors[0].find(" characters is more than system.maxtagtext, 20 at line 2|1"), std::string::npos)
                << errors[0];
        }
        // Parsing goes on after the tag.
        EXPECT_NE(Timeline().find("L:after"), std::string::npos) << Timeline();
    }
    // Unset or no number: the default.
    Set(u"system.maxtagtext", u"none");
    // "none" is no number, so the default applies; 5000 characters are well under it.
    env.Clear();
    ASSERT_EQ(Parse(std::u16string(kFont) + u"<Text font='Mine'>" + Wide(std::string(5000, 'A')) + u"</Text>"), 1);
    EXPECT_TRUE(Of(kTagTextLimitCode).empty());
}

TEST_F(MarkupLimits, TheTagTextLimitFollowsTheSettingBetweenTags)
{
    // One input reads the setting once and keeps it while no variable
    // changes; a change between two tags is seen by the next one.
    dictionary.SetEnvironment(&env);
    // One input is kept across all steps so its stored copy of the setting is what gets tested.
    auto input = InputAt<MMLMediaInputClass>(env, dictionary, u"<Text>A</Text>");
    struct Step {
        const char16_t* setting;  // null: unset
        uint64_t characters;
        // Unset, the limit is 1,000,000: 1000000 fits and 1000001 does not. "30" after "20" shows
        // a change is seen, and the last step shows deleting the variable brings the default back,
        // so 6 fits again after "5".
        int fits;
    } steps[] = {
        {nullptr, 1000000, 1}, {nullptr, 1000001, 0}, {u"20", 20, 1}, {u"20", 21, 0},
        {u"30", 21, 1},        {u"none", 1000, 1},    {u"5", 6, 0},   {nullptr, 6, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.setting ? U8(step.setting) : "unset");
        if (step.setting)
            Set(u"system.maxtagtext", step.setting);
        else
            env.data.DeleteVar(u"system.maxtagtext");
        EXPECT_EQ(input->TagTextFits(step.characters), step.fits) << step.characters;
        // A second call with nothing changed must give the same answer from the kept setting.
        EXPECT_EQ(input->TagTextFits(step.characters), step.fits) << step.characters << ", read again";
    }
}

TEST_F(MarkupLimits, AnUnclosedTextHoldsTheRestOfTheDocument)
{
    struct Case {
        const char16_t* markup;
        bool label;  // the <Label> after the text is read as markup
        const char* warning;
    } cases[] = {
        {u"<Text font='Mine'>A</Text><Label name='after'/>", true, nullptr},
        {u"<Text font='Mine'>A<Label name='after'/>", false,
         "<Text> is never closed: the rest of the document is its text at line 2"},
        {u"<TextField font='Mine'>A<Label name='after'/>", false,
         "<TextField> is never closed: the rest of the document is its text at line 2"},
        // Each unclosed tag would otherwise read the rest again.
        {u"<Text font='Mine'><Text font='Mine'><Text font='Mine'>A<Label name='after'/>", false,
         "<Text> is never closed: the rest of the document is its text at line 2"},
    };
    // The nested case expects a single warning: only one unclosed <Text> is reported, not three.
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.markup));
        env.Clear();
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(Parse(std::u16string(kFont) + u"\n" + c.markup), 1);
        EXPECT_EQ(Timeline().find("L:after") != std::string::npos, c.label) << Timeline();
        // An empty message asks ExpectWarning for no warning of that code.
        ExpectWarning(kUnclosedElementCode, c.warning ? c.warning : "");
    }
}

TEST_F(MarkupLimits, TagsReadOnlyRegularFilesWithinTheSizeLimit)
{
    // vars.txt is 8 bytes, so a limit of 7 refuses it; clip.mml is 21 bytes, so 21 passes and 20
    // refuses it.
    WriteFile("vars.txt", "a=1\nb=2\n");
    WriteFile("clip.mml", "<Label name='inner'/>");
    // The named pipe, like the temporary folder itself, is not a regular file and must be refused
    // before it is read.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::u16string fifo = dir.wide("fifo");
    struct Case {
        std::u16string markup;
        const char* limit;  // system.maxfilesize, null: unset
        int code;           // the refusal's code, 0 none
        int then;           // the tag's own error that follows, 0 none
    } cases[] = {
        {u"<Var src='" + dir.wide("vars.txt") + u"'/>", nullptr, 0, 0},
        {u"<Var src='" + dir.wide("vars.txt") + u"'/>", "7", kFileTooLargeCode, 20},
        {u"<Var src='" + fifo + u"'/>", nullptr, kNotRegularFileCode, 20},
        {u"<Include src='" + fifo + u"'/>", nullptr, kNotRegularFileCode, 94},
        {u"<MovieClip src='" + Wide(dir.path()) + u"'/>", nullptr, kNotRegularFileCode, 92},
        {u"<MovieClip src='" + dir.wide("clip.mml") + u"'/>", "21", 0, 0},
        {u"<MovieClip src='" + dir.wide("clip.mml") + u"'/>", "20", kFileTooLargeCode, 92},
        {u"<Script src='" + fifo + u"'/>", nullptr, kNotRegularFileCode, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.markup));
        env.Clear();
        if (c.limit)
            Set(u"system.maxfilesize", Wide(c.limit).c_str());
        else
            env.data.DeleteVar(u"system.maxfilesize");
        ASSERT_EQ(Parse(c.markup), 1);
        std::vector<int> codes = Codes();
        if (!c.code) {
            EXPECT_TRUE(codes.empty()) << Messages()[0].message;
            continue;
        }
        // A refusal is followed by the tag's own failure code: 20 for Var and Script, 94 for
        // Include, 92 for MovieClip.
        ASSERT_EQ(codes.size(), 2u);
        EXPECT_EQ(codes[0], c.code);
        EXPECT_EQ(codes[1], c.then);
        const std::string message = Messages()[0].message;
        // The expected wording depends on which refusal the case expects.
        EXPECT_NE(message.find(c.code == kNotRegularFileCode ? "is not a regular file and is not read"
                                                             : "bytes (system.maxfilesize) and is not read"),
                  std::string::npos)
            << message;
    }
}

}  // namespace

// /proc/self/stat reports a size of 0 although reading it yields text; both files must give an
// empty text, no error and a complete document.
TEST_F(MarkupLimits, AnEmptyTextFileIsAnEmptyText)
{
    // An empty file, and a file of /proc whose size reads 0: no text, no
    // failure; the rest of the document is made.
    WriteFile("empty.txt", "");
    for (const std::u16string& src : {dir.wide("empty.txt"), std::u16string(u"/proc/self/stat")}) {
        SCOPED_TRACE(U8(src));
        env.Clear();
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        ASSERT_EQ(Parse(std::u16string(kFont) + u"<Text font='Mine' src='" + src + u"'/><Label name='after'/>"), 1);
        // Bit 1 of the flags marks an error; warnings are allowed here.
        for (const LoggedMessage& m : Messages()) EXPECT_EQ(m.flags & 1, 0) << m.message;
        EXPECT_NE(Timeline().find("L:after"), std::string::npos) << Timeline();
    }
}

TEST_F(MarkupLimits, PastTheLastCharacterIdTheRestIsMade)
{
    // 65,010 different shapes: the last ten are left out with one error that
    // names the limit; what follows them is made.
    std::u16string markup;
    char colour[8];
    // Each index gives a different fill colour, so each shape is a separate character.
    for (int i = 0; i < 65010; i++) {
        // "#" plus six hex digits and the terminator take exactly the 8 bytes of colour, as every
        // index is below 0x1000000.
        std::snprintf(colour, sizeof colour, "#%06x", i);
        markup += u"<Shape><FillColor color='" + Wide(colour) + u"'/><Rect pos='0,0' size='1,1'/></Shape>";
    }
    markup += u"<Label name='after'/>";
    ASSERT_EQ(Parse(markup), 1);
    const std::vector<std::string> errors = Of(kDictionaryIdsExhaustedCode);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "No character id left: a movie holds at most 65000 characters, the later ones are left out|1");
    EXPECT_NE(Timeline().find("L:after"), std::string::npos);
    // Every id was used, and each shape that got one is placed.
    EXPECT_EQ(dictionary.NextId(), -1);
    // The root clip counts as one dictionary entry, so placements are one fewer than the entries.
    EXPECT_EQ(Placements(), int(dictionary.EntryCount()) - 1) << "the root clip is an entry too";
}
