// The include road: flags, loop refusal, sniffing by content, includes that
// contribute definitions only, the include stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "markup/media_factories.h"
#include "markup/mml_media_input.h"
#include "markup_test_support.h"

namespace {

using IncludeRoad = MarkupTest;

// Each caller's flag set must equal its exact media bits, so renaming or regrouping a bit fails
// here. A page load lacks MEDIA_INCLUDE while both include callers carry it. An inline clip adds
// MEDIA_NO_PREPASS. Injected data keeps only the generators, and a generator passes no bits at
// all.
TEST_F(IncludeRoad, CallerFlags)
{
    const struct {
        uint32_t flags, expected;
    } table[] = {
        {kIncludeFlagsEngineInclude, MEDIA_GENERATORS | MEDIA_INCLUDE | MEDIA_BASE_MOVIE},
        {kIncludeFlagsTagInclude, MEDIA_GENERATORS | MEDIA_INCLUDE | MEDIA_BASE_MOVIE},
        {kIncludeFlagsLoad, MEDIA_GENERATORS | MEDIA_BASE_MOVIE},
        {kIncludeFlagsInlineClip, MEDIA_GENERATORS | MEDIA_NO_PREPASS | MEDIA_BASE_MOVIE},
        {kIncludeFlagsInjectData, MEDIA_GENERATORS},
        {kIncludeFlagsGenerator, 0},
    };
    // The rows compare constants with constants: the test pins the definitions themselves, not
    // anything a parse does.
    for (const auto& row : table) EXPECT_EQ(row.flags, row.expected);
    MMLMediaInputClass input;
    // SetFlags keeps only the low part of its argument: 0x50005 is read back as 5.
    input.SetFlags(0x50005);
    EXPECT_EQ(input.flags, 5);
}

// A page that includes itself logs the refusal (16) and then the <Include> tag's own error (94).
// The outer document still parses the label after the tag.
TEST_F(IncludeRoad, SelfIncludeIsRefusedAndTheOuterDocumentGoesOn)
{
    std::u16string page = WriteFile("page.mml", "<Include src='page.mml'/><Label name='after'/>");
    // The refused include does not fail the whole parse: ParseFileMedia still returns 1.
    ASSERT_EQ(ParseFileMedia(page.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env), 1);
    EXPECT_EQ(Timeline(), "L:after");
    const std::vector<LoggedMessage> m = Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].code, 16);
    // The message names the resolved path from the test's directory, not the src text as written.
    EXPECT_EQ(m[0].message, "File '" + dir.file("page.mml") + "' was already included and cannot be included again");
    // The refusal is logged with frame -1 rather than a frame number.
    EXPECT_EQ(m[0].frame, -1);
    EXPECT_EQ(m[1].code, 94);
    EXPECT_EQ(m[1].message, "Error doing an <Include> of '" + dir.file("page.mml") + "' at line 1");
    // The include stack is empty again afterwards, so every push made during the parse was popped,
    // the refused one included.
    EXPECT_EQ(env.GetIncludeCount(), 0u);
}

TEST_F(IncludeRoad, AnEmptySourceNamesTheFolderNotAnIncludedFile)
{
    // A session stands its page's folder on the stack; an empty src (or
    // "./") resolves to that folder, which is no document included before.
    const std::u16string folder = dir.wide("");
    // The folder is pushed by hand so that the empty src and "./" both resolve to it; it is popped
    // straight after the parse.
    ASSERT_EQ(env.PushInclude(folder.c_str()), 1);
    std::u16string page = WriteFile("page.mml", "<Include src=''/><Include src='./'/><Label name='after'/>");
    ASSERT_EQ(ParseFileMedia(page.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env), 1);
    env.PopInclude();
    EXPECT_EQ(Timeline(), "L:after");
    const std::vector<LoggedMessage> m = Messages();
    ASSERT_EQ(m.size(), 4u);
    // Each <Include> produces a pair of messages: the folder is not read (204), then the tag
    // reports that its target is a folder (94).
    for (size_t k = 0; k < m.size(); k += 2) {
        EXPECT_EQ(m[k].code, 204);
        EXPECT_EQ(m[k].message, "'" + dir.file("") + "' is not a regular file and is not read");
        EXPECT_EQ(m[k + 1].code, 94);
        EXPECT_EQ(m[k + 1].message, "<Include> file '" + dir.file("") + "' is a folder at line 1");
    }
    EXPECT_EQ(env.GetIncludeCount(), 0u);
}

