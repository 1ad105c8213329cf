// Generation: family words, regeneration only after a change, the version
// and compression the writer reads, failures of the output, files, and the debug overlay.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/korvane/korvane_test_support.h"

using KorvaneGeneration = KorvaneTest;

namespace {

std::string Bytes(const uint8_t* data, uint32_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// Files of this process may grow to at most the given bytes while it lives
// (a write past them fails instead of raising SIGXFSZ), as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, SIG_DFL);
    }

private:
    struct rlimit old;
};

}  // namespace

TEST(KorvaneFamilies, WordsAndTable)
{
    struct Case {
        const char16_t* word;
        int family;
    };
    const Case cases[] = {
        {nullptr, 0}, {u"", 0},     {u"flash", 0}, {u"Flash", 0}, {u"SWF", 0},    {u"pdf", 1}, {u"text", 2},
        {u"svg", 3},  {u"HTML", 4}, {u"mml", 5},   {u"png", 6},   {u"flashx", 6}, {u"fla", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(KorvaneClass::StringToFamilyType(c.word), c.family) << N(c.word);
    EXPECT_EQ(N(GetFamilyInfo(0).contentType), "application/x-shockwave-flash");
    EXPECT_EQ(N(GetFamilyInfo(1).contentType), "application/pdf");
    EXPECT_EQ(N(GetFamilyInfo(4).contentType), "text/html");
    const char* extensions[] = {".swf", ".pdf", ".svg", ".htm", ".mml", ".txt", ""};
    for (int f = 0; f < kFamilyCount; f++) EXPECT_EQ(N(GetFamilyInfo(f).cacheExtension), extensions[f]);
    EXPECT_EQ(N(GetFamilyInfo(1).pluginPage), "pdfplugin.htm");
    EXPECT_EQ(N(GetFamilyInfo(5).pluginPage), "flashplugin.htm");
    EXPECT_EQ(GetFamilyInfo(6).debugTemplate, nullptr);
    EXPECT_EQ(GetFamilyInfo(0).builtInOverlay + GetFamilyInfo(5).builtInOverlay, 2);
}

TEST_F(KorvaneGeneration, RegeneratesOnlyAfterAChange)
{
    KorvaneClass* engine = MakeEngine();
    engine->SetVarString(u"system.logto", u"file");
    const uint8_t* first = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(engine->Generate(0, &first, &size), 1);
    EXPECT_EQ(Bytes(first, size), "FWS#1");
    EXPECT_EQ(engine->IsModified(), 0);
    const uint8_t* again = nullptr;
    ASSERT_EQ(engine->Generate(0, &again, &size), 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Fakes().outputCalls, 1);

    engine->SetVarString(u"page.x", u"1");
    ASSERT_EQ(engine->Generate(0, &again, &size), 1);
    EXPECT_EQ(Bytes(again, size), "FWS#2");

    // Another family with no change: generated for its own slot, the first kept.
    ASSERT_EQ(engine->Generate(4, &again, &size), 1);
    EXPECT_EQ(Bytes(again, size), "FWS#3");
    EXPECT_EQ(Bytes(engine->GetSlot(0).movie, engine->GetSlot(0).moviesize), "FWS#2");
    EXPECT_EQ(Bytes(engine->GetSlot(4).movie, engine->GetSlot(4).moviesize), "FWS#3");
    // A change frees every slot.
    engine->ShowFrame(1);
    ASSERT_EQ(engine->Generate(0, &again, &size), 1);
    EXPECT_EQ(engine->GetSlot(4).movie, nullptr);
}

TEST_F(KorvaneGeneration, VersionAndCompressionReachTheWriter)
{
    // What the template, its tags or the page set reaches the writer; only a
    // value the writer cannot read becomes 4 and 0. media.compress defaults
    // to the floor of system.compress.
    struct Case {
        const char16_t* name;
        const char16_t* value;
        const char16_t* name2;
        const char16_t* value2;
        const char* version;
        const char* compress;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "4", "0"},
        {u"media.flash.version", u"7", u"media.compress", u"1", "7", "1"},
        {u"media.flash.version", u"6", u"media.compress", u"yes", "6", "yes"},
        {u"media.flash.version", u"5.5", u"media.compress", u"False", "5.5", "False"},
        {u"media.flash.version", u"six", u"media.compress", u"banana", "4", "0"},
        {u"media.flash.version", u"", u"media.compress", u"", "4", "0"},
        {u"media.flash.version", u"inf", u"media.compress", u"-nan", "4", "0"},
        // A version the header's byte cannot carry counts as none.
        {u"media.flash.version", u"0", nullptr, nullptr, "4", "0"},
        {u"media.flash.version", u"256", nullptr, nullptr, "4", "0"},
        {u"media.flash.version", u"-6", nullptr, nullptr, "4", "0"},
        {u"media.flash.version", u"255.9", nullptr, nullptr, "255.9", "0"},
        {u"system.compress", u"9", nullptr, nullptr, "4", "9"},
        {u"system.compress", u"3.7", nullptr, nullptr, "4", "3"},
        {u"system.compress", u"yes", nullptr, nullptr, "4", "0"},
        {u"system.compress", u"9", u"media.compress", u"2", "4", "2"},
    };
    for (const Case& c : cases) {
        KorvaneClass* engine = MakeEngine();
        if (c.name) engine->SetVarString(c.name, c.value);
        if (c.name2) engine->SetVarString(c.name2, c.value2);
        ASSERT_EQ(engine->Generate(0, nullptr, nullptr), 1);
        EXPECT_EQ(Fakes().lastVersion, c.version) << N(c.name) << "=" << N(c.value);
        EXPECT_EQ(Fakes().lastCompress, c.compress) << N(c.name) << "=" << N(c.value);
    }
    // Stage defaults are filled before the writer runs.
    EXPECT_EQ(Var(engines.back().get(), u"media.width"), "3520");
}

TEST_F(KorvaneGeneration, OutputFailures)
{
    KorvaneClass* engine = MakeEngine();
    Fakes().outputResult = KORVANE_OUTPUT_REFUSED;
    EXPECT_EQ(engine->Generate(0, nullptr, nullptr), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_MEMORY);
    Fakes().outputResult = KORVANE_OUTPUT_WRITE_FAILED;
    EXPECT_EQ(engine->Generate(0, nullptr, nullptr), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PROCESSING);
    EXPECT_EQ(engine->GetSlot(0).movie, nullptr);
    EXPECT_EQ(engine->IsModified(), 1);
    Fakes().outputResult = KORVANE_OUTPUT_OK;
    EXPECT_EQ(engine->Generate(0, nullptr, nullptr), 1);
    EXPECT_EQ(engine->Generate(9, nullptr, nullptr), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
}

TEST_F(KorvaneGeneration, ThroughTheFlashWriter)
{
    KorvaneClass* engine = MakeEngine(0);
    engine->SetVarString(u"system.logto", u"file");
    engine->ShowFrame(2);
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(engine->Generate(0, &movie, &size), 1);
    ASSERT_GE(size, 20u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(movie), 3), "FWS");
    EXPECT_EQ(movie[3], 4);  // the default version
    EXPECT_EQ(uint32_t(movie[4] | movie[5] << 8 | movie[6] << 16 | uint32_t(movie[7]) << 24), size);

    // The larger of media.flash.version and the page's media.flashversion.
    engine->SetVarString(u"media.flashversion", u"6");
    ASSERT_EQ(engine->Generate(0, &movie, &size), 1);
    EXPECT_EQ(movie[3], 6);
    engine->SetVarString(u"media.flash.version", u"7");
    ASSERT_EQ(engine->Generate(0, &movie, &size), 1);
    EXPECT_EQ(movie[3], 7);
}

TEST_F(KorvaneGeneration, TheHeaderKeepsTheVersionTheTagsNeed)
{
    // Clip actions and published data sets need version 5; the version
    // never falls below what the template asked for.
    const std::u16string clip = u"<MovieClip id='c' flags='define'></MovieClip>";
    const std::u16string clipEvent = u"<Place id='c'><Script type='enterFrame'>x = 1;</Script></Place>";
    const std::u16string param = u"<Place id='c'><Param name='level' value='3'/></Place>";
    const std::u16string dataSet = u"<DataSet dataset='d'>&lt;a&gt;\n1\n</DataSet><PublishDataSet dataset='d'/>";
    struct Case {
        std::u16string markup;
        int version;
    } cases[] = {
        {clip, 4},
        {clip + clipEvent, 5},
        {clip + param, 5},
        {dataSet, 5},
        {u"<Media version='6'/>" + clip + clipEvent, 6},
        {clip + clipEvent + u"<Media version='7'/>", 7},
        {u"<Media version='6'/><Media version='5'/>" + clip + clipEvent, 6},
        {u"<Media version='3'/>" + clip, 3},
    };
    for (const Case& c : cases) {
        KorvaneClass* engine = MakeEngine(0);
        engine->SetVarString(u"system.logto", u"none");
        const std::u16string text = u"<mml>" + c.markup + u"</mml>";
        ASSERT_EQ(engine->ParseMML(text.c_str(), nullptr), 1) << N(text.c_str());
        const uint8_t* movie = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(engine->Generate(0, &movie, &size), 1);
        ASSERT_GE(size, 8u);
        EXPECT_EQ(Bytes(movie, 3), "FWS") << N(text.c_str());
        EXPECT_EQ(movie[3], c.version) << N(text.c_str());
    }
}

TEST_F(KorvaneGeneration, RealOverlayThroughTheMarkupInput)
{
    KorvaneClass* engine = MakeEngine(0);
    engine->SetVarString(u"system.logto", u"media");
    engine->GetEnvironment()->Log(kLogError, -1, 2, u"visible problem");
    ASSERT_EQ(engine->Generate(0, nullptr, nullptr), 1);
    EXPECT_GE(engine->GetSlot(0).overlayid, 1);
    MovieClipClass* root = engine->GetRoot();
    ASSERT_GE(root->records.count, 1u);
    EXPECT_STREQ(root->records[0].place.instanceName, "korvaneDebugWindow");
}

// The overlay shows the log, whose warnings quote the template's characters:
// its own text warns of nothing the template did not cause. Each template is
// made without and with the overlay; the warnings are the same.
TEST_F(KorvaneGeneration, TheOverlayAddsNoWarningOfItsOwn)
{
    struct Case {
        const char16_t* markup;
        size_t warnings;  // of the template alone
    };
    const Case cases[] = {
        // A character no font has: the template's warning quotes it.
        {u"<Text pos='5,5'>abc \ue000\ue001</Text>", 1},
        // A word value of none of its words, quoted in the log.
        {u"<Text pos='5,5' style='bolt'>abc</Text>", 1},
        {u"<Text pos='5,5'>plain</Text>", 0},
    };
    for (const Case& c : cases) {
        const std::u16string text = u"<mml><Media width='200' height='100'/>" + std::u16string(c.markup) + u"</mml>";
        SCOPED_TRACE(N(text.c_str()));
        std::vector<std::string> said[2];
        for (int debug : {0, 1}) {
            KorvaneClass* engine = MakeEngine(0);
            engine->SetVarString(u"system.logto", u"file");
            engine->SetVarString(u"media.debug", debug ? u"1" : u"0");
            ASSERT_EQ(engine->ParseMML(text.c_str(), nullptr), 1);
            ASSERT_EQ(engine->Generate(0, nullptr, nullptr), 1);
            EXPECT_EQ(engine->GetSlot(0).overlayid >= 0, debug == 1);
            const EnvStoreClass* env = engine->GetEnvironment();
            for (uint32_t i = 0; i < env->GetLogCount(); i++) {
                const LogRecord* record = env->GetLogRecordAt(i);
                if (record->flags & kLogError) continue;
                said[debug].push_back(N(record->source) + ": " + N(record->message));
            }
        }
        EXPECT_EQ(said[0].size(), c.warnings);
        EXPECT_EQ(said[1], said[0]);
    }
}

TEST_F(KorvaneGeneration, GenerateToFile)
{
    KorvaneClass* engine = MakeEngine();
    EXPECT_EQ(engine->GenerateToFile(u"out.swf", 0), 1);
    EXPECT_EQ(ReadFile(dir.file("out.swf")), "FWS#1");
    EXPECT_EQ(engine->GenerateToFile(u"no/such/dir/out.swf", 0), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PATH);
    Fakes().outputResult = KORVANE_OUTPUT_WRITE_FAILED;
    engine->SetVarString(u"x", u"1");
    EXPECT_EQ(engine->GenerateToFile(u"out2.swf", 0), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PROCESSING);
}

TEST_F(KorvaneGeneration, GenerateToFileThatCannotBeWrittenWholeLeavesNoCutMovie)
{
    // The fake movie has 5 bytes; the disk takes 3.
    KorvaneClass* engine = MakeEngine();
    WriteFile("old.swf", "an older movie");
    WriteFile("target.swf", "a movie behind a link");
    ASSERT_EQ(symlink(dir.file("target.swf").c_str(), dir.file("link.swf").c_str()), 0);
    struct Case {
        const char16_t* path;
        const char* file;  // where the bytes went
    };
    const Case cases[] = {{u"new.swf", "new.swf"}, {u"old.swf", "old.swf"}, {u"link.swf", "target.swf"}};
    for (const Case& c : cases) {
        int result;
        {
            FileSizeLimit full(3);
            result = engine->GenerateToFile(c.path, 0);
        }
        EXPECT_EQ(result, 0) << c.file;
        EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PATH) << c.file;
        struct stat info;
        EXPECT_NE(stat(dir.file(c.file).c_str(), &info), 0) << c.file << " holds " << ReadFile(dir.file(c.file));
    }
    // With room again the movie is written whole.
    EXPECT_EQ(engine->GenerateToFile(u"new.swf", 0), 1);
    EXPECT_EQ(ReadFile(dir.file("new.swf")), "FWS#1");
}

