// "http://" paths through the environment and the engine with the real HTTP
// client and a local test server: one download per URL per session into an
// exclusive temporary file that the session end deletes, the reason of a
// failure in the log, neighbours of a downloaded document fetched from its
// server, KorvaneClass::HTTPGet, and templates, includes and other files a
// template names, fetched over HTTP.
#include <sys/stat.h>

#include <map>

#include "engine/http_client.h"
#include "tests/engine/engine_test_text.h"
#include "tests/korvane/korvane_test_support.h"
#include "tests/engine/loopback_server.h"
#include "tests/engine/own_temporary_folder.h"

namespace {

// Files named by the requests' paths; anything else is a 404.
class FileServer {
public:
    FileServer()
        : server([this](LoopbackConnection& c) {
              std::string path = c.request.substr(4, c.request.find(' ', 4) - 4);
              path = path.substr(0, path.find('?'));
              auto found = files.find(path);
              c.Send(found == files.end() ? HttpAnswer("", "404 Not Found") : HttpAnswer(found->second));
          })
    {
    }
    std::map<std::string, std::string> files;
    LoopbackServer server;
};

std::string LogText(EnvStoreClass& env)
{
    std::string out;
    for (uint32_t i = 0; i < env.GetLogCount(); i++) out += U8(env.GetLogRecordAt(i)->message) + "\n";
    return out;
}

}  // namespace

