// The HTTP client's requests: up to four through redirects, the body into
// an open file, downloads into files, and the environment's downloader.
#include "engine/http_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine/http_connection.h"
#include "engine/http_response.h"
#include "engine/log_codes.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/platform_path.h"
#include "foundation/string_functions.h"

namespace {

class FileSink : public HTTPBodySink {
public:
    explicit FileSink(FILE* file) : file(file) {}
    // Writes through the caller's FILE, which it does not close; the result is 1 only when every
    // byte was written, so a short write counts as a failure.
    int Write(const uint8_t* bytes, size_t size) override { return std::fwrite(bytes, 1, size, file) == size ? 1 : 0; }

private:
    FILE* file;
};

// A number of seconds (decimals allowed) as milliseconds, when it lies
// above 0 and at most a day.
void ReadSeconds(DataStoreClass* store, const char16_t* name, uint32_t* ms)
{
    double value;
    if (!store->GetVarDouble(name, &value) || !(value > 0) || value > 86400) return;
    // The truncation can reach 0 for a tiny positive value, such as 0.0004 s giving 0.4, so it is
    // raised to 1 ms and a positive setting never becomes 0. 2.5 gives 2500, and a day's
    // 86,400,000 fits in 32 bits.
    uint32_t converted = uint32_t(value * 1000.0);
    *ms = converted ? converted : 1;
}

void ReadBytes(DataStoreClass* store, const char16_t* name, uint64_t maximum, uint64_t* bytes)
{
    double value;
    // The negated test also turns away NaN; 0 is accepted, and a fractional value is truncated.
    if (!store->GetVarDouble(name, &value) || !(value >= 0) || value > double(maximum)) return;
    *bytes = uint64_t(value);
}

// The URL as a log shows it: a user name and password are left out.
std::u16string URLForLog(const char16_t* url)
{
    std::u16string text = url ? url : u"";
    size_t scheme = text.find(u"://");
    size_t start = scheme == std::u16string::npos ? 0 : scheme + 3;
    size_t end = text.find_first_of(u"/?#", start);
    size_t at = text.rfind(u'@', end == std::u16string::npos ? std::u16string::npos : end);
    if (at != std::u16string::npos && at >= start && (end == std::u16string::npos || at < end))
        text.replace(start, at + 1 - start, u"...@");
    return text;
}

}  // namespace

HTTPClientLimits HTTPClientLimits::FromStore(DataStoreClass* store)
{
    HTTPClientLimits limits;
    if (!store) return limits;
    ReadSeconds(store, setting::kHttpTimeout.name, &limits.timeoutms);
    ReadSeconds(store, setting::kHttpDeadline.name, &limits.deadlinems);
    // A body may be set to at most 2^40 bytes and a header to at most 16 MiB. The header goes
    // through a 64-bit temporary because ReadBytes writes 64 bits, and its cap keeps the value
    // within 32.
    ReadBytes(store, setting::kHttpMaxSize.name, uint64_t(1) << 40, &limits.maxbody);
    uint64_t header = limits.maxheader;
    ReadBytes(store, setting::kHttpMaxHeader.name, uint64_t(16) << 20, &header);
    limits.maxheader = uint32_t(header);
    return limits;
}

HTTPClientClass::HTTPClientClass() : cookie(nullptr), lasterror(0) {}

HTTPClientClass::~HTTPClientClass() { llMemFree(cookie); }

int HTTPClientClass::SetCookie(const char* text)
{
    if (text) {
        // A line end in the cookie would start a header line of its own.
        for (const char* p = text; *p; p++)
            if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) return 0;
    }
    // The copy is made before the old cookie is freed, so a failed allocation keeps the old one;
    // null text clears it.
    char* copy = text ? llStrDupA(text) : nullptr;
    if (text && !copy) return 0;
    llMemFree(cookie);
    cookie = copy;
    return 1;
}

int HTTPClientClass::Request(const char* url, FILE* file)
{
    HTTPTarget target;
    int result = SplitURL(url, &target);
    if (result != 1) return result;
    // One deadline covers every request, so redirects share the whole download's time, while each
    // request opens a new connection.
    const uint64_t deadline = HTTPNowMs() + limits.deadlinems;
    for (int request = 0; request < kMaxRequests; request++) {
        HTTPConnection connection(limits.timeoutms, deadline, limits.stopat);
        result = connection.Connect(target.host, target.port);
        if (result != 1) return result;
        const std::string text = RequestText(target, cookie);
        if (!connection.SendAll(text.data(), text.size())) return HTTP_ERROR_HEADER;

        HTTPResponseReader reader(&connection, limits.maxheader, limits.maxbody);
        HTTPResponseHeader header;
        result = reader.ReadHeader(&header);
        if (result != 1) return result;
        const int status = header.status;
        if (status >= 300 && status <= 399) {
            // A redirect that names no place to go fails at once.
            if (header.locationtoolong) return HTTP_ERROR_URL;
            // A redirect without Location gives its own status negated, 302 giving -302. The check
            // against the last request comes before following, so a fourth redirect fails without
            // opening a fifth connection.
            if (!header.haslocation) return -status;
            if (request == kMaxRequests - 1) return HTTP_ERROR_REDIRECTS;
            result = FollowLocation(header.location, &target);
            if (result != 1) return result;
            continue;
        }
        // Statuses 100-199 and the other statuses outside 2xx end as -status, 404 giving -404.
        if (status < 100) return HTTP_ERROR_HEADER;
        if (status < 200 || status > 299) return -status;
        FileSink sink(file);
        result = reader.ReadBody(header, &sink);
        if (result != 1) return result;
        // Flushing here lets a buffered write error show as HTTP_ERROR_WRITE rather than be lost.
        return std::fflush(file) == 0 ? 1 : HTTP_ERROR_WRITE;
    }
    return HTTP_ERROR_REDIRECTS;
}

