// The engine's publishing operations and page scripts: each leaves one frame
// script on the root clip's current frame, or fails with its own error code.
#include "tests/korvane/korvane_test_support.h"

#include "movie/control_record.h"
#include "script/script.h"

namespace {

// Fixture helpers that read the root clip's records back, so each test can check where a published
// script landed and what it contains.
class KorvanePublishTest : public KorvaneTest {
protected:
    // The scripts referenced by the root's REF records, in frame order: the
    // frame of each and its compiled bytes.
    struct FrameScript {
        // The number of SHOW_FRAME records seen before this REF record: a script placed after
        // ShowFrame(2) reports 2.
        uint32_t frame;
        // The raw compiled bytes. The value is empty when the script has no bytecode and "<no
        // script>" when the dictionary holds nothing under the REF's id.
        std::string bytes;
    };
    std::vector<FrameScript> Scripts(KorvaneClass* engine)
    {
        std::vector<FrameScript> found;
        MovieClipClass* root = engine->GetRoot();
        uint32_t frame = 0;
        // The records are walked in stored order, so frame numbers grow monotonically through the
        // result.
        for (uint32_t i = 0; i < root->records.count; i++) {
            const ControlRecord* r = root->RecordAt(i);
            // Counting happens before the REF test, so a REF after two frame records gets frame 2.
            if (r->type == CONTROL_SHOW_FRAME) frame++;
            if (r->type != CONTROL_REF) continue;
            auto* script = static_cast<ScriptClass*>(engine->GetDictionary()->GetObject(int32_t(r->ref.id), 8));
            if (!script) {
                found.push_back({frame, "<no script>"});
                continue;
            }
            // Every published script is expected to have attachment 0.
            EXPECT_EQ(script->attachment, 0);
            uint32_t size = 0;
            const uint8_t* bytes = script->GetByteCode(&size);
            found.push_back({frame, bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : ""});
        }
        return found;
    }

    // Callers build the text with an explicit length so it ends in a NUL. A name then matches only
    // as a whole NUL-terminated string in the bytecode.
    static bool Holds(const std::string& bytes, const std::string& text)
    {
        return bytes.find(text) != std::string::npos;
    }

    // The code and message of the first error the last operation logged.
    int LoggedCode(KorvaneClass* engine)
    {
        // The result is 0 when nothing was logged; the message and line are fetched but ignored.
        int code = 0;
        const char16_t* message = nullptr;
        const char16_t* line = nullptr;
        if (!engine->GetLastLogError(&code, &message, &line)) return 0;
        return code;
    }
};

TEST_F(KorvanePublishTest, PublishedVariablesBecomeAFrameScript)
{
    KorvaneClass* engine = MakeEngine();
    // The embedded quotes check that the value survives compiling into a string constant.
    ASSERT_EQ(engine->SetVarString(u"greeting", u"hello \"world\""), 1);
    ASSERT_EQ(engine->SetVarString(u"b.c", u"second"), 1);
    ASSERT_EQ(engine->ShowFrame(2), 1);
    // Names are separated by commas with spaces. The unknown "missing" is skipped silently, and
    // the call still succeeds with no error.
    EXPECT_EQ(engine->PublishVar(u"greeting, b.c, missing", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_NONE);
    EXPECT_TRUE(engine->IsModified());

    const std::vector<FrameScript> scripts = Scripts(engine);
    ASSERT_EQ(scripts.size(), 1u);
    // The script lands on the frame ShowFrame chose, not on frame 0.
    EXPECT_EQ(scripts[0].frame, 2u);  // the root's current frame
    EXPECT_TRUE(Holds(scripts[0].bytes, std::string("greeting\0", 9)));
    EXPECT_TRUE(Holds(scripts[0].bytes, std::string("hello \"world\"\0", 14)));
    // The dotted name "b.c" is published as "b_c".
    EXPECT_TRUE(Holds(scripts[0].bytes, std::string("b_c\0", 4)));
    EXPECT_FALSE(Holds(scripts[0].bytes, "missing"));
}

TEST_F(KorvanePublishTest, ArrayFormatsAndInstance)
{
    KorvaneClass* engine = MakeEngine();
    ASSERT_EQ(engine->SetVarString(u"a", u"x"), 1);
    // The instance path "_root.box" is split into separate "_root" and "box" names in the
    // bytecode.
    EXPECT_EQ(engine->PublishVar(u"a", u"NamedArray", u"v", u"_root.box"), 1);
    const std::vector<FrameScript> scripts = Scripts(engine);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(Holds(scripts[0].bytes, std::string("_root\0", 6)));
    EXPECT_TRUE(Holds(scripts[0].bytes, std::string("box\0", 4)));
    EXPECT_TRUE(Holds(scripts[0].bytes, "Array"));
}

TEST_F(KorvanePublishTest, PublishedDataSetClosesTheOpenOneFirst)
{
    KorvaneClass* engine = MakeEngine();
    // Rows added to an open data set count only once it is closed.
    ASSERT_EQ(engine->MakeDataSet(u"sales", u"region,price"), 1);
    ASSERT_EQ(engine->AddDataSetRow(u"north,10"), 1);
    ASSERT_EQ(engine->AddDataSetRow(u"south,20"), 1);
    // Publishing first closes the open set. The range "sales[1..1]" then selects only row index 1,
    // the "south,20" row.
    EXPECT_EQ(engine->PublishDataSet(u"sales[1..1]", u"array", u"t", nullptr), 1);
    EXPECT_TRUE(engine->IsModified());

    const std::vector<FrameScript> scripts = Scripts(engine);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(Holds(scripts[0].bytes, std::string("south\0", 6)));
    EXPECT_TRUE(Holds(scripts[0].bytes, std::string("20\0", 3)));
    // Row 0 ("north") lies outside the range and is not published.
    EXPECT_FALSE(Holds(scripts[0].bytes, "north"));
}

TEST_F(KorvanePublishTest, PageScriptCompilesIntoTheCurrentFrame)
{
    KorvaneClass* engine = MakeEngine();
    ASSERT_EQ(engine->ShowFrame(1), 1);
    // The page script compiles into a frame script on the current frame, 1.
    EXPECT_EQ(engine->Script(u"message = \"from the page\";"), 1);
    const std::vector<FrameScript> scripts = Scripts(engine);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].frame, 1u);
    EXPECT_TRUE(Holds(scripts[0].bytes, std::string("from the page\0", 14)));
}

