// The HTTP server over loopback, spoken to with a plain socket so that the
// bytes on the wire are what is checked.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>

#include "host/http_server.h"

using namespace Korvane;

namespace {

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
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GE(fd, 0);
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(server->BoundPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
        return fd;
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

}  // namespace
