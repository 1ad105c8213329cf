// Documents inside documents go at most kMaxMediaNesting deep: a deeper
// inline clip, include or memory document fails like a document that cannot
// be opened, its tag reports the failure, and the rest of the movie is made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_movie.h"
#include "markup/media_factories.h"
#include "markup_test_support.h"

namespace {

const char* kTooDeep = "documents are nested more than 256 deep";

// n inline clips inside each other around one shape.
std::u16string NestedClips(int n)
{
    std::u16string text = u"<mml><Media width='100' height='100'/>";
    for (int i = 0; i < n; ++i) text += u"<MovieClip>";
    text += u"<Shape><Rect pos='0,0' size='1,1'/></Shape>";
    for (int i = 0; i < n; ++i) text += u"</MovieClip>";
    return text + u"<Label name='after'/></mml>";
}

// How many clips the chain from the clip holds, each placing the next.
int ClipDepth(MovieClipClass* clip)
{
    int depth = 0;
    while (clip) {
        MovieClipClass* inner = nullptr;
        for (uint32_t i = 0; i < clip->records.count; ++i) {
            const ControlRecord* r = clip->RecordAt(i);
            if (r->type == CONTROL_PLACE && r->place.object && r->place.object->kind == OBJECT_MOVIECLIP)
                inner = static_cast<MovieClipClass*>(r->place.object);
        }
        if (inner) ++depth;
        clip = inner;
    }
    return depth;
}

using NestingDepth = MarkupTest;

}  // namespace

TEST_F(NestingDepth, DeepInlineClipsFailAtTheLimit)
{
    ASSERT_EQ(kMaxMediaNesting, 256u);
    ASSERT_EQ(Parse(NestedClips(5000)), 1);
    // Only the innermost level that does not fit fails; the levels around it
    // go on, and so does the page after the clips.
    const std::vector<LoggedMessage> m = Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].code, 18);
    EXPECT_NE(m[0].message.find(kTooDeep), std::string::npos) << m[0].message;
    EXPECT_EQ(m[0].message.find("*/"), std::string::npos) << m[0].message;
    EXPECT_EQ(m[0].flags, kLogError);
    EXPECT_EQ(m[1].code, 91);
    EXPECT_EQ(env.GetIncludeCount(), 0u);
    EXPECT_EQ(Timeline(), "? L:after");
    // The page is one level, so 255 clips hold each other.
    EXPECT_EQ(ClipDepth(Root()), int(kMaxMediaNesting) - 1);
}

TEST_F(NestingDepth, IncludeChainsFailAtTheLimit)
{
    // f0 includes f1, f1 includes f2, ...: no loop, only depth.
    const int files = 300;
    for (int i = 0; i < files; ++i)
        WriteFile("f" + std::to_string(i) + ".mml",
                  i + 1 < files ? "<Include src='f" + std::to_string(i + 1) + ".mml'/>" : "<Label name='deep'/>");
    std::u16string page = WriteFile("page.mml", "<Include src='f0.mml'/><Label name='after'/>");
    ASSERT_EQ(ParseFileMedia(page.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env), 1);
    EXPECT_EQ(Codes(), (std::vector<int>{18, 94}));
    EXPECT_EQ(Timeline(), "L:after");
    EXPECT_EQ(env.GetIncludeCount(), 0u);
}

TEST_F(NestingDepth, EveryFactoryRefusesAFullIncludeStack)
{
    for (uint32_t i = 0; i < kMaxMediaNesting; ++i) ASSERT_TRUE(env.PushInclude(u"*/level"));
    std::u16string file = WriteFile("one.mml", "<Label name='x'/>");
    const std::u16string text = u"<Label name='x'/>";
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"markup text", ParseMMLMedia(1, text.c_str(), u"*/text", nullptr, kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr,
                                      &dictionary, &env)},
        {"file", ParseFileMedia(file.c_str(), kIncludeFlagsLoad, nullptr, 20.0, 0, nullptr, &dictionary, &env)},
        {"memory", ParseMemoryMedia(text.data(), uint32_t(text.size() * 2), u"*/memory", kIncludeFlagsLoad, nullptr,
                                    20.0, 0, nullptr, &dictionary, &env)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, 0) << c.name;
    EXPECT_EQ(Codes(), (std::vector<int>{18, 18, 18}));
    EXPECT_EQ(Timeline(), "");
    EXPECT_EQ(env.GetIncludeCount(), kMaxMediaNesting);
    for (uint32_t i = 0; i < kMaxMediaNesting; ++i) env.PopInclude();
}

using NestingDepthMovie = EngineMovie;

TEST_F(NestingDepthMovie, DeepClipsStillMakeAMovie)
{
    // The log goes to the file only: no overlay clip in the movie.
    ASSERT_EQ(engine->SetVarString(u"system.logto", u"file"), 1);
    const std::vector<uint8_t> movie = Render(NestedClips(5000));
    ASSERT_FALSE(movie.empty());
    int sprites = 0;
    for (const swftest::Tag& tag : Tags(movie)) sprites += tag.code == 39;
    EXPECT_EQ(sprites, int(kMaxMediaNesting) - 1);
}