// In the loop a to b to a, only the innermost <Include> logs. The inclusion of b itself succeeds,
// so the codes are one 16 and one 94, not two 94s.
TEST_F(IncludeRoad, LoopThroughAnotherFile)
{
    std::u16string a = WriteFile("a.mml", "<Include src='b.mml'/>");
    WriteFile("b.mml", "<Include src='a.mml'/>");
    ASSERT_EQ(ParseFileMedia(a.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env), 1);
    EXPECT_EQ(Codes(), (std::vector<int>{16, 94}));
    EXPECT_EQ(env.GetIncludeCount(), 0u);
}

// page.mml and Page.mml are compared as different names, so no loop is reported. The variable set
// in Page.mml shows it was read.
TEST_F(IncludeRoad, NamesDifferingInCaseAreDifferentFiles)
{
    std::u16string page = WriteFile("page.mml", "<Include src='Page.mml'/><Label name='outer'/>");
    WriteFile("Page.mml", "<Var>seen=1</Var>");
    ASSERT_EQ(ParseFileMedia(page.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env), 1);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Var(u"seen"), "1");
}

// Labels and frame ends inside an included file reach no timeline, while its <Var> still sets a
// variable. Only a and b from main.mml land, after the frame the test closed by hand.
TEST_F(IncludeRoad, IncludesContributeDefinitionsOnly)
{
    Root()->AddLabel("first", -1);
    Root()->ShowFrame();
    std::u16string page = WriteFile("main.mml", "<Label name='a'/><Include src='inc.mml'/><Label name='b'/>");
    WriteFile("inc.mml", "<Label name='x'/></Frame></Frame><Label name='y'/><Var>fromInclude=yes</Var>");
    // Frame 1 is the open frame after the one ShowFrame, so a and b follow "first |".
    ASSERT_EQ(ParseFileMedia(page.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 1, nullptr, &dictionary, &env), 1);
    EXPECT_EQ(Timeline(), "L:first | L:a L:b");
    EXPECT_EQ(Var(u"fromInclude"), "yes");
    EXPECT_TRUE(Messages().empty());
}

// Content is appended to the end of the frame it names unless MEDIA_AT_FRAME_START is given. With
// that bit it goes in before the records already in that frame.
TEST_F(IncludeRoad, ContentGoesToTheEndOrTheStartOfTheFrame)
{
    Root()->AddLabel("f0", -1);
    Root()->ShowFrame();
    Root()->AddLabel("f1", -1);
    Root()->ShowFrame();
    Root()->AddLabel("f2", -1);
    // Parse passes Root()->frameCount, which here is the open third frame, so "end" lands after
    // f2.
    ASSERT_EQ(Parse(u"<Label name='end'/>", kIncludeFlagsLoad), 1);
    EXPECT_EQ(Timeline(), "L:f0 | L:f1 | L:f2 L:end");
    ASSERT_EQ(ParseMMLMedia(1, u"<Label name='e1'/>", u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 1, nullptr,
                            &dictionary, &env),
              1);
    // Frame 1 already holds f1 and then e1; s1 is put in front of both.
    ASSERT_EQ(ParseMMLMedia(1, u"<Label name='s1'/>", u"*/t", nullptr, kIncludeFlagsLoad | MEDIA_AT_FRAME_START,
                            nullptr, 20.0, 1, nullptr, &dictionary, &env),
              1);
    EXPECT_EQ(Timeline(), "L:f0 | L:s1 L:f1 L:e1 | L:f2 L:end");
}

