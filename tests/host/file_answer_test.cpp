// Files sent by the HTTP server (a static file, a cached movie): conditional
// requests, byte ranges, HEAD and the headers of a file answer, checked as
// the whole answer on the wire; and the dates of those headers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "host/http_date.h"
#include "host/http_server.h"
#include "tests/host/http_test_client.h"

using namespace Korvane;

namespace {

// The file's whole body: 26 bytes, the length every expected answer states.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
// The file's modification time: 2001-09-09 01:46:40 UTC.
constexpr int64_t kModified = 1000000000;
// The entity tag the server is expected to give this file, compared byte for byte, quotes
// included.
const char kTag[] = "\"1a-3b9aca00-0\"";
// kModified written in the fixed HTTP date form, as it must appear in Last-Modified and as the
// If-Modified-Since value that counts as not modified.
const char kModifiedText[] = "Sun, 09 Sep 2001 01:46:40 GMT";

// Sends the bytes on a fresh loopback connection to the port and reads
// until the server closes it.
std::string ExchangeBytes(int port, const std::string& bytes)
{
    // The answer is read until the server closes the connection, so every request must end with
    // Connection: close or the read would not finish.
    const int fd = test::ConnectLoopback(port, 5);
    test::SendAll(fd, bytes);
    std::string answer = test::ReadToClose(fd);
    close(fd);
    return answer;
}

// Each test gets a new temporary folder holding the file with a fixed modification time, and a
// server on a free port whose Run loop runs on its own thread.
class FileAnswerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array and not
        // a string literal.
        char name[] = "/tmp/korvanix-file-answer-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        folder = name;
        file = folder + "/letters.txt";
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(nullptr, out);
        // Exactly 26 bytes are written, leaving out the literal's terminating NUL.
        std::fwrite(kLetters, 1, 26, out);
        std::fclose(out);
        // Both the access time and the modification time are set to kModified, so Last-Modified
        // and the tag are the same on every run.
        timespec times[2] = {{kModified, 0}, {kModified, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0));

        HttpServerOptions options;
        // Port 0 lets the system choose a free port; tests find it later through BoundPort.
        options.port = 0;
        options.threads = 2;
        server.reset(new HttpServer(options));
        // The handler is installed before Bind and Run, so no request can arrive without one.
        server->SetHandler([this](ServerExchange& exchange) { Handle(exchange); });
        ASSERT_TRUE(server->Bind());
        runner = std::thread([this] { server->Run(); });
    }
    void TearDown() override
    {
        // Stop must come before join, since Run would not return otherwise and join would block.
        server->Stop();
        runner.join();
        // The file is removed first because rmdir only removes an empty folder.
        unlink(file.c_str());
        rmdir(folder.c_str());
    }
    // /file: the file; /movie: the file as a cached movie valid an hour;
    // /own: the same with the page's own Cache-Control; /missing: a file
    // that is not there; /page: a page's text.
    void Handle(ServerExchange& exchange)
    {
        ServerResponse& response = exchange.response;
        const std::string& path = exchange.request.path;
        // /page writes its body directly instead of sending a file, so its answer has no
        // Last-Modified, ETag or Accept-Ranges, and ranges and conditions have no effect on it.
        if (path == "/page") {
            response.SetContentType("text/plain");
            response.BinaryWrite(reinterpret_cast<const uint8_t*>(kLetters), 26);
            return;
        }
        // Because this header is added before TransmitFile, /own keeps only its own Cache-Control:
        // the expected answer has no max-age and no Expires.
        if (path == "/own") response.AddHeader("Cache-Control", "no-store");
        // A life of -1 gives /file and /missing no cache lifetime, while 3600 makes the server add
        // max-age=3600 and an Expires line.
        long long life = path == "/movie" || path == "/own" ? 3600 : -1;
        response.SetContentType(life >= 0 ? "application/x-shockwave-flash" : "text/plain");
        // TransmitFile returns false for the missing path, and the handler then answers 404 with
        // its own text.
        if (!response.TransmitFile(path == "/missing" ? folder + "/none" : file, life))
            response.SetText(404, "text/plain", "Not found\n");
    }
    // The whole answer to a request with the given header lines, the Date
    // line checked and taken out, the Expires value replaced by "*".
    std::string Ask(const std::string& requestLine, const std::string& fields)
    {
        // The fields are inserted between the fixed headers and the blank line that ends the
        // request, so each one must end in CRLF.
        std::string answer =
            ExchangeBytes(server->BoundPort(),
                          requestLine + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + fields + "\r\n");
        // Date changes on every run, so it must parse as an HTTP date and is then removed. Expires
        // must parse too but is kept as "Expires: *" so its place in the header order is still
        // checked.
        for (const char* name : {"Date: ", "Expires: "}) {
            size_t at = answer.find(std::string("\r\n") + name);
            if (at == std::string::npos) continue;
            size_t end = answer.find("\r\n", at + 2);
            std::string value = answer.substr(at + 2 + std::strlen(name), end - at - 2 - std::strlen(name));
            int64_t seconds = 0;
            EXPECT_TRUE(ParseHttpDate(value, &seconds)) << value;
            // The erase runs from the CRLF before the line up to the CRLF after it, removing the
            // whole line while leaving the following CRLF to join its neighbours.
            answer.erase(at, end - at);
            // Only Expires starts with 'E'; its line is put back at the same spot with "*" as the
            // value.
            if (name[0] == 'E') answer.insert(at, "\r\nExpires: *");
        }
        return answer;
    }

    std::string folder, file;
    std::unique_ptr<HttpServer> server;
    std::thread runner;
};