int HTTPClientClass::Get(const char16_t* url, FILE* file)
{
    if (!url || !file) return HTTP_ERROR_CONVERSION;
    const size_t units = size_t(llStrLenW(url));
    // A first call with no buffer measures the UTF-8 length, and the second fills a buffer one
    // byte larger for the terminator.
    const size_t bytes = llPlatformU8FromU16(url, units, nullptr);
    char* text = static_cast<char*>(llMemAlloc(bytes + 1));
    if (!text) return HTTP_ERROR_CONVERSION;
    llPlatformU8FromU16(url, units, text);
    text[bytes] = 0;
    int result = Request(text, file);
    llMemFree(text);
    return result;
}

int HTTPClientClass::DownloadToFile(const char16_t* url, const char16_t* path)
{
    char name[kPlatformPathMax];
    int fd = -1;
    // O_NOFOLLOW refuses a symbolic link as the final part of the path, O_TRUNC empties an
    // existing file, and a new file gets mode 0600. A null path, or one that cannot be converted,
    // leaves fd at -1 and ends as HTTP_ERROR_FILE.
    if (path && llPlatformPathU8(path, name, sizeof(name)))
        fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) close(fd);
        lasterror = HTTP_ERROR_FILE;
        return 0;
    }
    int result = Get(url, file);
    // A close failure turns only a success into HTTP_ERROR_WRITE, and an earlier failure keeps its
    // own code. name is filled by this point, since the request runs only after the open.
    if (std::fclose(file) != 0 && result == 1) result = HTTP_ERROR_WRITE;
    if (result != 1) {
        unlink(name);
        lasterror = result;
        return 0;
    }
    lasterror = 0;
    return 1;
}

std::string HTTPClientClass::ResultText(int result)
{
    if (result == 1) return "downloaded";
    if (result == HTTP_ERROR_CONVERSION) return "the URL cannot be converted";
    if (result == HTTP_ERROR_FILE) return "the file to download into cannot be created";
    if (result == HTTP_ERROR_URL)
        return "the URL is not usable (only http://, no user name or password, a plain host, "
               "at most 1,023 bytes of host and of path)";
    if (result == HTTP_ERROR_CONNECT) return "the connection failed or timed out";
    if (result == HTTP_ERROR_HEADER) return "no status line or header could be read";
    if (result == HTTP_ERROR_BODY) return "the body could not be received whole";
    if (result == HTTP_ERROR_WRITE) return "the body could not be written";
    if (result == HTTP_ERROR_REDIRECTS) return "too many redirects";
    if (result == HTTP_ERROR_TOO_LARGE) return "the body is larger than system.http.maxsize";
    // The system-error ranges are checked after the exact codes, whose values lie on their bounds:
    // -500004 gives "cannot be made non-blocking (4)". Negative values above -1000 are statuses.
    if (result <= HTTP_ERROR_NONBLOCKING && result > HTTP_ERROR_CONNECT)
        return "the socket cannot be made non-blocking (" + std::to_string(HTTP_ERROR_NONBLOCKING - result) + ")";
    if (result <= HTTP_ERROR_SOCKET && result > HTTP_ERROR_NONBLOCKING)
        return "no socket (" + std::to_string(HTTP_ERROR_SOCKET - result) + ")";
    if (result <= HTTP_ERROR_RESOLVE && result > HTTP_ERROR_SOCKET)
        return "the host name cannot be resolved (" + std::to_string(HTTP_ERROR_RESOLVE - result) + ")";
    if (result < 0 && result > -1000) return "the server answered with status " + std::to_string(-result);
    return "failed (" + std::to_string(result) + ")";
}

int HTTPDownloadForEnvironment(void*, EnvStoreClass* env, const char16_t* url, const char16_t* path)
{
    HTTPClientClass client;
    if (env) {
        // A download ends with the page's time limit at the latest.
        HTTPClientLimits limits = HTTPClientLimits::FromStore(&env->data);
        // The result is UINT64_MAX when the environment has no limit, so the deadline is kept, and
        // 0 once PastTimeLimit finds the time passed. With the default 60000 ms and 12000 ms left,
        // the download gets 12000 ms, and the cast is exact because left is below a 32-bit value.
        const uint64_t left = env->TimeLimitLeftMs();
        if (!left) {
            env->Log(kLogError, -1, kFileNotAccessibleCode, u"Could not download '%ls': the page's time is up",
                     URLForLog(url).c_str());
            return 0;
        }
        if (left < limits.deadlinems) limits.deadlinems = uint32_t(left);
        limits.stopat = env->TimeLimitCut();
        client.SetLimits(limits);
    }
    // Without an environment the client keeps its default limits, and a failure goes unlogged.
    if (client.DownloadToFile(url, path)) return 1;
    if (env) {
        const std::string reason = HTTPClientClass::ResultText(client.GetLastError());
        env->Log(kLogError, -1, kFileNotAccessibleCode, u"Could not download '%ls': %hs", URLForLog(url).c_str(),
                 reason.c_str());
    }
    return 0;
}
