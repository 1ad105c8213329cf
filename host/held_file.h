// A small file held in memory to be answered without reading it again: its
// bytes, which file they were (device, inode, size, modification and change
// times), and the head of its plain answer, built once. Before each answer
// the file's path is looked at again (Matches): a file removed, renamed
// over or written in place no longer matches and is never answered from
// memory.
//
// The bytes are read only from a file changed at least kSettledSeconds ago,
// and its identity is taken before and after the reading: a change after
// that bears a later time than the one kept (the system's file times are
// coarser than a nanosecond, never than a second), so the same size and
// an unchanged inode never hide new bytes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/file_answer.h"

namespace Korvane {

class HeldFile {
public:
    static constexpr int64_t kSettledSeconds = 2;

    // The regular file at the path, when it has at most mostBytes (and at
    // least one) and settled before now (seconds since 1970); null otherwise.
    // contentType and expires (seconds since 1970) go into its answer's head.
    static std::shared_ptr<const HeldFile> Load(const std::string& path, size_t mostBytes,
                                                const std::string& contentType, int64_t expires, int64_t now);

    // Whether the file at its path is still the one read.
    bool Matches() const;
    bool Matches(const struct stat& info) const;

    const std::string& Path() const { return path; }
    const std::shared_ptr<const std::string>& Bytes() const { return bytes; }
    uint64_t Size() const { return bytes->size(); }
    const std::string& ContentType() const { return contentType; }
    int64_t Expires() const { return expires; }
    // What the answers plan from: its size, modification time and the life
    // left at now.
    FileFacts Facts(int64_t now) const;
    // The head of the 200 answer to a GET or HEAD without conditions or
    // ranges at now (the same bytes as HttpAnswerBytes gives for the plan
    // of PlanFileAnswer).
    std::string PlainHead(int64_t now, bool close, bool keepAlive10) const;

private:
    HeldFile() = default;

    std::string path;
    std::shared_ptr<const std::string> bytes;
    std::string contentType;
    int64_t expires = 0;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    struct timespec changed {};
    // The plain head around its two parts that change with the time: the
    // Date and the max-age.
    std::string headBeforeDate, headBeforeAge, headAfterAge;
};

}  // namespace Korvane
