// The HTTP client's connection: name resolution, non-blocking connect with
// poll and SO_ERROR, sending with MSG_NOSIGNAL, receiving with time-outs.
#include "engine/http_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/http_client.h"

// Returns 0 when the clock cannot be read. Otherwise, for example, 5 s and 250,000,000 ns give
// 5,250 ms; the monotonic clock does not jump when the wall clock is set.
uint64_t HTTPNowMs()
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

HTTPConnection::HTTPConnection(uint32_t timeoutMs, uint64_t deadlineMs, const std::atomic<uint64_t>* stopAt)
    : fd(-1), timeoutms(timeoutMs), deadlinems(deadlineMs), stopat(stopAt)
{
}

uint64_t HTTPConnection::Deadline() const
{
    const uint64_t stop = stopat ? stopat->load(std::memory_order_relaxed) : 0;
    // A stop of 0 means none is set. With a deadline of 9,000 and a stop of 7,000 the result is
    // 7,000; with a stop of 0 it stays 9,000.
    return stop && stop < deadlinems ? stop : deadlinems;
}

HTTPConnection::~HTTPConnection() { Close(); }

void HTTPConnection::Close()
{
    // Resetting fd to -1 lets Close run again, from the destructor or the next ConnectAddress,
    // without closing a descriptor twice.
    if (fd >= 0) close(fd);
    fd = -1;
}

int HTTPConnection::Wait(short events, uint64_t started)
{
    for (;;) {
        const uint64_t now = HTTPNowMs();
        // The time-out counts from started, which SendAll moves forward after each byte sent, so
        // it bounds a stall, not the whole transfer.
        uint64_t until = started + timeoutms;
        const uint64_t deadline = Deadline();
        if (until > deadline) until = deadline;
        if (now >= until) return 0;
        // A stop another thread may set is looked at every tenth of a second.
        const uint64_t slice = stopat ? 100 : 60000;
        uint64_t left = until - now;
        struct pollfd p = {fd, events, 0};
        // With a stop pointer and 250 ms left, poll waits 100 ms, then the loop reads the stop
        // again.
        int n = poll(&p, 1, left > slice ? int(slice) : int(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) continue;  // the loop decides whether the time is up
        // POLLERR and POLLHUP still return 1, so the following getsockopt, send or recv reports
        // the actual error.
        if (p.revents & POLLNVAL) return -1;
        return 1;
    }
}

int HTTPConnection::ConnectAddress(const void* address, uint32_t length, int family)
{
    // Closing first lets Connect reuse this object for each address it tries.
    Close();
    fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The errno is subtracted from the error base, so callers get both the kind of failure and its
    // cause.
    if (fd < 0) return HTTP_ERROR_SOCKET - errno;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        int e = errno;
        Close();
        return HTTP_ERROR_NONBLOCKING - e;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    const uint64_t started = HTTPNowMs();
    // A connect can finish at once; otherwise EINPROGRESS (or EINTR) means it continues in the
    // background.
    if (connect(fd, static_cast<const struct sockaddr*>(address), socklen_t(length)) == 0) return 1;
    if (errno != EINPROGRESS && errno != EINTR) {
        Close();
        return HTTP_ERROR_CONNECT;
    }
    if (Wait(POLLOUT, started) != 1) {
        Close();
        return HTTP_ERROR_CONNECT;
    }
    int error = 0;
    socklen_t size = sizeof(error);
    // A writable socket only means the attempt ended; SO_ERROR tells whether it succeeded.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        Close();
        return HTTP_ERROR_CONNECT;
    }
    return 1;
}

int HTTPConnection::Connect(const char* host, int port)
{
    // An IPv6 literal is resolved without its brackets.
    char name[HTTPTarget::kHostBytes];
    size_t n = std::strlen(host);
    if (n >= sizeof(name)) return HTTP_ERROR_URL;
    // For example "[::1]" (5 bytes) becomes "::1", which is 3 bytes and a terminator.
    if (n >= 2 && host[0] == '[' && host[n - 1] == ']') {
        std::memcpy(name, host + 1, n - 2);
        name[n - 2] = 0;
    } else {
        std::memcpy(name, host, n + 1);
    }
    char service[8];
    std::snprintf(service, sizeof(service), "%d", port);
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    struct addrinfo* list = nullptr;
    // Dotted numbers need no look-up; names go to the system's resolver.
    hints.ai_flags |= AI_NUMERICHOST;
    // The first call accepts only a numeric address, so a literal never reaches the resolver.
    int e = getaddrinfo(name, service, &hints, &list);
    if (e != 0) {
        hints.ai_flags &= ~AI_NUMERICHOST;
        e = getaddrinfo(name, service, &hints, &list);
    }
    if (e != 0 || !list) {
        if (list) freeaddrinfo(list);
        // Some getaddrinfo codes are negative, so the absolute value is subtracted.
        return HTTP_ERROR_RESOLVE - (e < 0 ? -e : e);
    }
    int result = HTTP_ERROR_CONNECT;
    for (struct addrinfo* a = list; a; a = a->ai_next) {
        result = ConnectAddress(a->ai_addr, uint32_t(a->ai_addrlen), a->ai_family);
        // The loop stops at the first success or once the deadline has passed. The result is the
        // last address's error.
        if (result == 1 || HTTPNowMs() >= Deadline()) break;
    }
    freeaddrinfo(list);
    return result;
}

int HTTPConnection::SendAll(const char* bytes, size_t size)
{
    if (fd < 0) return 0;
    size_t sent = 0;
    uint64_t started = HTTPNowMs();
    while (sent < size) {
        if (HTTPNowMs() >= Deadline()) return 0;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a SIGPIPE.
        ssize_t n = send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            started = HTTPNowMs();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Wait(POLLOUT, started) != 1) return 0;
            continue;
        }
        // A send returning 0, or any other error, fails the whole send.
        return 0;
    }
    return 1;
}

int HTTPConnection::Receive(uint8_t* buffer, int size)
{
    if (fd < 0 || size <= 0) return -1;
    const uint64_t started = HTTPNowMs();
    for (;;) {
        // A peer that always has bytes ready still ends at the deadline.
        if (HTTPNowMs() >= Deadline()) return -1;
        ssize_t n = recv(fd, buffer, size_t(size), 0);
        // A 0 is returned as is and means the peer closed the connection.
        if (n >= 0) return int(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (Wait(POLLIN, started) != 1) return -1;
    }
}
