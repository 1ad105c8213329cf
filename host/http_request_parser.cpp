/*
 * Incrementally parses one HTTP/1.x request from bytes arriving in pieces of any size. Feed drives
 * a state machine: while idle or in the head, TakeLine collects whole lines and HeadLine
 * dispatches them to RequestLine and FieldLine until an empty line calls HeadDone, which validates
 * the framing headers and chooses a fixed-length, chunked or empty body; in the body, chunk-size,
 * chunk-end and trailer lines again go through TakeLine. Errors go through Fail, which freezes the
 * parser with a status and text; Reset brings it back to idle for the next request on the
 * connection.
 */
#include "host/http_request_parser.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "host/host_text.h"
#include "host/url_encoding.h"

namespace Korvane {

namespace {

// Longest chunk-size line (the size and its extensions).
constexpr size_t kMaxChunkLine = 1024;

// Letters, digits and the listed symbols make up an HTTP token; the zero test keeps strchr from
// matching the string's own terminator.
bool IsTokenChar(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Gives -1 for any non-hex character, which ends the digit loop of ChunkSizeLine.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only spaces and tabs are trimmed, the blanks allowed around header values and list elements.
std::string TrimBlanks(const std::string& text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) start++;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) end--;
    return text.substr(start, end - start);
}

// The comma-separated elements of every field of the name, trimmed, empty
// ones left out.
std::vector<std::string> ListElements(const std::vector<std::pair<std::string, std::string>>& headers, const char* name)
{
    std::vector<std::string> elements;
    for (const auto& header : headers) {
        if (!AsciiEqualInsensitive(header.first, name)) continue;
        size_t start = 0;
        for (;;) {
            // With no comma found, comma - start with npos still makes substr take the rest of the
            // value; for example, "close, , keep-alive" gives "close" and "keep-alive".
            size_t comma = header.second.find(',', start);
            std::string element = TrimBlanks(header.second.substr(start, comma - start));
            if (!element.empty()) elements.push_back(element);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return elements;
}

// Present even when empty: HeadDone needs this to tell an absent Content-Length from one with only
// empty elements.
bool HasField(const std::vector<std::pair<std::string, std::string>>& headers, const char* name)
{
    for (const auto& header : headers)
        if (AsciiEqualInsensitive(header.first, name)) return true;
    return false;
}

}  // namespace

// Every field goes back to its starting value, so a kept-alive connection parses its next request
// from scratch.
void HttpRequestParser::Reset()
{
    state = State::kIdle;
    request = ParsedHttpRequest();
    errorStatus = 0;
    errorText.clear();
    line.clear();
    headBytes = 0;
    requestLineRead = false;
    bodyStage = BodyStage::kLength;
    remaining = 0;
    lineEnding = LineEnding::kUnknown;
}

// Counts what the parser holds against the connection's memory: the head bytes, a partial
// chunk-size line and the body's reserved storage.
size_t HttpRequestParser::HeldBytes() const
{
    // A chunk-size line is collected outside the head's count.
    const bool chunkLine = state == State::kBody && bodyStage != BodyStage::kTrailers;
    // The capacity is counted, not the size, since AppendBody reserves ahead; an empty body counts
    // as nothing.
    return headBytes + (chunkLine ? line.size() : 0) + (request.body.empty() ? 0 : request.body.capacity());
}

// For example, with 1000 bytes announced and an empty body, 100 bytes reserve exactly 100; 300
// more need 400, and doubling gives 200, so 400 are reserved.
void HttpRequestParser::AppendBody(const char* data, size_t size)
{
    std::string& body = request.body;
    const size_t needed = body.size() + size;
    if (needed > body.capacity()) {
        // Twice the storage, but never more than the announced length (or
        // the bound of a chunked body): a grown string is made with exactly
        // the storage asked for.
        const size_t most = bodyStage == BodyStage::kLength ? body.size() + remaining : limits.maxBodyBytes;
        size_t target = std::max(needed, std::min(most, 2 * body.capacity()));
        std::string grown;
        grown.reserve(target);
        grown.append(body);
        body.swap(grown);
    }
    body.append(data, size);
}

// Only the first failure is kept; later calls do not overwrite its status or text.
void HttpRequestParser::Fail(int status, const std::string& text)
{
    if (state == State::kFailed) return;
    state = State::kFailed;
    errorStatus = status;
    errorText = text;
}

bool HttpRequestParser::TakeLine(const char* data, size_t size, size_t* used)
{
    // Trailer lines count as head lines against maxHeadBytes; chunk-size and chunk-end lines are
    // bounded on their own by kMaxChunkLine.
    const bool inHead = state != State::kBody || bodyStage == BodyStage::kTrailers;
    const void* found = std::memchr(data, '\n', size);
    // take includes the line feed itself, or is all the bytes when none is found.
    size_t take = found ? size_t(static_cast<const char*>(found) - data) + 1 : size;
    size_t limit = inHead ? limits.maxHeadBytes : kMaxChunkLine;
    size_t had = inHead ? headBytes : line.size();
    // On overflow, all the bytes given are consumed, since the parser has failed and will read
    // nothing more.
    if (had + take > limit) {
        *used = size;
        if (!inHead) {
            Fail(400, "Bad request: chunk size line too long\n");
        } else if (!requestLineRead) {
            Fail(414, "Request target too long\n");
        } else {
            Fail(431, "Request header fields too large\n");
        }
        return false;
    }
    if (inHead) headBytes += take;
    // The line feed is left out; a partial line stays in line and is completed by the next call.
    line.append(data, found ? take - 1 : take);
    *used = take;
    if (!found) return false;
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.pop_back();
    // Every line of a request ends as its request line does: with CR LF, or
    // with a bare line feed for the whole request. A line feed of the other
    // kind would end a field here that a peer reading the other way takes
    // as part of it (a second field, a body smuggled past it), so such a
    // request is refused; empty lines before a request may end either way.
    if (lineEnding != LineEnding::kUnknown && crlf != (lineEnding == LineEnding::kCrLf)) {
        Fail(400, "Bad request: bare line feed or carriage return in the head\n");
        return false;
    }
    // A carriage return or a zero byte inside a line ends nothing: no such
    // line is taken.
    if (line.find('\r') != std::string::npos || line.find('\0') != std::string::npos) {
        Fail(400, "Bad request: control character in the head\n");
        return false;
    }
    // The first non-empty line fixes the ending every later line must use; empty lines before the
    // request do not fix it.
    if (lineEnding == LineEnding::kUnknown && !line.empty()) lineEnding = crlf ? LineEnding::kCrLf : LineEnding::kLf;
    return true;
}

// Returns how many bytes were consumed; it stops at a complete or failed request, so bytes of a
// following pipelined request stay with the caller.
size_t HttpRequestParser::Feed(const char* data, size_t size)
{
    size_t taken = 0;
    while (taken < size && state != State::kComplete && state != State::kFailed) {
        const char* p = data + taken;
        size_t left = size - taken;
        size_t used = 0;
        if (state == State::kIdle || state == State::kHead) {
            state = State::kHead;
            bool whole = TakeLine(p, left, &used);
            taken += used;
            if (whole) {
                std::string text;
                // Swapping hands the line over and leaves line empty for the next one.
                text.swap(line);
                HeadLine(text);
            }
            continue;
        }
        // The body.
        switch (bodyStage) {
        case BodyStage::kLength:
        case BodyStage::kChunkData: {
            // Takes at most what the current chunk or the announced length still needs; the rest
            // of the input goes around the loop again.
            size_t n = left < remaining ? left : remaining;
            AppendBody(p, n);
            remaining -= n;
            taken += n;
            if (remaining) break;
            if (bodyStage == BodyStage::kLength)
                state = State::kComplete;
            else
                bodyStage = BodyStage::kChunkEnd;
            break;
        }
        case BodyStage::kChunkSize:
        case BodyStage::kChunkEnd:
        case BodyStage::kTrailers: {
            bool whole = TakeLine(p, left, &used);
            taken += used;
            if (!whole) break;
            std::string text;
            text.swap(line);
            if (bodyStage == BodyStage::kChunkSize) {
                ChunkSizeLine(text);
            } else if (bodyStage == BodyStage::kChunkEnd) {
                // The chunk's data must be followed directly by an empty line; any bytes there
                // mean the data ran past its stated size.
                if (!text.empty()) Fail(400, "Bad request: chunk longer than its size\n");
                bodyStage = BodyStage::kChunkSize;
            } else if (text.empty()) {
                state = State::kComplete;
            } else {
                // A trailer field: checked like a header field, then dropped.
                size_t colon = text.find(':');
                // A trailer needs a colon after a token name, as a header field does; its value is
                // not kept.
                if (colon == std::string::npos || !IsHttpToken(text.substr(0, colon)))
                    Fail(400, "Bad request: malformed trailer field\n");
            }
            break;
        }
        }
    }
    return taken;
}

void HttpRequestParser::HeadLine(const std::string& text)
{
    if (!requestLineRead) {
        // Empty lines before a request are skipped.
        if (text.empty()) {
            // Empty lines before a request are tolerated only up to half the head limit.
            if (headBytes > limits.maxHeadBytes / 2) Fail(400, "Bad request\n");
            return;
        }
        RequestLine(text);
        return;
    }
    if (text.empty()) {
        HeadDone();
        return;
    }
    FieldLine(text);
}

// The request line must have exactly two spaces; the flag is set first so a long line later fails
// as header fields, not as the target.
void HttpRequestParser::RequestLine(const std::string& text)
{
    requestLineRead = true;
    size_t first = text.find(' ');
    size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second == std::string::npos || text.find(' ', second + 1) != std::string::npos) {
        Fail(400, "Bad request: malformed request line\n");
        return;
    }
    request.method = text.substr(0, first);
    request.target = text.substr(first + 1, second - first - 1);
    request.version = text.substr(second + 1);
    if (!IsHttpToken(request.method) || request.target.empty()) {
        Fail(400, "Bad request: malformed request line\n");
        return;
    }
    // Spaces, controls and DEL are refused in the target; bytes above 127 are let through.
    for (unsigned char c : request.target) {
        if (c <= 32 || c == 127) {
            Fail(400, "Bad request: malformed request target\n");
            return;
        }
    }
    const std::string& v = request.version;
    if (v == "HTTP/1.1" || v == "HTTP/1.0") return;
    // A well-formed version other than 1.0 or 1.1, such as "HTTP/2.0", gets 505; anything else,
    // such as "HTTP/1.10", gets 400.
    if (v.size() == 8 && v.compare(0, 5, "HTTP/") == 0 && v[5] >= '0' && v[5] <= '9' && v[6] == '.' && v[7] >= '0' &&
        v[7] <= '9') {
        Fail(505, "HTTP version not supported\n");
        return;
    }
    Fail(400, "Bad request: malformed protocol version\n");
}

void HttpRequestParser::FieldLine(const std::string& text)
{
    // A line starting with a blank would continue the previous field, which is refused rather than
    // joined.
    if (text[0] == ' ' || text[0] == '\t') {
        Fail(400, "Bad request: folded header field\n");
        return;
    }
    size_t colon = text.find(':');
    // Names with a blank before the colon, as in "Host :", fail the token test.
    if (colon == std::string::npos || !IsHttpToken(text.substr(0, colon))) {
        Fail(400, "Bad request: malformed header field\n");
        return;
    }
    // The field count has its own bound besides the byte limit of the head.
    if (request.headers.size() >= limits.maxFields) {
        Fail(431, "Request header fields too large: too many fields\n");
        return;
    }
    request.headers.emplace_back(text.substr(0, colon), TrimBlanks(text.substr(colon + 1)));
}

// Checks run in order, and the first failure returns, so a request with several faults reports
// only the first.
void HttpRequestParser::HeadDone()
{
    const auto& headers = request.headers;
    const bool http11 = request.version == "HTTP/1.1";
    // An HTTP/1.1 request names its host, and no request names two.
    size_t hosts = 0;
    for (const auto& header : headers)
        if (AsciiEqualInsensitive(header.first, "Host")) hosts++;
    if (hosts > 1 || (http11 && hosts == 0)) {
        Fail(400, hosts ? "Bad request: more than one Host field\n" : "Bad request: no Host field\n");
        return;
    }
    bool close = false;
    bool keep = false;
    for (const std::string& token : ListElements(headers, "Connection")) {
        if (AsciiEqualInsensitive(token, "close")) close = true;
        if (AsciiEqualInsensitive(token, "keep-alive")) keep = true;
    }
    // HTTP/1.1 keeps the connection unless told to close; HTTP/1.0 keeps it only with keep-alive,
    // and close wins over both.
    request.keepAlive = !close && (http11 || keep);

    bool chunked = false;
    if (HasField(headers, "Transfer-Encoding")) {
        std::vector<std::string> codings = ListElements(headers, "Transfer-Encoding");
        if (!http11) {
            Fail(400, "Bad request: Transfer-Encoding in an HTTP/1.0 request\n");
            return;
        }
        if (HasField(headers, "Content-Length")) {
            Fail(400, "Bad request: both Transfer-Encoding and Content-Length\n");
            return;
        }
        // Exactly one coding, "chunked", is accepted; any other list, even one ending in chunked,
        // gets 501.
        if (codings.size() != 1 || !AsciiEqualInsensitive(codings[0], "chunked")) {
            Fail(501, "Transfer coding not implemented\n");
            return;
        }
        chunked = true;
    }

    size_t length = 0;
    bool hasLength = false;
    // Repeated equal values, as in "5, 5", count as one length; differing ones are refused.
    for (const std::string& value : ListElements(headers, "Content-Length")) {
        size_t number = 0;
        // At most 19 digits keeps the number below 10^19.
        bool digits = !value.empty() && value.size() <= 19;
        for (char c : value) {
            if (c < '0' || c > '9')
                digits = false;
            else
                number = number * 10 + size_t(c - '0');
        }
        if (!digits || (hasLength && number != length)) {
            Fail(400, "Bad request: malformed Content-Length\n");
            return;
        }
        hasLength = true;
        length = number;
    }
    // A Content-Length field whose elements were all empty yields no length, and is refused here.
    if (HasField(headers, "Content-Length") && !hasLength) {
        Fail(400, "Bad request: malformed Content-Length\n");
        return;
    }
    if (hasLength && length > limits.maxBodyBytes) {
        Fail(413, "Request body too large\n");
        return;
    }

    // Only a chunked body or a positive length counts as a body coming; "Content-Length: 0" is
    // none.
    const bool bodyComing = chunked || length > 0;
    if (http11) {
        for (const std::string& expectation : ListElements(headers, "Expect")) {
            if (!AsciiEqualInsensitive(expectation, "100-continue")) {
                Fail(417, "Expectation failed\n");
                return;
            }
            // A 100-continue is asked for only when a body follows.
            request.expectsContinue = bodyComing;
        }
    }

    // Without a body, the request is complete at the empty line ending its head.
    if (chunked) {
        state = State::kBody;
        bodyStage = BodyStage::kChunkSize;
    } else if (length) {
        state = State::kBody;
        bodyStage = BodyStage::kLength;
        remaining = length;
    } else {
        state = State::kComplete;
    }
}

// For example, "1a;name=value" gives a size of 26 and ignores the extension.
void HttpRequestParser::ChunkSizeLine(const std::string& text)
{
    size_t size = 0;
    size_t i = 0;
    while (i < text.size() && HexValue(text[i]) >= 0) {
        // The value counts, not its digits: leading zeros add nothing, and
        // a size past the bound is refused before it can overflow.
        if (size > (std::numeric_limits<size_t>::max() >> 4)) {
            Fail(413, "Request body too large\n");
            return;
        }
        size = size * 16 + size_t(HexValue(text[i]));
        if (size > limits.maxBodyBytes) {
            Fail(413, "Request body too large\n");
            return;
        }
        i++;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    // At least one hex digit is needed, and after the digits and blanks only a ';' or the line's
    // end may follow.
    if (i == 0 || (i < text.size() && text[i] != ';')) {
        Fail(400, "Bad request: malformed chunk size\n");
        return;
    }
    // A zero size ends the data; trailer fields and the final empty line follow.
    if (size == 0) {
        bodyStage = BodyStage::kTrailers;
        return;
    }
    // The bound holds for all chunks together, not just for each chunk.
    if (size > limits.maxBodyBytes || request.body.size() + size > limits.maxBodyBytes) {
        Fail(413, "Request body too large\n");
        return;
    }
    remaining = size;
    bodyStage = BodyStage::kChunkData;
}

// The decoded path is always stored, but a zero byte in it, as from "%00", makes the call fail.
bool DecodeTargetPath(const std::string& path, std::string* decoded)
{
    *decoded = UrlDecodePath(path);
    return decoded->find('\0') == std::string::npos;
}

// An empty text is not a token, so an empty method or header name is refused.
bool IsHttpToken(const std::string& text)
{
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!IsTokenChar(c)) return false;
    return true;
}

}  // namespace Korvane