TEST_F(KorvaneGeneration, BuiltInOverlayMarkup)
{
    std::u16string markup = KorvaneBuiltInOverlayMarkup();
    EXPECT_EQ(markup.size(), 112u);
    EXPECT_EQ(N(markup.c_str()),
              "<Text color=\"#ff0000\" fontSize=\"13\" style=\"bold\" width=\"{= media.width / 20 * 0.95 }\">"
              "{&__korvaneLogText}</Text>");
}

TEST_F(KorvaneGeneration, OverlayWithDebugAndAnEmptyLog)
{
    KorvaneClass* engine = MakeEngine();
    engine->SetVarString(u"system.logto", u"file");
    engine->SetVarString(u"media.debug", u"1.5");
    engine->SetFrame(2);
    ASSERT_EQ(engine->Generate(0, nullptr, nullptr), 1);
    // The template is tried first, then the built-in markup.
    ASSERT_EQ(Fakes().calls.size(), 2u);
    EXPECT_EQ(Fakes().calls[0].path, dir.path() + "/korvanix.debug.swf");
    EXPECT_EQ(Fakes().calls[0].flags, INCLUDE_SHOWS_LOG);
    const RoadCall& call = Fakes().calls[1];
    EXPECT_EQ(call.memory, 1);
    EXPECT_EQ(call.text, std::u16string(KorvaneBuiltInOverlayMarkup()));
    EXPECT_EQ(call.source, "*/Korvane Window");
    EXPECT_EQ(call.flags, INCLUDE_SHOWS_LOG);
    int32_t id = engine->GetSlot(0).overlayid;
    ASSERT_GE(id, 1);
    EXPECT_EQ(engine->GetDictionary()->FindById(id)->families, 1);
    EXPECT_EQ(Var(engine, u"__korvaneLogText"), "");
    // Placed at the start of frame 0; the cursor is back at the end of frame 2.
    MovieClipClass* root = engine->GetRoot();
    ASSERT_EQ(root->records[0].type, uint32_t(CONTROL_PLACE));
    EXPECT_STREQ(root->records[0].place.instanceName, "korvaneDebugWindow");
    EXPECT_EQ(root->records[0].place.id, uint32_t(id));
    EXPECT_EQ(engine->GetFrame(), 2);
    EXPECT_EQ(root->cursor, root->FramePosition(2, 1));

    // Once per family and session.
    engine->SetVarString(u"x", u"1");
    ASSERT_EQ(engine->Generate(0, nullptr, nullptr), 1);
    EXPECT_EQ(Fakes().calls.size(), 2u);
}

