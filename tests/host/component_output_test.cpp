// The component's output members over the recording host: headers per
// protocol and family, the page's URL and query, the cache, the HTML-first
// road and the IE conflicts.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/env_store.h"
#include "host_test_support.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class ComponentOutputTest : public BinDirectoryTest {
protected:
    void SetUp() override
    {
        BinDirectoryTest::SetUp();
        context.SetPage("www.example.com", "80", "/page.aspx", "a=1");
        context.request.physicalPath = site + "/page.aspx";
    }
    // The error records with the code in the engine's log.
    static int CountCode(TestPage& page, int code)
    {
        // Walks every record in the engine's log, so codes logged by any earlier call on the page
        // are counted too; the page must still have its engine.
        EnvStoreClass* env = page.Engine()->GetEnvironment();
        int count = 0;
        for (uint32_t i = 0; i < env->GetLogCount(); i++) {
            if (env->GetLogRecordAt(i)->code == code) count++;
        }
        return count;
    }

    RecordingContext context;
};

TEST_F(ComponentOutputTest, GenerateWritesTheMovieWithItsHeaders)
{
    // Each row gives the request's protocol, the media type asked of Generate, the expected
    // content type, and whether a Content-length header is expected, which only the HTTP/1.0 rows
    // get. An empty type and flash both give the flash type, while svg and unknown names fall back
    // to text/plain.
    struct {
        const char* protocol;
        const char16_t* mediaType;
        const char* contentType;
        bool length;
    } cases[] = {
        {"HTTP/1.1", u"", "application/x-shockwave-flash", false},
        {"HTTP/1.0", u"flash", "application/x-shockwave-flash", true},
        {"HTTP/1.0", u"pdf", "application/pdf", true},
        {"HTTP/1.1", u"html", "text/html", false},
        {"HTTP/1.1", u"svg", "text/plain", false},
        {"HTTP/1.1", u"whatever", "text/plain", false},
    };
    for (const auto& c : cases) {
        // A fresh context per row, with an empty query, so no header or body carries over from the
        // row before.
        RecordingContext page_context;
        page_context.SetPage("www.example.com", "80", "/page.aspx", "");
        page_context.request.SetVariable("SERVER_PROTOCOL", c.protocol);
        HttpContextScope scope(&page_context);
        TestPage page;
        ASSERT_TRUE(page.Generate(c.mediaType)) << c.contentType;
        const RecordingResponse& response = page_context.response;
        EXPECT_EQ(c.contentType, response.contentType);
        EXPECT_EQ(kFakeMovie, response.body);
        // The movie is written unbuffered and the response is left open, with no Expires header.
        EXPECT_FALSE(response.buffer);
        EXPECT_FALSE(response.ended);
        EXPECT_FALSE(response.FindHeader("Expires", nullptr));
        std::string length;
        EXPECT_EQ(c.length, response.FindHeader("Content-length", &length)) << c.protocol;
        if (c.length) {
            EXPECT_EQ(std::to_string(kFakeMovie.size()), length);
            // Content-length must be the last header added, after every other header of the movie.
            EXPECT_EQ("Content-length", response.headers.back().first);
        }
    }
}

TEST_F(ComponentOutputTest, GenerateResetsForTheSamePage)
{
    HttpContextScope scope(&context);
    TestPage page;
    page.set_Var(u"colour", u"red");
    ASSERT_TRUE(page.Generate());
    // Generate resets the page: a variable the page set is gone, while the media variables are set
    // again from the request, and media.self is media.location with &_media appended.
    EXPECT_EQ(u"", page.getVar(u"colour"));
    EXPECT_EQ(u"/page.aspx", page.getVar(u"media.script"));
    EXPECT_EQ(u"a=1", page.getVar(u"media.query"));
    EXPECT_EQ(u"/page.aspx?a=1&_media", page.getVar(u"media.self"));
}

