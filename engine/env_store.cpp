// The environment's construction, clearing, directories and include stack.
#include "engine/env_store.h"

#include <pthread.h>

#include "engine/http_client.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/paths.h"
#include "foundation/string_functions.h"

namespace {

// The process default that each new environment copies in its constructor. The lock pairs
// SetDefaultDownloader's writes with the constructor's reads, so a function is never taken with
// another call's context.
pthread_mutex_t defaultDownloaderLock = PTHREAD_MUTEX_INITIALIZER;
EnvDownloadFunc defaultDownloader = &HTTPDownloadForEnvironment;
void* defaultDownloaderContext = nullptr;

// Copies a directory into a buffer of kPathChars: backslashes become '/',
// and '/' is appended unless the text is empty. 0 (buffer empty) when it
// does not fit.
int CopyDirectory(char16_t* out, const char16_t* directory)
{
    // The directory may be the buffer itself.
    char16_t copy[EnvStoreClass::kPathChars];
    // A null directory leaves the copy empty and still succeeds, so the output becomes empty text
    // with a result of 1.
    copy[0] = 0;
    int ok = 1;
    if (directory) {
        if (llStrLenW(directory) > EnvStoreClass::kPathChars - 1) {
            ok = 0;
        } else {
            llStrCopyW(copy, directory);
            llNormalizePathW(copy);
            if (!llTerminatePathW(copy, u'/', 0, sizeof(copy))) {
                copy[0] = 0;
                ok = 0;
            }
        }
    }
    // Writing through the local copy lets out and directory be the same buffer. On failure out is
    // emptied rather than left holding its old text.
    llStrCopyW(out, ok ? copy : u"");
    return ok;
}

}  // namespace

EnvStoreClass::EnvStoreClass()
    : downloads(1024, 2048, 2.0f),
      downloadcount(0),
      includes(64, 128, 1.5f),
      includecount(0),
      log(2560, 5120, 2.0f),
      logcount(0),
      data(128, 4096),
      dropunknown(0),
      chainsource(1),
      fontstore(nullptr),
      registry(nullptr),
      logmark(-1),
      compatibility(kNewestCompatibility),
      droppedcount(0),
      droppedflags(0),
      loglistener(nullptr),
      loglistenercontext(nullptr),
      timelimitat(0),
      timelimitms(0),
      timelimitpassed(0),
      expectedrefused(0)
{
    expectedpath[0] = 0;
    baseurl[0] = 0;
    libdirectory[0] = 0;
    basedirectory[0] = 0;
    // Taken under the lock so that a concurrent SetDefaultDownloader cannot leave a new function
    // paired with the old context.
    pthread_mutex_lock(&defaultDownloaderLock);
    downloader = defaultDownloader;
    downloadcontext = defaultDownloaderContext;
    pthread_mutex_unlock(&defaultDownloaderLock);
}

EnvStoreClass::~EnvStoreClass()
{
    Clear();
    // Clear leaves the expected file in place, so the destructor resets it separately; a null path
    // closes the descriptor kept by the descriptor overload.
    ExpectFile(nullptr, 0, 0);  // its descriptor closed
}

void EnvStoreClass::Clear()
{
    // Each pair owns its url and path. The temporary file is removed while its name is still
    // allocated, and only then is the name freed.
    for (uint32_t i = 0; i < downloadcount; i++) {
        downloadpair* pair = DownloadAt(i);
        llMemFree(pair->url);
        if (pair->path) llFileRemoveW(pair->path);
        llMemFree(pair->path);
    }
    downloads.mclear();
    downloadcount = 0;

    for (uint32_t i = 0; i < logcount; i++) {
        // Records are stored by value in the log buffer, so record i starts at byte i *
        // sizeof(LogRecord). Only the two strings each record owns are freed.
        LogRecord* record = reinterpret_cast<LogRecord*>(log.buffer + i * sizeof(LogRecord));
        llMemFree(record->source);
        llMemFree(record->message);
    }
    log.mclear();
    logcount = 0;
    // The mark returns to none to match the emptied log; the dropped count and flags restart as
    // well.
    logmark = -1;
    droppedcount = 0;
    droppedflags = 0;

    for (uint32_t i = 0; i < includecount; i++) llMemFree(const_cast<char16_t*>(IncludeAt(i)));
    includes.mclear();
    includecount = 0;

    // Clear leaves the base URL, the listener, the time limit, the downloader and the variable
    // store as they are.
    libdirectory[0] = 0;
    basedirectory[0] = 0;
}

void EnvStoreClass::SetDownloader(EnvDownloadFunc func, void* context)
{
    downloader = func;
    downloadcontext = context;
}

