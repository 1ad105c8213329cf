// The process-wide settings record: created once, shared, rebuilt by a
// system reset while other engines keep working.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "foundation/semaphore.h"
#include "markup/component_registry.h"
#include "movie/font/font_store.h"

#include "tests/korvane/korvane_test_support.h"

using GlobalSettings = KorvaneTest;

TEST_F(GlobalSettings, ConcurrentEnginesCreateOneRecord)
{
    uint32_t before = GlobalSettingsCreateCount();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::string> versions(kThreads), pis(kThreads);
    std::vector<std::thread> threads;
    std::u16string bin = Bin();
    for (int i = 0; i < kThreads; i++) {
        threads.emplace_back([&, i] {
            ready++;
            while (ready.load() < kThreads) std::this_thread::yield();
            KorvaneClass engine(bin.c_str(), kHostKindWebComponent);
            versions[i] = N(engine.GetVarString(u"system.version"));
            pis[i] = N(engine.GetVarString(u"math.pi"));
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(GlobalSettingsCreateCount() - before, 1u);
    for (int i = 0; i < kThreads; i++) {
        EXPECT_EQ(versions[i], "7.0.500");
        EXPECT_EQ(pis[i], "3.141592653589793");
    }
    korvaneglobalsettings* record = KorvaneGlobalSettings.load();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->recordsize, sizeof(korvaneglobalsettings));
    EXPECT_EQ(N(record->bindirectory), dir.path() + "/");
    EXPECT_EQ(record->hostkind, kHostKindWebComponent);
    EXPECT_EQ(record->registry, nullptr);  // no registry for the web component
}

TEST_F(GlobalSettings, BinDirectoryIsCleaned)
{
    std::u16string bin = W(dir.path());
    for (char16_t& c : bin)
        if (c == u'/') c = u'\\';
    KorvaneClass engine(bin.c_str(), kHostKindWebComponent);
    EXPECT_EQ(N(engine.GetBinDirectory()), dir.path() + "/");
}

TEST_F(GlobalSettings, SettingsFileSeedsEverySessionButPagesChangeOnlyTheirOwn)
{
    WriteFile("korvanix.system.settings", "# comment\n  {system.log} = info \nsite.name=demo\n");
    KorvaneClass* a = MakeEngine();
    KorvaneClass* b = MakeEngine();
    EXPECT_EQ(Var(a, u"system.log"), "info");
    EXPECT_EQ(Var(a, u"site.name"), "demo");
    EXPECT_EQ(a->SetVarString(u"system.log", u"errors"), 1);
    EXPECT_EQ(Var(a, u"system.log"), "errors");
    EXPECT_EQ(Var(b, u"system.log"), "info");
    KorvaneClass* c = MakeEngine();
    EXPECT_EQ(Var(c, u"system.log"), "info");
    // Defaults fill what the file leaves unset.
    EXPECT_EQ(Var(c, u"system.fontsize"), "320");
}

// A zero byte (a damaged file) ends its own line only: the settings after
// it were lost, in the settings file and in a variables file the page loads.
TEST_F(GlobalSettings, AZeroByteEndsItsLineOnly)
{
    static const char kText[] = "site.a=1\nsite.b=2\0junk\n\0site.x=9\nsite.c=3\n";
    const std::string text(kText, sizeof kText - 1);
    WriteFile("korvanix.system.settings", text);
    WriteFile("vars.txt", text);
    KorvaneClass* engine = MakeEngine();
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "variables file" : "settings file");
        if (loaded) {
            for (const char16_t* name : {u"site.a", u"site.b", u"site.c"}) engine->SetVarString(name, nullptr);
            ASSERT_EQ(engine->LoadVar(u"vars.txt"), 1);
        }
        EXPECT_EQ(Var(engine, u"site.a"), "1");
        EXPECT_EQ(Var(engine, u"site.b"), "2");
        EXPECT_EQ(engine->GetVarString(u"site.x"), nullptr);
        EXPECT_EQ(Var(engine, u"site.c"), "3");
    }
}

TEST_F(GlobalSettings, ShippedSettingsFileChangesNothing)
{
    std::filesystem::copy_file(std::string(KORVANIX_SOURCE_DIR) + "/bin/korvanix.system.settings",
                               dir.file("korvanix.system.settings"));
    KorvaneClass* engine = MakeEngine();
    EXPECT_EQ(Var(engine, u"system.log"), "errors,warnings");
    EXPECT_EQ(Var(engine, u"system.logto"), "file,media");
    EXPECT_EQ(engine->GetVarString(u"system.compress"), nullptr);
    EXPECT_EQ(engine->GetVarString(u"system.compatibility"), nullptr);
}

