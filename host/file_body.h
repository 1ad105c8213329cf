// A file sent as the body of an answer: opened once, so that the bytes sent
// all come from the file as it was when it was opened (a file renamed over it
// meanwhile reaches later requests only), and sent from the descriptor in
// pieces as the socket takes them, never read whole into memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Korvane {

class FileBody {
public:
    // The regular file at the path opened for reading, or null.
    static std::unique_ptr<FileBody> Open(const std::string& path);
    // The file of a descriptor open for reading, which it now owns (closed
    // here when it is no regular file), or null.
    static std::unique_ptr<FileBody> Adopt(int fd);
    ~FileBody();
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    uint64_t Size() const { return size; }
    int64_t ModifiedSeconds() const { return modifiedSeconds; }
    long ModifiedNanoseconds() const { return modifiedNanoseconds; }
    // Which file it is.
    uint64_t Device() const { return device; }
    uint64_t Inode() const { return inode; }
    // The open descriptor (owned here), for a reader that must read this
    // file and no other the path names meanwhile.
    int Descriptor() const { return fd; }

    // Sends bytes from *offset to at most end to the socket without waiting;
    // *offset moves past what was sent. The bytes sent (0 when the socket
    // takes none now), or -1 when the socket or the file failed (a file cut
    // short meanwhile too: the answer cannot be completed).
    long long SendTo(int socket, uint64_t* offset, uint64_t end);

private:
    FileBody() = default;
    int fd = -1;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The bytes the peer of a TCP socket has acknowledged so far (0 when the
// system does not tell): a client taking a file slowly still acknowledges.
uint64_t SocketAcknowledgedBytes(int socket);

}  // namespace Korvane
