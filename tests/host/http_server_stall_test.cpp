// The HTTP server against clients that would stall it: pages that keep every
// worker (quick requests still answered), requests whose clients are gone
// before a worker takes them, connections that fill every slot with heads
// they never finish, and a process that runs out of descriptors.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/http_server.h"
#include "tests/host/http_gated_server.h"
#include "tests/host/http_test_client.h"

using namespace Korvane;

namespace {

using test::ConnectClient;
using test::Gate;
using test::NewClientSocket;
using test::ReadToClose;
using test::SendAll;

std::string Request(const std::string& path) { return test::ClosingGet(path); }

using StallServer = test::GatedServer;

TEST(HttpServerStallTest, QuickRequestsNeverWaitBehindPages)
{
    HttpServerOptions options;
    options.threads = 2;
    options.quickStage = true;
    StallServer server(options);
    // Five pages: two hold the page workers, three wait for them.
    std::vector<int> pages;
    for (int i = 0; i < 5; i++) {
        pages.push_back(server.Connect(30));
        SendAll(pages.back(), Request("/page" + std::to_string(i)));
    }
    ASSERT_TRUE(StallServer::Reaches(server.pages, 2));
    // Answered on the quick stage while every page worker is held (the
    // receive time of two seconds would run out otherwise).
    for (const char* path : {"/static.txt", "/movie.swf", "/missing"}) {
        int fd = server.Connect(2);
        SendAll(fd, Request(path));
        bool closed = false;
        EXPECT_NE(std::string::npos, ReadToClose(fd, &closed).find(std::string("answer ") + path)) << path;
        EXPECT_TRUE(closed) << path;
        close(fd);
    }
    EXPECT_EQ(2, server.pages.load());
    server.gate.Open();
    for (size_t i = 0; i < pages.size(); i++) {
        EXPECT_NE(std::string::npos, ReadToClose(pages[i]).find("answer /page" + std::to_string(i)));
        close(pages[i]);
    }
    EXPECT_EQ(5, server.pages.load());
    EXPECT_EQ(3, server.quick.load());
}

TEST(HttpServerStallTest, RequestsOfClientsGoneAreDroppedBeforeTheyRun)
{
    // A client that only closed its sending end after its request, as a
    // one-shot client ("nc -N") does, is no client gone: its page runs and
    // it gets the answer, whether its page waited for the worker or not.
    for (bool quickStage : {false, true}) {
        HttpServerOptions options;
        options.threads = 1;
        options.quickStage = quickStage;
        StallServer server(options);
        int held = server.Connect(30);
        SendAll(held, Request("/page-held"));
        ASSERT_TRUE(StallServer::Reaches(server.pages, 1));
        // Three more pages queue behind it, and their clients leave; one
        // more client only half-closes.
        for (int i = 0; i < 3; i++) {
            int fd = server.Connect();
            SendAll(fd, Request("/page-gone"));
            close(fd);
        }
        int half = server.Connect(10);
        SendAll(half, "GET /page-half HTTP/1.0\r\n\r\n");
        shutdown(half, SHUT_WR);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.gate.Open();
        EXPECT_NE(std::string::npos, ReadToClose(held).find("answer /page-held"));
        close(held);
        bool closed = false;
        const std::string answer = ReadToClose(half, &closed);
        EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK")) << "quick stage " << quickStage << ": " << answer;
        EXPECT_NE(std::string::npos, answer.find("answer /page-half")) << "quick stage " << quickStage;
        EXPECT_TRUE(closed);
        close(half);
        int last = server.Connect();
        SendAll(last, "GET /page-last HTTP/1.0\r\n\r\n");
        shutdown(last, SHUT_WR);
        EXPECT_NE(std::string::npos, ReadToClose(last).find("answer /page-last"));
        close(last);
        EXPECT_EQ(3, server.pages.load()) << "quick stage " << quickStage;
    }
}

// The text a path is answered: 4 MiB for "/page-large", which a client that
// reads nothing holds past a bound of answers of 1 MiB.
std::string AnswerText(const std::string& path)
{
    return path == "/page-large" ? std::string(4u << 20, 'x') : "answer " + path + "\n";
}

// A client that asks for "/page-large" and reads nothing; -1 when its
// answer is not held within 30 s.
int HoldAnswersPastTheirBound(HttpServer& server)
{
    int slow = test::ConnectSlowReader(server.BoundPort());
    SendAll(slow, "GET /page-large HTTP/1.1\r\nHost: x\r\n\r\n");
    for (int i = 0; i < 3000 && server.AnswerBytes() < (4u << 20); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (server.AnswerBytes() >= (4u << 20)) return slow;
    close(slow);
    return -1;
}

TEST(HttpServerStallTest, PastTheBoundOfAnswersQuickAnswersGoOnAndPagesWait)
{
    HttpServerOptions options;
    options.port = 0;
    options.quickStage = true;
    options.maxAnswerBytes = 1u << 20;
    options.headerTimeoutSeconds = 1;
    options.writeTimeoutSeconds = 30;
    HttpServer server(options);
    server.SetHandler([](ServerExchange& exchange) {
        const std::string& path = exchange.request.path;
        if (path.rfind("/page", 0) == 0 && exchange.quickStage) {
            exchange.WantPage();
            return;
        }
        exchange.response.SetText(200, "text/plain", AnswerText(path));
    });
    ASSERT_TRUE(server.Bind());
    std::thread runner([&server] { server.Run(); });
    // A client that reads nothing holds the answers past their bound for
    // its whole write time.
    int slow = HoldAnswersPastTheirBound(server);
    ASSERT_GE(slow, 0);
    // What needs no answer held in memory is taken and answered: a new
    // client, and pipelined requests of a kept-alive one (the head time of
    // one second would close them unanswered).
    int fd = test::ConnectLoopback(server.BoundPort(), 5);
    SendAll(fd, Request("/quick"));
    EXPECT_NE(std::string::npos, ReadToClose(fd).find("answer /quick"));
    close(fd);
    fd = test::ConnectLoopback(server.BoundPort(), 5);
    SendAll(fd, "GET /one HTTP/1.1\r\nHost: x\r\n\r\n" + Request("/two"));
    const std::string both = ReadToClose(fd);
    EXPECT_NE(std::string::npos, both.find("answer /one")) << both;
    EXPECT_NE(std::string::npos, both.find("answer /two")) << both;
    close(fd);
    // A page waits, and is told to come back when answers do not drain
    // within the head time.
    fd = test::ConnectLoopback(server.BoundPort(), 10);
    SendAll(fd, Request("/page-waits"));
    const std::string busy = ReadToClose(fd);
    EXPECT_EQ(0u, busy.find("HTTP/1.1 503 Service Unavailable")) << busy;
    EXPECT_NE(std::string::npos, busy.find("Retry-After: 30\r\n")) << busy;
    close(fd);
    // Once they drain, pages are run again.
    close(slow);
    for (int i = 0; i < 1000 && server.AnswerBytes() > 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fd = test::ConnectLoopback(server.BoundPort(), 5);
    SendAll(fd, Request("/page-after"));
    EXPECT_NE(std::string::npos, ReadToClose(fd).find("answer /page-after"));
    close(fd);
    server.Stop();
    runner.join();
}

TEST(HttpServerStallTest, PagesThatWaitedForAnswersToDrainGoBeforeLaterOnes)
{
    // A page waits while a slow reader holds the answers past their bound.
    // The reader goes away in the same turn of the watching thread in which
    // a later page arrives (the thread was busy on the quick stage
    // meanwhile): the page that waited runs first.
    HttpServerOptions options;
    options.port = 0;
    options.quickStage = true;
    options.threads = 1;
    options.maxAnswerBytes = 1u << 20;
    options.headerTimeoutSeconds = 10;
    HttpServer server(options);
    Gate hold;
    std::atomic<bool> holding{false};
    std::mutex lock;
    std::vector<std::string> ran;
    server.SetHandler([&](ServerExchange& exchange) {
        const std::string& path = exchange.request.path;
        if (path == "/hold") {
            holding = true;
            hold.Wait();
        } else if (exchange.quickStage) {
            exchange.WantPage();
            return;
        } else {
            std::lock_guard<std::mutex> keep(lock);
            ran.push_back(path);
        }
        exchange.response.SetText(200, "text/plain", AnswerText(path));
    });
    ASSERT_TRUE(server.Bind());
    std::thread runner([&server] { server.Run(); });
    int slow = HoldAnswersPastTheirBound(server);
    ASSERT_GE(slow, 0);
    int first = test::ConnectLoopback(server.BoundPort(), 10);
    SendAll(first, Request("/page-first"));
    int later = test::ConnectLoopback(server.BoundPort(), 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int quick = test::ConnectLoopback(server.BoundPort(), 10);
    SendAll(quick, Request("/hold"));
    for (int i = 0; i < 1000 && !holding.load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(holding.load());
    // While the watching thread is on the quick stage: the reader resets its
    // connection and the later page comes.
    linger reset{1, 0};
    setsockopt(slow, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(slow);
    SendAll(later, Request("/page-later"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    hold.Open();
    EXPECT_NE(std::string::npos, ReadToClose(quick).find("answer /hold"));
    const std::string firstAnswer = ReadToClose(first);
    EXPECT_EQ(0u, firstAnswer.find("HTTP/1.1 200 OK")) << firstAnswer;
    EXPECT_NE(std::string::npos, ReadToClose(later).find("answer /page-later"));
    {
        std::lock_guard<std::mutex> keep(lock);
        EXPECT_EQ((std::vector<std::string>{"/page-large", "/page-first", "/page-later"}), ran);
    }
    close(quick);
    close(first);
    close(later);
    server.Stop();
    runner.join();
}

TEST(HttpServerStallTest, UnfinishedHeadsGiveWayToNewClients)
{
    // Every slot is held by a head that is never finished; the new client
    // is answered long before any head's time (ten seconds) runs out, and
    // the head begun first gave way to it. With a kept-alive idle
    // connection open, that one gives way first.
    HttpServerOptions options;
    options.maxConnections = 8;
    options.headerTimeoutSeconds = 10;
    options.idleTimeoutSeconds = 60;
    for (bool withIdle : {false, true}) {
        StallServer server(options);
        std::vector<int> partial;
        int idle = -1;
        for (int i = 0; i < options.maxConnections; i++) {
            if (withIdle && i == 3) {
                idle = server.Connect();
                SendAll(idle, "GET /idle HTTP/1.1\r\nHost: x\r\n\r\n");
                char buffer[4096];
                std::string answer;
                while (answer.find("answer /idle\n") == std::string::npos) {
                    ssize_t n = recv(idle, buffer, sizeof buffer, 0);
                    ASSERT_GT(n, 0);
                    answer.append(buffer, size_t(n));
                }
                continue;
            }
            partial.push_back(server.Connect(3));
            SendAll(partial.back(), i % 2 ? "GET /slow HTTP/1.1\r\nHost: x\r\nX-A: 1" : "GE");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        int fd = server.Connect(3);
        SendAll(fd, Request("/new"));
        bool closed = false;
        EXPECT_NE(std::string::npos, ReadToClose(fd, &closed).find("answer /new")) << "idle " << withIdle;
        EXPECT_TRUE(closed);
        close(fd);
        closed = false;
        ReadToClose(withIdle ? idle : partial[0], &closed);
        EXPECT_TRUE(closed) << "the connection that gave way, idle " << withIdle;
        if (withIdle) {
            char byte;
            EXPECT_EQ(-1, recv(partial[0], &byte, 1, MSG_DONTWAIT)) << "the oldest head stays";
        }
        for (int s : partial) close(s);
        if (idle >= 0) close(idle);
    }
}

// Processor time the thread has used, in seconds.
// The descriptors the process has open now.
int OpenDescriptors()
{
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return -1;
    while (readdir(folder)) count++;
    closedir(folder);
    return count;
}

double ThreadSeconds(std::thread& thread)
{
    clockid_t clock;
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) return -1;
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

TEST(HttpServerStallTest, NoDescriptorForANewConnectionRestsTheListener)
{
    HttpServerOptions options;
    StallServer server(options);
    // One answer first, so that the server runs with all its threads before
    // descriptors run out (a thread started then could not be checked by
    // the sanitizers, which open files of their own).
    const int openBefore = OpenDescriptors();
    const int warm = server.Connect();
    SendAll(warm, Request("/warm"));
    EXPECT_NE(std::string::npos, ReadToClose(warm).find("answer /warm"));
    close(warm);
    // The server's end of it closed too: no descriptor below the limit set
    // next is freed later (a connection taken then would be answered while
    // the sanitizers, which need descriptors of their own to check a call,
    // have none).
    for (int i = 0; i < 500 && OpenDescriptors() > openBefore; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_LE(OpenDescriptors(), openBefore);
    // Sockets made first; then the process may open no more descriptors,
    // so that the server's accept() fails while they wait to be taken.
    std::vector<int> clients;
    for (int i = 0; i < 4; i++) clients.push_back(NewClientSocket(5));
    rlimit before{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &before));
    int highest = dup(0);
    ASSERT_GE(highest, 0);
    close(highest);
    rlimit low = before;
    low.rlim_cur = rlim_t(highest);
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
    for (int fd : clients) EXPECT_TRUE(ConnectClient(fd, server.server->BoundPort()));
    for (int fd : clients) SendAll(fd, Request("/waiting"));
    // A second with the connections waiting: the watching thread rests
    // instead of trying accept() again and again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double start = ThreadSeconds(server.runner);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double used = ThreadSeconds(server.runner) - start;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &before));
    EXPECT_LT(used, 0.5) << "the watching thread spun on accept()";
    {
        std::lock_guard<std::mutex> hold(server.lock);
        ASSERT_EQ(1u, server.notices.size());
        EXPECT_NE(std::string::npos, server.notices[0].find("no descriptor for a new connection")) << server.notices[0];
    }
    // With descriptors again, the waiting clients are answered.
    for (int fd : clients) {
        EXPECT_NE(std::string::npos, ReadToClose(fd).find("answer /waiting"));
        close(fd);
    }
}

}  // namespace
