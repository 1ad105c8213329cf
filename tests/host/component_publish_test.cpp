// The component's page scripts and publishing members: each leaves a frame
// script in the movie, or throws its own text.
#include <gtest/gtest.h>

#include <functional>

#include "host_test_support.h"
#include "movie/control_record.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "script/script.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// Each test sends a page request and, through Scripts, inspects what the page left in the root
// clip of its engine.
class ComponentPublishTest : public PageRequestTest {
protected:
    // The compiled bytes of every script the root clip references.
    static std::vector<std::string> Scripts(TestPage& page)
    {
        std::vector<std::string> found;
        KorvaneClass* engine = page.Engine();
        MovieClipClass* root = engine->GetRoot();
        // Only CONTROL_REF records are kept. Each one yields a string: the script's byte code, or
        // empty when the dictionary has no such script or it has no byte code. This keeps one
        // entry per reference, in record order.
        for (uint32_t i = 0; i < root->records.count; i++) {
            const ControlRecord* r = root->RecordAt(i);
            if (r->type != CONTROL_REF) continue;
            auto* script = static_cast<ScriptClass*>(engine->GetDictionary()->GetObject(int32_t(r->ref.id), 8));
            uint32_t size = 0;
            const uint8_t* bytes = script ? script->GetByteCode(&size) : nullptr;
            found.push_back(bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : "");
        }
        return found;
    }
    static bool Holds(const std::string& bytes, const char* text)
    {
        // The terminating NUL is part of the search, so the text must end a string inside the byte
        // code. For example "box" matches "_root.box" but would not match "boxes".
        return bytes.find(std::string(text, strlen(text) + 1)) != std::string::npos;
    }
};

TEST_F(ComponentPublishTest, EveryFormLeavesAFrameScript)
{
    TestPage page;
    page.set_Var(u"city", u"Oslo");
    page.set_Var(u"zip", u"0150");
    page.MakeDataSet(u"sales", u"region,price");
    page.AddDataSetRow(u"north,10");

    // Each of the seven calls below adds exactly one frame script, in call order, and that order
    // is what the indices checked later rely on.
    EXPECT_TRUE(page.Script(u"shown = \"page script\";"));
    EXPECT_TRUE(page.PublishVar(u"city"));
    EXPECT_TRUE(page.PublishVar(u"city,zip", u"array", u"where"));
    // Of the PublishVar calls, only this one names an instance path; its "_root.box" is matched at
    // index 3 by its "box" ending.
    EXPECT_TRUE(page.PublishVar(u"zip", u"namedarray", u"codes", u"_root.box"));
    EXPECT_TRUE(page.PublishDataSet(u"sales"));
    EXPECT_TRUE(page.PublishDataSet(u"sales", u"array"));
    // The range suffix "[0..0]" selects only the first row, and the third argument sends the data
    // to the same instance.
    EXPECT_TRUE(page.PublishDataSet(u"sales[0..0]", u"", u"_root.box"));

    const std::vector<std::string> scripts = Scripts(page);
    // ASSERT stops the test here, so the indexing below never goes past the end of the vector.
    ASSERT_EQ(scripts.size(), 7u);
    EXPECT_TRUE(Holds(scripts[0], "page script"));
    EXPECT_TRUE(Holds(scripts[1], "city") && Holds(scripts[1], "Oslo"));
    EXPECT_TRUE(Holds(scripts[2], "where") && Holds(scripts[2], "0150"));
    EXPECT_TRUE(Holds(scripts[3], "codes") && Holds(scripts[3], "box"));
    // Without an array name the cells are plain variables.
    for (size_t i = 4; i < 7; i++) {
        EXPECT_TRUE(Holds(scripts[i], "sales_region_0")) << i;
        EXPECT_TRUE(Holds(scripts[i], "north")) << i;
    }
    EXPECT_TRUE(Holds(scripts[6], "box"));
}

TEST_F(ComponentPublishTest, FailuresThrowTheirTexts)
{
    TestPage page;
    // The variable "while" is set only to show that PublishVar rejects it as a reserved word even
    // though it exists.
    page.set_Var(u"while", u"1");
    // The data set is given columns but no rows, so publishing it as an array is reported as not
    // found.
    page.MakeDataSet(u"empty", u"a,b");
    struct {
        const char* what;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {"Script syntax error", [&] { page.Script(u"x = (;"); }, "Script Compilation Error"},
        {"PublishVar reserved word", [&] { page.PublishVar(u"while"); }, "varNames argument has bad format"},
        {"PublishVar bad array", [&] { page.PublishVar(u"a", u"array", u"no good"); },
         "varNames argument has bad format"},
        {"PublishVar bad instance", [&] { page.PublishVar(u"a", u"array", u"v", u"a b"); },
         "varNames argument has bad format"},
        {"PublishDataSet missing", [&] { page.PublishDataSet(u"nothing"); }, "DataSet not found"},
        {"PublishDataSet without rows", [&] { page.PublishDataSet(u"empty", u"array"); }, "DataSet not found"},
        {"PublishDataSet bad instance", [&] { page.PublishDataSet(u"empty", u"", u"a;b"); },
         "Error Publishing DataSet"},
    };
    // Thrown runs the call and returns the text it threw, which must match exactly.
    for (const auto& c : cases) EXPECT_EQ(c.text, Thrown(c.call)) << c.what;
    // None of the failing calls may leave a frame script behind.
    EXPECT_TRUE(Scripts(page).empty());
}

}  // namespace
