// The HTTP server over loopback, spoken to with a plain socket so that the
// bytes on the wire are what is checked.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/http_server.h"
#include "tests/host/http_test_client.h"

using namespace Korvane;

namespace {

using test::ConnectLoopback;
using test::Gate;

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HttpServerOptions options;
        options.port = 0;
        options.threads = 2;
        // SERVER_NAME comes from this option rather than from the request: the first test sends
        // Host: evil.example and still expects movies.example in the body.
        options.serverName = "movies.example";
        // Port 0 leaves the choice of port to the system. Each test reads the actual port back
        // through BoundPort, so parallel test runs do not collide on a fixed number.
        server.reset(new HttpServer(options));
        server->SetHandler([this](ServerExchange& exchange) { Handle(exchange); });
        // Bind must succeed before Run starts. ASSERT in SetUp ends the test here if the port
        // cannot be bound, so no runner thread exists to be joined.
        ASSERT_TRUE(server->Bind());
        // Run gets a thread of its own because the test body speaks to the server from this
        // thread.
        runner = std::thread([this] { server->Run(); });
    }
    void TearDown() override
    {
        // Stop comes before join so that Run can return and the join ends.
        server->Stop();
        runner.join();
    }
    // Echoes the request back as "SERVER_NAME|QUERY_STRING|SERVER_PROTOCOL|method|" followed by
    // "name=value;" for each form field. For example, GET /length?a=1 HTTP/1.0 yields
    // "movies.example|a=1|HTTP/1.0|GET|". The query's a=1 shows only in QUERY_STRING, because
    // request.form holds just the posted fields.
    void Handle(ServerExchange& exchange)
    {
        ServerRequest& request = exchange.request;
        std::string name, query, protocol;
        request.ServerVariable("SERVER_NAME", &name);
        request.ServerVariable("QUERY_STRING", &query);
        request.ServerVariable("SERVER_PROTOCOL", &protocol);
        std::string text = name + "|" + query + "|" + protocol + "|" + request.method + "|";
        for (const auto& field : request.form) text += field.first + "=" + field.second + ";";
        HttpResponse& response = exchange.response;
        response.SetContentType("application/x-shockwave-flash");
        response.AddHeader("Expires", "Sat, 01 Jan 2000 01:01:01 GMT");
        // /length sets its own length header, spelled Content-length and carrying the true size.
        // The tests check that the server sends this spelling unchanged when the value is right.
        if (request.path == "/length") response.AddHeader("Content-length", std::to_string(text.size()));
        // /wrong announces 3 bytes for a longer body. WrongLengthIsReplacedByTheTrueOne expects
        // the server to drop this header and send Content-Length with the real size instead.
        if (request.path == "/wrong") response.AddHeader("Content-length", "3");
        response.BinaryWrite(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        // /end calls End after the body is written, in the second request of the keep-alive test.
        if (request.path == "/end") response.End();
    }
    // The second argument is the receive time in seconds, so a test that gets no answer fails
    // after 5 s instead of hanging.
    int Connect() { return ConnectLoopback(server->BoundPort(), 5); }
    // Sends the bytes on a fresh connection and reads until it closes.
    std::string Exchange(const std::string& bytes)
    {
        int fd = Connect();
        test::SendAll(fd, bytes);
        std::string answer = test::ReadToClose(fd);
        close(fd);
        return answer;
    }
    // Returns everything after the first blank line, or an empty string when there is none. This
    // is only meaningful for a reply that holds a single answer.
    static std::string Body(const std::string& answer)
    {
        size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : answer.substr(end + 4);
    }

    std::unique_ptr<HttpServer> server;
    std::thread runner;
};

// An HTTP/1.0 request is answered with an HTTP/1.1 status line. The handler's Content-length
// header must match the number of body bytes actually received.
TEST_F(HttpServerTest, Http10AnswerCarriesTheComponentsLength)
{
    std::string answer = Exchange("GET /length?a=1 HTTP/1.0\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_NE(std::string::npos, answer.find("Content-Type: application/x-shockwave-flash\r\n"));
    EXPECT_NE(std::string::npos, answer.find("Expires: Sat, 01 Jan 2000 01:01:01 GMT\r\n"));
    std::string body = Body(answer);
    EXPECT_NE(std::string::npos, answer.find("Content-length: " + std::to_string(body.size()) + "\r\n"));
    EXPECT_EQ("movies.example|a=1|HTTP/1.0|GET|", body);
}

TEST_F(HttpServerTest, WrongLengthIsReplacedByTheTrueOne)
{
    std::string answer = Exchange("GET /wrong HTTP/1.0\r\n\r\n");
    std::string body = Body(answer);
    EXPECT_EQ(std::string::npos, answer.find("Content-length: 3\r\n"));
    EXPECT_NE(std::string::npos, answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"));
}

// No Connection: close on the first request, so the connection stays open. The end of the first
// answer has to be found from its Content-Length rather than from the connection closing.
TEST_F(HttpServerTest, KeepAliveServesTwoRequestsOnOneConnection)
{
    int fd = Connect();
    std::string first = "GET /one HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(ssize_t(first.size()), send(fd, first.data(), first.size(), MSG_NOSIGNAL));
    // Read the first answer up to the end of its body.
    std::string answer;
    char buffer[4096];
    size_t expected = std::string::npos;
    // Loops until the expected size is known and reached. ASSERT_GT fails the test if the server
    // closes or errors before the whole first answer arrives.
    while (expected == std::string::npos || answer.size() < expected) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << answer;
        answer.append(buffer, size_t(n));
        size_t end = answer.find("\r\n\r\n");
        size_t length = answer.find("Content-Length: ");
        if (end != std::string::npos && length != std::string::npos && length < end) {
            // stoul reads the digits and stops at the "\r". For example, a head ending at offset
            // 96 and a length of 31 give 96 + 4 + 31 = 131 bytes in total.
            expected = end + 4 + std::stoul(answer.substr(length + 16));
        }
    }
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK")) << answer;
    // The first answer must not announce a close, or the second request would have nowhere to go.
    EXPECT_EQ(std::string::npos, answer.find("Connection: close")) << answer;
    // The second request asks for a close, so its answer is read up to the end of the connection.
    std::string second = "GET /end HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(ssize_t(second.size()), send(fd, second.data(), second.size(), MSG_NOSIGNAL));
    std::string rest;
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        rest.append(buffer, size_t(n));
    }
    close(fd);
    // rest must start with the second status line, so no bytes of the first answer were left
    // unread or sent twice.
    EXPECT_EQ(0u, rest.find("HTTP/1.1 200 OK")) << rest;
    EXPECT_EQ("movies.example||HTTP/1.1|GET|", Body(rest));
}