TEST_F(GlobalSettings, ASettingsFileThatIsNoRegularFileIsPassedOver)
{
    const std::string path = dir.file("korvanix.system.settings");
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        GlobalSettingsDiscard();
        std::filesystem::remove_all(path);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(path);
        std::u16string bin = Bin();
        auto made = std::async(std::launch::async, [&bin] {
            KorvaneClass engine(bin.c_str(), kHostKindWebComponent);
            return N(engine.GetVarString(u"system.log"));
        });
        // An engine waiting on the FIFO for a writer is set free by one that
        // writes nothing, and the test fails instead of hanging.
        if (made.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the engine waited on the settings file";
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
        }
        EXPECT_EQ(made.get(), "errors,warnings");
    }
}

TEST_F(GlobalSettings, SystemResetRereadsTheSettingsFile)
{
    WriteFile("korvanix.system.settings", "system.log=info\n");
    KorvaneClass* engine = MakeEngine();
    KorvaneClass* other = MakeEngine();
    engine->InitSession(nullptr, u"http://host/app/page.aspx", u"a=1");
    engine->SetVarString(u"page.value", u"1");
    WriteFile("korvanix.system.settings", "system.log=warnings\n");
    EXPECT_EQ(engine->Reset(), 1);
    EXPECT_EQ(Var(engine, u"system.log"), "info");  // a reset keeps the record

    engine->SetVarString(u"x", nullptr);
    EXPECT_EQ(engine->GetVarString(u"toolong.name.that.is.longer.than.fifty.one.characters.x"), nullptr);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(engine->SystemReset(), 1);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_NONE);
    EXPECT_EQ(Var(engine, u"system.log"), "warnings");
    EXPECT_EQ(Var(engine, u"system.version"), "7.0.500");
    EXPECT_EQ(Var(engine, u"math.pi"), "3.141592653589793");
    EXPECT_EQ(engine->GetVarString(u"page.value"), nullptr);
    EXPECT_EQ(Var(engine, u"media.query"), "a=1");
    EXPECT_EQ(Var(engine, u"media.script"), "/app/page.aspx");
    // The other engine's session keeps its copy; its next session sees the new file.
    EXPECT_EQ(Var(other, u"system.log"), "info");
    other->Reset();
    EXPECT_EQ(Var(other, u"system.log"), "warnings");
}

TEST_F(GlobalSettings, SystemResetWhileOtherEnginesStartSessions)
{
    WriteFile("korvanix.system.settings", "system.log=info\nsite.a=1\nsite.b=2\n");
    MakeEngine();  // the record exists before the threads start
    std::u16string bin = Bin();
    std::atomic<int> stop{0};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; i++) {
        threads.emplace_back([&] {
            KorvaneClass engine(bin.c_str(), kHostKindWebComponent);
            while (!stop.load()) {
                engine.Reset();
                if (N(engine.GetVarString(u"system.version")) != "7.0.500") bad++;
            }
        });
    }
    KorvaneClass resetter(bin.c_str(), kHostKindWebComponent);
    for (int i = 0; i < 50; i++) EXPECT_EQ(resetter.SystemReset(), 1);
    stop = 1;
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(Var(&resetter, u"site.b"), "2");
}

TEST_F(GlobalSettings, WithoutTheRecordEveryOperationRefuses)
{
    // A lock directory that cannot exist: the record cannot be made.
    ASSERT_EQ(llSemSetLockDirectory("/proc/korvanix-no-such-place/locks"), 1);
    KorvaneClass engine(Bin().c_str(), kHostKindWebComponent);
    llSemSetLockDirectory(nullptr);
    EXPECT_EQ(engine.GetLastError(), KORVANE_ERROR_PROCESSING);
    EXPECT_EQ(engine.IsUsable(), 0);
    EXPECT_EQ(KorvaneGlobalSettings.load(), nullptr);
    EXPECT_EQ(engine.SetVarString(u"a", u"1"), 0);
    EXPECT_EQ(engine.GetVarString(u"system.version"), nullptr);
    EXPECT_EQ(engine.Generate(0, nullptr, nullptr), 0);
    EXPECT_EQ(engine.SetFrame(2), 0);
    EXPECT_EQ(engine.Reset(), 0);
    EXPECT_EQ(engine.GetLastError(), KORVANE_ERROR_PROCESSING);
    // The next engine tries again.
    KorvaneClass later(Bin().c_str(), kHostKindWebComponent);
    EXPECT_EQ(later.GetLastError(), KORVANE_ERROR_NONE);
    EXPECT_EQ(Var(&later, u"system.version"), "7.0.500");
}

