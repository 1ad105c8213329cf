// The server's side of a kept-alive connection sends without Nagle's delay:
// an answer is written as head and body, and with the delay on, the body of
// every answer after the first waited for the client's delayed acknowledgement
// (about 40 ms), so a loaded server answered some 25 requests a second per
// connection. The test finds the server's own socket of the connection in
// this process and reads its TCP_NODELAY option.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "host/http_server.h"

using namespace Korvane;

namespace {

int LocalPort(int fd)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
    if (address.sin_family != AF_INET) return -1;
    return ntohs(address.sin_port);
}

int PeerPort(int fd)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
    if (address.sin_family != AF_INET) return -1;
    return ntohs(address.sin_port);
}

// The descriptor of this process whose connection goes from the local port to
// the peer port; -1 when there is none.
int FindConnection(int localPort, int peerPort)
{
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return -1;
    int found = -1;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        int fd = std::atoi(entry->d_name);
        if (fd == dirfd(folder)) continue;
        if (LocalPort(fd) == localPort && PeerPort(fd) == peerPort) {
            found = fd;
            break;
        }
    }
    closedir(folder);
    return found;
}

TEST(HttpServerNoDelayTest, KeptAliveConnectionSendsWithoutNagleDelay)
{
    HttpServerOptions options;
    options.port = 0;
    options.threads = 1;
    HttpServer server(options);
    server.SetHandler([](ServerExchange& exchange) { exchange.response.SetText(200, "text/plain", "answer\n"); });
    ASSERT_TRUE(server.Bind());
    std::thread runner([&server] { server.Run(); });

    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    timeval timeout{5, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server.BoundPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address));

    // One whole answer, so the server holds the connection open for the next.
    std::string request = "GET /page HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ASSERT_EQ(ssize_t(request.size()), send(client, request.data(), request.size(), MSG_NOSIGNAL));
    std::string answer;
    char buffer[1024];
    while (answer.find("answer\n") == std::string::npos) {
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, size_t(n));
    }
    EXPECT_NE(std::string::npos, answer.find("HTTP/1.1 200"));

    int serverSide = FindConnection(server.BoundPort(), LocalPort(client));
    ASSERT_GE(serverSide, 0) << "the server's socket of the connection was not found";
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(0, getsockopt(serverSide, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size));
    EXPECT_NE(0, noDelay);

    close(client);
    server.Stop();
    runner.join();
}

}  // namespace
