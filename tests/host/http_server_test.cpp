// The HTTP server over loopback, spoken to with a plain socket so that the
// bytes on the wire are what is checked.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/http_server.h"

using namespace Korvane;

namespace {

// A connection to the port on the loopback address whose reads give up after
// the given time.
int ConnectLoopback(int port, int receiveSeconds)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    timeval timeout{receiveSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    return fd;
}

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HttpServerOptions options;
        options.port = 0;
        options.threads = 2;
        options.serverName = "movies.example";
        server.reset(new HttpServer(options));
        server->SetHandler([this](ServerExchange& exchange) { Handle(exchange); });
        ASSERT_TRUE(server->Bind());
        runner = std::thread([this] { server->Run(); });
    }
    void TearDown() override
    {
        server->Stop();
        runner.join();
    }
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
        if (request.path == "/length") response.AddHeader("Content-length", std::to_string(text.size()));
        if (request.path == "/wrong") response.AddHeader("Content-length", "3");
        response.BinaryWrite(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (request.path == "/end") response.End();
    }
    int Connect()
    {
        return ConnectLoopback(server->BoundPort(), 5);
    }
    // Sends the bytes on a fresh connection and reads until it closes.
    std::string Exchange(const std::string& bytes)
    {
        int fd = Connect();
        EXPECT_EQ(ssize_t(bytes.size()), send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
        std::string answer;
        char buffer[4096];
        for (;;) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, size_t(n));
        }
        close(fd);
        return answer;
    }
    static std::string Body(const std::string& answer)
    {
        size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : answer.substr(end + 4);
    }

    std::unique_ptr<HttpServer> server;
    std::thread runner;
};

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

TEST_F(HttpServerTest, KeepAliveServesTwoRequestsOnOneConnection)
{
    int fd = Connect();
    std::string first = "GET /one HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(ssize_t(first.size()), send(fd, first.data(), first.size(), MSG_NOSIGNAL));
    // Read the first answer up to the end of its body.
    std::string answer;
    char buffer[4096];
    size_t expected = std::string::npos;
    while (expected == std::string::npos || answer.size() < expected) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << answer;
        answer.append(buffer, size_t(n));
        size_t end = answer.find("\r\n\r\n");
        size_t length = answer.find("Content-Length: ");
        if (end != std::string::npos && length != std::string::npos && length < end) {
            expected = end + 4 + std::stoul(answer.substr(length + 16));
        }
    }
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK")) << answer;
    EXPECT_EQ(std::string::npos, answer.find("Connection: close")) << answer;
    std::string second = "GET /end HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(ssize_t(second.size()), send(fd, second.data(), second.size(), MSG_NOSIGNAL));
    std::string rest;
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        rest.append(buffer, size_t(n));
    }
    close(fd);
    EXPECT_EQ(0u, rest.find("HTTP/1.1 200 OK")) << rest;
    EXPECT_EQ("movies.example||HTTP/1.1|GET|", Body(rest));
}

TEST_F(HttpServerTest, PostedFormIsDecoded)
{
    std::string form = "a=1&b=x+y";
    std::string answer = Exchange("POST /page.mml HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                  std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ("movies.example||HTTP/1.1|POST|a=1;b=x y;", Body(answer));
}

TEST_F(HttpServerTest, MultipartFormFieldsAreRead)
{
    std::string form =
        "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"f.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\nfile bytes\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\nx y\r\n"
        "--XyZ--\r\n";
    std::string answer = Exchange("POST /page.mml HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                  "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
                                  std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ("movies.example||HTTP/1.1|POST|a=1;b=x y;", Body(answer));
}

TEST_F(HttpServerTest, OtherMethodsAreRefused)
{
    std::string answer = Exchange("DELETE /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(0u, answer.find("HTTP/1.1 405")) << answer;
}

TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrder)
{
    std::string requests;
    for (int i = 0; i < 5; i++) requests += "GET /p?n=" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    requests += "GET /p?n=last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::string answer = Exchange(requests);
    size_t at = 0;
    for (const char* n : {"n=0", "n=1", "n=2", "n=3", "n=4", "n=last"}) {
        size_t found = answer.find(std::string("movies.example|") + n + "|", at);
        ASSERT_NE(std::string::npos, found) << n << " in " << answer;
        at = found;
    }
}

TEST_F(HttpServerTest, ChunkedBodyWithTrailersIsRead)
{
    std::string answer = Exchange(
        "POST /page.mml HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
        "4\r\na=1&\r\n5;name=value\r\nb=x+y\r\n0\r\nChecksum: abc\r\n\r\n");
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK")) << answer;
    EXPECT_EQ("movies.example||HTTP/1.1|POST|a=1;b=x y;", Body(answer));
}

TEST_F(HttpServerTest, HeadAnswerHasTheLengthButNoBody)
{
    std::string answer = Exchange("HEAD /length HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK")) << answer;
    EXPECT_NE(std::string::npos, answer.find("Content-length: ")) << answer;
    EXPECT_EQ("", Body(answer));
}

TEST_F(HttpServerTest, ContinueIsSentBeforeTheBody)
{
    int fd = Connect();
    std::string head = "POST /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\nExpect: 100-continue\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\n";
    ASSERT_EQ(ssize_t(head.size()), send(fd, head.data(), head.size(), MSG_NOSIGNAL));
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ("HTTP/1.1 100 Continue\r\n\r\n", std::string(buffer, size_t(n)));
    ASSERT_EQ(3, send(fd, "a=1", 3, MSG_NOSIGNAL));
    std::string answer;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, size_t(n));
    close(fd);
    EXPECT_EQ("movies.example||HTTP/1.1|POST|a=1;", Body(answer));
}