// The head of a file answer up to (not with) its length.
std::string FileHead(const std::string& status, const std::string& more = "")
{
    // Answers are compared exactly, so header order matters: status line, Last-Modified, ETag,
    // then the extra headers. The caller adds Content-Type and the rest.
    return "HTTP/1.1 " + status + "\r\nLast-Modified: " + kModifiedText + "\r\nETag: " + kTag + "\r\n" + more;
}

TEST_F(FileAnswerTest, ConditionsRangesAndHeadAreAnsweredExactly)
{
    const std::string ranges = "Accept-Ranges: bytes\r\n";
    const std::string plain = "Content-Type: text/plain\r\n";
    const std::string whole =
        FileHead("200 OK", ranges) + plain + "Content-Length: 26\r\nConnection: close\r\n\r\n" + kLetters;
    const std::string notModified = FileHead("304 Not Modified") + "Connection: close\r\n\r\n";
    // Content-Length is taken from the expected bytes, so "0-4" with "abcde" states 5.
    auto partial = [&](const std::string& range, const std::string& bytes) {
        return FileHead("206 Partial Content", ranges) + "Content-Range: bytes " + range + "/26\r\n" + plain +
               "Content-Length: " + std::to_string(bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes;
    };
    const std::string unsatisfiable = FileHead("416 Range Not Satisfiable", ranges) +
                                      "Content-Range: bytes */26\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // The cases fix these rules: If-None-Match takes precedence over If-Modified-Since. A weak tag
    // satisfies If-None-Match but not If-Range. Several ranges, a backwards or malformed range, or
    // another unit give the whole file. A range on HEAD is ignored. A range end past the file is
    // cut to 25.
    const struct {
        const char* what;
        std::string request, fields, answer;
    } cases[] = {
        {"a plain GET", "GET /file", "", whole},
        {"HEAD: the same head, no body", "HEAD /file", "",
         FileHead("200 OK", ranges) + plain + "Content-Length: 26\r\nConnection: close\r\n\r\n"},
        {"If-None-Match naming the tag", "GET /file", std::string("If-None-Match: ") + kTag + "\r\n", notModified},
        {"If-None-Match naming it weakly among others", "GET /file",
         std::string("If-None-Match: \"x\", W/") + kTag + "\r\n", notModified},
        {"If-None-Match: *", "GET /file", "If-None-Match: *\r\n", notModified},
        {"If-None-Match on HEAD", "HEAD /file", std::string("If-None-Match: ") + kTag + "\r\n", notModified},
        {"If-None-Match naming another tag", "GET /file", "If-None-Match: \"1a-3b9aca00-1\"\r\n", whole},
        {"If-None-Match wins over If-Modified-Since", "GET /file",
         "If-None-Match: \"other\"\r\nIf-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n", whole},
        {"If-Modified-Since the modification", "GET /file", std::string("If-Modified-Since: ") + kModifiedText + "\r\n",
         notModified},
        {"If-Modified-Since, the obsolete form", "GET /file", "If-Modified-Since: Sunday, 09-Sep-01 01:46:40 GMT\r\n",
         notModified},
        {"If-Modified-Since, the asctime form", "GET /file", "If-Modified-Since: Sun Sep  9 01:46:40 2001\r\n",
         notModified},
        {"If-Modified-Since a second before", "GET /file", "If-Modified-Since: Sun, 09 Sep 2001 01:46:39 GMT\r\n",
         whole},
        {"If-Modified-Since malformed", "GET /file", "If-Modified-Since: yesterday\r\n", whole},
        {"If-Modified-Since still to come", "GET /file", "If-Modified-Since: Fri, 01 Jan 9999 00:00:00 GMT\r\n", whole},
        {"a range a-b", "GET /file", "Range: bytes=0-4\r\n", partial("0-4", "abcde")},
        {"a range a-", "GET /file", "Range: bytes=20-\r\n", partial("20-25", "uvwxyz")},
        {"a suffix -n", "GET /file", "Range: bytes=-3\r\n", partial("23-25", "xyz")},
        {"a suffix longer than the file", "GET /file", "Range: bytes=-100\r\n", partial("0-25", kLetters)},
        {"a range past the end, cut", "GET /file", "Range: bytes=10-1000\r\n", partial("10-25", "klmnopqrstuvwxyz")},
        {"the last byte", "GET /file", "Range: bytes=25-25\r\n", partial("25-25", "z")},
        {"a huge number", "GET /file", "Range: bytes=3-99999999999999999999999\r\n",
         partial("3-25", "defghijklmnopqrstuvwxyz")},
        {"a range starting at the end", "GET /file", "Range: bytes=26-\r\n", unsatisfiable},
        {"a range starting past the end", "GET /file", "Range: bytes=1000-2000\r\n", unsatisfiable},
        {"a suffix of nothing", "GET /file", "Range: bytes=-0\r\n", unsatisfiable},
        {"several ranges: the whole file", "GET /file", "Range: bytes=0-1,3-4\r\n", whole},
        {"a range backwards", "GET /file", "Range: bytes=5-2\r\n", whole},
        {"a range of letters", "GET /file", "Range: bytes=a-b\r\n", whole},
        {"a range without numbers", "GET /file", "Range: bytes=-\r\n", whole},
        {"a range of another unit", "GET /file", "Range: items=0-1\r\n", whole},
        {"a range without a unit", "GET /file", "Range: 0-1\r\n", whole},
        {"a range on HEAD is no range", "HEAD /file", "Range: bytes=0-4\r\n",
         FileHead("200 OK", ranges) + plain + "Content-Length: 26\r\nConnection: close\r\n\r\n"},
        {"If-Range with the tag", "GET /file", std::string("Range: bytes=0-0\r\nIf-Range: ") + kTag + "\r\n",
         partial("0-0", "a")},
        {"If-Range with the date", "GET /file", std::string("Range: bytes=0-0\r\nIf-Range: ") + kModifiedText + "\r\n",
         partial("0-0", "a")},
        {"If-Range with another tag", "GET /file", "Range: bytes=0-0\r\nIf-Range: \"old\"\r\n", whole},
        {"If-Range with a weak tag", "GET /file", std::string("Range: bytes=0-0\r\nIf-Range: W/") + kTag + "\r\n",
         whole},
        {"a range on a page is ignored", "GET /page", "Range: bytes=0-4\r\n",
         std::string("HTTP/1.1 200 OK\r\n") + plain + "Content-Length: 26\r\nConnection: close\r\n\r\n" + kLetters},
        {"a condition on a page is ignored", "GET /page", "If-None-Match: *\r\n",
         std::string("HTTP/1.1 200 OK\r\n") + plain + "Content-Length: 26\r\nConnection: close\r\n\r\n" + kLetters},
        {"a cached movie says how long it lives", "GET /movie", "",
         FileHead("200 OK", "Cache-Control: max-age=3600\r\nExpires: *\r\n" + ranges) +
             "Content-Type: application/x-shockwave-flash\r\nContent-Length: 26\r\nConnection: close\r\n\r\n" +
             kLetters},
        {"a cached movie not modified", "GET /movie", std::string("If-None-Match: ") + kTag + "\r\n",
         FileHead("304 Not Modified", "Cache-Control: max-age=3600\r\nExpires: *\r\n") + "Connection: close\r\n\r\n"},
        {"the page's own Cache-Control is kept alone", "GET /own", "Range: bytes=0-1\r\n",
         "HTTP/1.1 206 Partial Content\r\nCache-Control: no-store\r\nLast-Modified: " + std::string(kModifiedText) +
             "\r\nETag: " + kTag + "\r\n" + ranges +
             "Content-Range: bytes 0-1/26\r\nContent-Type: application/x-shockwave-flash\r\n"
             "Content-Length: 2\r\nConnection: close\r\n\r\nab"},
        {"a missing file", "GET /missing", "",
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"
         "Not found\n"},
    };
    // The request's text is also the case name, so a failure shows which case broke.
    for (const auto& c : cases) EXPECT_EQ(c.answer, Ask(c.request, c.fields)) << c.what;
}

TEST_F(FileAnswerTest, KeptAliveConnectionTakesAFileThenAPage)
{
    // Two requests pipelined on one connection: the file's bytes end
    // exactly where the next answer begins.
    std::string requests =
        "GET /file HTTP/1.1\r\nHost: x\r\nRange: bytes=1-2\r\n\r\n"
        "GET /page HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::string answer = ExchangeBytes(server->BoundPort(), requests);
    // "bc" (bytes 1 and 2) must be followed directly by the next status line, proving the ranged
    // file answer wrote exactly its stated length.
    size_t second = answer.find("\r\n\r\nbcHTTP/1.1 200 OK\r\n");
    EXPECT_NE(std::string::npos, second) << answer;
    // The page's body closes the exchange as the last 26 bytes.
    EXPECT_EQ(std::string(kLetters), answer.substr(answer.size() - 26));
}

TEST(HttpDateTest, DatesAreWrittenInTheFixedFormAndReadInAllThree)
{
    EXPECT_EQ("Thu, 01 Jan 1970 00:00:00 GMT", HttpDateText(0));
    EXPECT_EQ("Sun, 06 Nov 1994 08:49:37 GMT", HttpDateText(784111777));
    // A leap day, so the day count through February is checked.
    EXPECT_EQ("Tue, 29 Feb 2028 23:59:59 GMT", HttpDateText(1835481599));
    const struct {
        const char* text;
        bool ok;
        int64_t seconds;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", true, 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", true, 784111777},
        {"Sun Nov  6 08:49:37 1994", true, 784111777},
        {"Sun Nov 16 08:49:37 1994", true, 784975777},
        {"Tue, 29 Feb 2028 23:59:59 GMT", true, 1835481599},
        {"Sun, 06 Nov 1994 08:49:37 UTC", false, 0},
        {"Sun, 06 Foo 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 24:49:37 GMT", false, 0},
        {"Sun, 6 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:49:37 GMT ", false, 0},
        {"", false, 0},
        {"1994-11-06T08:49:37Z", false, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 makes a parse that reports success without writing the value show up as a
        // mismatch.
        int64_t seconds = -1;
        EXPECT_EQ(c.ok, ParseHttpDate(c.text, &seconds)) << c.text;
        // The value is checked only for successful parses, since nothing is expected of it after a
        // failure.
        if (c.ok) {
            EXPECT_EQ(c.seconds, seconds) << c.text;
        }
    }
}

}  // namespace
