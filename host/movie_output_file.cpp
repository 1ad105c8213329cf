#include "host/movie_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace Korvane {

namespace {

// The links followed before giving up, as the kernel's own bound.
constexpr int kMostLinks = 40;

bool WriteAllTo(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// What a name that is no file, no FIFO and no character device is, for the
// refusal.
const char* KindRefused(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    return "no regular file";
}

// The movie into a new file of the target's folder, then renamed over the
// target. old: the file replaced, or null for a new name.
bool ReplaceFile(const std::string& path, const struct stat* old, const std::vector<uint8_t>& bytes,
                 std::string* problem)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "." + the target's name + ".XXXXXX", the name cut so that the whole is
    // no longer than a name may be.
    const size_t longest = NAME_MAX - std::strlen("..XXXXXX");
    std::string temporary = FolderOf(path) + "." + name.substr(0, longest) + ".XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return false;
    }
    mode_t mode;
    if (old) {
        // The owner first: a change of owner clears bits that the mode then sets.
        // A process that may not give the file away keeps at least the group
        // where it may.
        if ((old->st_uid != geteuid() || old->st_gid != getegid()) && fchown(fd, old->st_uid, old->st_gid) != 0) {
            (void)fchown(fd, uid_t(-1), old->st_gid);
        }
        mode = old->st_mode & 0777;
    } else {
        // The mode a new file of this process gets (mkostemp makes 0600).
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0644 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAllTo(fd, bytes);
    if (!ok) *problem = std::strerror(errno);
    if (close(fd) != 0 && ok) {
        *problem = std::strerror(errno);
        ok = false;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        *problem = std::strerror(errno);
        ok = false;
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// A FIFO or a character device, written where it stands. It is opened
// without following a link and checked again once open, so that a name
// swapped for a regular file meanwhile is never written in place.
bool WriteStream(const std::string& path, const std::vector<uint8_t>& bytes, std::string* problem)
{
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return false;
    }
    struct stat opened;
    bool ok = fstat(fd, &opened) == 0;
    if (!ok) {
        *problem = std::strerror(errno);
    } else if (!S_ISFIFO(opened.st_mode) && !S_ISCHR(opened.st_mode)) {
        *problem = "it was replaced while being opened";
        ok = false;
    } else if (!WriteAllTo(fd, bytes)) {
        *problem = std::strerror(errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        *problem = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

bool WriteMovieOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::string* problem)
{
    if (path.empty() || path == "-") {
        if (WriteAllTo(STDOUT_FILENO, bytes)) return true;
        *problem = std::strerror(errno);
        return false;
    }
    std::string target = path;
    for (int links = 0;; links++) {
        struct stat found;
        if (lstat(target.c_str(), &found) != 0) {
            if (errno == ENOENT) return ReplaceFile(target, nullptr, bytes, problem);
            *problem = std::strerror(errno);
            return false;
        }
        if (S_ISREG(found.st_mode)) return ReplaceFile(target, &found, bytes, problem);
        if (S_ISFIFO(found.st_mode) || S_ISCHR(found.st_mode)) return WriteStream(target, bytes, problem);
        if (!S_ISLNK(found.st_mode)) {
            *problem = std::string("it is ") + KindRefused(found.st_mode) +
                       "; OUT must be a file, a FIFO, a character device or '-' (standard output)";
            return false;
        }
        if (links == kMostLinks) {
            *problem = std::strerror(ELOOP);
            return false;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) {
            *problem = std::strerror(errno);
            return false;
        }
        const std::string next(link, size_t(length));
        if (next.empty()) {
            *problem = std::strerror(ENOENT);
            return false;
        }
        target = next[0] == '/' || target.find('/') == std::string::npos ? next : FolderOf(target) + next;
    }
}

}  // namespace Korvane
