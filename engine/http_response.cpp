// The HTTP answer reader: status line, header lines and body.
#include "engine/http_response.h"

#include <cstring>

#include "engine/http_client.h"
#include "foundation/string_functions.h"

namespace {

// A chunk-size line or a trailer line is short; longer ones are refused.
constexpr size_t kChunkLineBytes = 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text after a "name:" prefix (case-insensitive), blanks trimmed on
// both sides, in place; null when the line does not start with the prefix.
char* HeaderValue(char* line, const char* prefix)
{
    if (!llStrCmpPrefixInsensitiveA(line, prefix)) return nullptr;
    char* value = line + std::strlen(prefix);
    while (IsBlank(*value)) value++;
    size_t n = std::strlen(value);
    while (n > 0 && IsBlank(value[n - 1])) value[--n] = 0;
    return value;
}

// A whole text of decimal digits as a number below 2^62; -1 otherwise.
int64_t ParseDecimal(const char* text)
{
    if (!*text) return -1;
    int64_t value = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9') return -1;
        if (value > (int64_t(1) << 58)) return -1;
        value = value * 10 + (*text - '0');
    }
    return value;
}

// The status: the number between the first and the second blank, -1 when
// there is none (or it has more than 9 digits).
int ParseStatus(const char* line)
{
    const char* p = std::strchr(line, ' ');
    if (!p) return -1;
    while (*p == ' ') p++;
    int value = 0, digits = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (++digits > 9) return -1;
        value = value * 10 + (*p - '0');
    }
    if (!digits || (*p && *p != ' ' && *p != '\t')) return -1;
    return value;
}

// "chunked" as the last of the codings of a Transfer-Encoding value.
bool EndsInChunked(const char* value)
{
    size_t n = std::strlen(value);
    const char* word = "chunked";
    const size_t w = 7;
    if (n < w || !llStrCmpInsensitiveA(value + n - w, word)) return false;
    return n == w || value[n - w - 1] == ',' || IsBlank(value[n - w - 1]);
}

}  // namespace

HTTPResponseReader::HTTPResponseReader(HTTPByteSource* source, uint32_t maxHeader, uint64_t maxBody)
    : source(source), maxheader(maxHeader), maxbody(maxBody), bodybytes(0), begin(0), end(0)
{
}

int HTTPResponseReader::Fill()
{
    begin = 0;
    end = 0;
    int n = source->Receive(buffer, int(sizeof(buffer)));
    if (n > 0) end = uint32_t(n > int(sizeof(buffer)) ? int(sizeof(buffer)) : n);
    return n < 0 ? -1 : int(end);
}

int HTTPResponseReader::ReadLine(char* line, size_t size, size_t* length, uint64_t* budget)
{
    size_t kept = 0, total = 0;
    for (;;) {
        if (begin == end) {
            int n = Fill();
            if (n < 0) return -1;
            if (n == 0) {
                line[kept] = 0;
                *length = total;
                return 0;
            }
        }
        while (begin < end) {
            if (*budget == 0) return -1;
            (*budget)--;
            const char c = char(buffer[begin++]);
            if (c == '\n') {
                line[kept] = 0;
                *length = total;
                return 1;
            }
            if (c == '\r') continue;
            if (kept + 1 < size) line[kept++] = c;
            total++;
        }
    }
}