TEST(HTTPDownloads, OncePerSessionIntoOwnFilesDeletedAtTheEnd)
{
    OwnTemporaryFolder temporary;
    FileServer web;
    web.files["/a.txt"] = "first";
    EnvStoreClass env;
    char16_t first[EnvStoreClass::kPathChars], again[EnvStoreClass::kPathChars];
    ASSERT_EQ(env.ResolvePath(web.server.Url("/a.txt").c_str(), first, nullptr), 1);
    ASSERT_EQ(env.ResolvePath(web.server.Url("/a.txt").c_str(), again, nullptr), 1);
    EXPECT_EQ(std::u16string(first), std::u16string(again));
    EXPECT_EQ(web.server.Connections(), 1u);

    // The file is the session's own: in the temporary folder, readable by
    // its owner only.
    std::vector<std::string> files = temporary.Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("____tmp", 0), 0u);
    EXPECT_EQ(U8(first), temporary.dir.file(files[0]));
    struct stat st;
    ASSERT_EQ(stat(temporary.dir.file(files[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A failed download leaves nothing behind and says why.
    char16_t out[EnvStoreClass::kPathChars];
    EXPECT_EQ(env.ResolvePath(web.server.Url("/missing.png").c_str(), out, nullptr), 0);
    EXPECT_EQ(temporary.Files().size(), 1u);
    EXPECT_NE(LogText(env).find("Could not download '" + web.server.Base() +
                                "/missing.png': the server answered with status 404"),
              std::string::npos)
        << LogText(env);

    env.Clear();
    EXPECT_TRUE(temporary.Files().empty());
}

TEST(HTTPDownloads, LimitsComeFromTheSessionAndPasswordsStayOutOfTheLog)
{
    LoopbackServer server([](LoopbackConnection& c) { c.Send(HttpAnswer(std::string(100, 'x'))); });
    EnvStoreClass env;
    char16_t out[EnvStoreClass::kPathChars];
    env.data.SetVarString(u"system.http.maxsize", u"99");
    EXPECT_EQ(env.ResolvePath(server.Url("/big").c_str(), out, nullptr), 0);
    EXPECT_NE(LogText(env).find("larger than system.http.maxsize"), std::string::npos);
    env.data.SetVarString(u"system.http.maxsize", u"100");
    EXPECT_EQ(env.ResolvePath(server.Url("/big").c_str(), out, nullptr), 1);

    EXPECT_EQ(env.ResolvePath(u"http://someone:secret@127.0.0.1/x", out, nullptr), 0);
    EXPECT_EQ(LogText(env).find("secret"), std::string::npos) << LogText(env);
    EXPECT_NE(LogText(env).find("'http://...@127.0.0.1/x'"), std::string::npos) << LogText(env);
    env.Clear();
}

TEST(HTTPDownloads, NeighboursOfADownloadedDocumentComeFromItsServer)
{
    OwnTemporaryFolder temporary;
    FileServer web;
    web.files["/site/page.mml"] = "<MML/>";
    web.files["/site/part.mml"] = "part";
    web.files["/site/sub/x.mml"] = "x";
    // The path goes as written; the server resolves its dot segments.
    web.files["/site/../other.mml"] = "other";
    // A file of that name in the temporary folder is never taken.
    std::ofstream(temporary.dir.file("part.mml")) << "planted";
    EnvStoreClass env;
    char16_t page[EnvStoreClass::kPathChars], out[EnvStoreClass::kPathChars];
    ASSERT_EQ(env.ResolvePath(web.server.Url("/site/page.mml?v=1").c_str(), page, nullptr), 1);
    env.PushInclude(page);

    struct {
        const char16_t* path;
        const char* file;
    } cases[] = {
        {u"part.mml", "/site/part.mml"},
        {u"sub\\x.mml", "/site/sub/x.mml"},
        {u"../other.mml", "/site/../other.mml"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(env.ResolvePath(c.path, out, nullptr), 1) << U8(c.path);
        EXPECT_NE(U8(out), temporary.dir.file("part.mml"));
        std::ifstream in(U8(out));
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, web.files[c.file]) << U8(c.path);
    }
    // A given directory (a page's own call) is used as it is; a local path
    // in the document is refused.
    ASSERT_EQ(env.ResolvePath(u"part.mml", out, u"/srv/site/"), 1);
    EXPECT_EQ(U8(out), "/srv/site/part.mml");
    EXPECT_EQ(env.ResolvePath(u"/srv/a.mml", out, nullptr), 0);
    EXPECT_EQ(U8(out), "");
    env.Clear();
}

using KorvaneHTTP = KorvaneTest;

TEST_F(KorvaneHTTP, HTTPGetReturnsTheBody)
{
    OwnTemporaryFolder temporary;
    FileServer web;
    web.files["/data.bin"] = std::string("\x00\x01\xfe\xff", 4);
    web.files["/empty"] = "";
    KorvaneClass* engine = MakeEngine();
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(engine->HTTPGet(web.server.Url("/data.bin").c_str(), &bytes, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), web.files["/data.bin"]);
    ASSERT_EQ(engine->HTTPGet(web.server.Url("/data.bin").c_str(), &bytes, &size), 1);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(web.server.Connections(), 1u);

    struct {
        std::u16string url;
        int error;
    } failures[] = {
        {u"HTTP://127.0.0.1:" + W(std::to_string(web.server.Port())) + u"/data.bin", KORVANE_ERROR_ARGUMENT},
        {u"https://127.0.0.1/", KORVANE_ERROR_ARGUMENT},
        {u"/etc/hostname", KORVANE_ERROR_ARGUMENT},
        {web.server.Url("/empty"), KORVANE_ERROR_PATH},
        {web.server.Url("/missing"), KORVANE_ERROR_PATH},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(engine->HTTPGet(f.url.c_str(), &bytes, &size), 0) << U8(f.url);
        EXPECT_EQ(engine->GetLastError(), f.error) << U8(f.url);
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(size, 0u);
    }
    // Refused URLs never reach the server.
    EXPECT_EQ(web.server.Connections(), 3u);
    const char16_t* message = nullptr;
    ASSERT_EQ(engine->GetLastLogError(nullptr, &message, nullptr), 1);
    EXPECT_NE(U8(message).find("status 404"), std::string::npos) << U8(message);

    // The session's downloads go with the session.
    EXPECT_FALSE(temporary.Files().empty());
    engine->Reset();
    EXPECT_TRUE(temporary.Files().empty());
}

TEST_F(KorvaneHTTP, TemplatesIncludesAndTheirFilesOverHTTP)
{
    // The same movie from local files and from a server: a template whose
    // include, shape file, script file, variables file and picture lie
    // beside it (the picture is read only when the movie is written).
    const std::string page =
        "<MML><Include src='parts/lib.mml'/><Var src='vars.txt'/>"
        "<Place id='box'/><Shape src='star.xml' id='star'/><Place id='star'/>"
        "<Image src='dot.bmp' encoding='zlib' pos='30,30'/>"
        "<Frame><Script src='code.as'/></Frame></MML>";
    // A 1 x 1 24-bit BMP: one green pixel, its row padded to 4 bytes.
    std::string dot = "BM";
    for (uint32_t v : {58u, 0u, 54u, 40u, 1u, 1u}) dot += std::string(reinterpret_cast<const char*>(&v), 4);
    dot += std::string("\x01\x00\x18\x00", 4);
    dot += std::string(24, '\0');
    dot += std::string("\x00\xff\x00\x00", 4);
    const std::string lib =
        "<MML><Shape id='box' flags='define'><FillColor color='#ff0000'/>"
        "<Rect pos='0,0' size='10,10'/></Shape></MML>";
    const std::string star = "<Shape><LineStyle width='2' color='#0000ff'/><Line path='0,0 20,0 20,20'/></Shape>";
    const std::string code = "trace('from the server');";
    const std::string vars = "greeting=hello\n";

    KorvaneClass* local = MakeEngine(0);
    WriteFile("site/page.mml", page);
    WriteFile("site/parts/lib.mml", lib);
    WriteFile("site/star.xml", star);
    WriteFile("site/code.as", code);
    WriteFile("site/vars.txt", vars);
    WriteFile("site/dot.bmp", dot);
    ASSERT_EQ(local->LoadMedia(W(dir.file("site/page.mml")).c_str(), nullptr), 1);
    const uint8_t* localMovie = nullptr;
    uint32_t localSize = 0;
    ASSERT_EQ(local->Generate(FAMILY_FLASH, &localMovie, &localSize), 1);
    const std::string expected(reinterpret_cast<const char*>(localMovie), localSize);
    EXPECT_NE(expected.find("from the server"), std::string::npos);
    // DefineBitsLossless, with its long header: the picture was read.
    EXPECT_NE(expected.find(std::string("\x3f\x05", 2)), std::string::npos);

    FileServer web;
    web.files["/site/page.mml"] = page;
    web.files["/site/parts/lib.mml"] = lib;
    web.files["/site/star.xml"] = star;
    web.files["/site/code.as"] = code;
    web.files["/site/vars.txt"] = vars;
    web.files["/site/dot.bmp"] = dot;
    KorvaneClass* remote = MakeEngine(0);
    ASSERT_EQ(remote->LoadMedia(web.server.Url("/site/page.mml").c_str(), nullptr), 1);
    EXPECT_EQ(Var(remote, u"greeting"), "hello");
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(remote->Generate(FAMILY_FLASH, &movie, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(movie), size), expected);
    EXPECT_EQ(web.server.Connections(), 6u);

    // An include named by its URL inside a local page, and one that fails.
    web.files["/site/parts/other.mml"] = lib;
    KorvaneClass* mixed = MakeEngine(0);
    const std::u16string text = u"<MML><Include src='" + web.server.Url("/site/parts/other.mml") +
                                u"'/><Include src='" + web.server.Url("/none.mml") + u"'/><Place id='box'/></MML>";
    ASSERT_EQ(mixed->ParseMML(text.c_str(), nullptr), 1);
    EXPECT_EQ(mixed->GetRoot()->records.count, 1u);
    EXPECT_NE(web.server.Requests().back().find("GET /none.mml"), std::string::npos);
}

TEST_F(KorvaneHTTP, ARemoteTemplateNamesOnlyItsOwnSite)
{
    // A local page takes a clip from a server; the clip's document reads a
    // variables file named as a local file in every form, on another server,
    // and beside it.
    WriteFile("secret.txt", "x=local");
    WriteFile("lib/lib.txt", "x=lib");
    WriteFile("private.txt", "x=bin");
    FileServer web;
    FileServer other;
    other.files["/x.txt"] = "x=other";
    web.files["/site/near.txt"] = "x=near";
    web.files["/site/far.txt"] = "x=far";
    const std::string secret = dir.file("secret.txt");
    struct Case {
        std::string src;
        const char* value;  // of x afterwards (null: refused)
    };
    const Case cases[] = {
        {secret, nullptr},          {"\\\\" + secret.substr(1), nullptr},
        {"'/private.txt", nullptr}, {"~/lib.txt", nullptr},
        {"^/secret.txt", nullptr},  {U8(other.server.Url("/x.txt").c_str()), nullptr},
        {"near.txt", "near"},       {U8(web.server.Url("/site/far.txt").c_str()), "far"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        web.files["/site/remote.mml"] = "<MML><Var src=\"" + c.src + "\"/></MML>";
        KorvaneClass* engine = MakeEngine(0);
        const std::u16string document = web.server.Url("/site/remote.mml");
        const std::u16string page = u"<MML><MovieClip id='c' src='" + document + u"'/></MML>";
        ASSERT_EQ(engine->ParseMML(page.c_str(), nullptr), 1);
        const std::string log = LogText(*engine->GetEnvironment());
        if (c.value) {
            EXPECT_EQ(Var(engine, u"x"), c.value);
            EXPECT_EQ(log.find("Refused"), std::string::npos) << log;
        } else {
            EXPECT_EQ(Var(engine, u"x"), "<null>");
            EXPECT_NE(log.find("Refused the path '"), std::string::npos) << log;
            EXPECT_NE(log.find("' in " + U8(document.c_str()) + ": a document from a URL names only"),
                      std::string::npos)
                << log;
        }
    }
    EXPECT_EQ(other.server.Connections(), 0u);
}