TEST_F(HttpServerTest, PostedFormIsDecoded)
{
    // "+" decodes to a space, so b=x+y arrives as the field b with the value "x y".
    std::string form = "a=1&b=x+y";
    std::string answer = Exchange(
        "POST /page.mml HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ("movies.example||HTTP/1.1|POST|a=1;b=x y;", Body(answer));
}

// The part with a filename is an upload, not a field: "upload" is missing from the expected body,
// while a and b keep their order around it.
TEST_F(HttpServerTest, MultipartFormFieldsAreRead)
{
    std::string form =
        "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"f.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\nfile bytes\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\nx y\r\n"
        "--XyZ--\r\n";
    std::string answer = Exchange(
        "POST /page.mml HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
        std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ("movies.example||HTTP/1.1|POST|a=1;b=x y;", Body(answer));
}

// One request to send and the answer expected for it. target also carries the query; type is empty
// for a plain GET.
struct FormCase {
    const char* name;
    std::string target;
    std::string type;
    std::string body;
    std::string answer;  // the status line's start, or the body of a page's answer
};

// A two-stage server. The quick stage answers everything except /page, which it hands on with
// WantPage. maxFields of 3 counts the query's fields together with the posted ones.
TEST(HttpServerFormTest, FormsAreSplitOnlyOnPageWorkersAndNoFurtherThanTheFieldsAllowed)
{
    HttpServerOptions options;
    options.port = 0;
    options.quickStage = true;
    options.maxFields = 3;
    HttpServer server(options);
    // quickFields adds up the fields the quick stage ever saw. It is atomic because the handler
    // runs on server threads while this thread reads the total at the end.
    std::atomic<size_t> quickFields{0};
    server.SetHandler([&quickFields](ServerExchange& exchange) {
        const ServerRequest& request = exchange.request;
        if (exchange.quickStage) quickFields += request.form.size();
        if (request.path == "/page" && exchange.quickStage) {
            // Returning after WantPage sends the same request to the page stage, where
            // exchange.quickStage is false.
            exchange.WantPage();
            return;
        }
        std::string text = exchange.quickStage ? "quick:" : "page:";
        for (const auto& field : request.form) text += field.first + "=" + field.second + ";";
        exchange.response.SetText(200, "text/plain", text);
    });
    ASSERT_TRUE(server.Bind());
    std::thread runner([&server] { server.Run(); });
    const std::string form = "application/x-www-form-urlencoded";
    const std::string multipart = "multipart/form-data; boundary=b";
    // Builds one multipart field with the boundary "b". For example, part("a", "1") gives
    // "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n".
    auto part = [](const std::string& name, const std::string& value) {
        return "--b\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    // The filename makes this part an upload, so it does not count toward maxFields.
    const std::string file = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.txt\"\r\n\r\nbytes\r\n";
    // The cases cover several counts. "a=1&b=2&&c=3&" gives 3 fields, because empty pairs are
    // skipped. "a=1&b=2&c=3&d" gives 4, since a bare "d" counts. Two query fields plus two posted
    // ones give 4, which is refused. Four multipart fields get a 413 rather than a 400, so the
    // split stops before the broken part is reached.
    const FormCase cases[] = {
        {"a form posted to what the quick stage answers is never split", "/quick", form, "a=1&b=2", "quick:"},
        {"a page gets its fields", "/page", form, "a=1&b=2&&c=3&", "page:a=1;b=2;c=3;"},
        {"one field too many", "/page", form, "a=1&b=2&c=3&d", "HTTP/1.1 413"},
        {"the query's fields count too", "/page?x=1&y=2", form, "a=1&b=2", "HTTP/1.1 413"},
        {"with the query's, as many as allowed", "/page?x=1", form, "a=1&b=2", "page:a=1;b=2;"},
        {"a query alone of too many fields", "/page?w=1&x=1&y=2&z=3", "", "", "HTTP/1.1 413"},
        {"multipart fields (a file is no field)", "/page", multipart,
         part("a", "1") + file + part("b", "2") + part("c", "3") + "--b--\r\n", "page:a=1;b=2;c=3;"},
        {"a multipart field too many, the split stopped before what follows it", "/page", multipart,
         part("a", "1") + part("b", "2") + part("c", "3") + part("d", "4") + "--b\r\nbroken", "HTTP/1.1 413"},
        {"a malformed multipart form", "/page", multipart, part("a", "1") + "--b\r\nbroken", "HTTP/1.1 400"},
    };
    for (const FormCase& c : cases) {
        // A case with no body is sent as a GET, which also tests a query that is over the limit on
        // its own.
        std::string request =
            (c.body.empty() ? "GET " : "POST ") + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        // Content-Type and Content-Length are added only when the case has them, so the GET case
        // carries neither.
        if (!c.type.empty()) request += "Content-Type: " + c.type + "\r\n";
        if (!c.body.empty()) request += "Content-Length: " + std::to_string(c.body.size()) + "\r\n";
        int fd = ConnectLoopback(server.BoundPort(), 5);
        test::SendAll(fd, request + "\r\n" + c.body);
        const std::string answer = test::ReadToClose(fd);
        close(fd);
        // rfind(prefix, 0) == 0 is a starts-with test. Expected answers that begin with "HTTP/"
        // are matched against the status line, and all others against the body.
        if (c.answer.rfind("HTTP/", 0) == 0) {
            EXPECT_EQ(0u, answer.find(c.answer)) << c.name << ": " << answer;
            if (c.answer == "HTTP/1.1 413") {
                // The 413 body names the configured bound, which is 3 here.
                EXPECT_NE(std::string::npos, answer.find("Too many fields: a request sets at most 3")) << c.name;
            }
        } else {
            const size_t body = answer.find("\r\n\r\n");
            EXPECT_EQ(c.answer, body == std::string::npos ? answer : answer.substr(body + 4)) << c.name;
        }
    }
    // Zero means no form was ever split on the quick stage, including the /quick case that posted
    // two fields.
    EXPECT_EQ(0u, quickFields.load());
    server.Stop();
    runner.join();
}

TEST_F(HttpServerTest, OtherMethodsAreRefused)
{
    std::string answer = Exchange("DELETE /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(0u, answer.find("HTTP/1.1 405")) << answer;
}

// A quick-stage-only server that answers "rawPath|query". This shows how an absolute-form target
// is cut into a path and a query.
TEST(HttpServerTargetTest, AnAbsoluteTargetNamesItsPathAfterTheAuthority)
{
    HttpServerOptions options;
    options.port = 0;
    options.quickStage = true;
    HttpServer server(options);
    server.SetHandler([](ServerExchange& exchange) {
        const ServerRequest& request = exchange.request;
        exchange.response.SetText(200, "text/plain", request.rawPath + "|" + request.query);
    });
    ASSERT_TRUE(server.Bind());
    std::thread runner([&server] { server.Run(); });
    // The cases show several rules. A missing path becomes "/", and a "/" inside the query or
    // after "#" stays out of the path. Userinfo, port and fragment are dropped. The scheme is
    // matched without regard to case and may contain "+", "." and "-". A scheme that is empty,
    // starts with a digit or contains "/" is refused with 400, as are a target with no leading
    // slash and "*".
    const struct {
        const char* target;
        const char* answer;  // the page's path and query, or the status line's start
    } cases[] = {
        {"http://host/a/b?q=1", "/a/b|q=1"},
        {"HTTP://host:8080/a", "/a|"},
        {"http://host", "/|"},
        {"http://host?q=/secret.txt", "/|q=/secret.txt"},
        {"http://user@host?q=1#top", "/|q=1"},
        {"http://host#/secret.txt", "/|"},
        {"svn+ssh.x-y://host/a", "/a|"},
        {"/plain?q=http://host/secret.txt", "/plain|q=http://host/secret.txt"},
        {"secret.txt?x=http://host/other.txt", "HTTP/1.1 400"},
        {"://host/secret.txt", "HTTP/1.1 400"},
        {"1http://host/secret.txt", "HTTP/1.1 400"},
        {"a/b://host/secret.txt", "HTTP/1.1 400"},
        {"*", "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        int fd = ConnectLoopback(server.BoundPort(), 5);
        // Each target goes out on a fresh connection with Connection: close, so ReadToClose ends
        // when that single answer is complete.
        test::SendAll(fd, std::string("GET ") + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const std::string answer = test::ReadToClose(fd);
        close(fd);
        // The same starts-with split as in the form test: status-line prefixes against the start
        // of the answer, and other expectations against the body.
        if (std::string(c.answer).rfind("HTTP/", 0) == 0) {
            EXPECT_EQ(0u, answer.find(c.answer)) << c.target << ": " << answer;
        } else {
            const size_t body = answer.find("\r\n\r\n");
            EXPECT_EQ(c.answer, body == std::string::npos ? answer : answer.substr(body + 4)) << c.target;
        }
    }
    server.Stop();
    runner.join();
}

TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrder)
{
    std::string requests;
    // All six requests are sent in a single send, so the server gets them back to back before
    // answering any of them.
    for (int i = 0; i < 5; i++) requests += "GET /p?n=" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // Only the last request closes, so ReadToClose in Exchange collects all six answers.
    requests += "GET /p?n=last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::string answer = Exchange(requests);
    size_t at = 0;
    for (const char* n : {"n=0", "n=1", "n=2", "n=3", "n=4", "n=last"}) {
        // The search starts at the previous match, so each n must appear after the one before it.
        // An answer out of order fails the ASSERT.
        size_t found = answer.find(std::string("movies.example|") + n + "|", at);
        ASSERT_NE(std::string::npos, found) << n << " in " << answer;
        at = found;
    }
}

TEST_F(HttpServerTest, ChunkedBodyWithTrailersIsRead)
{
    // The chunk sizes are hex (4, then 5). The ";name=value" chunk extension and the Checksum
    // trailer after the zero chunk must be skipped, leaving "a=1&b=x+y" as the body.
    std::string answer = Exchange(
        "POST /page.mml HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
        "4\r\na=1&\r\n5;name=value\r\nb=x+y\r\n0\r\nChecksum: abc\r\n\r\n");
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK")) << answer;
    EXPECT_EQ("movies.example||HTTP/1.1|POST|a=1;b=x y;", Body(answer));
}

TEST_F(HttpServerTest, HeadAnswerHasTheLengthButNoBody)
{
    // /length makes the handler set a length. The answer to HEAD keeps that header but carries no
    // body bytes.
    std::string answer = Exchange("HEAD /length HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK")) << answer;
    EXPECT_NE(std::string::npos, answer.find("Content-length: ")) << answer;
    EXPECT_EQ("", Body(answer));
}

TEST_F(HttpServerTest, ContinueIsSentBeforeTheBody)
{
    int fd = Connect();
    std::string head =
        "POST /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\nExpect: 100-continue\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\n";
    // Only the head is sent. The body is held back until the interim answer has arrived.
    ASSERT_EQ(ssize_t(head.size()), send(fd, head.data(), head.size(), MSG_NOSIGNAL));
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    // The first read must hold exactly the interim answer and nothing more, which shows the final
    // answer was not sent before the body.
    EXPECT_EQ("HTTP/1.1 100 Continue\r\n\r\n", std::string(buffer, size_t(n)));
    ASSERT_EQ(3, send(fd, "a=1", 3, MSG_NOSIGNAL));
    std::string answer;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, size_t(n));
    close(fd);
    EXPECT_EQ("movies.example||HTTP/1.1|POST|a=1;", Body(answer));
}

// A server with limits of its own, whose page answers with its path and the
// size of the body it got.
class LimitedServer {
public:
    // Every server built this way binds an ephemeral port, whatever the options say.
    explicit LimitedServer(HttpServerOptions options)
    {
        options.port = 0;
        server.reset(new HttpServer(options));
        server->SetHandler([this](ServerExchange& exchange) {
            // /hold blocks its worker on gate until a test, or the destructor, opens it. This is
            // how tests keep a request's bytes held.
            if (exchange.request.path == "/hold") gate.Wait();
            if (exchange.request.path == "/large") {
                // 4u << 20 is 4,194,304 bytes, far past the 1 MiB answer bound that the last test
                // sets.
                exchange.response.SetText(200, "application/octet-stream", std::string(4u << 20, 'x'));
                return;
            }
            exchange.response.SetText(200, "text/plain",
                                      "answer " + exchange.request.path + " " +
                                          std::to_string(exchange.request.body.size()) + "\n");
        });
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a
        // constructor.
        EXPECT_TRUE(server->Bind());
        runner = std::thread([this] { server->Run(); });
    }
    ~LimitedServer()
    {
        // The gate opens first, so a handler waiting on /hold returns and Stop and join do not
        // wait on it.
        gate.Open();
        server->Stop();
        runner.join();
    }
    size_t AnswerBytes() const { return server->AnswerBytes(); }
    // True once the bytes the server holds for requests meet the condition
    // (false when they still do not after half a minute).
    bool BufferedBecomes(const std::function<bool(size_t)>& condition)
    {
        // 3000 polls of 10 ms each make up the half minute. The condition sees the current total
        // from BufferedBytes on each poll.
        for (int i = 0; i < 3000; i++) {
            if (condition(server->BufferedBytes())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The receive time bounds every blocking read on the connection. A test expecting silence
    // passes a small value.
    int Connect(int receiveSeconds = 5) { return ConnectLoopback(server->BoundPort(), receiveSeconds); }
    int Port() const { return server->BoundPort(); }
    static void Send(int fd, const std::string& bytes) { test::SendAll(fd, bytes); }
    // Reads until the connection closes (or the receive time runs out: then
    // *closed is false).
    static std::string ReadToClose(int fd, bool* closed = nullptr) { return test::ReadToClose(fd, closed); }
    // Connections kept alive after one answer each.
    std::vector<int> OpenIdle(int count)
    {
        // Each request omits Connection: close, so the server keeps the connection after
        // answering. Only one answer is read from each.
        std::vector<int> idle;
        for (int i = 0; i < count; i++) {
            idle.push_back(Connect());
            Send(idle.back(), "GET /idle HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_NE(std::string::npos, ReadAnswer(idle.back()).find("answer /idle"));
        }
        return idle;
    }
    // Reads one answer whose body ends with a line feed.
    static std::string ReadAnswer(int fd)
    {
        std::string answer;
        char buffer[4096];
        // Stops once a blank line has been seen and the data ends in a line feed, since every
        // answer from LimitedServer ends in "\n". It also stops on a close or an error.
        while (answer.find("\r\n\r\n") == std::string::npos || answer.back() != '\n') {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, size_t(n));
        }
        return answer;
    }

    Gate gate;
    std::unique_ptr<HttpServer> server;
    std::thread runner;
};

TEST(HttpServerLimitsTest, SlowAndIdleClientsTakeNoWorker)
{
    HttpServerOptions options;
    // With one worker, 20 half-sent heads and 20 idle kept-alive connections would block /now if
    // any of them held that worker.
    options.threads = 1;
    LimitedServer server(options);
    // Connections sending a head a line at a time, and kept-alive ones idle
    // after an answer, while the only worker stays free.
    std::vector<int> slow;
    for (int i = 0; i < 20; i++) {
        slow.push_back(server.Connect());
        LimitedServer::Send(slow.back(), "GET /slow HTTP/1.1\r\nHost: x\r\n");
    }
    std::vector<int> idle = server.OpenIdle(20);
    // A 2 s receive time: if /now is not answered in time, ReadToClose returns without "answer
    // /now" and the EXPECT fails.
    int fd = server.Connect(2);
    LimitedServer::Send(fd, "GET /now HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(fd).find("answer /now"));
    close(fd);
    // The slow ones still finish.
    for (int s : slow) {
        // The blank line completes each waiting head. Connection: close lets ReadToClose end after
        // that answer.
        LimitedServer::Send(s, "Connection: close\r\n\r\n");
        EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(s).find("answer /slow"));
        close(s);
    }
    for (int s : idle) close(s);
}

TEST(HttpServerLimitsTest, RequestsThatBreakABoundAreAnsweredAndClosed)
{
    HttpServerOptions options;
    // Bodies are bounded at 1000 bytes and heads at 512 bytes.
    options.maxBodyBytes = 1000;
    options.maxHeadBytes = 512;
    LimitedServer server(options);
    struct Case {
        const char* name;
        std::string bytes;
        const char* status;
    };
    std::string chunks;
    // Twenty chunks of 0x64 = 100 bytes make 2000 body bytes, twice the 1000-byte bound. The
    // length is learned only while the chunks are read.
    for (int i = 0; i < 20; i++) chunks += "64\r\n" + std::string(100, 'x') + "\r\n";
    // The last four cases are as follows. 600 header bytes pass the 512-byte head bound and get
    // 431. A space before the colon is malformed and gets 400. A %00 in the path gets 400. BREW
    // gets 405. The announced length of 1001 gets 413 before any body bytes are sent.
    const Case cases[] = {
        {"chunked body over the bound", "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks,
         "413"},
        {"announced body over the bound", "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\n\r\n", "413"},
        {"head over the bound", "GET /x HTTP/1.1\r\nHost: x\r\nA: " + std::string(600, 'a') + "\r\n\r\n", "431"},
        {"malformed request", "GET /x HTTP/1.1\r\nHost: x\r\nA : 1\r\n\r\n", "400"},
        {"zero byte in the path", "GET /a%00b HTTP/1.1\r\nHost: x\r\n\r\n", "400"},
        {"unknown method", "BREW /pot HTTP/1.1\r\nHost: x\r\n\r\n", "405"},
    };
    for (const Case& c : cases) {
        // Answered, and closed right after the answer (well before the
        // receive time of two seconds runs out).
        int fd = server.Connect(2);
        LimitedServer::Send(fd, c.bytes);
        bool closed = false;
        std::string answer = LimitedServer::ReadToClose(fd, &closed);
        close(fd);
        EXPECT_EQ(0u, answer.find(std::string("HTTP/1.1 ") + c.status)) << c.name << ": " << answer;
        // Each refusal announces the close in its headers.
        EXPECT_NE(std::string::npos, answer.find("Connection: close")) << c.name;
        // closed is false if the 2 s receive time ran out, so this checks that the server closes
        // promptly instead of waiting for the client.
        EXPECT_TRUE(closed) << c.name;
    }
}

TEST(HttpServerLimitsTest, HeadAndIdleTimesCloseConnections)
{
    HttpServerOptions options;
    // Both times are one second, well under the 4 s receive time of each connection below.
    options.headerTimeoutSeconds = 1;
    options.idleTimeoutSeconds = 1;
    LimitedServer server(options);
    int partial = server.Connect(4);
    // The head lacks its closing blank line, so the head time runs out on it.
    LimitedServer::Send(partial, "GET /x HTTP/1.1\r\nHost: x\r\n");
    int kept = server.Connect(4);
    LimitedServer::Send(kept, "GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(std::string::npos, LimitedServer::ReadAnswer(kept).find("answer /x"));
    bool closed = false;
    std::string answer = LimitedServer::ReadToClose(partial, &closed);
    // The unfinished head gets a 408 before the close.
    EXPECT_EQ(0u, answer.find("HTTP/1.1 408")) << answer;
    EXPECT_TRUE(closed);
    closed = false;
    // The kept-alive connection, idle after its answer, is closed without any bytes being sent.
    EXPECT_EQ("", LimitedServer::ReadToClose(kept, &closed));
    EXPECT_TRUE(closed);
    close(partial);
    close(kept);
}

TEST(HttpServerLimitsTest, AHeadTrickledALineAtATimeAndAStalledBodyRunOutOfTime)
{
    // The head's time runs from its first byte: a client sending a header
    // line every 200 ms is cut off after a second however long it goes on,
    // and a body that stops half way gets its own time.
    HttpServerOptions options;
    options.headerTimeoutSeconds = 1;
    options.bodyTimeoutSeconds = 1;
    LimitedServer server(options);
    // A 1 s receive time keeps each ReadToClose short.
    int trickle = server.Connect(1);
    LimitedServer::Send(trickle, "GET /slow HTTP/1.1\r\nHost: x\r\n");
    std::string answer;
    bool closed = false;
    // Up to 5 s of lines; each is sent only while no answer has come, so
    // that nothing is sent into a closed connection.
    for (int line = 0; line < 25; line++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char buffer[4096];
        // MSG_DONTWAIT returns -1 while nothing has arrived. 0 means the server closed, and more
        // than 0 is the start of its answer; either of these ends the loop.
        ssize_t n = recv(trickle, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n >= 0) {
            if (n > 0) answer.append(buffer, size_t(n));
            break;
        }
        // A short or failed send also ends the loop, and the rest is left to ReadToClose.
        if (send(trickle, "X-Line: 1\r\n", 11, MSG_NOSIGNAL) != 11) break;
    }
    answer += LimitedServer::ReadToClose(trickle);
    EXPECT_EQ(0u, answer.find("HTTP/1.1 408")) << answer;
    close(trickle);

    int stalled = server.Connect(4);
    // Only 3 of the 10 announced bytes are sent, so the body time runs out.
    LimitedServer::Send(stalled, "POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc");
    closed = false;
    answer = LimitedServer::ReadToClose(stalled, &closed);
    EXPECT_EQ(0u, answer.find("HTTP/1.1 408")) << answer;
    EXPECT_TRUE(closed);
    close(stalled);
}

TEST(HttpServerLimitsTest, NewConnectionsTakeThePlaceOfIdleOnes)
{
    HttpServerOptions options;
    // Three connections are allowed, and OpenIdle fills all three.
    options.maxConnections = 3;
    LimitedServer server(options);
    std::vector<int> idle = server.OpenIdle(3);
    int fd = server.Connect(2);
    LimitedServer::Send(fd, "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(fd).find("answer /new"));
    close(fd);
    // The first idle one was closed for it.
    bool closed = false;
    // The oldest idle connection, idle[0], is the one that must have been closed to make room for
    // the fourth.
    LimitedServer::ReadToClose(idle[0], &closed);
    EXPECT_TRUE(closed);
    for (int s : idle) close(s);
}

}  // namespace

namespace {

// Builds a POST head with the given length. For example, PostHead("/a", 5, false) gives "POST /a
// HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n". With close true it also adds "Connection:
// close".
std::string PostHead(const std::string& path, size_t length, bool close = true)
{
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + (close ? "Connection: close\r\n" : "") +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Sends the bytes from a thread of their own (the server may read them only
// later), on a connection that then half-closes nothing.
std::thread SendLater(int fd, std::string bytes)
{
    // fd and bytes are copied into the thread. Partial sends are continued from where they
    // stopped, and the thread returns on the first error or zero-byte send.
    return std::thread([fd, bytes] {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
    });
}

// A whole request of 512 KiB whose page does not end until the server's
// gate opens: it holds its bytes. The connection, or -1 when the server did
// not count them.
int HoldHalfAMebibyte(LimitedServer& server)
{
    // 512u << 10 is 524,288 bytes, sent whole. The page for /hold then waits on the gate, so the
    // server keeps these bytes buffered.
    int held = server.Connect(60);
    LimitedServer::Send(held, PostHead("/hold", 512u << 10) + std::string(512u << 10, 'h'));
    // Waits until the server counts at least the 524,288 body bytes as buffered. Otherwise the
    // connection is closed and -1 returned, which callers check with ASSERT_GE.
    if (server.BufferedBecomes([](size_t n) { return n >= (512u << 10); })) return held;
    close(held);
    return -1;
}

}  // namespace

TEST(HttpServerLimitsTest, BodiesPastTheTotalBoundWaitWhileSmallRequestsGoOn)
{
    HttpServerOptions options;
    // Two workers: one is blocked in /hold, and the other answers the small requests below.
    options.threads = 2;
    options.maxBodyBytes = 4u << 20;
    // The total bound is 256 KiB, and the held 512 KiB is already twice that. maxBodyBytes of 4
    // MiB keeps the 200,000-byte bodies within their own bound.
    options.maxBufferedBytes = 256u << 10;
    LimitedServer server(options);
    int held = HoldHalfAMebibyte(server);
    ASSERT_GE(held, 0);
    // The first body begun, stalled after a few bytes, may always be read;
    // the second, sent whole, waits after its first 64 KiB.
    int first = server.Connect(60);
    LimitedServer::Send(first, PostHead("/first", 1000) + "abc");
    // The 3 bytes "abc" must be counted on top of the held bytes. before then records the total
    // with the first body begun.
    ASSERT_TRUE(server.BufferedBecomes([](size_t n) { return n >= (512u << 10) + 3; }));
    const size_t before = server.server->BufferedBytes();
    int waiting = server.Connect(60);
    // Sent from a thread because the server stops reading this body partway, so a send from this
    // thread could block.
    std::thread sender = SendLater(waiting, PostHead("/waiting", 200000) + std::string(200000, 'w'));
    // 60u << 10 is 61,440 bytes: the waiting body got at least this far before stopping.
    ASSERT_TRUE(server.BufferedBecomes([before](size_t n) { return n >= before + (60u << 10); }));

    // Heads and small bodies are still answered.
    int fd = server.Connect(60);
    LimitedServer::Send(fd, "GET /get HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(fd).find("answer /get 0\n"));
    close(fd);
    fd = server.Connect(60);
    LimitedServer::Send(fd, PostHead("/small", 2000) + std::string(2000, 's'));
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(fd).find("answer /small 2000\n"));
    close(fd);
    // The waiting body is held to its own share (its storage may have
    // doubled on the last bytes it took).
    EXPECT_LT(server.server->BufferedBytes(), before + (128u << 10) + 4096);
    timeval brief{1, 0};
    // For a 1 s peek, recv returns -1 when the time runs out with nothing received. That is the
    // expected result while the body waits.
    setsockopt(waiting, SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof brief);
    char byte;
    EXPECT_EQ(-1, recv(waiting, &byte, 1, MSG_PEEK)) << "the waiting body was answered";
    timeval longer{60, 0};
    // The longer receive time is restored for the ReadToClose below.
    setsockopt(waiting, SOL_SOCKET, SO_RCVTIMEO, &longer, sizeof longer);

    // The held page ends: its bytes are given back and the waiting body is
    // read whole.
    server.gate.Open();
    // 524,288 is the held body's full size, which shows it was read whole before being answered.
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(held).find("answer /hold 524288\n"));
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(waiting).find("answer /waiting 200000\n"));
    sender.join();
    // "abc" plus these 997 bytes complete the 1000 announced for /first.
    LimitedServer::Send(first, std::string(997, 'f'));
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(first).find("answer /first 1000\n"));
    for (int s : {held, first, waiting}) close(s);
    // After every page has ended and every connection closed, no bytes are still counted.
    EXPECT_TRUE(server.BufferedBecomes([](size_t n) { return n == 0; })) << server.server->BufferedBytes();
}

TEST(HttpServerLimitsTest, BodiesPastTheBoundEndOneAfterAnother)
{
    // Two bodies hold the whole bound half way through: the one begun first
    // is read on, so neither waits for its time to run out.
    HttpServerOptions options;
    // 256 KiB is 262,144 bytes. The two bodies below together hold 200,000 bytes halfway through,
    // and their remaining 200,000 would take the total past the bound.
    options.maxBufferedBytes = 256u << 10;
    LimitedServer server(options);
    int one = server.Connect(60);
    LimitedServer::Send(one, PostHead("/one", 200000) + std::string(100000, '1'));
    ASSERT_TRUE(server.BufferedBecomes([](size_t n) { return n >= 100000; }));
    int two = server.Connect(60);
    LimitedServer::Send(two, PostHead("/two", 200000) + std::string(100000, '2'));
    ASSERT_TRUE(server.BufferedBecomes([](size_t n) { return n >= 200000; }));
    // The rest of /two is sent from a thread, since the server reads /one's body first and /two's
    // sender may block until then.
    std::thread rest = SendLater(two, std::string(100000, '2'));
    LimitedServer::Send(one, std::string(100000, '1'));
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(one).find("answer /one 200000\n"));
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(two).find("answer /two 200000\n"));
    rest.join();
    close(one);
    close(two);
}

TEST(HttpServerLimitsTest, WaitingBodiesRunOutOfTheirTime)
{
    // Past the bound, bodies whose clients stall wait and end with 408 in
    // their time like any other; the page that holds the bytes is answered.
    HttpServerOptions options;
    options.threads = 2;
    // A one-second body time, so that waiting bodies end with a 408 well within the 60 s receive
    // time.
    options.bodyTimeoutSeconds = 1;
    options.maxBufferedBytes = 256u << 10;
    LimitedServer server(options);
    int held = HoldHalfAMebibyte(server);
    ASSERT_GE(held, 0);
    std::vector<int> stalled;
    std::vector<std::thread> senders;
    // Four bodies send 100,000 of their 200,000 bytes each, then stall with the total already past
    // the bound because of the held request.
    for (int i = 0; i < 4; i++) {
        stalled.push_back(server.Connect(60));
        senders.push_back(SendLater(stalled.back(), PostHead("/stalled", 200000) + std::string(100000, 's')));
    }
    for (int s : stalled) {
        bool closed = false;
        std::string answer = LimitedServer::ReadToClose(s, &closed);
        EXPECT_EQ(0u, answer.find("HTTP/1.1 408")) << answer;
        EXPECT_TRUE(closed);
    }
    // The senders are joined only after the answers, since their sends can block while the server
    // is not reading.
    for (std::thread& sender : senders) sender.join();
    server.gate.Open();
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(held).find("answer /hold 524288\n"));
    close(held);
    for (int s : stalled) close(s);
    EXPECT_TRUE(server.BufferedBecomes([](size_t n) { return n == 0; })) << server.server->BufferedBytes();
}

TEST(HttpServerLimitsTest, HeldBytesAreGivenBackOnEveryPath)
{
    HttpServerOptions options;
    // A 256 KiB body bound and a 1 s body time give the 413 and 408 cases below.
    options.maxBodyBytes = 256u << 10;
    options.bodyTimeoutSeconds = 1;
    options.idleTimeoutSeconds = 600;  // kept-alive connections stay open while their count is checked
    LimitedServer server(options);
    std::string chunks;
    // Each chunk is "2000\r\n" plus 8,192 bytes plus "\r\n", which is 8,200 bytes. Forty chunks
    // carry 327,680 body bytes, past the 262,144-byte bound.
    for (int i = 0; i < 40; i++) chunks += "2000\r\n" + std::string(0x2000, 'c') + "\r\n";
    // Three bodies on one kept-alive connection. The last one, 70,000 bytes, ends the case once
    // "answer /three 70000" arrives.
    std::string pipelined = PostHead("/one", 5, false) + "11111" + PostHead("/two", 5, false) + "22222" +
                            PostHead("/three", 70000, false) + std::string(70000, '3');
    struct Case {
        const char* name;
        std::string bytes;
        bool closeFirst;  // the client goes away before the server is done with it
        bool keptAlive;   // the connection stays open after its answers
    };
    // substr(0, 8200 * 10) keeps ten whole chunks, 81,920 bytes, before the malformed size "zz".
    // The timed-out case and the abandoned case each send 100,000 of 200,000 bytes.
    const Case cases[] = {
        {"an answered body", PostHead("/a", 100000) + std::string(100000, 'a'), false, false},
        {"an answered body on a kept-alive connection", PostHead("/a", 100000, false) + std::string(100000, 'a'), false,
         true},
        {"pipelined requests with bodies", pipelined, false, true},
        {"a chunked body past the bound", "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks,
         false, false},
        {"a malformed chunk after a body",
         "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks.substr(0, 8200 * 10) + "zz\r\n",
         false, false},
        {"a body that runs out of time", PostHead("/t", 200000) + std::string(100000, 't'), false, false},
        {"a client gone half way through a body", PostHead("/g", 200000) + std::string(100000, 'g'), true, false},
    };
    for (const Case& c : cases) {
        int fd = server.Connect(30);
        std::thread sender = SendLater(fd, c.bytes);
        if (c.closeFirst) {
            // Closes only after the server is holding the 100,000 bytes, so the count has to be
            // handed back for a client that has gone.
            EXPECT_TRUE(server.BufferedBecomes([](size_t n) { return n >= 100000; })) << c.name;
            sender.join();
            close(fd);
        } else if (c.keptAlive) {
            std::string answers;
            char buffer[4096];
            // The kept-alive cases end at their last answer's text, because the connection is not
            // closed for them.
            while (answers.find(c.bytes == pipelined ? "answer /three 70000\n" : "answer /a 100000\n") ==
                   std::string::npos) {
                ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                answers.append(buffer, size_t(n));
            }
            EXPECT_NE(std::string::npos, answers.find("HTTP/1.1 200")) << c.name << ": " << answers;
            sender.join();
        } else {
            LimitedServer::ReadToClose(fd);
            sender.join();
            close(fd);
        }
        // Every case must bring the buffered count back to zero, whether the request was answered,
        // refused, timed out or abandoned.
        EXPECT_TRUE(server.BufferedBecomes([](size_t n) { return n == 0; }))
            << c.name << ": " << server.server->BufferedBytes() << " bytes still held";
        // Kept-alive connections are closed only after the count is checked. The 600 s idle time
        // keeps the server from closing them first.
        if (c.keptAlive) close(fd);
    }
}

TEST(HttpServerLimitsTest, PastTheBoundOfAnswersNoRequestIsTakenUntilTheyDrain)
{
    HttpServerOptions options;
    // Answers are bounded at 1 MiB in total, and an answer that cannot be written for 2 s is
    // ended.
    options.maxAnswerBytes = 1u << 20;
    options.writeTimeoutSeconds = 2;
    LimitedServer server(options);
    // A client that asks for 4 MiB and reads nothing holds the answers past
    // their bound.
    int slow = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    // The small receive buffer is set before connect so that it applies from the start. The server
    // then fills it quickly and its answer stays queued.
    setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address));
    LimitedServer::Send(slow, "GET /large HTTP/1.1\r\nHost: x\r\n\r\n");
    // The whole 4 MiB answer is counted even though it is four times the bound, so one answer is
    // taken whole while further requests wait.
    for (int i = 0; i < 3000 && server.AnswerBytes() < (4u << 20); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(server.AnswerBytes(), size_t(4u << 20));
    // Another request waits: nothing comes while the large answer is held.
    int fd = server.Connect(1);
    LimitedServer::Send(fd, "GET /later HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    char byte = 0;
    // The 1 s receive time runs out with nothing read, so recv returns -1, or 0 if the connection
    // is closed.
    EXPECT_LT(recv(fd, &byte, 1, 0), 1);
    // 5 MiB allows the held 4 MiB plus little else, so /later's answer has not been built yet.
    EXPECT_LE(server.AnswerBytes(), size_t(5u << 20));
    // The held answer ends with the write time; then the request is taken.
    timeval patient{10, 0};
    // 10 s covers the 2 s write time for the held answer, after which /later is taken and
    // answered.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patient, sizeof patient);
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(fd).find("answer /later"));
    // After the held answer ends and /later's answer is sent, no answer bytes are counted.
    EXPECT_EQ(0u, server.AnswerBytes());
    close(fd);
    close(slow);
}