TEST_F(KorvaneGeneration, OverlayRulesTable)
{
    struct Case {
        const char16_t* debug;  // null: unset
        const char16_t* logto;  // null: unset
        int logError;
        int family;
        int placed;
    };
    const Case cases[] = {
        {u"0", u"file", 1, 0, 0},           // neither asked for
        {nullptr, u"media", 1, 0, 1},       // the log goes to the movie
        {nullptr, u"Media,file", 0, 0, 0},  // ... but there is nothing to show
        {nullptr, nullptr, 1, 0, 1},        // unset: shown
        {u"1", u"file", 0, 1, 0},           // family 1 has no built-in overlay
        {u"1", u"file", 0, 5, 1},           // family 5 has one
        {u"1", u"file", 0, 6, 0},           // family 6 has neither
    };
    for (const Case& c : cases) {
        KorvaneClass* engine = MakeEngine();
        Fakes().calls.clear();
        engine->SetVarString(u"system.logto", c.logto);
        if (c.debug) engine->SetVarString(u"media.debug", c.debug);
        if (c.logError) engine->GetEnvironment()->Log(kLogError, -1, 2, u"bad <thing>");
        ASSERT_EQ(engine->Generate(c.family, nullptr, nullptr), 1);
        SCOPED_TRACE(N(c.debug) + " " + N(c.logto) + " family " + std::to_string(c.family));
        EXPECT_EQ(engine->GetSlot(c.family).overlayid >= 0, c.placed == 1);
        if (c.placed && c.logError) {
            EXPECT_NE(Var(engine, u"__korvaneLogText").find("bad <thing>"), std::string::npos);
        }
        if (c.placed && c.family == 5) {
            EXPECT_EQ(engine->GetDictionary()->FindById(engine->GetSlot(5).overlayid)->families, 32);
        }
    }
}

