// The HTTP server's connection slots against clients that would take them
// all: a burst of clients to a full server (none lost: a connection just
// taken never gives way to the next), one address holding its share with
// slow heads, slow bodies or slow readers while a client of another address
// is answered, and transfers too slow for the least rate, which end and free
// their slot.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/connection_slots.h"
#include "host/http_server.h"
#include "tests/host/http_gated_server.h"
#include "tests/host/http_test_client.h"

using namespace Korvane;

namespace {

using test::ClosingGet;
using test::ConnectFrom;
using test::ConnectLoopback;
using test::ReadToClose;
using test::SendAll;

// A large file, sparse, for clients that read it slowly or not at all.
class LargeFile {
public:
    LargeFile()
    {
        char name[] = "/tmp/korvanix-slots-XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(0, ftruncate(fd, 64 << 20));
        close(fd);
        path = name;
    }
    ~LargeFile() { unlink(path.c_str()); }
    std::string path;
};

// The gated server, on the quick stage, with the large file as "/file".
class SlotServer {
public:
    explicit SlotServer(HttpServerOptions options) : gated(QuickStage(options), file.path) {}
    int Port() const { return gated.Port(); }

    LargeFile file;
    test::GatedServer gated;

private:
    static HttpServerOptions QuickStage(HttpServerOptions options)
    {
        options.quickStage = true;
        return options;
    }
};

TEST(HttpServerSlotsTest, ABurstOfClientsToAFullServerLosesNone)
{
    // Seven slots held by pages (two run, five wait for a worker), one free:
    // fifty clients arrive at once and each is answered in its turn.
    HttpServerOptions options;
    options.maxConnections = 8;
    options.threads = 2;
    SlotServer server(options);
    std::vector<int> pages;
    for (int i = 0; i < 7; i++) {
        pages.push_back(ConnectLoopback(server.Port(), 30));
        SendAll(pages.back(), ClosingGet("/page" + std::to_string(i)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<int> burst;
    for (int i = 0; i < 50; i++) {
        burst.push_back(ConnectLoopback(server.Port(), 10));
        SendAll(burst.back(), ClosingGet("/quick" + std::to_string(i)));
    }
    int answered = 0;
    for (size_t i = 0; i < burst.size(); i++) {
        if (ReadToClose(burst[i]).find("answer /quick" + std::to_string(i) + "\n") != std::string::npos) answered++;
        close(burst[i]);
    }
    EXPECT_EQ(50, answered);
    server.gated.gate.Open();
    for (size_t i = 0; i < pages.size(); i++) {
        EXPECT_NE(std::string::npos, ReadToClose(pages[i]).find("answer /page" + std::to_string(i)));
        close(pages[i]);
    }
}

struct HoldCase {
    const char* name;
    std::string bytes;  // what each connection of the holding address sends
    bool reads;         // a slow reader of the large file
};

TEST(HttpServerSlotsTest, OneAddressHoldsOnlyItsShareWhateverItsConnectionsDo)
{
    const HoldCase cases[] = {
        {"slow heads", "GET /quick HTTP/1.1\r\nHost: x\r\nX-Slow: a", false},
        {"slow bodies", "POST /quick HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nx", false},
        {"slow readers", "GET /file HTTP/1.1\r\nHost: x\r\n\r\n", true},
    };
    for (const HoldCase& c : cases) {
        // Sixteen slots, four for each address; no least rate, so that the
        // share alone keeps the other slots free.
        HttpServerOptions options;
        options.maxConnections = 16;
        options.maxConnectionsPerAddress = 4;
        SlotServer server(options);
        std::vector<int> holders;
        for (int i = 0; i < options.maxConnections; i++) {
            holders.push_back(ConnectFrom("127.0.0.2", server.Port(), 5, c.reads ? 4096 : 0));
            SendAll(holders.back(), c.bytes);
        }
        // The client of another address is answered at once (its wait would
        // otherwise last until a holder's time runs out).
        int other = ConnectFrom("127.0.0.3", server.Port(), 5);
        SendAll(other, ClosingGet("/other"));
        bool closed = false;
        EXPECT_NE(std::string::npos, ReadToClose(other, &closed).find("answer /other")) << c.name;
        EXPECT_TRUE(closed) << c.name;
        close(other);
        // Those past the share were closed as soon as they were taken (and
        // reset, since what they sent was never read).
        int refused = 0;
        for (int fd : holders) {
            char byte;
            const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) refused++;
        }
        EXPECT_EQ(options.maxConnections - options.maxConnectionsPerAddress, refused) << c.name;
        for (int fd : holders) close(fd);
    }
}

TEST(HttpServerSlotsTest, AddressesHoldingManySlotsGiveWayToOnesHoldingFew)
{
    const HoldCase cases[] = {
        {"slow bodies", "POST /quick HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nx", false},
        {"slow readers", "GET /file HTTP/1.1\r\nHost: x\r\n\r\n", true},
    };
    for (const HoldCase& c : cases) {
        // Two addresses take every slot with transfers that move (no least
        // rate judges them); a third address is answered once they have been
        // held a while, in the place of one of theirs.
        HttpServerOptions options;
        options.maxConnections = 8;
        options.maxConnectionsPerAddress = 4;
        SlotServer server(options);
        std::vector<int> holders;
        for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
            for (int i = 0; i < options.maxConnectionsPerAddress; i++) {
                holders.push_back(ConnectFrom(address, server.Port(), 5, c.reads ? 4096 : 0));
                SendAll(holders.back(), c.bytes);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kTransferHoldMs + 200));
        int other = ConnectFrom("127.0.0.4", server.Port(), 10);
        SendAll(other, ClosingGet("/other"));
        EXPECT_NE(std::string::npos, ReadToClose(other).find("answer /other")) << c.name;
        close(other);
        for (int fd : holders) close(fd);
    }
}

// Reads a byte every 100 ms until the connection ends (or the flag says
// stop).
std::thread ReadSlowly(int fd, const std::atomic<bool>& stop)
{
    return std::thread([fd, &stop] {
        char byte;
        while (!stop.load()) {
            ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

TEST(HttpServerSlotsTest, TransfersTooSlowEndAndFreeTheirSlot)
{
    // One slot: a body trickling a byte every 100 ms, or a client taking a
    // large file a byte every 100 ms (its write time would run anew with
    // each of its acknowledgements), holds it only until a window of its
    // rate has passed; the next client, waiting in the listen queue, is
    // answered then, long before the body's or the answer's time (30 s).
    HttpServerOptions options;
    options.maxConnections = 1;
    options.minRate = 1024;
    options.rateWindowMs = 500;
    options.bodyTimeoutSeconds = 30;
    options.writeTimeoutSeconds = 30;
    for (bool body : {true, false}) {
        SlotServer server(options);
        std::atomic<bool> stop{false};
        int slow = body ? ConnectLoopback(server.Port(), 10) : test::ConnectSlowReader(server.Port(), 10);
        std::thread reader;
        std::string answer;
        if (body) {
            SendAll(slow, "POST /quick HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
            reader = std::thread([slow, &stop, &answer] {
                for (int i = 0; i < 200 && !stop.load(); i++) {
                    if (send(slow, "x", 1, MSG_NOSIGNAL) != 1) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        } else {
            SendAll(slow, ClosingGet("/file"));
            reader = ReadSlowly(slow, stop);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int next = ConnectLoopback(server.Port(), 10);
        SendAll(next, ClosingGet("/next"));
        EXPECT_NE(std::string::npos, ReadToClose(next).find("answer /next")) << (body ? "body" : "file");
        close(next);
        stop.store(true);
        reader.join();
        if (body) {
            answer = ReadToClose(slow);
            EXPECT_NE(std::string::npos, answer.find("HTTP/1.1 408")) << answer;
            EXPECT_NE(std::string::npos, answer.find("too slowly")) << answer;
        }
        close(slow);
    }
}

TEST(HttpServerSlotsTest, TransfersFastEnoughAreNotEnded)
{
    HttpServerOptions options;
    options.minRate = 1024;
    options.rateWindowMs = 200;
    SlotServer server(options);
    // A body of 1 MiB, and the whole large file, taken as they come.
    const std::string body(1 << 20, 'b');
    int fd = ConnectLoopback(server.Port(), 10);
    SendAll(fd, "POST /quick HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_NE(std::string::npos, ReadToClose(fd).find("answer /quick"));
    close(fd);
    fd = ConnectLoopback(server.Port(), 10);
    SendAll(fd, ClosingGet("/file"));
    bool closed = false;
    const std::string answer = ReadToClose(fd, &closed);
    EXPECT_TRUE(closed);
    const size_t head = answer.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, head);
    EXPECT_EQ(size_t(64 << 20), answer.size() - head - 4);
    close(fd);
}

}  // namespace
