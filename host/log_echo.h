// Shows a page's log as the engine stores it: every record whose severity is
// wanted is written as its log line ("[e] In page.mml on frame 0: ... at
// line 3"), UTF-8, one line each, after a prefix. `korvanix render` shows the
// session's errors and warnings this way, `korvanix serve` each page's
// errors. The echo also remembers the severity of every record stored, so a
// host can tell that errors were logged.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class EnvStoreClass;
struct LogRecord;

namespace Korvane {

class Korvanix;

// Writes one whole line (its end included) to out, never inside another
// host thread's line.
void EchoLine(std::ostream& out, const std::string& line);

// While it lives, for the whole process: each line the engine tells of the
// writes beside the answers (movies stored in the cache folder, the log
// file) when they begin to fail and when they work again
// (engine/write_notices.h) is written whole to out after the prefix.
class WriteNoticeEcho {
public:
    WriteNoticeEcho(std::ostream& out, std::string prefix);
    ~WriteNoticeEcho();
    WriteNoticeEcho(const WriteNoticeEcho&) = delete;
    WriteNoticeEcho& operator=(const WriteNoticeEcho&) = delete;

private:
    static void Hear(void* context, const char* line);

    std::ostream& out;
    std::string prefix;
};

class LogEcho {
public:
    // mask: the severity bits shown (1 errors, 2 warnings, 4 information).
    LogEcho(std::ostream& out, int mask, std::string prefix = std::string());
    LogEcho(const LogEcho&) = delete;
    LogEcho& operator=(const LogEcho&) = delete;

    // Listens to the page's engine (shows the records it holds already).
    // The echo must outlive the engine: declare it before the page.
    void Attach(Korvanix& page);

    // The severity bits of every record seen, shown or not.
    int SeenFlags() const { return seen; }

private:
    static void Hear(void* context, const EnvStoreClass& env, const LogRecord& record);
    void Show(const EnvStoreClass& env, const LogRecord& record);

    std::ostream& out;
    int mask;
    std::string prefix;
    int seen = 0;
};

}  // namespace Korvane