TEST_F(KorvaneGeneration, TheOverlayShowsNoServerPaths)
{
    for (int full : {0, 1}) {
        KorvaneClass* engine = MakeEngine();
        engine->InitSession(u"/srv/site/pages/", nullptr, nullptr);
        if (full) engine->SetVarString(u"system.debugfullpaths", u"1");
        std::u16string bin = engine->GetBinDirectory();
        std::u16string message = u"Could not open '" + bin + u"font/x.ttf', '" + bin +
                                 u"lib/a.png', '/srv/site/pages/sub/b.mml' or (/etc/private/key) nor </Script>";
        engine->GetEnvironment()->Log(kLogError, -1, 2, u"%ls", message.c_str());
        ASSERT_EQ(engine->Generate(0, nullptr, nullptr), 1);
        std::string shown = Var(engine, u"__korvaneLogText");
        SCOPED_TRACE(shown);
        if (full) {
            EXPECT_NE(shown.find(N(message.c_str())), std::string::npos);
        } else {
            EXPECT_NE(shown.find("Could not open ''/font/x.ttf', '~/a.png', 'sub/b.mml' or (.../key) nor </Script>"),
                      std::string::npos);
            EXPECT_EQ(shown.find(N(bin.c_str())), std::string::npos);
        }
    }
}