// A server with limits of its own, whose page answers with its path.
class LimitedServer {
public:
    explicit LimitedServer(HttpServerOptions options)
    {
        options.port = 0;
        server.reset(new HttpServer(options));
        server->SetHandler([](ServerExchange& exchange) {
            exchange.response.SetText(200, "text/plain", "answer " + exchange.request.path + "\n");
        });
        EXPECT_TRUE(server->Bind());
        runner = std::thread([this] { server->Run(); });
    }
    ~LimitedServer()
    {
        server->Stop();
        runner.join();
    }
    int Connect(int receiveSeconds = 5)
    {
        return ConnectLoopback(server->BoundPort(), receiveSeconds);
    }
    static void Send(int fd, const std::string& bytes)
    {
        EXPECT_EQ(ssize_t(bytes.size()), send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    // Reads until the connection closes (or the receive time runs out: then
    // *closed is false).
    static std::string ReadToClose(int fd, bool* closed = nullptr)
    {
        std::string answer;
        char buffer[4096];
        for (;;) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed) *closed = n == 0;
                break;
            }
            answer.append(buffer, size_t(n));
        }
        return answer;
    }
    // Connections kept alive after one answer each.
    std::vector<int> OpenIdle(int count)
    {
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
        while (answer.find("\r\n\r\n") == std::string::npos || answer.back() != '\n') {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, size_t(n));
        }
        return answer;
    }

    std::unique_ptr<HttpServer> server;
    std::thread runner;
};

TEST(HttpServerLimitsTest, SlowAndIdleClientsTakeNoWorker)
{
    HttpServerOptions options;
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
    int fd = server.Connect(2);
    LimitedServer::Send(fd, "GET /now HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(fd).find("answer /now"));
    close(fd);
    // The slow ones still finish.
    for (int s : slow) {
        LimitedServer::Send(s, "Connection: close\r\n\r\n");
        EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(s).find("answer /slow"));
        close(s);
    }
    for (int s : idle) close(s);
}

TEST(HttpServerLimitsTest, RequestsThatBreakABoundAreAnsweredAndClosed)
{
    HttpServerOptions options;
    options.maxBodyBytes = 1000;
    options.maxHeadBytes = 512;
    LimitedServer server(options);
    struct Case {
        const char* name;
        std::string bytes;
        const char* status;
    };
    std::string chunks;
    for (int i = 0; i < 20; i++) chunks += "64\r\n" + std::string(100, 'x') + "\r\n";
    const Case cases[] = {
        {"chunked body over the bound", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, "413"},
        {"announced body over the bound", "POST /x HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", "413"},
        {"head over the bound", "GET /x HTTP/1.1\r\nA: " + std::string(600, 'a') + "\r\n\r\n", "431"},
        {"malformed request", "GET /x HTTP/1.1\r\nA : 1\r\n\r\n", "400"},
        {"zero byte in the path", "GET /a%00b HTTP/1.1\r\n\r\n", "400"},
        {"unknown method", "BREW /pot HTTP/1.1\r\n\r\n", "405"},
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
        EXPECT_NE(std::string::npos, answer.find("Connection: close")) << c.name;
        EXPECT_TRUE(closed) << c.name;
    }
}

TEST(HttpServerLimitsTest, HeadAndIdleTimesCloseConnections)
{
    HttpServerOptions options;
    options.headerTimeoutSeconds = 1;
    options.idleTimeoutSeconds = 1;
    LimitedServer server(options);
    int partial = server.Connect(4);
    LimitedServer::Send(partial, "GET /x HTTP/1.1\r\nHost: x\r\n");
    int kept = server.Connect(4);
    LimitedServer::Send(kept, "GET /x HTTP/1.1\r\n\r\n");
    EXPECT_NE(std::string::npos, LimitedServer::ReadAnswer(kept).find("answer /x"));
    bool closed = false;
    std::string answer = LimitedServer::ReadToClose(partial, &closed);
    EXPECT_EQ(0u, answer.find("HTTP/1.1 408")) << answer;
    EXPECT_TRUE(closed);
    closed = false;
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
    int trickle = server.Connect(1);
    LimitedServer::Send(trickle, "GET /slow HTTP/1.1\r\n");
    std::string answer;
    bool closed = false;
    // Up to 5 s of lines; each is sent only while no answer has come, so
    // that nothing is sent into a closed connection.
    for (int line = 0; line < 25; line++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char buffer[4096];
        ssize_t n = recv(trickle, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n >= 0) {
            if (n > 0) answer.append(buffer, size_t(n));
            break;
        }
        if (send(trickle, "X-Line: 1\r\n", 11, MSG_NOSIGNAL) != 11) break;
    }
    answer += LimitedServer::ReadToClose(trickle);
    EXPECT_EQ(0u, answer.find("HTTP/1.1 408")) << answer;
    close(trickle);

    int stalled = server.Connect(4);
    LimitedServer::Send(stalled, "POST /form HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    closed = false;
    answer = LimitedServer::ReadToClose(stalled, &closed);
    EXPECT_EQ(0u, answer.find("HTTP/1.1 408")) << answer;
    EXPECT_TRUE(closed);
    close(stalled);
}

TEST(HttpServerLimitsTest, NewConnectionsTakeThePlaceOfIdleOnes)
{
    HttpServerOptions options;
    options.maxConnections = 3;
    LimitedServer server(options);
    std::vector<int> idle = server.OpenIdle(3);
    int fd = server.Connect(2);
    LimitedServer::Send(fd, "GET /new HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_NE(std::string::npos, LimitedServer::ReadToClose(fd).find("answer /new"));
    close(fd);
    // The first idle one was closed for it.
    bool closed = false;
    LimitedServer::ReadToClose(idle[0], &closed);
    EXPECT_TRUE(closed);
    for (int s : idle) close(s);
}

}  // namespace
