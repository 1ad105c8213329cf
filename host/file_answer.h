// How a file sent as an answer (a static file, a movie from the disk cache)
// is answered to the request's conditions and range: the status, the bytes
// of the file sent, and the headers a browser and a cache expect (Date,
// Last-Modified, a strong ETag made of the size and the modification time,
// Accept-Ranges, Content-Range, and for a cached movie its lifetime).
//
// GET and HEAD are answered 304 without a body when If-None-Match names the
// file's tag (or is "*"), or, without If-None-Match, when the file was not
// modified after If-Modified-Since (a date still to come is ignored). A GET with one byte range of the file
// ("bytes=a-b", "a-", "-n") gets 206 and those bytes; a range that starts
// past the end (or a suffix of nothing) gets 416; several ranges, a range of
// another unit or of a malformed form, a range of an empty file or an
// If-Range that does not hold get the whole file (200). HEAD is answered as
// GET without a range.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Korvane {

struct FileFacts {
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    long long maxAgeSeconds = -1;  // a cached movie's remaining life; -1: none said
};

struct FileAnswerPlan {
    int status = 200;             // 200, 206, 304 or 416
    uint64_t first = 0, end = 0;  // the bytes of the file sent: [first, end)
    bool body = true;             // false: no body at all (304, 416, HEAD)
    std::vector<std::pair<std::string, std::string>> headers;
};

// The strong tag of the file: its size and modification time.
std::string FileEntityTag(const FileFacts& file);

// The answer to a request (its method and header fields) for the file, at
// the time now (seconds since 1970). pageHeaders are the headers the page
// set itself: when they say how long the answer lives (Cache-Control or
// Expires), the file's own lifetime is not added.
FileAnswerPlan PlanFileAnswer(const std::string& method,
                              const std::vector<std::pair<std::string, std::string>>& requestHeaders,
                              const std::vector<std::pair<std::string, std::string>>& pageHeaders,
                              const FileFacts& file, int64_t now);

}  // namespace Korvane
