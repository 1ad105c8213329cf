#include "host/site_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/host_text.h"

namespace Korvane {

namespace {

bool Stat(const std::string& path, struct stat* info) { return stat(path.c_str(), info) == 0; }

std::string Extension(const std::string& file)
{
    size_t slash = file.rfind('/');
    size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return AsciiLower(file.substr(dot));
}

bool Inside(const std::string& root, const std::string& path)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root == "/" || path[root.size()] == '/'));
}

// A backslash or a zero byte: never in a path served.
bool HasForbiddenByte(const std::string& path)
{
    return path.find('\\') != std::string::npos || path.find('\0') != std::string::npos;
}

// Whether a segment of the path (after its leading '/') is the name.
bool HasSegment(const std::string& path, const char* name)
{
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, name) == 0) return true;
        start = end + 1;
    }
    return false;
}

// No empty, "." or ".." segment, no backslash or zero byte, and not a folder's path.
bool IsPlainPath(const std::string& path)
{
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    if (HasForbiddenByte(path) || path.find("//") != std::string::npos) return false;
    return !HasSegment(path, ".") && !HasSegment(path, "..");
}

// Opens the file at the relative path beneath the root's folder, following
// no link on the way (flags: O_RDONLY to read it, O_PATH to look at it).
int OpenBeneath(int rootFd, const char* relative, uint64_t flags)
{
    open_how how{};
    // openat2 refuses flags O_PATH does not take.
    how.flags = flags | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NOCTTY);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(syscall(SYS_openat2, rootFd, relative, &how, sizeof how));
}

// The regular file at the relative path, opened to be sent, or null;
// *starved when the open failed for want of descriptors or memory.
// O_NONBLOCK: a FIFO put in the file's place never blocks the open.
std::unique_ptr<FileBody> OpenBodyBeneath(int rootFd, const char* relative, bool* starved)
{
    const int fd = OpenBeneath(rootFd, relative, O_RDONLY | O_NONBLOCK);
    *starved = fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOMEM);
    return FileBody::Adopt(fd);
}

}  // namespace

int OpenSiteRoot(const std::string& canonicalRoot)
{
    if (canonicalRoot.empty()) return -1;
    return open(canonicalRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

SitePathResult OpenSitePath(const std::string& canonicalRoot, int rootFd, const std::string& path, std::string* file,
                            std::unique_ptr<FileBody>* opened)
{
    opened->reset();
    if (rootFd < 0) return ResolveSitePath(canonicalRoot, path, file);
    if (IsPlainPath(path)) {
        // Beneath the root, no link followed: what opens is inside.
        bool starved = false;
        std::unique_ptr<FileBody> body = OpenBodyBeneath(rootFd, path.c_str() + 1, &starved);
        if (body) {
            *file = canonicalRoot == "/" ? path : canonicalRoot + path;
            *opened = std::move(body);
            return SitePathResult::kFile;
        }
        // A folder, a link on the way, nothing there: looked at segment
        // by segment (which needs no descriptor, so a path that names no
        // file is still not found when none was left).
    }
    const SitePathResult result = ResolveSitePath(canonicalRoot, path, file);
    if (result != SitePathResult::kFile) return result;
    // The real name found is opened beneath the root without following a
    // link: a folder on the way swapped for a link meanwhile (to outside
    // the root) is never followed; the file is then not found.
    const size_t skip = canonicalRoot == "/" ? 1 : canonicalRoot.size() + 1;
    if (file->size() <= skip) return SitePathResult::kNotFound;
    bool starved = false;
    std::unique_ptr<FileBody> body = OpenBodyBeneath(rootFd, file->c_str() + skip, &starved);
    if (!body) return starved ? SitePathResult::kUnavailable : SitePathResult::kNotFound;
    *opened = std::move(body);
    return SitePathResult::kFile;
}

bool SiteFileIdentity(int rootFd, const std::string& path, dev_t* device, ino_t* inode)
{
    if (rootFd < 0 || !IsPlainPath(path)) return false;
    struct stat info;
    if (path.find('/', 1) == std::string::npos) {
        // A name in the root's folder itself: one look, a link not followed.
        if (fstatat(rootFd, path.c_str() + 1, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
        *device = info.st_dev;
        *inode = info.st_ino;
        return true;
    }
    const int fd = OpenBeneath(rootFd, path.c_str() + 1, O_PATH);
    if (fd < 0) return false;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!regular) return false;
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
}

std::string CanonicalRoot(const std::string& root)
{
    char resolved[PATH_MAX];
    if (root.empty() || !realpath(root.c_str(), resolved)) return std::string();
    struct stat info;
    if (!Stat(resolved, &info) || !S_ISDIR(info.st_mode)) return std::string();
    return resolved;
}

SitePathResult ResolveSitePath(const std::string& canonicalRoot, const std::string& path, std::string* file)
{
    if (canonicalRoot.empty() || path.empty() || path[0] != '/') return SitePathResult::kRefused;
    if (HasForbiddenByte(path) || HasSegment(path, "..")) return SitePathResult::kRefused;
    std::string candidate = canonicalRoot + path;
    struct stat info;
    if (!Stat(candidate, &info)) return SitePathResult::kNotFound;
    if (S_ISDIR(info.st_mode)) {
        if (candidate.back() != '/') candidate += '/';
        if (Stat(candidate + "index.mml", &info) && S_ISREG(info.st_mode)) {
            candidate += "index.mml";
        } else if (Stat(candidate + "index.html", &info) && S_ISREG(info.st_mode)) {
            candidate += "index.html";
        } else {
            return SitePathResult::kNotFound;
        }
    }
    if (!S_ISREG(info.st_mode)) return SitePathResult::kNotFound;
    char resolved[PATH_MAX];
    if (!realpath(candidate.c_str(), resolved)) return SitePathResult::kNotFound;
    if (!Inside(canonicalRoot, resolved)) return SitePathResult::kRefused;
    *file = resolved;
    return SitePathResult::kFile;
}

std::string StaticContentType(const std::string& file)
{
    static const struct {
        const char* extension;
        const char* type;
    } types[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".json", "application/json"},
        {".wasm", "application/wasm"},
        {".swf", "application/x-shockwave-flash"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".xml", "application/xml"},
        {".pdf", "application/pdf"},
        {".webp", "image/webp"},
        {".bmp", "image/bmp"},
        {".tif", "image/tiff"},
        {".tiff", "image/tiff"},
        {".mp4", "video/mp4"},
        {".m4v", "video/mp4"},
        {".webm", "video/webm"},
        {".ogv", "video/ogg"},
        {".flv", "video/x-flv"},
        {".mov", "video/quicktime"},
        {".m4a", "audio/mp4"},
        {".aac", "audio/aac"},
        {".ogg", "audio/ogg"},
        {".oga", "audio/ogg"},
        {".flac", "audio/flac"},
        {".opus", "audio/ogg"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".csv", "text/csv; charset=utf-8"},
        {".map", "application/json"},
        {".zip", "application/zip"},
    };
    std::string extension = Extension(file);
    for (const auto& entry : types) {
        if (extension == entry.extension) return entry.type;
    }
    return "application/octet-stream";
}

bool IsTemplatePage(const std::string& file) { return Extension(file) == ".mml"; }

}  // namespace Korvane
