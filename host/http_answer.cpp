/*
 * Builds the raw bytes of an HTTP/1.1 answer from an HttpAnswer: the status line, the page's
 * headers filtered one by one, a Date when the page gave none, then Content-Type, Content-Length
 * and Connection written by the server itself, the blank line and, when wanted, the body.
 * HttpTextAnswerBytes fills an HttpAnswer for a plain-text error and passes it through the same
 * path.
 */
#include "host/http_answer.h"

#include <ctime>

#include "host/host_text.h"
#include "host/http_date.h"
#include "host/http_request_parser.h"

namespace Korvane {

namespace {

// A CR or LF in a value would end the header line early and start a new one, and a zero byte
// cannot travel in a header, so any value holding one is refused.
bool IsHeaderValue(const std::string& value)
{
    for (unsigned char c : value)
        if (c == '\r' || c == '\n' || c == 0) return false;
    return true;
}

}  // namespace

// Only the codes listed here get their phrase; any other status still gets its number in the
// status line, followed by "Unknown".
const char* HttpReasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

std::string HttpAnswerBytes(const HttpAnswer& answer, bool withBody, bool close, bool keepAlive10)
{
    // A static empty string gives the body reference something to bind to when the answer has no
    // body pointer.
    static const std::string kEmpty;
    const std::string& body = answer.body ? *answer.body : kEmpty;
    // The stated size is the file length when one is set, else the byte count of the in-memory
    // body; for example, a 12-byte body gives "12".
    const std::string size = std::to_string(answer.fileLength >= 0 ? (unsigned long long)answer.fileLength
                                                                   : (unsigned long long)body.size());
    // A 304 gets no Content-Length at all, neither the page's nor the server's.
    const bool statesLength = answer.status != 304;
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + HttpReasonPhrase(answer.status) + "\r\n";
    bool lengthWritten = false, dated = false;
    for (const auto& header : answer.headers) {
        // Headers whose name is no token or whose value fails IsHeaderValue are dropped silently
        // rather than refused.
        if (!IsHttpToken(header.first) || !IsHeaderValue(header.second)) continue;
        if (AsciiEqualInsensitive(header.first, "Date")) dated = true;
        if (AsciiEqualInsensitive(header.first, "Content-Length")) {
            // The page's Content-Length survives only once, only when its text equals the size
            // string exactly (so "012" for 12 is dropped), and never on a 304; otherwise the
            // server writes its own below.
            if (lengthWritten || header.second != size || !statesLength) continue;
            lengthWritten = true;
        } else if (AsciiEqualInsensitive(header.first, "Transfer-Encoding") ||
                   AsciiEqualInsensitive(header.first, "Connection") ||
                   AsciiEqualInsensitive(header.first, "Content-Type")) {
            // These three are written by the server from its own state, so the page's copies are
            // skipped to avoid a second, conflicting value.
            continue;
        }
        head += header.first + ": " + header.second + "\r\n";
    }
    // Every answer is dated (a file's answer brings its own Date).
    if (!dated) head += "Date: " + HttpDateText(int64_t(std::time(nullptr))) + "\r\n";
    // Content-Type comes only from the contentType field, and only when it holds no line end or
    // zero byte.
    if (!answer.contentType.empty() && IsHeaderValue(answer.contentType))
        head += "Content-Type: " + answer.contentType + "\r\n";
    // When the page's length was dropped or absent, the computed one is written, even without a
    // body.
    if (!lengthWritten && statesLength) head += "Content-Length: " + size + "\r\n";
    // close takes precedence: when both flags are set, only "Connection: close" is written.
    if (close) {
        head += "Connection: close\r\n";
    } else if (keepAlive10) {
        head += "Connection: keep-alive\r\n";
    }
    head += "\r\n";
    // The body is appended only for a requested body, an in-memory body and a status other than
    // 304; a file body is sent by the caller after these head bytes.
    if (withBody && answer.fileLength < 0 && statesLength) head += body;
    return head;
}

// The text is pointed to, not copied, so it must outlive the call, which it does since the bytes
// are built before returning.
std::string HttpTextAnswerBytes(int status, const std::string& text,
                                const std::vector<std::pair<std::string, std::string>>& headers)
{
    HttpAnswer answer;
    answer.status = status;
    answer.contentType = "text/plain";
    answer.headers = headers;
    answer.body = &text;
    // A text answer always asks the client to close the connection and always carries its body.
    return HttpAnswerBytes(answer, true, true, false);
}

}  // namespace Korvane
