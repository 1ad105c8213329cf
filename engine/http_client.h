// HTTPClientClass: the small blocking HTTP/1.0 GET client behind "http://"
// paths of templates, includes and media, and behind KorvaneClass::HTTPGet.
//
// One request at a time over a non-blocking socket: a step (connect, send,
// receive) fails when no byte moves for the time-out, and the whole download
// (redirects included) fails at its deadline. At most 4 requests follow each
// other through redirects. Only statuses 200-299 deliver a body; the body is
// bounded in size, read by its Content-Length or its chunks when the server
// gives them, else until the server closes the connection.
//
// Limits come from the session's variables (HTTPClientLimits::FromStore):
//   system.http.timeout    seconds without progress (10; decimals allowed)
//   system.http.deadline   seconds for a whole download (60)
//   system.http.maxsize    bytes of a body (67108864)
//   system.http.maxheader  bytes of a status line and its header lines (65536)
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/system_settings.h"

class DataStoreClass;
class EnvStoreClass;

// Results of HTTPClientClass::Request: 1 success, every failure negative.
// The ones with "+ e" carry the system's error number.
enum HTTPResult : int {
    HTTP_OK = 1,
    HTTP_ERROR_CONVERSION = -1,        // the URL could not be converted to 8-bit text
    HTTP_ERROR_FILE = -2,              // the file to download into cannot be created
    HTTP_ERROR_URL = -200000,          // the URL is not usable (scheme, host, length, user info)
    HTTP_ERROR_RESOLVE = -300000,      // - e: the host name cannot be resolved
    HTTP_ERROR_SOCKET = -400000,       // - e: no socket
    HTTP_ERROR_NONBLOCKING = -500000,  // - e: the socket cannot be made non-blocking
    HTTP_ERROR_CONNECT = -600000,      // connect failed or timed out
    HTTP_ERROR_HEADER = -700000,       // no status line or header could be read
    HTTP_ERROR_BODY = -800000,         // the body could not be received (whole)
    HTTP_ERROR_WRITE = -900000,        // the body could not be written
    HTTP_ERROR_REDIRECTS = -1000000,   // the fourth answer was a redirect too
    HTTP_ERROR_TOO_LARGE = -1100000,   // the body is larger than the limit
    // A status outside 200-299 (and not a redirect that was followed) is
    // the result -status.
};

struct HTTPClientLimits {
    static constexpr uint32_t kTimeoutMs = uint32_t(setting::kHttpTimeout.number * 1000);
    static constexpr uint32_t kDeadlineMs = uint32_t(setting::kHttpDeadline.number * 1000);
    static constexpr uint64_t kMaxBody = uint64_t(setting::kHttpMaxSize.number);
    static constexpr uint32_t kMaxHeader = uint32_t(setting::kHttpMaxHeader.number);

    uint32_t timeoutms = kTimeoutMs;    // without progress before a step fails
    uint32_t deadlinems = kDeadlineMs;  // for a whole download
    uint64_t maxbody = kMaxBody;
    uint32_t maxheader = kMaxHeader;
    // A monotonic time (HTTPNowMs) another thread may set at which the
    // download fails too (null, or 0 in it: none).
    const std::atomic<uint64_t>* stopat = nullptr;

    // The limits the store's system.http.* variables set; an unset or
    // unusable variable keeps its default.
    static HTTPClientLimits FromStore(DataStoreClass* store);
};

// Where one request goes: the host as written (an IPv6 literal keeps its
// brackets), the port and the request target as it is sent (blanks as '+',
// control characters and bytes above 0x7E percent-encoded).
struct HTTPTarget {
    static constexpr int kHostBytes = 1024;  // 1,023 and a terminator
    static constexpr int kPathBytes = 1024;  // raw path, before encoding

    char host[kHostBytes];
    int port;
    std::string path;
};

class HTTPClientClass {
public:
    static constexpr int kMaxRequests = 4;
    static constexpr int kDefaultPort = 80;
    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; Flash Korvane 6.0)";

    HTTPClientClass();
    ~HTTPClientClass();
    HTTPClientClass(const HTTPClientClass&) = delete;
    HTTPClientClass& operator=(const HTTPClientClass&) = delete;

    // The text of a "Cookie: " line sent with every request (null: none).
    // 1, or 0 (nothing changed) for text holding a control character.
    int SetCookie(const char* cookie);
    void SetLimits(const HTTPClientLimits& limits) { this->limits = limits; }
    const HTTPClientLimits& GetLimits() const { return limits; }

    // Downloads the URL into the file (created, or emptied when it exists;
    // never through a symbolic link). 1; 0 on failure, with the file
    // deleted and the last error set (-2 when the file cannot be made,
    // else the request's result).
    int DownloadToFile(const char16_t* url, const char16_t* path);
    // The URL as UTF-8, then Request; -1 when the conversion fails.
    int Get(const char16_t* url, FILE* file);
    // 1, or a negative result (see HTTPResult). The body is written to the
    // open file, which is flushed.
    int Request(const char* url, FILE* file);
    int GetLastError() const { return lasterror; }

    // The URL split into host, port and the encoded request target. 1, or
    // HTTP_ERROR_URL for "https://", "ftp://", user information, a host that
    // is empty or holds anything but letters, digits, '-', '.' and '_' (or
    // a bracketed IPv6 literal), a port above 65535 or not a number, and a
    // host or path longer than 1,023 bytes. A fragment ("#...") is not sent.
    static int SplitURL(const char* url, HTTPTarget* target);
    // A redirect's Location applied to the current target: an absolute
    // "http://" URL replaces all of it, "//host..." host, port and path,
    // "/path" the path only (host and port stay), "?query" the query of
    // the current path, and any other text is taken relative to the current
    // path's folder. 1, or HTTP_ERROR_URL.
    static int FollowLocation(const char* location, HTTPTarget* target);
    // The request text for the target.
    static std::string RequestText(const HTTPTarget& target, const char* cookie);
    // A short English description of a result, for log messages.
    static std::string ResultText(int result);

private:
    char* cookie;
    HTTPClientLimits limits;
    int lasterror;
};

// The environment's downloader (see EnvStoreClass::SetDownloader): the URL
// into the file with the limits of the environment's variables; a failure
// is logged as an error record (code 1) naming the URL and the reason.
int HTTPDownloadForEnvironment(void* context, EnvStoreClass* env, const char16_t* url, const char16_t* path);