TEST_F(GlobalSettings, SessionsKeepTheirFontStoreAcrossASystemReset)
{
    KorvaneClass* engine = MakeEngine();
    KorvaneClass* resetter = MakeEngine();
    korvaneglobalsettings* record = KorvaneGlobalSettings.load();
    ASSERT_NE(record->fontstore, nullptr);
    FontStore* before = engine->GetEnvironment()->fontstore;
    EXPECT_EQ(before, record->fontstore);
    EXPECT_EQ(N(before->GetFontDirectory()), dir.path() + "/font/");
    EXPECT_EQ(resetter->SystemReset(), 1);
    EXPECT_NE(record->fontstore, nullptr);
    // The old store lives on for the session that uses it.
    EXPECT_EQ(N(engine->GetEnvironment()->fontstore->GetFontDirectory()), dir.path() + "/font/");
    EXPECT_EQ(resetter->GetEnvironment()->fontstore, record->fontstore);
    EXPECT_EQ(engine->Reset(), 1);
    EXPECT_EQ(engine->GetEnvironment()->fontstore, record->fontstore);
    EXPECT_FALSE(Var(engine, u"system.fontname").empty());
}

TEST_F(GlobalSettings, ABinDirectoryTooLongIsRefused)
{
    std::u16string bin = u"/" + std::u16string(259, u'b');
    KorvaneClass engine(bin.c_str(), kHostKindWebComponent);
    EXPECT_EQ(engine.GetLastError(), KORVANE_ERROR_PROCESSING);
    EXPECT_EQ(KorvaneGlobalSettings.load(), nullptr);
}

TEST_F(GlobalSettings, ComponentRegistryOnlyForHostKinds10To14)
{
    struct {
        int kind;
        bool registry;
    } cases[] = {{9, false}, {10, true}, {12, true}, {14, true}, {15, false}, {kHostKindWebComponent, false}};
    for (const auto& c : cases) {
        GlobalSettingsDiscard();
        KorvaneClass engine(Bin().c_str(), c.kind);
        korvaneglobalsettings* record = KorvaneGlobalSettings.load();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->registry != nullptr, c.registry) << c.kind;
        EXPECT_EQ(engine.GetEnvironment()->registry, record->registry) << c.kind;
        // Through the markup: a component is found only with a registry.
        engine.InitSession(nullptr, nullptr, nullptr);
        ASSERT_EQ(engine.ParseMML(u"<MML><MovieClip id='FPushButtonSymbol'></MovieClip>"
                                  u"<Place component='PushButton'/></MML>",
                                  nullptr),
                  1);
        EnvStoreClass* env = engine.GetEnvironment();
        ASSERT_GE(env->GetLogCount(), 1u);
        EXPECT_EQ(env->GetLogRecordAt(0)->code, c.registry ? 114 : 116) << c.kind;
    }
}

TEST_F(GlobalSettings, SystemResetRebuildsTheRegistryWhileSessionsKeepTheirs)
{
    WriteFile("componentregistry.settings", "<r><component name='First' id='firstId'/></r>");
    auto first = std::make_unique<KorvaneClass>(Bin().c_str(), 10);
    auto second = std::make_unique<KorvaneClass>(Bin().c_str(), 10);
    const ComponentRegistryClass* old = second->GetEnvironment()->registry;
    ASSERT_NE(old, nullptr);
    ASSERT_NE(old->Find(u"first"), nullptr);

    WriteFile("componentregistry.settings", "<r><component name='Second' id='secondId'/></r>");
    ASSERT_EQ(first->SystemReset(), 1);
    EXPECT_NE(first->GetEnvironment()->registry->Find(u"second"), nullptr);
    // The other session's registry is still whole until its next session.
    EXPECT_NE(second->GetEnvironment()->registry->Find(u"first"), nullptr);
    EXPECT_EQ(second->GetEnvironment()->registry, old);
    ASSERT_EQ(second->Reset(), 1);
    EXPECT_EQ(second->GetEnvironment()->registry, first->GetEnvironment()->registry);
    EXPECT_EQ(second->GetEnvironment()->registry->Find(u"first"), nullptr);
}
