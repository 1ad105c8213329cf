// The fonts of a process are set up by the first template that needs them:
// the installed faces are listed, the font folder is scanned and the
// default families are chosen only when a text asks, once however many
// engines ask at the same time, with the movies, log lines and font list
// that a set-up done at the start gives; an empty face takes the sans family.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "movie/font/font_source.h"
#include "movie/font/font_store.h"
#include "tests/markup/engine_movie.h"
#include "tests/movie/font/font_fixture.h"

namespace {

std::string N(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
    return text ? out : "<null>";
}

std::u16string Text(const char16_t* text) { return text ? text : u""; }

std::string Log(KorvaneClass* engine)
{
    std::string lines;
    EnvStoreClass* env = engine->GetEnvironment();
    for (uint32_t i = 0; i < env->GetLogCount(); ++i) {
        const char16_t* message = env->GetLogRecordAt(i)->message;
        for (; message && *message; ++message) lines += char(*message);
        lines += '\n';
    }
    return lines;
}

bool Holds(const std::vector<uint8_t>& movie, const std::string& text)
{
    return std::search(movie.begin(), movie.end(), text.begin(), text.end()) != movie.end();
}

// The installed faces are those of a folder of Vera faces.
class FontSetup : public EngineMovie {
protected:
    void SetUp() override
    {
        REQUIRE_VERA();
        ASSERT_TRUE(faces.Ok());
        ASSERT_TRUE(faces.Add(fonttest::Vera("Vera.ttf"), "Vera.ttf"));
        ASSERT_TRUE(faces.Add(fonttest::Vera("VeraSe.ttf"), "VeraSe.ttf"));
        ASSERT_EQ(SystemFontsUseDirectory(faces.path.c_str()), 1);
        EngineMovie::SetUp();
    }
    void TearDown() override
    {
        EngineMovie::TearDown();
        SystemFontsUseDirectory(nullptr);
    }

    // A new process record (the fonts not set up) and its first engine.
    // setUpAtOnce: the fonts set up and system.fontname read before the
    // first template, as the first engine of a process once did.
    void Fresh(bool setUpAtOnce)
    {
        engine.reset();
        GlobalSettingsDiscard();
        ASSERT_EQ(SystemFontsUseDirectory(faces.path.c_str()), 1);
        const std::string bin = dir.path() + "/";
        engine = std::make_unique<KorvaneClass>(std::u16string(bin.begin(), bin.end()).c_str(), kHostKindWebComponent);
        engine->SetMarkupRoad(MarkupRoadForEngine());
        if (setUpAtOnce) {
            Store()->CompleteSetup();
            engine->GetVarString(u"system.fontname");
        }
    }
    static FontStore* Store() { return KorvaneGlobalSettings.load()->fontstore; }