TEST_F(KorvanePublishTest, FailuresKeepTheirCodesAndLeaveNothingInTheMovie)
{
    KorvaneClass* engine = MakeEngine();
    // "while" is a reserved word, so publishing it as a name cannot compile.
    ASSERT_EQ(engine->SetVarString(u"while", u"1"), 1);
    // The set has columns but never gets a row.
    ASSERT_EQ(engine->MakeDataSet(u"empty", u"a,b"), 1);

    struct Case {
        const char* what;
        int (*call)(KorvaneClass*);
        int error;
    };
    // Each case must return 0, record its own error code and leave no REF record on the root.
    const Case cases[] = {
        {"script syntax error", [](KorvaneClass* e) { return e->Script(u"x = (;"); }, KORVANE_ERROR_ARGUMENT},
        {"null script", [](KorvaneClass* e) { return e->Script(nullptr); }, KORVANE_ERROR_ARGUMENT},
        {"bad array name", [](KorvaneClass* e) { return e->PublishVar(u"a", u"array", u"bad name", nullptr); },
         KORVANE_ERROR_ARGUMENT},
        // A reserved word as a published name does not compile.
        {"published text fails", [](KorvaneClass* e) { return e->PublishVar(u"while", nullptr, nullptr, nullptr); },
         KORVANE_ERROR_ARGUMENT},
        {"undefined data set", [](KorvaneClass* e) { return e->PublishDataSet(u"none", nullptr, nullptr, nullptr); },
         KORVANE_ERROR_PATH},
        {"data set without rows",
         [](KorvaneClass* e) { return e->PublishDataSet(u"empty", nullptr, nullptr, nullptr); }, KORVANE_ERROR_PATH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(engine), 0);
        EXPECT_EQ(engine->GetLastError(), c.error);
        // A failed operation adds no script, not even a partial one.
        EXPECT_TRUE(Scripts(engine).empty());
    }

    // A compile failure leaves the compiler's message as this operation's error.
    EXPECT_EQ(engine->Script(u"x = (;"), 0);
    // A compile failure also logs an entry with a nonzero code.
    EXPECT_NE(LoggedCode(engine), 0);
    // A later success does not clear the last error.
    EXPECT_EQ(engine->Script(u"y = 2;"), 1);
    // The error code left by the failed call is still reported after this success.
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
    // Only the successful script reached the movie.
    EXPECT_EQ(Scripts(engine).size(), 1u);
}

TEST_F(KorvanePublishTest, StatementForwarders)
{
    KorvaneClass* engine = MakeEngine();
    // The backslash checks that string values are escaped in the published text.
    ASSERT_EQ(engine->SetVarString(u"a", u"x\\y"), 1);
    // The set gets one column "region" with one row "north", so cell region of row 0 is "north".
    ASSERT_EQ(engine->CreateDataSetFromString(u"sales", u"<region>\nnorth\n"), 1);
    MFileClass text;
    // The statement text goes into the file rather than the movie: variable a as element 3 of
    // array v, with the backslash doubled.
    EXPECT_EQ(engine->PublishVarValue(&text, u"a", u"v", nullptr, 3, nullptr), 1);
    // An unknown variable writes nothing and returns 0.
    EXPECT_EQ(engine->PublishVarValue(&text, u"missing", nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(engine->PublishDataSetCell(&text, u"sales$region.0", u"region", nullptr, u"t", 0, 0, u"_root"), 1);
    // Row 5 does not exist, so nothing is written and the result is 0.
    EXPECT_EQ(engine->PublishDataSetCell(&text, u"sales$region.5", u"region", nullptr, u"t", 5, 0, nullptr), 0);
    // position counts bytes, so halving it gives the number of UTF-16 characters written.
    const std::u16string out(reinterpret_cast<const char16_t*>(text.mgetstartpointer()), text.position / 2);
    EXPECT_EQ(N(out.c_str()), "v[3]=\"x\\\\y\";_root.t[0]['region']=\"north\";");
}

}  // namespace
