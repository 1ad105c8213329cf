// The HTTP server with several watching threads and the quick stage answered
// on them: pipelined requests answered at once one after another, the cap on
// connections shared by the threads, new connections shared out among the
// threads, and many clients at once, their held bytes all given back.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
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
using test::ReadToClose;
using test::SendAll;

// "/page..." paths are pages (left to a page worker by the quick stage);
// every other path is answered on the quick stage.
class WatchedServer {
public:
    explicit WatchedServer(HttpServerOptions options)
    {
        options.port = 0;
        options.quickStage = true;
        server.reset(new HttpServer(options));
        server->SetHandler([this](ServerExchange& exchange) {
            const std::string& path = exchange.request.path;
            if (path.rfind("/page", 0) == 0 && exchange.quickStage) {
                exchange.WantPage();
                return;
            }
            (exchange.quickStage ? quick : pages)++;
            if (exchange.quickStage) {
                std::lock_guard<std::mutex> hold(lock);
                answeredBy[exchange.request.query] = std::this_thread::get_id();
            }
            exchange.response.SetText(200, "text/plain", "answer " + path + "?" + exchange.request.query + "\n");
        });
        EXPECT_TRUE(server->Bind());
        runner = std::thread([this] { server->Run(); });
    }
    ~WatchedServer()
    {
        server->Stop();
        runner.join();
    }
    int Connect(int receiveSeconds = 10) { return ConnectLoopback(server->BoundPort(), receiveSeconds); }
    // Reads answers until the text holds so many of them.
    static std::string ReadAnswers(int fd, size_t count)
    {
        std::string text;
        char buffer[65536];
        size_t seen = 0, at = 0;
        while (seen < count) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            text.append(buffer, size_t(n));
            for (size_t found; (found = text.find("HTTP/1.1 200", at)) != std::string::npos; at = found + 1) seen++;
        }
        return text;
    }
    // True once the server holds no request or answer bytes (false after
    // ten seconds).
    bool HoldsNothing()
    {
        for (int i = 0; i < 1000; i++) {
            if (server->BufferedBytes() == 0 && server->AnswerBytes() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::atomic<int> quick{0};
    std::atomic<int> pages{0};
    std::mutex lock;
    std::map<std::string, std::thread::id> answeredBy;  // the thread that answered each query
    std::unique_ptr<HttpServer> server;
    std::thread runner;
};

TEST(HttpServerWatchersTest, ThousandsOfPipelinedRequestsAreAnsweredInOrder)
{
    // Sent as fast as the socket takes them, each answered at once on the
    // quick stage: every one is answered, in order, and nothing is held
    // after.
    HttpServerOptions options;
    options.watchers = 2;
    WatchedServer server(options);
    const int count = 20000;
    std::string requests;
    for (int i = 0; i < count; i++) requests += "GET /q?" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    requests += "GET /page?last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    int fd = server.Connect(30);
    std::thread sender([fd, &requests] { SendAll(fd, requests); });
    bool closed = false;
    std::string answers = ReadToClose(fd, &closed);
    sender.join();
    close(fd);
    EXPECT_TRUE(closed);
    size_t at = 0;
    for (int i = 0; i < count; i += 997) {
        size_t found = answers.find("answer /q?" + std::to_string(i) + "\n", at);
        ASSERT_NE(std::string::npos, found) << i;
        at = found;
    }
    EXPECT_NE(std::string::npos, answers.find("answer /page?last\n", at));
    EXPECT_EQ(count, server.quick.load());
    EXPECT_EQ(1, server.pages.load());
    EXPECT_TRUE(server.HoldsNothing());
}

TEST(HttpServerWatchersTest, TheCapOnConnectionsIsTheServersWhateverThreadTookThem)
{
    HttpServerOptions options;
    options.watchers = 4;
    options.maxConnections = 6;
    options.idleTimeoutSeconds = 60;
    WatchedServer server(options);
    std::vector<int> idle;
    for (int i = 0; i < 6; i++) {
        idle.push_back(server.Connect(2));
        SendAll(idle.back(), "GET /idle HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_NE(std::string::npos, WatchedServer::ReadAnswers(idle.back(), 1).find("answer /idle"));
    }
    // A seventh is answered, and one idle connection (of the thread that
    // took it) made way: never more than six open.
    int fd = server.Connect(5);
    SendAll(fd, "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(std::string::npos, ReadToClose(fd).find("answer /new"));
    close(fd);
    // The one that made way was closed before the seventh was taken.
    int closedCount = 0;
    for (int s : idle) {
        char byte;
        if (recv(s, &byte, 1, MSG_DONTWAIT) == 0) closedCount++;
        close(s);
    }
    EXPECT_EQ(1, closedCount);
}

TEST(HttpServerWatchersTest, NewConnectionsAreSharedOutAmongTheThreadsInTurn)
{
    // One thread takes the new connections and hands them to all in turn:
    // eight connections taken one after another, each kept open, are
    // answered by the four threads, two each.
    HttpServerOptions options;
    options.watchers = 4;
    WatchedServer server(options);
    std::vector<int> open;
    for (int i = 0; i < 8; i++) {
        open.push_back(server.Connect());
        SendAll(open.back(), "GET /who?" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_NE(std::string::npos, WatchedServer::ReadAnswers(open.back(), 1).find("answer /who?"));
    }
    std::map<std::thread::id, int> connectionsOf;
    {
        std::lock_guard<std::mutex> hold(server.lock);
        ASSERT_EQ(8u, server.answeredBy.size());
        for (auto& entry : server.answeredBy) connectionsOf[entry.second]++;
    }
    EXPECT_EQ(4u, connectionsOf.size());
    for (auto& entry : connectionsOf) EXPECT_EQ(2, entry.second);
    // Each keeps answering on the thread it was given.
    SendAll(open[5], "GET /who?again HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(std::string::npos, WatchedServer::ReadAnswers(open[5], 1).find("answer /who?again"));
    {
        std::lock_guard<std::mutex> hold(server.lock);
        EXPECT_EQ(server.answeredBy["5"], server.answeredBy["again"]);
    }
    for (int fd : open) close(fd);
    EXPECT_TRUE(server.HoldsNothing());
}

TEST(HttpServerWatchersTest, ManyClientsAtOnceGetTheirOwnAnswers)
{
    HttpServerOptions options;
    options.watchers = 4;
    options.threads = 3;
    WatchedServer server(options);
    const int clients = 12, requests = 150;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; c++) {
        threads.emplace_back([&server, &wrong, c] {
            int fd = server.Connect();
            for (int r = 0; r < requests; r++) {
                // Every third a page, on a page worker; the rest quick.
                std::string path = (r % 3 == 0 ? "/page" : "/q") + std::to_string(c);
                std::string query = std::to_string(r);
                SendAll(fd, "GET " + path + "?" + query + " HTTP/1.1\r\nHost: x\r\n\r\n");
                std::string answer = WatchedServer::ReadAnswers(fd, 1);
                while (answer.find("?" + query + "\n") == std::string::npos && answer.size() < 4096) {
                    char buffer[4096];
                    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0) break;
                    answer.append(buffer, size_t(n));
                }
                if (answer.find("answer " + path + "?" + query + "\n") == std::string::npos) wrong++;
            }
            close(fd);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(clients * requests, server.quick.load() + server.pages.load());
    EXPECT_EQ(clients * (requests / 3), server.pages.load());
    EXPECT_TRUE(server.HoldsNothing());
}

}  // namespace
