// Plain-socket clients of the HTTP server's tests, so that the bytes on the
// wire are what is checked, and a gate that holds pages until opened.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace Korvane {
namespace test {

// A socket not yet connected, whose reads give up after the given time.
inline int NewClientSocket(int receiveSeconds)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    timeval timeout{receiveSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

inline bool ConnectClient(int fd, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A connection to the port on the loopback address whose reads give up after
// the given time.
inline int ConnectLoopback(int port, int receiveSeconds)
{
    int fd = NewClientSocket(receiveSeconds);
    EXPECT_TRUE(ConnectClient(fd, port));
    return fd;
}

// A connection to the port on the loopback address from another loopback
// address ("127.0.0.2"), as a client of another machine would be; a receive
// buffer of that many bytes (0: the system's) makes a slow reader, whose
// answer waits in the server's socket.
inline int ConnectFrom(const char* source, int port, int receiveSeconds, int receiveBuffer = 0)
{
    int fd = NewClientSocket(receiveSeconds);
    if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    EXPECT_EQ(1, inet_pton(AF_INET, source, &from.sin_addr));
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from));
    EXPECT_TRUE(ConnectClient(fd, port));
    return fd;
}

// A slow reader on the loopback address.
inline int ConnectSlowReader(int port, int receiveSeconds = 5)
{
    return ConnectFrom("127.0.0.1", port, receiveSeconds, 4096);
}

// A GET of the path on a connection closed after its answer.
inline std::string ClosingGet(const std::string& path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

inline void SendAll(int fd, const std::string& bytes)
{
    EXPECT_EQ(ssize_t(bytes.size()), send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

// Reads until the connection closes (or the receive time runs out: then
// *closed is false).
inline std::string ReadToClose(int fd, bool* closed = nullptr)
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

// Holds pages until opened.
class Gate {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return open; });
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            open = true;
        }
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
};

}  // namespace test
}  // namespace Korvane
