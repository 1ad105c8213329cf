/*
 * Finds the bin directory: the environment variable first, else a "korvanix" or "bin" folder under
 * the request's application root, or under the working directory when there is no request. Results
 * are normalised and end in '/'. ProcessBinDirectory caches the answer in binDirectory under
 * binLock, and BinDirectoryDiscard clears that cache.
 */
#include "host/bin_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "foundation/paths.h"
#include "host/host_text.h"
#include "host/http_context.h"

namespace Korvane {

namespace {

// 258 path characters plus '/' and the terminator gives 260.
constexpr size_t kBinDirectoryChars = kBinDirectoryMostChars + 2;  // '/' and terminator included

std::mutex binLock;
std::u16string binDirectory;
bool binKnown = false;

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string JoinPath(std::string directory, const char* name)
{
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory + name;
}

// Normalised, with a trailing '/'; empty when it does not fit the buffer.
std::u16string Normalise(const std::u16string& path)
{
    // Leaves room for the '/' and the terminator: a 258-character path passes (258 + 2 = 260),
    // while a 259-character one returns empty.
    if (path.empty() || path.size() + 2 > kBinDirectoryChars) return std::u16string();
    char16_t buffer[kBinDirectoryChars];
    for (size_t i = 0; i < path.size(); i++) buffer[i] = path[i];
    buffer[path.size()] = 0;
    llNormalizePathW(buffer);
    if (!llTerminatePathW(buffer, u'/', 0, sizeof buffer)) return std::u16string();
    return std::u16string(buffer);
}

}  // namespace

std::string BinDirectoryProblem(const std::string& dir)
{
    if (!IsDirectory(dir)) return " is no folder";
    // Counts UTF-16 characters after conversion, not UTF-8 bytes, to match the limit that
    // Normalise enforces.
    if (WideFromUtf8(dir).size() > kBinDirectoryMostChars) {
        return ": the path of a bin directory has at most " + std::to_string(kBinDirectoryMostChars) + " characters";
    }
    return std::string();
}

std::u16string KorvanixASPNETGetBinDirectory(HttpContext* context)
{
    const char* configured = std::getenv(kBinDirectoryVariable);
    if (configured && *configured) {
        std::u16string normalised = Normalise(WideFromUtf8(configured));
        // A value that is too long or cannot be terminated falls through to the folder search
        // instead of failing.
        if (!normalised.empty()) return normalised;
    }
    std::string root;
    HttpRequest* request = context ? context->Request() : nullptr;
    if (request) {
        root = request->PhysicalApplicationPath();
    } else {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) root = cwd;
    }
    if (root.empty()) return std::u16string();
    // The order decides ties: "korvanix" wins when both folders exist.
    for (const char* candidate : {"korvanix", "bin"}) {
        std::string path = JoinPath(root, candidate);
        if (IsDirectory(path)) return Normalise(WideFromUtf8(path));
    }
    return std::u16string();
}

std::u16string ProcessBinDirectory()
{
    std::lock_guard<std::mutex> hold(binLock);
    // An empty result is never kept, so a failed lookup runs again on the next call.
    if (!binKnown || binDirectory.empty()) {
        binDirectory = KorvanixASPNETGetBinDirectory(HttpContext::Current());
        binKnown = true;
    }
    return binDirectory;
}

void BinDirectoryDiscard()
{
    std::lock_guard<std::mutex> hold(binLock);
    binDirectory.clear();
    binKnown = false;
}

}  // namespace Korvane
