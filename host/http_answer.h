// The bytes of an HTTP answer as the server writes them: the status line, the
// page's headers (those that would break the connection's framing left out),
// Content-Type, Content-Length and Connection, then the body.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Korvane {

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;  // the page's, in order
    const std::string* body = nullptr;                         // null: empty
    // >= 0: the body is that many bytes of a file, sent after the head.
    long long fileLength = -1;
};

// "OK" for 200 and so on; "Unknown" for a code without a phrase here.
const char* HttpReasonPhrase(int status);

// The whole answer. A page's Content-Length is kept (as spelled) only when it
// is the body's true size, else the true one is written; Transfer-Encoding,
// Connection and Content-Type of the page are left out, and so is any header
// whose name is no token or whose value holds a line end or a zero byte.
// Without a body (a HEAD request) the length still tells the body's size;
// a 304 has no length (it tells nothing of a body). With a file length only
// the head is made.
// Every answer carries a Date (the page's own, else the time now).
// close: "Connection: close"; keepAlive10: "Connection: keep-alive" for an
// HTTP/1.0 client that keeps the connection.
std::string HttpAnswerBytes(const HttpAnswer& answer, bool withBody, bool close, bool keepAlive10);

// A short text answer (an error of the connection), closing it.
std::string HttpTextAnswerBytes(int status, const std::string& text,
                                const std::vector<std::pair<std::string, std::string>>& headers = {});

}  // namespace Korvane
