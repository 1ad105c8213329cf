// The HTTP client against local test servers: the exact request, URL
// splitting and encoding, redirects, statuses and their results, bodies by
// length, chunks and connection end, time-outs, deadlines and size limits,
// and hostile servers (stalling, endless headers, closing early).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/data_store.h"
#include "engine/http_client.h"
#include "tests/engine/engine_test_text.h"
#include "tests/engine/loopback_server.h"
#include "tests/foundation/temp_dir.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Limits for well-behaved test servers: generous, since a loaded machine
// may answer slowly (the hostile servers' cases set short ones).
HTTPClientLimits QuickLimits()
{
    HTTPClientLimits limits;
    limits.timeoutms = 5000;
    limits.deadlinems = 20000;
    return limits;
}

struct Download {
    int ok;
    int result;
    std::string body;
    bool file;
};

Download Fetch(const std::u16string& url, const HTTPClientLimits& limits = QuickLimits())
{
    TempDir dir;
    HTTPClientClass client;
    client.SetLimits(limits);
    std::u16string path = dir.wide("body");
    Download d;
    d.ok = client.DownloadToFile(url.c_str(), path.c_str());
    d.result = client.GetLastError();
    d.file = Exists(dir.file("body"));
    d.body = d.file ? ReadAll(dir.file("body")) : "";
    return d;
}

