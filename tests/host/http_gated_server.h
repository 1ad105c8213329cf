// A server for the HTTP server's tests whose "/page..." paths are pages
// (left to a page worker by the quick stage, held until the gate opens),
// whose "/file" is the file named at its making (when one is), and whose
// other paths are answered on whichever stage they come to; it counts the
// requests its handler ran on each stage, and keeps what the server told.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/http_server.h"
#include "tests/host/http_test_client.h"

namespace Korvane {
namespace test {

class GatedServer {
public:
    explicit GatedServer(HttpServerOptions options, std::string file = std::string()) : file(std::move(file))
    {
        options.port = 0;
        server.reset(new HttpServer(options));
        server->SetHandler([this](ServerExchange& exchange) {
            const std::string& path = exchange.request.path;
            if (path.rfind("/page", 0) == 0) {
                if (exchange.quickStage) {
                    exchange.WantPage();
                    return;
                }
                pages++;
                gate.Wait();
            } else {
                quick++;
            }
            if (path == "/file" && !this->file.empty() && exchange.response.TransmitFile(this->file, -1)) return;
            exchange.response.SetText(200, "text/plain", "answer " + path + "\n");
        });
        server->SetNotice([this](const std::string& text) {
            std::lock_guard<std::mutex> hold(lock);
            notices.push_back(text);
        });
        EXPECT_TRUE(server->Bind());
        runner = std::thread([this] { server->Run(); });
    }
    ~GatedServer()
    {
        gate.Open();
        server->Stop();
        runner.join();
    }
    int Port() const { return server->BoundPort(); }
    int Connect(int receiveSeconds = 5) { return ConnectLoopback(server->BoundPort(), receiveSeconds); }
    // True once the count reaches the number (false after ten seconds).
    static bool Reaches(const std::atomic<int>& count, int number)
    {
        for (int i = 0; i < 1000 && count.load() < number; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return count.load() >= number;
    }

    const std::string file;
    Gate gate;
    std::atomic<int> pages{0};
    std::atomic<int> quick{0};
    std::mutex lock;
    std::vector<std::string> notices;
    std::unique_ptr<HttpServer> server;
    std::thread runner;
};

}  // namespace test
}  // namespace Korvane
