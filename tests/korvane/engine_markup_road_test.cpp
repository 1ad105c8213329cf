// The engine's templates through the markup road: expanded once, pre-passed,
// parsed into the root clip.
#include "korvane/engine_markup_road.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/markup/engine_movie.h"
#include "tests/markup/markup_test_support.h"

namespace {

class EngineRoad : public EngineMovie {
protected:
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
};

TEST_F(EngineRoad, CreateExpandsOnceAndRunsThePrePass)
{
    ASSERT_TRUE(engine->IsUsable());
    ASSERT_EQ(engine->SetVarString(u"user", u"{secret}"), 1);
    ASSERT_EQ(engine->SetVarString(u"secret", u"leak"), 1);
    ASSERT_EQ(engine->ParseMML(u"<Label name='{late}'/><Label name='{user}'/><Var>late=ok</Var>", nullptr), 1);
    EXPECT_EQ(Labels(), "ok {secret}");
}

TEST_F(EngineRoad, IncludeOfAFileThatIncludesItself)
{
    std::ofstream(dir.file("self.mml")) << "<Label name='x'/><Include src='self.mml'/>";
    const std::string path = dir.file("self.mml");
    ASSERT_EQ(engine->LoadMedia(std::u16string(path.begin(), path.end()).c_str(), nullptr), 1);
    EXPECT_EQ(Labels(), "x");
}

}  // namespace