int HTTPResponseReader::ReadHeader(HTTPResponseHeader* header)
{
    header->status = -1;
    header->location[0] = 0;
    header->haslocation = 0;
    header->locationtoolong = 0;
    header->contentlength = -1;
    header->chunked = 0;

    uint64_t budget = maxheader;
    // A line is kept up to the header limit; nothing is ever cut into two.
    char line[HTTPResponseHeader::kLocationBytes + 64];
    size_t length = 0;
    int first = 1;
    for (;;) {
        int got = ReadLine(line, sizeof(line), &length, &budget);
        if (got <= 0) return HTTP_ERROR_HEADER;
        if (length == 0) {
            if (first) return HTTP_ERROR_HEADER;  // no status line
            break;
        }
        if (first) {
            first = 0;
            header->status = ParseStatus(line);
            if (header->status < 0) return HTTP_ERROR_HEADER;
            continue;
        }
        // Lines longer than the buffer are only of interest when they are a
        // Location (refused as too long) or a Content-Length (refused).
        const bool whole = length < sizeof(line) - 1;
        if (char* value = HeaderValue(line, "location:")) {
            if (!header->haslocation && !header->locationtoolong) {
                if (!whole || std::strlen(value) >= size_t(HTTPResponseHeader::kLocationBytes)) {
                    header->locationtoolong = 1;
                } else {
                    std::memcpy(header->location, value, std::strlen(value) + 1);
                    header->haslocation = 1;
                }
            }
        } else if (char* value = HeaderValue(line, "content-length:")) {
            const int64_t count = whole ? ParseDecimal(value) : -1;
            if (count < 0) return HTTP_ERROR_HEADER;
            if (header->contentlength >= 0 && header->contentlength != count) return HTTP_ERROR_HEADER;
            header->contentlength = count;
        } else if (char* value = HeaderValue(line, "transfer-encoding:")) {
            header->chunked = whole && EndsInChunked(value);
        }
    }
    return 1;
}

int HTTPResponseReader::Deliver(const uint8_t* bytes, size_t size, HTTPBodySink* sink)
{
    if (!size) return 1;
    if (size > maxbody - bodybytes) return HTTP_ERROR_TOO_LARGE;
    bodybytes += size;
    return sink->Write(bytes, size) ? 1 : HTTP_ERROR_WRITE;
}

int HTTPResponseReader::ReadCounted(uint64_t count, HTTPBodySink* sink)
{
    while (count > 0) {
        if (begin == end) {
            int n = Fill();
            if (n <= 0) return HTTP_ERROR_BODY;
        }
        uint64_t take = end - begin;
        if (take > count) take = count;
        int result = Deliver(buffer + begin, size_t(take), sink);
        if (result != 1) return result;
        begin += uint32_t(take);
        count -= take;
    }
    return 1;
}

int HTTPResponseReader::ReadToEnd(HTTPBodySink* sink)
{
    for (;;) {
        if (begin < end) {
            int result = Deliver(buffer + begin, end - begin, sink);
            if (result != 1) return result;
            begin = end;
        }
        int n = Fill();
        if (n < 0) return HTTP_ERROR_BODY;
        if (n == 0) return 1;
    }
}

int HTTPResponseReader::ReadChunks(HTTPBodySink* sink)
{
    char line[kChunkLineBytes];
    size_t length = 0;
    for (;;) {
        uint64_t budget = kChunkLineBytes;
        if (ReadLine(line, sizeof(line), &length, &budget) != 1) return HTTP_ERROR_BODY;
        // The size in hexadecimal, then optional extensions after ';'.
        uint64_t size = 0;
        int digits = 0;
        const char* p = line;
        for (;; p++) {
            int v;
            if (*p >= '0' && *p <= '9')
                v = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                v = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                v = *p - 'A' + 10;
            else
                break;
            if (++digits > 15) return HTTP_ERROR_BODY;
            size = size * 16 + uint64_t(v);
        }
        while (IsBlank(*p)) p++;
        if (!digits || (*p && *p != ';')) return HTTP_ERROR_BODY;
        if (size == 0) break;
        if (size > maxbody - bodybytes) return HTTP_ERROR_TOO_LARGE;
        int result = ReadCounted(size, sink);
        if (result != 1) return result;
        // The chunk's data ends with a line end.
        budget = 2;
        if (ReadLine(line, sizeof(line), &length, &budget) != 1 || length != 0) return HTTP_ERROR_BODY;
    }
    // Trailer lines up to an empty one.
    uint64_t budget = maxheader;
    for (;;) {
        if (ReadLine(line, sizeof(line), &length, &budget) != 1) return HTTP_ERROR_BODY;
        if (length == 0) return 1;
    }
}

int HTTPResponseReader::ReadBody(const HTTPResponseHeader& header, HTTPBodySink* sink)
{
    bodybytes = 0;
    if (header.chunked) return ReadChunks(sink);
    if (header.contentlength >= 0) {
        if (uint64_t(header.contentlength) > maxbody) return HTTP_ERROR_TOO_LARGE;
        return ReadCounted(uint64_t(header.contentlength), sink);
    }
    return ReadToEnd(sink);
}
