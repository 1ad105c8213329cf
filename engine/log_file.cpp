// The log file "korvane.log" in the bin directory: at the end of a session
// the lines that pass the log level are appended as one stamped block.
#include <pthread.h>

#include <cstdio>
#include <ctime>

#include "engine/env_store.h"
#include "foundation/file_stream.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/platform_path.h"
#include "foundation/string_functions.h"
#include "foundation/time_stamp.h"

namespace {

// Sessions of the process append one at a time, so their blocks never mix.
pthread_mutex_t logFileLock = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

int EnvStoreClass::WriteLogFile(const char16_t* binDirectory)
{
    const char16_t* logto = data.GetVarString(u"system.logto");
    if (!logto || !llStrStrInsensitiveW(logto, u"file")) return 0;

    char16_t path[kPathChars];
    const char16_t* base = binDirectory ? binDirectory : u"";
    if (llStrLenW(base) + 11 > kPathChars - 1) return 0;
    llStrCopyW(path, base);
    llStrCatW(path, u"korvane.log");

    MFileClass lines(8192, 8192, 2.0f);
    if (!lines.mcreate()) return 0;
    DumpLog(&lines);
    if (lines.position == 0 || !lines.mputwc(0)) return 0;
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

    pthread_mutex_lock(&logFileLock);
    FILE* file = llFileOpenW(path, u"ab");
    if (file) {
        // Unbuffered, so the block reaches the file in one write.
        setvbuf(file, nullptr, _IONBF, 0);
        ok = llFileWriteAll(file, block.mgetstartpointer(), block.size) == int64_t(block.size);
        if (llFileClose(file) != 0) ok = 0;
    } else {
        ok = 0;
    }
    pthread_mutex_unlock(&logFileLock);
    return ok;
}