TEST_F(ComponentOutputTest, OwnUrlKeepsAPortOtherThan80)
{
    context.SetPage("host", "8080", "/app/page.aspx", "x=2");
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_EQ(u"/app/page.aspx?x=2", page.getVar(u"media.location"));
    // The port is kept because it is not 80, and the base URL is the script's folder with a
    // trailing slash; media.location itself holds no host.
    EXPECT_EQ(u"http://host:8080/app/", std::u16string(page.Engine()->GetEnvironment()->baseurl));
}

TEST_F(ComponentOutputTest, PostedFormBecomesTheQuery)
{
    context.request.method = "POST";
    context.request.SetVariable("REQUEST_METHOD", "POST");
    context.request.SetVariable("QUERY_STRING", "ignored=1");
    context.request.AddFormField("a", "1");
    context.request.AddFormField("b", "x y");
    HttpContextScope scope(&context);
    TestPage page;
    // For a POST the query is built from the form fields, a space becomes +, and the request's
    // QUERY_STRING is not used.
    EXPECT_EQ(u"a=1&b=x+y", page.getVar(u"media.query"));
    EXPECT_EQ(u"/page.aspx?a=1&b=x+y", page.getVar(u"media.location"));
}

// The query of a posted form is built only when a page reads it, and is
// then the same whatever is read first, after a reset too; a value the page
// set itself before stays its own.
TEST_F(ComponentOutputTest, PostedFormQueryIsBuiltWhenFirstRead)
{
    context.request.method = "POST";
    context.request.SetVariable("REQUEST_METHOD", "POST");
    context.request.AddFormField("a", "1");
    context.request.AddFormField("b", "x y&_media");
    HttpContextScope scope(&context);
    // The & inside the value of b is written as %26, so its _media text cannot be mistaken for the
    // suffix that media.self appends.
    const std::u16string query = u"a=1&b=x+y%26_media";
    const std::u16string location = u"/page.aspx?" + query;
    const struct {
        const char* name;
        const char16_t* first;  // read first
        bool reset;             // after a reset
    } cases[] = {
        {"query first", u"media.query", false},
        {"location first", u"media.location", false},
        {"self first", u"media.self", false},
        {"after a reset", u"media.self", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage page;
        // The query starts out deferred, and a Reset before any read keeps it deferred rather than
        // building it.
        EXPECT_TRUE(page.Engine()->GetEnvironment()->data.IsDeferred(u"media.query"));
        if (c.reset) page.Reset();
        EXPECT_TRUE(page.Engine()->GetEnvironment()->data.IsDeferred(u"media.query"));
        // Whichever variable is read first, all four come out the same.
        page.getVar(c.first);
        EXPECT_EQ(query, page.getVar(u"media.query"));
        EXPECT_EQ(location, page.getVar(u"media.location"));
        EXPECT_EQ(location + u"&_media", page.getVar(u"media.self"));
        EXPECT_EQ(u"/page.aspx", page.getVar(u"media.script"));
        // Read, it is copied across a reset as any value.
        page.Reset();
        EXPECT_EQ(query, page.getVar(u"media.query"));
    }
    TestPage page;
    // Set before any read, the page's own media.location stays as set, while media.self is still
    // built from the form query rather than from mine.
    page.set_Var(u"media.location", u"mine");
    EXPECT_EQ(query, page.getVar(u"media.query"));
    EXPECT_EQ(u"mine", page.getVar(u"media.location"));
    EXPECT_EQ(location + u"&_media", page.getVar(u"media.self"));
}

TEST_F(ComponentOutputTest, OtherMethodsHaveAnEmptyQuery)
{
    context.request.method = "HEAD";
    HttpContextScope scope(&context);
    TestPage page;
    // A method other than GET and POST gives an empty query, yet media.location still ends in ?.
    EXPECT_EQ(u"", page.getVar(u"media.query"));
    EXPECT_EQ(u"/page.aspx?", page.getVar(u"media.location"));
}

TEST_F(ComponentOutputTest, BaseDirectoryIsThePagesFolder)
{
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_EQ(site + "/", Narrow(page.BaseDirectory()));
    EXPECT_EQ(bin + "/", Narrow(page.BinDirectory()));
}

TEST_F(ComponentOutputTest, WithoutContextNothingIsServed)
{
    // Without an HttpContextScope the page cannot flush or serve, and Generate throws, but
    // GenerateToMemory still returns the whole movie.
    TestPage page;
    EXPECT_FALSE(page.FlushMovie(0, kFakeMovie.data(), kFakeMovie.size(), nullptr));
    try {
        page.Generate();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ("Error serving movie", e.what());
    }
    EXPECT_EQ(kFakeMovie, page.GenerateToMemory());
}

TEST_F(ComponentOutputTest, GenerateFailuresHaveTheirTexts)
{
    HttpContextScope scope(&context);
    TestPage page;
    // The next output is made to fail with the given code. A failed write comes out of Generate as
    // Error generating media, and a refusal comes out of GenerateToMemory as the out-of-memory
    // text.
    FailNextOutput(KORVANE_OUTPUT_WRITE_FAILED);
    try {
        page.Generate();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ("Error generating media", e.what());
    }
    FailNextOutput(KORVANE_OUTPUT_REFUSED);
    try {
        page.GenerateToMemory();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ("Out of memory generating media", e.what());
    }
    EXPECT_TRUE(context.response.body.empty());
}

TEST_F(ComponentOutputTest, GenerateToFileWritesTheMovie)
{
    HttpContextScope scope(&context);
    TestPage page;
    // A relative name is written into the site folder, the page's own folder.
    ASSERT_TRUE(page.GenerateToFile(u"out.swf"));
    std::ifstream in(site + "/out.swf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kFakeMovie, bytes);
    try {
        page.GenerateToFile(u"/nonexistent-folder/out.swf");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ("Could not save file", e.what());
    }
}

TEST_F(ComponentOutputTest, CacheServesTheStoredMovieAndEndsTheResponse)
{
    {
        HttpContextScope scope(&context);
        TestPage page;
        // With nothing stored yet, Cache returns true and writes nothing, so the page goes on to
        // Generate, which stores the movie.
        ASSERT_TRUE(page.Cache(u"+10000"));
        EXPECT_TRUE(context.response.body.empty());
        ASSERT_TRUE(page.Generate());
    }
    RecordingContext again;
    again.SetPage("www.example.com", "80", "/page.aspx", "a=1");
    again.request.physicalPath = site + "/page.aspx";
    HttpContextScope scope(&again);
    TestPage page;
    // A second request for the same URL is answered from the store. Cache throws ResponseEnd after
    // writing the stored movie and ending the response, and the driver's run count stays the same.
    int runs = FakeDriverRuns();
    EXPECT_THROW(page.Cache(u"+10000"), ResponseEnd);
    EXPECT_EQ(runs, FakeDriverRuns());
    EXPECT_TRUE(again.response.ended);
    EXPECT_EQ(kFakeMovie, again.response.body);
    EXPECT_EQ("application/x-shockwave-flash", again.response.contentType);
}

TEST_F(ComponentOutputTest, ServeCachedByReference)
{
    HttpContextScope scope(&context);
    {
        TestPage page;
        // Nothing is stored under chart yet, so ServeCached gives false without throwing.
        EXPECT_FALSE(page.ServeCached(u"chart"));
        ASSERT_TRUE(page.CacheMedia(u"chart", u"+100"));
        ASSERT_TRUE(page.Generate());
        // The response is cleared so that the body checked below can only come from the stored
        // movie.
        context.response = RecordingResponse();
    }
    TestPage page;
    EXPECT_TRUE(page.ServeCached(u"chart"));
    EXPECT_EQ(kFakeMovie, context.response.body);
    EXPECT_FALSE(context.response.ended);
}

TEST_F(ComponentOutputTest, CacheRefusesABadExpiry)
{
    HttpContextScope scope(&context);
    TestPage page;
    // A word and a 15-digit number are both refused, by Cache and by CacheMovie, with the same
    // text.
    for (const char16_t* expiry : {u"tomorrow", u"123456789012345"}) {
        try {
            page.Cache(expiry);
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ("The expires parameter has bad format", e.what());
        }
        try {
            page.CacheMovie(u"ref", expiry);
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ("The expires parameter has bad format", e.what());
        }
    }
}

TEST_F(ComponentOutputTest, ForcedFamilyConflictsAreLoggedNotThrown)
{
    // The settings force the flash family, and the request comes from MSIE 6.0 accepting anything.
    // Each call asking for another type therefore logs a conflict instead of throwing.
    WriteSettings("System.IEOptimization=flash\n");
    context.request.SetVariable("HTTP_USER_AGENT", "Mozilla/4.0 (compatible; MSIE 6.0)");
    context.request.SetVariable("HTTP_ACCEPT", "*/*");
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_FALSE(page.ServeCached(u"ref", u"html"));
    EXPECT_EQ(148, page.LastError());
    EXPECT_EQ(
        "The ServeCached command is trying to emit a different mediaType than the one specified on the "
        "IEOptimize command",
        Narrow(page.LastErrorText()));
    EXPECT_TRUE(page.Cache(u"+100", u"pdf"));
    EXPECT_EQ(148, page.LastError());
    EXPECT_EQ(
        "The Cache command is trying to emit a different mediaType than the one specified on the "
        "IEOptimize command",
        Narrow(page.LastErrorText()));
    // The HTML-first road writes nothing here and returns true, with the same code logged.
    EXPECT_TRUE(page.GenerateHTMLFirst());
    EXPECT_EQ(148, page.LastError());
    EXPECT_TRUE(context.response.body.empty());

    // Generate asked for html serves the forced flash movie.
    ASSERT_TRUE(page.Generate(u"html"));
    EXPECT_EQ("application/x-shockwave-flash", context.response.contentType);
    EXPECT_EQ(kFakeMovie, context.response.body);
}

TEST_F(ComponentOutputTest, NoConflictWithoutForcedFamily)
{
    context.request.SetVariable("HTTP_USER_AGENT", "Mozilla/4.0 (compatible; MSIE 6.0)");
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_FALSE(page.ServeCached(u"ref", u"html"));
    // Without the setting there is no forced family, so nothing with code 148 is logged and html
    // is served as text/html.
    EXPECT_EQ(0, CountCode(page, 148));
    ASSERT_TRUE(page.Generate(u"html"));
    EXPECT_EQ("text/html", context.response.contentType);
}

TEST_F(ComponentOutputTest, IEOptimizeForcesOrAnswers)
{
    context.request.SetVariable("HTTP_USER_AGENT", "Mozilla/4.0 (compatible; MSIE 6.0)");
    {
        HttpContextScope scope(&context);
        TestPage page;
        // Before any Accept header is set, IEOptimize only records the forced family and returns
        // true. A page made for a request accepting image/png answers with application/pdf itself
        // and ends the response.
        EXPECT_TRUE(page.IEOptimize(u"pdf"));
        EXPECT_EQ(FAMILY_PDF, page.ForcedFamily());
    }
    context.request.SetVariable("HTTP_ACCEPT", "image/png");
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_THROW(page.IEOptimize(u"pdf"), ResponseEnd);
    EXPECT_EQ("application/pdf", context.response.contentType);
    EXPECT_TRUE(context.response.ended);
}

TEST_F(ComponentOutputTest, IEOptimizeDoesNothingForOtherBrowsers)
{
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_TRUE(page.IEOptimize(u"pdf"));
    // A request without an MSIE agent leaves the family at FAMILY_OTHER, yet the call returns
    // true.
    EXPECT_EQ(FAMILY_OTHER, page.ForcedFamily());
}

TEST_F(ComponentOutputTest, GenerateHTMLFirstServesThePluginPage)
{
    WriteBinFile("flashplugin.htm", "<embed src=\"{&media.self}\"/>");
    // The query holds markup. The & in {&media.self} writes the value with quotes and angle
    // brackets as entities, so the body contains no raw <script>.
    context.request.SetVariable("QUERY_STRING", "x=\"><script>alert(1)</script>");
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_THROW(page.GenerateHTMLFirst(), ResponseEnd);
    EXPECT_TRUE(context.response.ended);
    EXPECT_EQ("text/html", context.response.contentType);
    std::string body = BodyText(context.response);
    EXPECT_EQ(0u, body.find("<embed src=\"/page.aspx?x=&quot;&gt;&lt;script&gt;")) << body;
    EXPECT_EQ(std::string::npos, body.find("<script>"));
}

TEST_F(ComponentOutputTest, GenerateHTMLFirstLetsTheMoviesOwnRequestThrough)
{
    WriteBinFile("flashplugin.htm", "<embed src=\"{&media.self}\"/>");
    // A query ending in &_media is the movie's own request, as media.self builds it.
    // GenerateHTMLFirst returns true with no write at all, and Generate then serves the movie.
    context.request.SetVariable("QUERY_STRING", "a=1&_media");
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_TRUE(page.GenerateHTMLFirst());
    EXPECT_TRUE(context.response.body.empty());
    EXPECT_EQ(0, context.response.writes);
    EXPECT_TRUE(page.Generate());
    EXPECT_EQ(kFakeMovie, context.response.body);
}

TEST_F(ComponentOutputTest, GenerateHTMLFirstWithAMissingPage)
{
    HttpContextScope scope(&context);
    TestPage page;
    try {
        // A named plugin page that cannot be opened throws rather than being logged.
        page.GenerateHTMLFirst(u"nothere.htm");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ("Could not open the HTML plugin page", e.what());
    }
}

TEST_F(ComponentOutputTest, EndingTheResponseStillEndsTheSession)
{
    // Logging goes to a file so that the session's end can be seen: the log must exist and name
    // bad.mml even though the page was left by ResponseEnd.
    WriteSettings("system.logto=file\nsystem.log=errors,warnings,info\n");
    WriteBinFile("flashplugin.htm", "<embed src=\"{&media.self}\"/>");
    HttpContextScope scope(&context);
    try {
        TestPage page;
        // The Include failure is caught here, so the only thing that leaves the page is the
        // ResponseEnd of GenerateHTMLFirst.
        EXPECT_THROW(page.Include(u"bad.mml"), Exception);
        page.GenerateHTMLFirst();
        ADD_FAILURE() << "the page was not left";
    } catch (const ResponseEnd&) {
    }
    std::ifstream log(bin + "/korvane.log");
    ASSERT_TRUE(log) << "the session did not end";
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("bad.mml")) << text;
}

TEST_F(ComponentOutputTest, ShippedPluginPagesQuoteTheMovieUrl)
{
    for (const char* name : {"flashplugin.htm", "pdfplugin.htm"}) {
        // Reads the plugin pages from the source tree's bin folder, not from the test's own bin
        // folder.
        std::ifstream in(std::string(KORVANIX_SOURCE_DIR) + "/bin/" + name);
        ASSERT_TRUE(in) << name;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each page must use the escaping {&media.self} form, with no raw {media.self} or
        // {media.location} and no mention of media.query at all.
        EXPECT_NE(std::string::npos, text.find("{&media.self}")) << name;
        EXPECT_EQ(std::string::npos, text.find("{media.self}")) << name;
        EXPECT_EQ(std::string::npos, text.find("media.query")) << name;
        EXPECT_EQ(std::string::npos, text.find("{media.location}")) << name;
    }
}

}  // namespace