void EnvStoreClass::SetDefaultDownloader(EnvDownloadFunc func, void* context)
{
    pthread_mutex_lock(&defaultDownloaderLock);
    defaultDownloader = func;
    defaultDownloaderContext = context;
    pthread_mutex_unlock(&defaultDownloaderLock);
}

int EnvStoreClass::SetDirectories(const char16_t* base, const char16_t* lib)
{
    // A failed base does not stop the lib directory from being set. With a null lib, base
    // "C:\site" becomes "C:/site/" and lib becomes "C:/site/lib/". An empty base yields "lib/".
    int ok = CopyDirectory(basedirectory, base);
    if (lib) {
        if (!CopyDirectory(libdirectory, lib))
            ok = 0;
        else if (!libdirectory[0])
            llStrCopyW(libdirectory, u"/");
    } else if (llStrLenW(basedirectory) + 4 <= kPathChars - 1) {
        llStrCopyW(libdirectory, basedirectory);
        llStrCatW(libdirectory, u"lib/");
    } else {
        libdirectory[0] = 0;
        ok = 0;
    }
    return ok;
}

int EnvStoreClass::SetBaseURL(const char16_t* url)
{
    // The URL is cleared first, so a null or overlong URL leaves it empty.
    baseurl[0] = 0;
    if (!url) return 1;
    if (llStrLenW(url) > kBaseURLChars - 1) return 0;
    llStrCopyW(baseurl, url);
    return 1;
}

const char16_t* EnvStoreClass::IncludeAt(uint32_t index) const
{
    char16_t* entry;
    // The entry is copied out byte by byte rather than cast from the buffer, which places no
    // alignment demand on the stream's storage.
    llMemCopy(&entry, includes.buffer + index * sizeof(char16_t*), sizeof(entry));
    return entry;
}

int EnvStoreClass::PushInclude(const char16_t* path)
{
    // A null path is stored as empty text, so every entry is a string that IsIncluded and
    // FindIncludeDir can read.
    char16_t* copy = llStrDupW(path ? path : u"");
    if (!copy) return 0;
    // Seeking to the end of the live entries places the new pointer after the last pushed one,
    // whatever the stream's position. On a short write the copy is freed and the count stays
    // unchanged.
    includes.mseek(includecount * uint32_t(sizeof(char16_t*)));
    if (includes.mwrite(&copy, sizeof(copy)) != sizeof(copy)) {
        llMemFree(copy);
        return 0;
    }
    includecount++;
    return 1;
}

void EnvStoreClass::PopInclude()
{
    if (!includecount) return;
    includecount--;
    // The pointer is read at the new count, which is the old top, then freed before the stream is
    // cut to the remaining entries.
    llMemFree(const_cast<char16_t*>(IncludeAt(includecount)));
    includes.mtruncate(includecount * uint32_t(sizeof(char16_t*)));
}

// The directory of the innermost (or outermost) include that names a file:
// 1 found, 0 none, -1 when its directory does not fit a path buffer.
int EnvStoreClass::FindIncludeDir(int innermost, char16_t* out)
{
    out[0] = 0;
    for (uint32_t k = 0; k < includecount; k++) {
        const char16_t* entry = IncludeAt(innermost ? includecount - 1 - k : k);
        if (llStrCmpPrefixW(entry, u"*/")) continue;
        if (!llExtractPathW(entry, out, kPathChars * 2)) {
            out[0] = 0;
            // No separator: the file lies in the current directory.
            if (!llStrChrW(entry, u'/') && !llStrChrW(entry, u'\\')) return 1;
            return -1;
        }
        llNormalizePathW(out);
        return 1;
    }
    return 0;
}

// The -1 of a directory that does not fit is folded into 0, and out is left empty.
int EnvStoreClass::GetIncludeDir(char16_t* out) { return FindIncludeDir(1, out) == 1 ? 1 : 0; }

int EnvStoreClass::GetFirstIncludeDir(char16_t* out) { return FindIncludeDir(0, out) == 1 ? 1 : 0; }

int EnvStoreClass::IsIncluded(const char16_t* path)
{
    for (uint32_t i = 0; i < includecount; i++)
        if (llStrCmpInsensitiveW(IncludeAt(i), path ? path : u"")) return 1;
    return 0;
}

int EnvStoreClass::Substitute(const char16_t* text, MFileClass* out, int keepTerminator)
{
    // Markup is read by the XML reader, which hands the marks of outside
    // values only to the readers of script text; the values are escaped, so
    // that a request hands markup text, never elements or attributes.
    return data.Substitute(text, out, dropunknown, keepTerminator, OUTSIDE_MARKED);
}