// The first bytes choose the reader, whatever the file's extension.
TEST_F(IncludeRoad, SniffingByContent)
{
    // A Flash signature makes a movie whatever the name: the Flash input
    // reads it (this one's header is cut short).
    std::u16string flash = WriteFile("looks.mml", std::string("FWS\x06\x20\x00\x00\x00", 8) + "more bytes");
    // The short Flash header fails with 15, and the caller adds the general open error 18. The
    // call returns 0.
    EXPECT_EQ(ParseFileMedia(flash.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env), 0);
    ASSERT_EQ(Codes(), (std::vector<int>{15, 18}));
    EXPECT_EQ(Messages()[0].message, "Unable to read Flash file header");
    EXPECT_EQ(Messages()[1].message, "Error opening media");

    // Markup text in a file named .swf is still parsed as markup.
    std::u16string markup = WriteFile("movie.swf", "<Label name='markup'/>");
    EXPECT_EQ(ParseFileMedia(markup.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env), 1);
    EXPECT_EQ(Timeline(), "L:markup");

    const char swf[] = "CWS\x07";
    EXPECT_EQ(ParseMemoryMedia(swf, 4, u"*/memory", kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env),
              0);
    // Messages build up over the whole test, so only the last two are checked for the memory case.
    ASSERT_GE(Messages().size(), 4u);
    EXPECT_EQ(Messages()[Messages().size() - 2].message, "Unable to open Flash source");
    EXPECT_EQ(Messages().back().message, "Error opening media");

    // Unreadable: no message.
    const size_t before = Messages().size();
    std::u16string none = dir.wide("none.mml");
    // A path that does not exist returns 0 and logs nothing, and it leaves nothing on the include
    // stack.
    EXPECT_EQ(ParseFileMedia(none.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env), 0);
    EXPECT_EQ(Messages().size(), before);
    EXPECT_EQ(env.GetIncludeCount(), 0u);
}

TEST_F(IncludeRoad, PseudoNamesAreNeverLoops)
{
    env.PushInclude(u"*/Create scripting command");
    env.PushInclude(u"page");
    EXPECT_EQ(Parse(u"<Label name='a'/>", kIncludeFlagsLoad, u"*/Create scripting command"), 1);
    EXPECT_EQ(Parse(u"<Label name='b'/>", kIncludeFlagsLoad, u"page"), 0);
    ASSERT_EQ(Codes(), std::vector<int>{16});
    EXPECT_EQ(Messages()[0].message, "File 'page' was already included and cannot be included again");
    EXPECT_EQ(Timeline(), "L:a");
    // Parse does not pop entries it did not push, so the test's two pushes are still on the stack
    // and must be popped here.
    EXPECT_EQ(env.GetIncludeCount(), 2u);
    env.PopInclude();
    env.PopInclude();

    ASSERT_EQ(Parse(u"<Bogus/>", kIncludeFlagsLoad, u"*/Create scripting command"), 1);
    const LoggedMessage last = Messages().back();
    EXPECT_NE(last.source.find("Create scripting command"), std::string::npos) << last.source;
    EXPECT_EQ(last.source.find("*/"), std::string::npos) << last.source;
}

// The size argument bounds the read. Only 17 characters are handed over, with no terminator after
// them, so only "a" is parsed.
TEST_F(IncludeRoad, MemoryIsNeverReadPastItsSize)
{
    // Exactly the bytes of the first element, no terminator after them.
    const std::u16string text = u"<Label name='a'/><Label name='b'/>";
    const size_t first = std::u16string(u"<Label name='a'/>").size();
    std::vector<char16_t> block(text.begin(), text.begin() + first);
    ASSERT_EQ(ParseMemoryMedia(block.data(), uint32_t(first * 2), u"*/memory", kIncludeFlagsLoad, nullptr, 20.0, 0,
                               nullptr, &dictionary, &env),
              1);
    EXPECT_EQ(Timeline(), "L:a");

    // An odd size drops the half character; an unaligned block is fine.
    std::vector<uint8_t> bytes(1 + text.size() * 2 + 1);
    std::memcpy(bytes.data() + 1, text.data(), text.size() * 2);
    ASSERT_EQ(ParseMemoryMedia(bytes.data() + 1, uint32_t(text.size() * 2 + 1), u"*/memory", kIncludeFlagsLoad, nullptr,
                               20.0, 0, nullptr, &dictionary, &env),
              1);
    // The timeline keeps the first part's "a" and then adds the full "a b".
    EXPECT_EQ(Timeline(), "L:a L:a L:b");
}

