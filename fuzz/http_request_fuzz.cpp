// Fuzzes the request reader of `korvanix serve`: the bytes as they would
// arrive on one connection, in pieces of a size the first byte chooses, read
// request after request as a pipelining client sends them; the form of every
// posted body is read as the server reads it. Every request kept stays within
// the bounds, and every failure says what to answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/http_request_parser.h"
#include "host/multipart_form.h"
#include "host/posted_form.h"
#include "host/url_encoding.h"

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536) return 0;
    const size_t piece = size_t(data[0] % 16) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    Korvane::HttpRequestLimits limits;
    limits.maxHeadBytes = 1024;
    limits.maxBodyBytes = 2048;
    limits.maxFields = 16;
    Korvane::HttpRequestParser parser(limits);
    using State = Korvane::HttpRequestParser::State;
    std::string pending;
    size_t at = 0;
    for (int requests = 0; requests < 64;) {
        // Give the parser what has arrived, a piece at a time.
        if (pending.empty() && at < left) {
            size_t n = left - at < piece ? left - at : piece;
            pending.assign(bytes + at, n);
            at += n;
        }
        if (pending.empty()) break;
        size_t taken = parser.Feed(pending.data(), pending.size());
        Check(taken <= pending.size());
        pending.erase(0, taken);
        State state = parser.GetState();
        if (state == State::kFailed) {
            Check(parser.ErrorStatus() >= 400 && parser.ErrorStatus() < 600 && !parser.ErrorText().empty());
            break;
        }
        if (state != State::kComplete) {
            Check(taken > 0);
            continue;
        }
        const Korvane::ParsedHttpRequest& request = parser.Request();
        Check(request.body.size() <= limits.maxBodyBytes);
        Check(request.headers.size() <= limits.maxFields);
        Check(request.version == "HTTP/1.0" || request.version == "HTTP/1.1");
        std::string path;
        if (Korvane::DecodeTargetPath(request.target, &path)) Check(path.find('\0') == std::string::npos);
        for (const auto& header : request.headers) {
            if (header.first != "Content-Type") continue;
            std::vector<std::pair<std::string, std::string>> fields;
            if (Korvane::IsMultipartForm(header.second)) {
                Korvane::ReadMultipartFormFields(header.second, request.body, &fields, SIZE_MAX, 8);
                Check(fields.size() <= 8);
            }
            // A page's split keeps no more fields than it may.
            fields.clear();
            Korvane::SplitPostedForm("POST", header.second, request.body, 3, &fields);
            Check(fields.size() <= 3);
        }
        Korvane::ParseUrlEncodedFields(request.body);
        parser.Reset();
        requests++;
    }
    return 0;
}
