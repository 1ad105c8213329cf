// Session start, request values, reset and session end.
#include "tests/korvane/korvane_test_support.h"

using KorvaneSession = KorvaneTest;

TEST_F(KorvaneSession, RequestValuesTable)
{
    struct Case {
        const char16_t* url;
        const char16_t* query;
        const char* script;
        const char* location;
        const char* self;
        const char* baseURL;
    };
    const Case cases[] = {
        {u"http://host:81/app/page.aspx", u"a=1", "/app/page.aspx", "/app/page.aspx?a=1", "/app/page.aspx?a=1&_media",
         "http://host:81/app/"},
        {u"http://host:81/app/page.aspx", u"a=1&_media", "/app/page.aspx", "/app/page.aspx?a=1&_media",
         "/app/page.aspx?a=1&_media", "http://host:81/app/"},
        {u"http://host:81/app/page.aspx", u"_x=2&_media&b=3", "/app/page.aspx", "/app/page.aspx?_x=2&_media&b=3",
         "/app/page.aspx?_x=2&_media&b=3", "http://host:81/app/"},
        {u"http://host:81/app/page.aspx", u"a=1&_mediax", "/app/page.aspx", "/app/page.aspx?a=1&_mediax",
         "/app/page.aspx?a=1&_mediax&_media", "http://host:81/app/"},
        {u"http://host:81/app/page.aspx", u"", "/app/page.aspx", "/app/page.aspx?", "/app/page.aspx?&_media",
         "http://host:81/app/"},
        {u"http://host:81/app/page.aspx", nullptr, "/app/page.aspx", "/app/page.aspx", "/app/page.aspx?&_media",
         "http://host:81/app/"},
        {u"http://host", nullptr, "http://host", "http://host", "http://host?&_media", "http://host/"},
        {nullptr, u"q=1", "", "?q=1", "?q=1&_media", ""},
        {nullptr, nullptr, "", "", "", ""},
    };
    for (const Case& c : cases) {
        // Each case starts with the global settings discarded and a separate stack engine, so no
        // case sees another's values.
        GlobalSettingsDiscard();
        KorvaneClass engine(Bin().c_str(), kHostKindWebComponent);
        EXPECT_EQ(engine.InitSession(nullptr, c.url, c.query), 1);
        SCOPED_TRACE(N(c.url) + " ? " + N(c.query));
        EXPECT_EQ(Var(&engine, u"media.script"), c.script);
        EXPECT_EQ(Var(&engine, u"media.query"), c.query ? N(c.query) : "");
        EXPECT_EQ(Var(&engine, u"media.location"), c.location);
        EXPECT_EQ(Var(&engine, u"media.self"), c.self);
        EXPECT_EQ(N(engine.GetEnvironment()->baseurl), c.baseURL);
    }
}

TEST_F(KorvaneSession, MediaMarkerNeedsItsEnd)
{
    // The marker counts only after an "&" and before an "&" or the end. "_mediax" does not count,
    // and a leading "_media" lacks the "&".
    EXPECT_EQ(KorvaneClass::QueryHasMediaMarker(u"&_media"), 1);
    EXPECT_EQ(KorvaneClass::QueryHasMediaMarker(u"a=1&_media&b"), 1);
    EXPECT_EQ(KorvaneClass::QueryHasMediaMarker(u"a=1&_mediax&_media"), 1);
    EXPECT_EQ(KorvaneClass::QueryHasMediaMarker(u"a=1&_mediax"), 0);
    EXPECT_EQ(KorvaneClass::QueryHasMediaMarker(u"_media"), 0);
    EXPECT_EQ(KorvaneClass::QueryHasMediaMarker(nullptr), 0);
}

TEST_F(KorvaneSession, BaseDirectoryTable)
{
    KorvaneClass* engine = MakeEngine();
    struct Case {
        const char16_t* given;
        std::string expected;
    };
    // A file path yields its folder, and a folder path stays as given. Backslashes and doubled
    // slashes become single slashes. Relative paths resolve against the binary folder, with "."
    // and ".." removed. An empty path stays empty, and null gives the binary folder.
    const Case cases[] = {
        {u"/srv/site/page.aspx", "/srv/site/"},
        {u"/srv/site/", "/srv/site/"},
        {u"app\\sub//page.aspx", dir.path() + "/app/sub/"},
        {u"app/./x/../page.aspx", dir.path() + "/app/"},
        {u"", ""},
        {nullptr, dir.path() + "/"},
    };
    for (const Case& c : cases) {
        engine->InitSession(c.given, nullptr, nullptr);
        EXPECT_EQ(N(engine->GetBaseDirectory()), c.expected) << N(c.given);
    }
}

TEST_F(KorvaneSession, ResetKeepsTheBaseDirectory)
{
    KorvaneClass* engine = MakeEngine();
    // An empty page folder (a request without a file) stays empty, so that
    // a relative path names the same file before and after a reset.
    const char16_t* const given[] = {u"/srv/site/page.aspx", u"app/page.aspx", u"", nullptr};
    for (const char16_t* base : given) {
        engine->InitSession(base, nullptr, nullptr);
        const std::string before = N(engine->GetBaseDirectory());
        // Reset and SystemReset must both succeed and leave the base directory exactly as
        // InitSession set it.
        EXPECT_EQ(engine->Reset(), 1);
        EXPECT_EQ(N(engine->GetBaseDirectory()), before) << N(base);
        EXPECT_EQ(engine->SystemReset(), 1);
        EXPECT_EQ(N(engine->GetBaseDirectory()), before) << N(base);
    }
}

