// The log file "korvane.log" in the bin directory: at the end of a session
// the lines that pass the log level are appended as one stamped block; past
// its cap the file is rotated to "korvane.log.1". A write that fails, and
// the first that works after it, are told (engine/write_notices.h); that
// one's block begins with a record of the blocks lost.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "engine/env_store.h"
#include "engine/write_notices.h"
#include "foundation/file_stream.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/platform_path.h"
#include "foundation/string_functions.h"
#include "foundation/time_stamp.h"

namespace {

// Sessions of the process append one at a time, so their blocks never mix.
pthread_mutex_t logFileLock = PTHREAD_MUTEX_INITIALIZER;

constexpr uint64_t kDefaultLogMaxBytes = uint64_t(setting::kLogMaxBytes.number);

// Moves the log file to its ".1" name when adding bytes would take it past
// the cap (and it holds anything).
void RotateLogFile(const char16_t* path, uint64_t adding, double cap)
{
    if (cap <= 0) return;
    char file[EnvStoreClass::kPathChars * 3 + 3];
    if (!llPlatformPathU8(path, file, sizeof(file) - 2)) return;
    struct stat info;
    if (stat(file, &info) != 0 || info.st_size == 0 || double(uint64_t(info.st_size) + adding) <= cap) return;
    char old[sizeof(file)];
    llStrCopyA(old, file);
    llStrCatA(old, ".1");
    rename(file, old);
}

// The log file open for appending, created when missing. The open does not
// wait: a FIFO that no process reads fails (ENXIO) instead of holding the
// session for ever; the write then blocks as any write does.
FILE* OpenLogFile(const char16_t* path)
{
    char file[EnvStoreClass::kPathChars * 3 + 1];
    if (!llPlatformPathU8(path, file, sizeof file)) return nullptr;
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* stream = nullptr;
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) stream = fdopen(fd, "ab");
    if (!stream) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

}  // namespace

int EnvStoreClass::WriteLogFile(const char16_t* binDirectory)
{
    const char16_t* logto = data.GetVarString(setting::kLogTo.name);
    if (!logto || !llStrStrInsensitiveW(logto, u"file")) return 0;

    char16_t path[kPathChars];
    const char16_t* base = binDirectory ? binDirectory : u"";
    if (llStrLenW(base) + 11 > kPathChars - 1) return 0;
    llStrCopyW(path, base);
    llStrCatW(path, u"korvane.log");

    MFileClass lines(8192, 8192, 2.0f);
    if (!lines.mcreate()) return 0;
    // The blocks lost since the file could last be written are told first
    // in the next block, by a record of its own (not of the session's log:
    // a session holding nothing else writes no block).
    const uint64_t lost = KeptWriteFailures(KeptWrite::kLogFile);
    if (lost) {
        char16_t message[96];
        llSPrintfW(message, sizeof message,
                   u"%u earlier blocks of the log were lost: the log file could not be written",
                   unsigned(lost < UINT32_MAX ? lost : UINT32_MAX));
        LogRecord record = {nullptr, -1, message, kLogBlocksLostCode, kLogWarning};
        PrintLogLine(&record, &lines);
    }
    const uint32_t told = lines.position;
    DumpLog(&lines);
    if (lines.position == told) return 0;
    if (!lines.mputwc(0)) return 0;
    // Proper UTF-8: surrogate pairs become one four-byte sequence.
    const char16_t* wide = reinterpret_cast<const char16_t*>(lines.mgetstartpointer());
    size_t textSize = size_t(llStrLenW(wide)) * 3 + 1;
    char* text = static_cast<char*>(llMemAlloc(textSize));
    if (!text) return 0;
    if (!llPlatformPathU8(wide, text, textSize)) {
        llMemFree(text);
        return 0;
    }

    char stamp[40] = "";
    struct tm now;
    if (llLocalTimeNow(&now))
        llSPrintfA(stamp, sizeof(stamp), "[%.4i/%.2i/%.2i:%.2i:%.2i:%.2i]", now.tm_year + 1900, now.tm_mon + 1,
                   now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);

    // One block, one write: the stamp, ":\n", then the lines.
    MFileClass block(8192, 8192, 2.0f);
    int ok = block.mcreate() != nullptr;
    if (ok) {
        uint32_t stampLength = uint32_t(llStrLenA(stamp));
        uint32_t textLength = uint32_t(llStrLenA(text));
        ok = (!stampLength || block.mwrite(stamp, stampLength) == stampLength) && block.mwrite(":\n", 2) == 2 &&
             block.mwrite(text, textLength) == textLength;
    }
    llMemFree(text);
    if (!ok) return 0;

    // The file is kept below its cap (system.logmaxbytes, 0 for none): a
    // block that would pass it starts a new file, the old one kept as
    // "korvane.log.1" (replacing the one before).
    double cap = double(kDefaultLogMaxBytes);
    if (data.GetVarDouble(setting::kLogMaxBytes.name, &cap) && cap < 0) cap = 0;
    pthread_mutex_lock(&logFileLock);
    RotateLogFile(path, block.size, cap);
    int error = 0;
    errno = 0;
    FILE* file = OpenLogFile(path);
    if (file) {
        // Unbuffered, so the block reaches the file in one write.
        setvbuf(file, nullptr, _IONBF, 0);
        ok = llFileWriteAll(file, block.mgetstartpointer(), block.size) == int64_t(block.size);
        if (!ok) error = errno;
        if (llFileClose(file) != 0 && ok) {
            ok = 0;
            error = errno;
        }
    } else {
        ok = 0;
        error = errno;
    }
    pthread_mutex_unlock(&logFileLock);
    char place[kPathChars * 3 + 1];
    if (!llPlatformPathU8(path, place, sizeof place)) place[0] = 0;
    NoteKeptWrite(KeptWrite::kLogFile, ok, place, error ? error : EIO);
    return ok;
}