    fonttest::FontFolder faces;
};

TEST_F(FontSetup, OnlyTemplatesThatDrawTextListTheFonts)
{
    const struct {
        const char16_t* text;
        bool lists;
    } cases[] = {
        {u"<Media/>", false},
        {u"<Media width='100' height='50'><Shape><FillColor color='#ff0000'/><Rect size='10,10'/></Shape>"
         u"<Frame/><Frame/></Media>",
         false},
        {u"<Media><DefaultText size='20' color='#00ff00'/><Frame/></Media>", false},
        {u"<Media><Var>size={system.fontsize}</Var><Shape><Rect size='{size},5'/></Shape></Media>", false},
        {u"<Media><Text>Hello</Text></Media>", true},
        {u"<Media><TextField size='100,20'>x</TextField></Media>", true},
        {u"<Media><Var>face={system.fontname}</Var></Media>", true},
    };
    for (const auto& c : cases) {
        Fresh(false);
        const uint32_t builds = SystemFontsBuildCount();
        ASSERT_FALSE(Render(c.text).empty()) << N(c.text);
        // (An error would draw the log over the movie, as text.)
        EXPECT_EQ(engine->GetEnvironment()->GetLogCount(), 0u) << N(c.text);
        EXPECT_EQ(SystemFontsBuildCount() - builds, c.lists ? 1u : 0u) << N(c.text);
        EXPECT_EQ(Store()->SetupPending(), c.lists ? 0 : FONT_SETUP_SCAN | FONT_SETUP_FAMILIES) << N(c.text);
        EXPECT_EQ(Store()->ScanCount(), c.lists ? 1u : 0u) << N(c.text);
        // A text takes the default font without reading the variable.
        const bool readsName = N(c.text).find("system.fontname") != std::string::npos;
        EXPECT_EQ(engine->GetEnvironment()->data.IsDeferred(u"system.fontname"), readsName ? 0 : 1) << N(c.text);
        // The session's default font is the same either way.
        EXPECT_EQ(N(engine->GetVarString(u"system.fontname")), "Bitstream Vera Sans") << N(c.text);
    }
}

TEST_F(FontSetup, MoviesLogAndFontListEqualThoseOfASetUpDoneAtOnce)
{
    const char16_t* const templates[] = {
        u"<Media width='300' height='100'><Text pos='5,5'>Hello AVAWAY {system.fontname}</Text></Media>",
        u"<Media><Text font='serif' size='20'>Serif by family</Text><Text font='NoSuchFace'>x</Text></Media>",
        u"<Media><TextField pos='10,10' size='200,30' text='Field text'/></Media>",
        u"<Media><DefaultText font='Bitstream Vera Serif'/><TextField size='200,30' text='Serif field'/>"
        u"<Text>Serif text</Text></Media>",
    };
    for (const char16_t* text : templates) {
        Fresh(true);
        const std::vector<uint8_t> early = Render(text);
        const std::string earlyLog = Log(engine.get());
        const std::u16string earlyFonts = Text(engine->ListFonts());
        Fresh(false);
        const std::vector<uint8_t> late = Render(text);
        ASSERT_FALSE(late.empty()) << N(text);
        EXPECT_EQ(late, early) << N(text);
        EXPECT_EQ(Log(engine.get()), earlyLog) << N(text);
        const std::u16string lateFonts = Text(engine->ListFonts());
        // The first line names the store's address.
        EXPECT_EQ(lateFonts.substr(lateFonts.find(u'\n')), earlyFonts.substr(earlyFonts.find(u'\n'))) << N(text);
        EXPECT_NE(lateFonts.find(u"use="), std::u16string::npos) << N(text);
    }
    // The default face is the sans family.
    Fresh(false);
    EXPECT_TRUE(Holds(Render(templates[0]), "Bitstream Vera Sans"));
}

// An empty face (font="", a variable left empty, a list whose first name is
// blank) is a face not found: the text is drawn in the sans family, with
// the warning, not dropped with an error.
TEST_F(FontSetup, AnEmptyFaceIsDrawnInTheSansFamily)
{
    for (const char16_t* text : {u"<Media><Text font=''>Empty face</Text></Media>",
                                 u"<Media><Text font=' , serif'>Empty face</Text></Media>"}) {
        Fresh(false);
        const std::vector<uint8_t> movie = Render(text);
        const std::string log = Log(engine.get());
        EXPECT_EQ(log, "Font '' not found - using 'Bitstream Vera Sans' at line 1\n") << N(text);
        EXPECT_TRUE(Holds(movie, "Bitstream Vera Sans")) << N(text);
    }
}

TEST_F(FontSetup, EnginesOnManyThreadsSetTheFontsUpOnce)
{
    Fresh(false);
    const uint32_t builds = SystemFontsBuildCount();
    const std::string bin = dir.path() + "/";
    const std::u16string wideBin(bin.begin(), bin.end());
    constexpr int kThreads = 6;
    std::atomic<int> ready{0};
    std::vector<std::vector<uint8_t>> movies(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t]() {
            KorvaneClass mine(wideBin.c_str(), kHostKindWebComponent);
            mine.SetMarkupRoad(MarkupRoadForEngine());
            ready++;
            while (ready.load() < kThreads) std::this_thread::yield();
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            if (mine.ParseMML(u"<Media><Text>Same text</Text><TextField size='90,20' text='y'/></Media>", nullptr) ==
                    1 &&
                mine.Generate(0, &data, &size) == 1 && data)
                movies[t].assign(data, data + size);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(SystemFontsBuildCount() - builds, 1u);
    EXPECT_EQ(Store()->ScanCount(), 1u);
    EXPECT_EQ(Store()->SetupPending(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_FALSE(movies[t].empty()) << t;
        EXPECT_EQ(movies[t], movies[0]) << t;
    }
}

TEST_F(FontSetup, ASystemResetSetsTheNewStoreUpOnItsFirstText)
{
    Fresh(false);
    const char16_t* text = u"<Media><Text>Before and after</Text></Media>";
    const std::vector<uint8_t> before = Render(text);
    FontStore* old = Store();
    EXPECT_EQ(old->SetupPending(), 0);
    ASSERT_EQ(engine->SystemReset(), 1);
    EXPECT_NE(Store(), old);
    EXPECT_EQ(Store()->SetupPending(), FONT_SETUP_SCAN | FONT_SETUP_FAMILIES);
    EXPECT_FALSE(Render(u"<Media/>").empty());
    EXPECT_EQ(Store()->ScanCount(), 0u);
    ASSERT_EQ(engine->Reset(), 1);
    EXPECT_EQ(Render(text), before);
    EXPECT_EQ(Store()->ScanCount(), 1u);
    EXPECT_EQ(Store()->SetupPending(), 0);
}

}  // namespace
