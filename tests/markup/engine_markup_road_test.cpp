// The engine's templates through the markup road: expanded once, pre-passed,
// parsed into the root clip.
#include "markup/engine_markup_road.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/global_settings.h"
#include "engine/korvane.h"
#include "markup_test_support.h"

namespace {

// Each test builds its engine on a fresh temporary folder that holds cache, lib and font
// subfolders, and wires in MarkupRoadForEngine, so templates go through the same road as in the
// engine. SetUp and TearDown both call GlobalSettingsDiscard, so each engine is made and destroyed
// between two discards.
class EngineRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalSettingsDiscard();
        for (const char* sub : {"cache", "lib", "font"}) std::filesystem::create_directories(dir.file(sub));
        // The folder is passed with a trailing slash and widened byte by byte into UTF-16, which
        // keeps an ASCII path unchanged.
        const std::string bin = dir.path() + "/";
        engine = std::make_unique<KorvaneClass>(std::u16string(bin.begin(), bin.end()).c_str(),
                                                kHostKindWebComponent);
        engine->SetMarkupRoad(MarkupRoadForEngine());
    }
    void TearDown() override
    {
        // The engine is destroyed before the settings are discarded, the reverse of SetUp's order.
        engine.reset();
        GlobalSettingsDiscard();
    }

    // Walks the root clip's control records in order, writing a label's name or "|" for any other
    // record, joined by spaces; labels x and y with a placement between give "x | y".
    std::string Labels()
    {
        std::string out;
        MovieClipClass* root = engine->GetRoot();
        for (uint32_t i = 0; i < root->records.count; i++) {
            const ControlRecord* r = root->RecordAt(i);
            if (!out.empty()) out += ' ';
            out += r->type == CONTROL_LABEL ? std::string(r->label.label) : std::string("|");
        }
        return out;
    }

    TempDir dir;
    std::unique_ptr<KorvaneClass> engine;
};

TEST_F(EngineRoad, CreateExpandsOnceAndRunsThePrePass)
{
    ASSERT_TRUE(engine->IsUsable());
    // The value of user is the literal text "{secret}", and secret is a variable that does exist.
    ASSERT_EQ(engine->SetVarString(u"user", u"{secret}"), 1);
    ASSERT_EQ(engine->SetVarString(u"secret", u"leak"), 1);
    ASSERT_EQ(engine->ParseMML(u"<Label name='{late}'/><Label name='{user}'/><Var>late=ok</Var>", nullptr),
              1);
    // "ok" shows the <Var> after the labels was read before they were expanded. "{secret}" shows
    // user's value was expanded only once, so its braces stay as text and "leak" never appears.
    EXPECT_EQ(Labels(), "ok {secret}");
}

TEST_F(EngineRoad, IncludeOfAFileThatIncludesItself)
{
    // The file includes itself; the one "x" shows the label was made once and the self-include
    // added no second copy.
    std::ofstream(dir.file("self.mml")) << "<Label name='x'/><Include src='self.mml'/>";
    const std::string path = dir.file("self.mml");
    ASSERT_EQ(engine->LoadMedia(std::u16string(path.begin(), path.end()).c_str(), nullptr), 1);
    EXPECT_EQ(Labels(), "x");
}

}  // namespace
