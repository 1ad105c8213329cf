/*
 * Reads a small, settled file into memory once and builds the fixed pieces of its 200 answer's
 * head in advance, so each answer only needs a fresh Date and max-age spliced in by PlainHead.
 * Load records the file's identity from fstat before and after the read. Matches compares that
 * identity with a later stat of the path, and Facts gives the size, time and remaining life that
 * PlanFileAnswer plans from.
 */
#include "host/held_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/http_date.h"

namespace Korvane {

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) &&
           SameTime(a.st_ctim, b.st_ctim);
}

// The Date of the second now, made once a second on each thread.
const std::string& DateOf(int64_t now)
{
    // Thread-local, so no lock is taken. The text is rebuilt only when the second changes, and the
    // returned reference stays valid only until this thread calls again with another second.
    thread_local int64_t second = -1;
    thread_local std::string text;
    if (now != second) {
        text = HttpDateText(now);
        second = now;
    }
    return text;
}

}  // namespace

std::shared_ptr<const HeldFile> HeldFile::Load(const std::string& path, size_t mostBytes,
                                               const std::string& contentType, int64_t expires, int64_t now)
{
    // O_NONBLOCK: a FIFO put in the file's place never blocks the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat before, after;
    std::string bytes;
    // Empty files, files over mostBytes and files whose modification or change time is less than
    // kSettledSeconds old are refused; e.g. at now 1000 a time of 998 passes and 999 does not.
    bool ok = fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_size > 0 &&
              uint64_t(before.st_size) <= mostBytes && before.st_mtim.tv_sec + kSettledSeconds <= now &&
              before.st_ctim.tv_sec + kSettledSeconds <= now;
    if (ok) {
        bytes.resize(size_t(before.st_size));
        size_t at = 0;
        while (ok && at < bytes.size()) {
            ssize_t n = pread(fd, &bytes[at], bytes.size() - at, off_t(at));
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 bytes or an error sets ok to false, which ends the loop and skips the
            // second fstat.
            if (n <= 0)
                ok = false;
            else
                at += size_t(n);
        }
        // Cut short or changed while read: not held.
        ok = ok && fstat(fd, &after) == 0 && SameFile(before, after);
    }
    close(fd);
    if (!ok) return nullptr;

    std::shared_ptr<HeldFile> held(new HeldFile());
    held->path = path;
    held->bytes = std::make_shared<const std::string>(std::move(bytes));
    held->contentType = contentType;
    held->expires = expires;
    held->device = before.st_dev;
    held->inode = before.st_ino;
    held->modified = before.st_mtim;
    held->changed = before.st_ctim;
    const FileFacts facts = held->Facts(now);
    held->headBeforeDate = "HTTP/1.1 200 OK\r\nDate: ";
    held->headBeforeAge = "\r\nLast-Modified: " + HttpDateText(facts.modifiedSeconds) +
                          "\r\nETag: " + FileEntityTag(facts) + "\r\nCache-Control: max-age=";
    held->headAfterAge = "\r\nExpires: " + HttpDateText(expires) + "\r\nAccept-Ranges: bytes\r\n";
    // A type holding a CR, LF or NUL is left out, so it cannot break the head into further lines;
    // an empty type adds no field either.
    bool plainType = !contentType.empty();
    for (unsigned char c : contentType) plainType = plainType && c != '\r' && c != '\n' && c != 0;
    if (plainType) held->headAfterAge += "Content-Type: " + contentType + "\r\n";
    held->headAfterAge += "Content-Length: " + std::to_string(held->Size()) + "\r\n";
    return held;
}

bool HeldFile::Matches(const struct stat& info) const
{
    // The change time is compared too, so a write that resets the modification time to its old
    // value still fails to match.
    return S_ISREG(info.st_mode) && info.st_dev == device && info.st_ino == inode && uint64_t(info.st_size) == Size() &&
           SameTime(info.st_mtim, modified) && SameTime(info.st_ctim, changed);
}

bool HeldFile::Matches() const
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && Matches(info);
}

FileFacts HeldFile::Facts(int64_t now) const
{
    FileFacts facts;
    facts.size = Size();
    facts.modifiedSeconds = int64_t(modified.tv_sec);
    facts.modifiedNanoseconds = modified.tv_nsec;
    // An expired file gives 0, never a negative age.
    facts.maxAgeSeconds = expires > now ? expires - now : 0;
    return facts;
}

std::string HeldFile::PlainHead(int64_t now, bool close, bool keepAlive10) const
{
    const std::string& date = DateOf(now);
    char age[24];
    const int ageLength = snprintf(age, sizeof age, "%lld", (long long)(expires > now ? expires - now : 0));
    std::string head;
    // The 32 spare bytes cover the longer Connection line plus the closing blank line.
    head.reserve(headBeforeDate.size() + date.size() + headBeforeAge.size() + size_t(ageLength) + headAfterAge.size() +
                 32);
    head.append(headBeforeDate).append(date).append(headBeforeAge).append(age, size_t(ageLength)).append(headAfterAge);
    // close wins over keepAlive10; with neither set, no Connection field is written.
    if (close) {
        head += "Connection: close\r\n";
    } else if (keepAlive10) {
        head += "Connection: keep-alive\r\n";
    }
    head += "\r\n";
    return head;
}

}  // namespace Korvane
