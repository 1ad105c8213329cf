// One TCP connection of the HTTP client over a non-blocking POSIX socket:
// every wait is a poll bounded by the time-out without progress and by the
// download's deadline (both on the monotonic clock).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/http_response.h"

// Milliseconds of the monotonic clock.
uint64_t HTTPNowMs();

class HTTPConnection : public HTTPByteSource {
public:
    // timeoutMs: a step fails when no byte moves for that long; deadlineMs:
    // the monotonic time (HTTPNowMs) at which every step fails; stopAt (when
    // given): one another thread may set to end the steps earlier, looked
    // at every tenth of a second while a step waits.
    HTTPConnection(uint32_t timeoutMs, uint64_t deadlineMs, const std::atomic<uint64_t>* stopAt = nullptr);
    ~HTTPConnection() override;
    HTTPConnection(const HTTPConnection&) = delete;
    HTTPConnection& operator=(const HTTPConnection&) = delete;

    // Resolves the host (an IPv6 literal may keep its brackets) and connects
    // to the first address that answers. 1, or HTTP_ERROR_RESOLVE - e,
    // HTTP_ERROR_SOCKET - e, HTTP_ERROR_NONBLOCKING - e, HTTP_ERROR_CONNECT.
    int Connect(const char* host, int port);
    // 1 when every byte was sent; 0 on failure or time-out.
    int SendAll(const char* bytes, size_t size);
    int Receive(uint8_t* buffer, int size) override;
    void Close();

private:
    // Waits for the events; 1 ready, 0 timed out, -1 failed.
    int Wait(short events, uint64_t started);
    int ConnectAddress(const void* address, uint32_t length, int family);
    // The time at which every step fails: the deadline, or the stop if sooner.
    uint64_t Deadline() const;

    int fd;
    uint32_t timeoutms;
    uint64_t deadlinems;
    const std::atomic<uint64_t>* stopat;
};
