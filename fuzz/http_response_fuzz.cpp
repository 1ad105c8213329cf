// Fuzzes the HTTP client's answer reader: the bytes are what a server sends
// (status line, header lines, a body by length, by chunks or to the end,
// redirects), delivered in pieces of varying size. The reader must end with
// one of its results, never take more than the header limit or deliver more
// than the body limit, and deliver exactly Content-Length bytes when it
// succeeds with one; a redirect's Location is then split and followed as the
// client would.
//
// Input: a mode byte (piece sizes; bit 7: the connection fails at the end
// instead of closing), then the answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/http_client.h"
#include "engine/http_response.h"
#include "fuzz/fuzz_text.h"

namespace {

constexpr uint32_t kMaxHeader = 2048;
constexpr uint64_t kMaxBody = 4096;

class PieceSource : public HTTPByteSource {
public:
    PieceSource(const uint8_t* data, size_t size, uint8_t mode)
        : data(data), size(size), state(mode | 1u), fails(mode & 0x80)
    {
    }
    int Receive(uint8_t* buffer, int room) override
    {
        fuzz::Check(room > 0);
        if (at == size) return fails ? -1 : 0;
        // Pieces of 1 to 64 bytes from a small generator.
        state = state * 1103515245u + 12345u;
        size_t piece = 1 + (state >> 16) % 64;
        if (piece > size - at) piece = size - at;
        if (piece > size_t(room)) piece = size_t(room);
        for (size_t i = 0; i < piece; i++) buffer[i] = data[at + i];
        at += piece;
        read += piece;
        return int(piece);
    }
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    size_t read = 0;
    uint32_t state;
    bool fails;
};

class StringSink : public HTTPBodySink {
public:
    int Write(const uint8_t* bytes, size_t n) override
    {
        body.append(reinterpret_cast<const char*>(bytes), n);
        fuzz::Check(body.size() <= kMaxBody);
        return 1;
    }
    std::string body;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536) return 0;
    PieceSource source(data + 1, size - 1, data[0]);
    HTTPResponseReader reader(&source, kMaxHeader, kMaxBody);
    HTTPResponseHeader header;
    int result = reader.ReadHeader(&header);
    fuzz::Check(result == 1 || result == HTTP_ERROR_HEADER);
    if (result != 1) return 0;
    fuzz::Check(header.status >= 0);
    fuzz::Check(!header.haslocation || !header.locationtoolong);

    if (header.haslocation) {
        HTTPTarget target;
        if (HTTPClientClass::SplitURL("http://host:81/dir/page?q", &target) == 1) {
            int followed = HTTPClientClass::FollowLocation(header.location, &target);
            fuzz::Check(followed == 1 || followed == HTTP_ERROR_URL);
            if (followed == 1) {
                // Nothing of the request's own lines comes from the server raw.
                std::string request = HTTPClientClass::RequestText(target, nullptr);
                size_t lines = 0;
                for (char c : request) lines += c == '\n';
                fuzz::Check(lines == 5);
                for (char c : target.path) {
                    const unsigned char u = static_cast<unsigned char>(c);
                    fuzz::Check(u > 0x20 && u < 0x7f);
                }
            }
        }
    }

    StringSink sink;
    result = reader.ReadBody(header, &sink);
    fuzz::Check(result == 1 || result == HTTP_ERROR_BODY || result == HTTP_ERROR_TOO_LARGE);
    fuzz::Check(sink.body.size() == reader.BodyBytes());
    if (result == 1 && !header.chunked && header.contentlength >= 0)
        fuzz::Check(sink.body.size() == uint64_t(header.contentlength));
    return 0;
}