TEST_F(KorvaneSession, SessionStartsWithSystemDefaults)
{
    KorvaneClass* engine = MakeEngine();
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_NONE);
    // A fresh session starts with the system defaults: font size 320 and error and warning
    // logging.
    EXPECT_EQ(Var(engine, u"system.fontsize"), "320");
    EXPECT_EQ(Var(engine, u"system.log"), "errors,warnings");
    // A fresh movie has one frame.
    EXPECT_EQ(engine->GetNumFrames(), 1);
    EXPECT_EQ(N(engine->GetEnvironment()->libdirectory), dir.path() + "/lib/");
    EXPECT_EQ(N(engine->GetEnvironment()->basedirectory), dir.path() + "/");
}

TEST_F(KorvaneSession, ResetKeepsTheRequestAndDropsTheSession)
{
    KorvaneClass* engine = MakeEngine();
    engine->InitSession(u"/srv/site/page.aspx", u"http://host:81/app/page.aspx", nullptr);
    engine->SetVarString(u"page.value", u"1");
    engine->ShowFrame(2);
    // The temporary file makes it possible to check that Reset deletes the session's temporary
    // files.
    const char16_t* temp = engine->GetEnvironment()->NewTempFile();
    ASSERT_NE(temp, nullptr);
    std::string tempPath = N(temp);
    ASSERT_TRUE(std::filesystem::exists(tempPath));

    // Reset drops the session: variables, extra frames, temporary files and logged entries. The
    // request values derived by InitSession stay.
    EXPECT_EQ(engine->Reset(), 1);
    EXPECT_EQ(engine->GetVarString(u"page.value"), nullptr);
    EXPECT_EQ(engine->GetNumFrames(), 1);
    EXPECT_FALSE(std::filesystem::exists(tempPath));
    EXPECT_EQ(Var(engine, u"media.script"), "/app/page.aspx");
    EXPECT_EQ(Var(engine, u"media.query"), "");
    EXPECT_EQ(Var(engine, u"media.location"), "/app/page.aspx");
    // The query was null, so the self value takes the same "?&_media" form as in the table.
    EXPECT_EQ(Var(engine, u"media.self"), "/app/page.aspx?&_media");
    EXPECT_EQ(N(engine->GetEnvironment()->baseurl), "http://host:81/app/");
    EXPECT_EQ(N(engine->GetBaseDirectory()), "/srv/site/");
    EXPECT_EQ(engine->GetEnvironment()->GetLogCount(), 0u);

    // An empty query stays an empty query.
    engine->InitSession(nullptr, u"http://host/p.aspx", u"");
    engine->Reset();
    // The location still ends with the "?" of the empty query.
    EXPECT_EQ(Var(engine, u"media.location"), "/p.aspx?");
}

TEST_F(KorvaneSession, LogFileGetsOneBlockPerSessionWhenAsked)
{
    std::string logPath = dir.file("korvane.log");
    {
        KorvaneClass* engine = MakeEngine();
        // Logging only to the media means the session writes no log file.
        engine->SetVarString(u"system.logto", u"media");
        engine->GetEnvironment()->Log(kLogError, -1, 2, u"first problem");
        engine->Reset();
    }
    EXPECT_FALSE(std::filesystem::exists(logPath));
    KorvaneClass* engine = MakeEngine();
    // "File" with a capital letter still enables the log file, since this entry is found in it
    // below.
    engine->SetVarString(u"system.logto", u"File");
    engine->GetEnvironment()->Log(kLogError, -1, 2, u"second problem");
    engine->Reset();
    // Nothing that passes the level: no block.
    engine->SetVarString(u"system.logto", u"file");
    // The default level is errors and warnings, so an information entry does not reach the file,
    // and this session adds no block.
    engine->GetEnvironment()->Log(kLogInfo, -1, 2, u"only information");
    engine->Reset();
    std::string log = ReadFile(logPath);
    EXPECT_NE(log.find("second problem"), std::string::npos);
    EXPECT_EQ(log.find("first problem"), std::string::npos);
    EXPECT_EQ(log.find("only information"), std::string::npos);
    // Each block opens with a bracketed header line that ends in "]:".
    EXPECT_EQ(log[0], '[');
    EXPECT_NE(log.find("]:\n"), std::string::npos);
}

TEST_F(KorvaneSession, RepeatedInitSessionKeepsOnePageOnTheIncludeStack)
{
    KorvaneClass* engine = MakeEngine();
    engine->InitSession(u"/srv/site/page.aspx", u"http://host/app/page.aspx", u"a=1");
    // A second InitSession for the same page replaces the include entry rather than stacking a
    // second one.
    engine->InitSession(u"/srv/site/page.aspx", u"http://host/app/page.aspx", u"a=1");
    EXPECT_EQ(engine->GetEnvironment()->GetIncludeCount(), 1u);
    char16_t directory[EnvStoreClass::kPathChars];
    // A result of at least 0 means the top include folder was copied into the buffer.
    ASSERT_GE(engine->GetEnvironment()->GetIncludeDir(directory), 0);
    EXPECT_EQ(N(directory), "/srv/site/");
}
