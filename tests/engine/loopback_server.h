// A scripted HTTP server for the client's tests: it listens on a free
// loopback port (chosen by the system), takes one connection at a time on a
// thread of its own, reads the request up to its empty line and hands the
// connection to the test's handler, which writes whatever answer the test
// needs: a normal one, a broken one, or none at all (a stalling server waits
// until the client gives up or the server stops).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackConnection {
public:
    LoopbackConnection(int fd, int wake) : fd(fd), wake(wake) {}

    // The request as received: everything up to and including the empty
    // line (or what came before the client stopped).
    std::string request;

    // Sends all bytes; false once the client is gone or the server stops.
    bool Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            struct pollfd p[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
            if (poll(p, 2, 5000) <= 0 || (p[1].revents & POLLIN)) return false;
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    // Waits up to ms milliseconds; false when the client closed the
    // connection or the server stops meanwhile.
    bool Pause(int ms)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                        .count());
            if (left <= 0) return true;
            struct pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            int n = poll(p, 2, left);
            if (n < 0) return false;
            if (n == 0) return true;
            if (p[1].revents & POLLIN) return false;
            char byte;
            if (recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) return false;
        }
    }

    // Sends nothing more until the client closes or the server stops.
    void Stall()
    {
        while (Pause(1000)) {
        }
    }

private:
    int fd;
    int wake;
};

class LoopbackServer {
public:
    using Handler = std::function<void(LoopbackConnection&)>;

    explicit LoopbackServer(Handler handler) : handler(std::move(handler))
    {
        if (pipe(wake) != 0) return;
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        thread = std::thread([this] { Run(); });
    }

    ~LoopbackServer()
    {
        if (wake[1] >= 0 && write(wake[1], "x", 1) != 1) {
        }
        if (thread.joinable()) thread.join();
        if (listener >= 0) close(listener);
        for (int fd : wake)
            if (fd >= 0) close(fd);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::u16string Url(const std::string& path) const
    {
        std::string url = Base() + path;
        return std::u16string(url.begin(), url.end());
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    size_t Connections()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    }

private:
    void Run()
    {
        for (;;) {
            struct pollfd p[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0) continue;
            if (p[1].revents & POLLIN) return;
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            LoopbackConnection connection(fd, wake[0]);
            ReadRequest(fd, &connection.request);
            {
                std::lock_guard<std::mutex> lock(mutex);
                requests.push_back(connection.request);
            }
            handler(connection);
            close(fd);
        }
    }

    void ReadRequest(int fd, std::string* request)
    {
        while (request->find("\r\n\r\n") == std::string::npos && request->size() < 65536) {
            struct pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(p, 2, 5000) <= 0 || (p[1].revents & POLLIN)) return;
            char buffer[4096];
            ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) return;
            request->append(buffer, size_t(n));
        }
    }

    Handler handler;
    int listener = -1;
    int wake[2] = {-1, -1};
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> requests;
};

// A whole answer with a Content-Length.
inline std::string HttpAnswer(const std::string& body, const std::string& status = "200 OK",
                              const std::string& headers = "")
{
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" +
           body;
}
