#include "host/file_body.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Korvane {

namespace {

// The most one call sends: the socket's buffer takes less anyway, and the
// watching thread goes on to other connections in between.
constexpr uint64_t kPieceBytes = 4u << 20;

}  // namespace

std::unique_ptr<FileBody> FileBody::Open(const std::string& path)
{
    // O_NONBLOCK: a FIFO put in the file's place never blocks the open.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    return Adopt(fd);
}

std::unique_ptr<FileBody> FileBody::Adopt(int fd)
{
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<FileBody> body(new FileBody());
    body->fd = fd;
    body->size = uint64_t(info.st_size);
    body->modifiedSeconds = int64_t(info.st_mtim.tv_sec);
    body->modifiedNanoseconds = info.st_mtim.tv_nsec;
    body->device = uint64_t(info.st_dev);
    body->inode = uint64_t(info.st_ino);
    return body;
}

FileBody::~FileBody()
{
    if (fd >= 0) close(fd);
}

long long FileBody::SendTo(int socket, uint64_t* offset, uint64_t end)
{
    if (*offset >= end) return 0;
    uint64_t want = end - *offset;
    if (want > kPieceBytes) want = kPieceBytes;
    off_t from = off_t(*offset);
    for (;;) {
        ssize_t n = sendfile(socket, fd, &from, size_t(want));
        if (n > 0) {
            *offset = uint64_t(from);
            return n;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // 0: the file ends before the size it had when opened.
        return -1;
    }
}

uint64_t SocketAcknowledgedBytes(int socket)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    return info.tcpi_bytes_acked;
}

}  // namespace Korvane