// A dictionary with no root clip gives no movie clip target, so the parse returns 0 with code 1002
// and pushes nothing.
TEST_F(IncludeRoad, TargetMustBeAMovieClip)
{
    DictionaryClass empty;  // no root clip
    EXPECT_EQ(ParseMMLMedia(1, u"<Label name='a'/>", u"*/t", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr,
                            &empty, &env),
              0);
    EXPECT_EQ(Codes(), std::vector<int>{1002});
    EXPECT_EQ(env.GetIncludeCount(), 0u);
}

// Bounds are taken from the input only when MEDIA_COPY_BOUNDS is given; without it the root keeps
// its earlier bounds.
TEST_F(IncludeRoad, BoundsAreCopiedOnRequest)
{
    // No <Media> in this build sets bounds, so the copied bounds are the
    // input's empty ones.
    Rect before = *Root()->GetBounds();
    ASSERT_EQ(Parse(u"<Label name='a'/>", kIncludeFlagsLoad), 1);
    EXPECT_EQ(Root()->GetBounds()->xmax, before.xmax);
    ASSERT_EQ(Parse(u"<Label name='b'/>", kIncludeFlagsLoad | MEDIA_COPY_BOUNDS), 1);
    EXPECT_EQ(Root()->GetBounds()->xmax, 0);
    EXPECT_EQ(Root()->GetBounds()->ymax, 0);
}

TEST_F(IncludeRoad, TextA)
{
    // Reset needs an environment, a dictionary and a target; scale and font are left at their
    // defaults here.
    MMLMediaInputClass input;
    input.SetEnvironment(&env);
    input.SetDictionary(&dictionary);
    input.SetTarget(dictionary.RootEntry());
    ASSERT_EQ(input.Reset(), 1);
    const char text[] = "<Label name='caf\xe9'/><Label name='cut'/>";
    // The length 20 covers exactly the first element. The byte 0xE9 reaches the label unchanged as
    // the same single byte.
    ASSERT_EQ(input.OpenTextA(text, 20), 1);  // the first element only
    ASSERT_EQ(input.ParseAll(), 1);
    ASSERT_EQ(Root()->records.count, 1u);
    EXPECT_EQ(std::string(Root()->RecordAt(0)->label.label), "caf\xe9");
}

}  // namespace

namespace {

// The page and its include each take one id from the dictionary, so nextId grows by two.
TEST_F(IncludeRoad, EachInputTakesOneCharacterId)
{
    const int32_t before = dictionary.nextId;
    std::u16string inc = WriteFile("defs.mml", "<Var>d=1</Var>");
    std::u16string page = WriteFile("ids.mml", "<Include src='defs.mml'/><Label name='a'/>");
    ASSERT_EQ(ParseFileMedia(page.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env), 1);
    EXPECT_EQ(dictionary.nextId, before + 2);
}

}  // namespace

namespace {

// Passing a dictionary entry as the target makes the parse fill that clip's timeline; the root
// stays empty.
TEST_F(IncludeRoad, ContentGoesIntoTheGivenClip)
{
    MovieClipClass* clip = new MovieClipClass();
    int32_t id = -1;
    DictionaryEntry* entry = nullptr;
    // Add hands back both the new id and the entry, and the entry is what ParseMMLMedia takes as
    // its target.
    ASSERT_EQ(dictionary.Add(clip, 0, &id, &entry, nullptr, 0, nullptr), DICT_ADDED);
    ASSERT_EQ(ParseMMLMedia(1, u"<Label name='inner'/></Frame><Label name='two'/>", u"*/clip", nullptr,
                            kIncludeFlagsLoad, nullptr, 20.0, 0, entry, &dictionary, &env),
              1);
    EXPECT_EQ(Timeline(clip), "L:inner | L:two");
    EXPECT_EQ(Timeline(), "");
}

}  // namespace
