// Reads HTTP/1.0 and 1.1 requests from the bytes of a connection, as they
// arrive: the request line, the header fields, and a body framed by
// Content-Length or by chunked transfer coding (trailer fields read and
// dropped). Every part is bounded: the head (request line, fields and a
// chunked body's trailers) by maxHeadBytes, the body by maxBodyBytes, the
// number of fields by maxFields. A request that breaks a rule or a bound
// ends in an error with the status to answer (400, 413, 414, 431, 501, 505).
// Every line of a request ends as its request line does (CR LF, or a bare
// line feed throughout); a line feed or carriage return of the other kind,
// a folded field, an HTTP/1.1 request without Host and a request with two
// Host fields are refused with 400, so that no peer in front of the server
// reads the fields otherwise.
//
// Feed gives the parser bytes and tells how many it took: it stops right
// after a complete request, so that the bytes of a pipelined next request
// stay with the caller. After a complete request or an error, Reset starts
// the next one. A body's storage grows with the bytes that arrive, never
// with the length a head announces; HeldBytes tells what the request holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Korvane {

struct HttpRequestLimits {
    size_t maxHeadBytes = 16u << 10;
    size_t maxBodyBytes = 8u << 20;
    size_t maxFields = 100;
};

struct ParsedHttpRequest {
    std::string method;
    std::string target;   // as sent
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;              // the body, chunks joined
    bool keepAlive = false;        // the client keeps the connection for another request
    bool expectsContinue = false;  // "Expect: 100-continue" with a body to come
};

class HttpRequestParser {
public:
    enum class State {
        kIdle,      // no byte of a request yet
        kHead,      // in the request line or the fields
        kBody,      // the head is read; the body is coming
        kComplete,  // a whole request: Request() holds it
        kFailed,    // ErrorStatus() and ErrorText() tell what to answer
    };

    explicit HttpRequestParser(HttpRequestLimits limits = HttpRequestLimits()) : limits(limits) {}

    // Takes bytes until the request is complete, fails, or the bytes run
    // out; returns how many were taken. In kComplete and kFailed nothing is
    // taken.
    size_t Feed(const char* data, size_t size);
    void Reset();

    State GetState() const { return state; }
    // True once the head is read (also in kComplete).
    bool HeadRead() const { return state == State::kBody || state == State::kComplete; }
    // Bytes the request holds: its head (and trailers) as read, and the
    // storage of its body.
    size_t HeldBytes() const;
    // Body bytes still to come: known for a body of a Content-Length (0
    // once whole), UINT64_MAX for a chunked one.
    uint64_t BodyBytesOwed() const
    {
        return state == State::kBody && bodyStage != BodyStage::kLength ? UINT64_MAX : uint64_t(remaining);
    }
    const ParsedHttpRequest& Request() const { return request; }
    ParsedHttpRequest& Request() { return request; }
    int ErrorStatus() const { return errorStatus; }
    const std::string& ErrorText() const { return errorText; }

private:
    enum class BodyStage { kLength, kChunkSize, kChunkData, kChunkEnd, kTrailers };
    // How the request's lines end, set by its request line.
    enum class LineEnding { kUnknown, kCrLf, kLf };

    void Fail(int status, const std::string& text);
    // One line of the head (without its line end).
    void HeadLine(const std::string& line);
    void RequestLine(const std::string& line);
    void FieldLine(const std::string& line);
    // The fields are read: decides the body's framing.
    void HeadDone();
    void ChunkSizeLine(const std::string& line);
    // Adds bytes to the body, its storage grown by doubling up to what the
    // body may still come to.
    void AppendBody(const char* data, size_t size);
    // Collects bytes up to a line feed into line; true when a line is whole.
    bool TakeLine(const char* data, size_t size, size_t* used);

    HttpRequestLimits limits;
    State state = State::kIdle;
    ParsedHttpRequest request;
    int errorStatus = 0;
    std::string errorText;

    std::string line;      // the line being collected
    size_t headBytes = 0;  // bytes of head and trailers so far
    bool requestLineRead = false;
    BodyStage bodyStage = BodyStage::kLength;
    size_t remaining = 0;  // body bytes (or chunk bytes) still to come
    LineEnding lineEnding = LineEnding::kUnknown;
};

// The target's path decoded ("%xx" becomes the byte, '+' stays): false
// when it holds a zero byte.
bool DecodeTargetPath(const std::string& path, std::string* decoded);

// True for a token of HTTP (a method, a field name): letters, digits and
// !#$%&'*+-.^_`|~, at least one.
bool IsHttpToken(const std::string& text);

}  // namespace Korvane