TEST(HTTPClient, SendsTheExactRequest)
{
    LoopbackServer server([](LoopbackConnection& c) { c.Send(HttpAnswer("ok")); });
    struct {
        std::string path;
        std::string line;
    } cases[] = {
        {"/a/b.mml?x=1", "GET /a/b.mml?x=1 HTTP/1.0"},
        {"/with blanks/x y.png", "GET /with+blanks/x+y.png HTTP/1.0"},
        // Control characters and bytes above 0x7E never go raw into the line.
        {"/t\tab\x7f/\xc3\xa9t\xc3\xa9", "GET /t%09ab%7F/%C3%A9t%C3%A9 HTTP/1.0"},
        {"/frag#ment", "GET /frag HTTP/1.0"},
        {"?q=1", "GET /?q=1 HTTP/1.0"},
        {"", "GET / HTTP/1.0"},
    };
    for (const auto& c : cases) {
        std::string url = server.Base() + c.path;
        TempDir dir;
        HTTPClientClass client;
        client.SetLimits(QuickLimits());
        FILE* file = std::fopen(dir.file("b").c_str(), "wb");
        ASSERT_EQ(client.Request(url.c_str(), file), 1) << c.path;
        std::fclose(file);
        EXPECT_EQ(ReadAll(dir.file("b")), "ok");
        EXPECT_EQ(server.Requests().back(), c.line + "\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                                "\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0 (compatible; Flash "
                                                "Korvane 6.0)\r\n\r\n")
            << c.path;
    }
    // The wide URL reaches the line as UTF-8, percent-encoded.
    EXPECT_EQ(Fetch(server.Url("/") + u"\u00e9\u65e5").result, 0);
    EXPECT_EQ(server.Requests().back().substr(0, 26), "GET /%C3%A9%E6%97%A5 HTTP/");
}

TEST(HTTPClient, HostLineAndCookie)
{
    HTTPTarget target;
    ASSERT_EQ(HTTPClientClass::SplitURL("http://example.com/x", &target), 1);
    EXPECT_EQ(HTTPClientClass::RequestText(target, nullptr),
              "GET /x HTTP/1.0\r\nHost: example.com\r\nAccept: */*\r\n"
              "User-Agent: Mozilla/4.0 (compatible; Flash Korvane 6.0)\r\n\r\n");
    ASSERT_EQ(HTTPClientClass::SplitURL("HTTP://example.com:81", &target), 1);
    EXPECT_EQ(HTTPClientClass::RequestText(target, "a=1"),
              "GET / HTTP/1.0\r\nHost: example.com:81\r\nAccept: */*\r\n"
              "User-Agent: Mozilla/4.0 (compatible; Flash Korvane 6.0)\r\nCookie: a=1\r\n\r\n");
    HTTPClientClass client;
    EXPECT_EQ(client.SetCookie("a=1\r\nX-Injected: 1"), 0);
    EXPECT_EQ(client.SetCookie("a=1"), 1);
}

TEST(HTTPClient, SplitsAndRefusesURLs)
{
    struct {
        const char* url;
        int result;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://host/a", 1, "host", 80, "/a"},
        {"host:8080", 1, "host", 8080, "/"},
        {"http://host:0/a", 1, "host", 80, "/a"},
        {"http://host:/a", 1, "host", 80, "/a"},
        {"http://[::1]:81/a", 1, "[::1]", 81, "/a"},
        {"http://my-host.example_1/a b", 1, "my-host.example_1", 80, "/a+b"},
        {"https://host/", HTTP_ERROR_URL, "", 0, ""},
        {"ftp://host/", HTTP_ERROR_URL, "", 0, ""},
        {"http://user:secret@host/", HTTP_ERROR_URL, "", 0, ""},
        {"http:///path", HTTP_ERROR_URL, "", 0, ""},
        {"http://ho st/", HTTP_ERROR_URL, "", 0, ""},
        {"http://host\r\nX: y/", HTTP_ERROR_URL, "", 0, ""},
        {"http://host:65536/", HTTP_ERROR_URL, "", 0, ""},
        {"http://host:8x/", HTTP_ERROR_URL, "", 0, ""},
        {"http://[::1/", HTTP_ERROR_URL, "", 0, ""},
    };
    for (const auto& c : cases) {
        HTTPTarget target;
        ASSERT_EQ(HTTPClientClass::SplitURL(c.url, &target), c.result) << c.url;
        if (c.result != 1) continue;
        EXPECT_STREQ(target.host, c.host) << c.url;
        EXPECT_EQ(target.port, c.port) << c.url;
        EXPECT_EQ(target.path, c.path) << c.url;
    }
    // Over-long hosts and paths are refused, never cut.
    HTTPTarget target;
    EXPECT_EQ(HTTPClientClass::SplitURL(("http://" + std::string(1023, 'h') + "/").c_str(), &target), 1);
    EXPECT_EQ(HTTPClientClass::SplitURL(("http://" + std::string(1024, 'h') + "/").c_str(), &target), HTTP_ERROR_URL);
    EXPECT_EQ(HTTPClientClass::SplitURL(("http://h/" + std::string(1022, 'p')).c_str(), &target), 1);
    EXPECT_EQ(HTTPClientClass::SplitURL(("http://h/" + std::string(1023, 'p')).c_str(), &target), HTTP_ERROR_URL);
}

TEST(HTTPClient, FollowsLocations)
{
    struct {
        const char* location;
        int result;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://other:82/x", 1, "other", 82, "/x"},
        {"http://other/x", 1, "other", 80, "/x"},
        {"//other:83/y", 1, "other", 83, "/y"},
        // A path alone keeps host and port.
        {"/moved here", 1, "host", 81, "/moved+here"},
        {"sibling.png", 1, "host", 81, "/dir/sibling.png"},
        {"../up.png#top", 1, "host", 81, "/dir/../up.png"},
        // A query alone replaces the query of the current path, a fragment
        // alone names the current path.
        {"?page=2", 1, "host", 81, "/dir/page.mml?page=2"},
        {"?a b#top", 1, "host", 81, "/dir/page.mml?a+b"},
        {"#top", 1, "host", 81, "/dir/page.mml?q=1"},
        {"https://host/", HTTP_ERROR_URL, "", 0, ""},
        {"mailto:someone", HTTP_ERROR_URL, "", 0, ""},
        {"", HTTP_ERROR_URL, "", 0, ""},
    };
    for (const auto& c : cases) {
        HTTPTarget target;
        ASSERT_EQ(HTTPClientClass::SplitURL("http://host:81/dir/page.mml?q=1", &target), 1);
        ASSERT_EQ(HTTPClientClass::FollowLocation(c.location, &target), c.result) << c.location;
        if (c.result != 1) {
            EXPECT_STREQ(target.host, "host");
            continue;
        }
        EXPECT_STREQ(target.host, c.host) << c.location;
        EXPECT_EQ(target.port, c.port) << c.location;
        EXPECT_EQ(target.path, c.path) << c.location;
    }
}

// One answer per case, and what the client makes of it.
TEST(HTTPClient, AnswersAndTheirResults)
{
    std::string answer;
    LoopbackServer server([&](LoopbackConnection& c) { c.Send(answer); });
    struct {
        const char* what;
        std::string answer;
        int ok;
        int result;
        std::string body;
    } cases[] = {
        {"length", HttpAnswer("hello"), 1, 0, "hello"},
        {"length, more sent", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nhello", 1, 0, "hel"},
        {"to the end", "HTTP/1.0 200 OK\r\n\r\nuntil close", 1, 0, "until close"},
        {"bare LF lines", "HTTP/1.0 200 OK\nContent-Length: 2\n\nab", 1, 0, "ab"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n1\r\n!\r\n0\r\n\r\n", 1, 0,
         "hello!"},
        {"chunked trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nab\r\n0\r\nT: 1\r\n\r\n",
         1, 0, "ab"},
        {"empty body", HttpAnswer(""), 1, 0, ""},
        {"no content", "HTTP/1.0 204 No Content\r\n\r\n", 1, 0, ""},
        {"binary", HttpAnswer(std::string("\0\x01\xff\r\n", 5)), 1, 0, std::string("\0\x01\xff\r\n", 5)},
        {"not found", HttpAnswer("missing", "404 Not Found"), 0, -404, ""},
        {"server error", HttpAnswer("oops", "500 Internal Server Error"), 0, -500, ""},
        {"continue", "HTTP/1.1 100 Continue\r\n\r\n", 0, -100, ""},
        {"status 600", HttpAnswer("x", "600 Odd"), 0, -600, ""},
        {"not modified", "HTTP/1.0 304 Not Modified\r\n\r\n", 0, -304, ""},
        {"redirect without Location", "HTTP/1.0 302 Found\r\n\r\n", 0, -302, ""},
        {"redirect elsewhere", "HTTP/1.0 301 Moved\r\nLocation: https://secure/\r\n\r\n", 0, HTTP_ERROR_URL, ""},
        {"Location too long", "HTTP/1.0 302 Found\r\nLocation: /" + std::string(2000, 'l') + "\r\n\r\n", 0,
         HTTP_ERROR_URL, ""},
        {"no status", "garbage\r\n\r\n", 0, HTTP_ERROR_HEADER, ""},
        {"status not a number", "HTTP/1.0 2x0 OK\r\n\r\n", 0, HTTP_ERROR_HEADER, ""},
        {"status below 100", "HTTP/1.0 42 Odd\r\n\r\n", 0, HTTP_ERROR_HEADER, ""},
        {"nothing", "", 0, HTTP_ERROR_HEADER, ""},
        {"empty first line", "\r\nHTTP/1.0 200 OK\r\n\r\nx", 0, HTTP_ERROR_HEADER, ""},
        {"closed within the header", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", 0, HTTP_ERROR_HEADER, ""},
        {"bad length", "HTTP/1.0 200 OK\r\nContent-Length: 5x\r\n\r\nhello", 0, HTTP_ERROR_HEADER, ""},
        {"two lengths", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 0, HTTP_ERROR_HEADER,
         ""},
        {"closed within the body", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello", 0, HTTP_ERROR_BODY, ""},
        {"closed within a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nhello", 0, HTTP_ERROR_BODY,
         ""},
        {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", 0, HTTP_ERROR_BODY, ""},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", 0,
         HTTP_ERROR_BODY, ""},
        {"chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", 0,
         HTTP_ERROR_BODY, ""},
    };
    for (const auto& c : cases) {
        answer = c.answer;
        Download d = Fetch(server.Url("/x"));
        EXPECT_EQ(d.ok, c.ok) << c.what;
        EXPECT_EQ(d.result, c.result) << c.what;
        EXPECT_EQ(d.file, c.ok == 1) << c.what << ": a failed download leaves no file";
        EXPECT_EQ(d.body, c.body) << c.what;
    }
}

TEST(HTTPClient, RedirectsAreFollowedThreeTimes)
{
    // /r/N redirects to /r/N+1 (relative, so the port stays); the rest
    // answer their path.
    LoopbackServer server([](LoopbackConnection& c) {
        const std::string& r = c.request;
        size_t at = r.find("GET /r/");
        if (at == 0) {
            int n = r[7] - '0';
            c.Send("HTTP/1.0 302 Found\r\nLocation: /r/" + std::to_string(n + 1) + "\r\n\r\n");
        } else {
            c.Send(HttpAnswer(r.substr(4, r.find(' ', 4) - 4)));
        }
    });
    // Three redirects and the answer: four requests.
    LoopbackServer last([](LoopbackConnection& c) { c.Send(HttpAnswer("final")); });
    Download d = Fetch(server.Url("/r/1"));
    EXPECT_EQ(d.ok, 0);
    EXPECT_EQ(d.result, HTTP_ERROR_REDIRECTS);
    EXPECT_EQ(server.Connections(), 4u);

    LoopbackServer hop(
        [&](LoopbackConnection& c) { c.Send("HTTP/1.0 301 Moved\r\nLocation: " + last.Base() + "/end\r\n\r\n"); });
    d = Fetch(hop.Url("/start"));
    EXPECT_EQ(d.ok, 1);
    EXPECT_EQ(d.body, "final");
    EXPECT_EQ(last.Requests().back().substr(0, 20), "GET /end HTTP/1.0\r\nH");
    EXPECT_NE(last.Requests().back().find("Host: 127.0.0.1:" + std::to_string(last.Port()) + "\r\n"),
              std::string::npos);

    LoopbackServer relative([](LoopbackConnection& c) {
        if (c.request.find("GET /dir/page") == 0)
            c.Send("HTTP/1.0 307 Temporary\r\nlocation:   other.txt  \r\n\r\n");
        else
            c.Send(HttpAnswer(c.request.substr(0, c.request.find("\r\n"))));
    });
    d = Fetch(relative.Url("/dir/page?x=1"));
    EXPECT_EQ(d.body, "GET /dir/other.txt HTTP/1.0");
}

TEST(HTTPClient, SizeLimits)
{
    std::string answer;
    LoopbackServer server([&](LoopbackConnection& c) { c.Send(answer); });
    HTTPClientLimits limits = QuickLimits();
    limits.maxbody = 10;
    limits.maxheader = 200;
    struct {
        const char* what;
        std::string answer;
        int result;
    } cases[] = {
        {"at the limit", HttpAnswer("0123456789"), 0},
        {"announced above", HttpAnswer("0123456789a"), HTTP_ERROR_TOO_LARGE},
        {"streamed above", "HTTP/1.0 200 OK\r\n\r\n" + std::string(11, 'x'), HTTP_ERROR_TOO_LARGE},
        {"chunks above",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n01234567\r\n8\r\n01234567\r\n0\r\n\r\n",
         HTTP_ERROR_TOO_LARGE},
        {"header at its limit", "HTTP/1.0 200 OK\r\nX: " + std::string(200 - 24, 'h') + "\r\n\r\n", 0},
        {"header above", "HTTP/1.0 200 OK\r\nX: " + std::string(200 - 23, 'h') + "\r\n\r\n", HTTP_ERROR_HEADER},
    };
    for (const auto& c : cases) {
        answer = c.answer;
        EXPECT_EQ(Fetch(server.Url("/"), limits).result, c.result) << c.what;
    }
}

TEST(HTTPClient, HostileServers)
{
    // Each server misbehaves; the client gives up by its time-out or its
    // deadline with the result of the step it was in, and never hangs.
    struct {
        const char* what;
        std::function<void(LoopbackConnection&)> handler;
        int result;
    } cases[] = {
        {"says nothing", [](LoopbackConnection& c) { c.Stall(); }, HTTP_ERROR_HEADER},
        {"stops within the header",
         [](LoopbackConnection& c) {
             c.Send("HTTP/1.0 200 OK\r\nContent-");
             c.Stall();
         },
         HTTP_ERROR_HEADER},
        {"stops within the body",
         [](LoopbackConnection& c) {
             c.Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nsome");
             c.Stall();
         },
         HTTP_ERROR_BODY},
        {"sends headers without end",
         [](LoopbackConnection& c) {
             c.Send("HTTP/1.0 200 OK\r\n");
             while (c.Send("X-More: " + std::string(100, 'm') + "\r\n")) {
             }
         },
         HTTP_ERROR_HEADER},
        {"trickles a header line, never stalling long",
         [](LoopbackConnection& c) {
             c.Send("HTTP/1.0 200 OK\r\nX: ");
             while (c.Send("x") && c.Pause(50)) {
             }
         },
         HTTP_ERROR_HEADER},
        {"trickles the body",
         [](LoopbackConnection& c) {
             c.Send("HTTP/1.0 200 OK\r\n\r\n");
             while (c.Send("x") && c.Pause(50)) {
             }
         },
         HTTP_ERROR_BODY},
        {"closes at once", [](LoopbackConnection&) {}, HTTP_ERROR_HEADER},
    };
    HTTPClientLimits limits = QuickLimits();
    // Long enough that a loaded machine still answers the first bytes in
    // time (the cases expect the step after them to fail).
    limits.timeoutms = 700;
    limits.deadlinems = 1500;
    for (const auto& c : cases) {
        LoopbackServer server(c.handler);
        Download d = Fetch(server.Url("/"), limits);
        EXPECT_EQ(d.result, c.result) << c.what;
        EXPECT_FALSE(d.file) << c.what;
    }
    // Nobody listening.
    int port = 0;
    {
        LoopbackServer gone([](LoopbackConnection&) {});
        port = gone.Port();
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    EXPECT_EQ(Fetch(std::u16string(url.begin(), url.end()), limits).result, HTTP_ERROR_CONNECT);
}

TEST(HTTPClient, DownloadFiles)
{
    LoopbackServer server([](LoopbackConnection& c) { c.Send(HttpAnswer("new")); });
    TempDir dir;
    HTTPClientClass client;
    client.SetLimits(QuickLimits());
    // An existing file is emptied and written.
    std::ofstream(dir.file("old")) << "old content that is longer";
    ASSERT_EQ(client.DownloadToFile(server.Url("/").c_str(), dir.wide("old").c_str()), 1);
    EXPECT_EQ(ReadAll(dir.file("old")), "new");
    // Never through a symbolic link, and never into a missing folder.
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    EXPECT_EQ(client.DownloadToFile(server.Url("/").c_str(), dir.wide("link").c_str()), 0);
    EXPECT_EQ(client.GetLastError(), HTTP_ERROR_FILE);
    EXPECT_FALSE(Exists(dir.file("target")));
    EXPECT_EQ(client.DownloadToFile(server.Url("/").c_str(), dir.wide("no/such").c_str()), 0);
    EXPECT_EQ(client.GetLastError(), HTTP_ERROR_FILE);
    EXPECT_EQ(client.DownloadToFile(u"https://127.0.0.1/", dir.wide("s").c_str()), 0);
    EXPECT_EQ(client.GetLastError(), HTTP_ERROR_URL);
    EXPECT_FALSE(Exists(dir.file("s")));
}

TEST(HTTPClient, LimitsFromTheVariables)
{
    struct {
        const char16_t* timeout;
        const char16_t* deadline;
        const char16_t* maxsize;
        const char16_t* maxheader;
        uint32_t timeoutms, deadlinems;
        uint64_t maxbody;
        uint32_t maxheaderbytes;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 10000, 60000, 64u << 20, 64u << 10},
        {u"2.5", u"30", u"1000", u"512", 2500, 30000, 1000, 512},
        {u"0.0001", u"0", u"-1", u"x", 1, 60000, 64u << 20, 64u << 10},
        {u"86401", u"-5", u"0", u"99999999", 10000, 60000, 0, 64u << 10},
    };
    for (const auto& c : cases) {
        DataStoreClass store;
        if (c.timeout) store.SetVarString(u"system.http.timeout", c.timeout);
        if (c.deadline) store.SetVarString(u"system.http.deadline", c.deadline);
        if (c.maxsize) store.SetVarString(u"system.http.maxsize", c.maxsize);
        if (c.maxheader) store.SetVarString(u"system.http.maxheader", c.maxheader);
        HTTPClientLimits limits = HTTPClientLimits::FromStore(&store);
        EXPECT_EQ(limits.timeoutms, c.timeoutms);
        EXPECT_EQ(limits.deadlinems, c.deadlinems);
        EXPECT_EQ(limits.maxbody, c.maxbody);
        EXPECT_EQ(limits.maxheader, c.maxheaderbytes);
    }
}

TEST(HTTPClient, ResultTexts)
{
    EXPECT_EQ(HTTPClientClass::ResultText(-404), "the server answered with status 404");
    EXPECT_EQ(HTTPClientClass::ResultText(HTTP_ERROR_RESOLVE - 2), "the host name cannot be resolved (2)");
    EXPECT_EQ(HTTPClientClass::ResultText(HTTP_ERROR_TOO_LARGE), "the body is larger than system.http.maxsize");
}

}  // namespace
