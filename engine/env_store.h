// The per-engine environment that every parser, importer and writer receives:
// path resolution (with the path prefixes and downloads), the stack of files
// being included, the session's log, the session's variable store, the lib and
// base directories, the compatibility level and the process-wide stores.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "engine/data_store.h"
#include "engine/log_codes.h"
#include "engine/log_record.h"
#include "engine/system_settings.h"
#include "foundation/file_stream.h"
#include "foundation/mfile.h"
#include "foundation/platform_path.h"
#include "foundation/text_file_reading.h"

class FontStore;
class ComponentRegistryClass;
class EnvStoreClass;

// One downloaded URL of the session and the temporary file that holds it.
struct downloadpair {
    char16_t* url;   // owned, or null for a temporary file not (yet) bound to a URL
    char16_t* path;  // owned temporary file name, '/' separators
};

// The download hook behind every "http://" path: fetches the URL into the
// file at path (a temporary file the environment made and deletes at the
// session end); 1 on success, 0 on failure (the file may then hold anything;
// the caller deletes it). The environment is the one resolving the path:
// its variables give the limits, its log takes the reason of a failure.
// The default is the HTTP client (HTTPDownloadForEnvironment).
typedef int (*EnvDownloadFunc)(void* context, EnvStoreClass* env, const char16_t* url, const char16_t* path);

// Hears every record as the session's log stores it (see SetLogListener).
typedef void (*EnvLogListener)(void* context, const EnvStoreClass& env, const LogRecord& record);

class EnvStoreClass {
public:
    // Path buffers, terminator included: as long as the platform's paths
    // (PATH_MAX), so that a site in a deep folder is read as any other.
    static constexpr int kPathChars = int(kPlatformPathMax);
    static constexpr int kBaseURLChars = 2084;  // base URL buffer, terminator included
    static constexpr int kMessageChars = 4096;  // log messages keep at most 4,095
    // A session keeps at most this many records; later ones are counted and
    // summed up by one record at the end (FinishLog).
    static constexpr uint32_t kMaxLogRecords = 1000;
    // A record's source (the include chain) keeps at most this many
    // characters: the outermost and innermost names, the middle counted.
    static constexpr uint32_t kMaxSourceChars = 1024;
    // The code of the record that sums up the records left out.
    static constexpr int kLogOverflowCode = ::kLogOverflowCode;
    static constexpr int32_t kNewestCompatibility = 0x7fffffff;
    // The last compatibility level of the older rules: the levels above it
    // get the newer ones (an expiry already past rolls to the next unit, the
    // default text box follows the stage, compiled text fields move their
    // placements by the field's corner).
    static constexpr int32_t kOlderRulesCompatibility = 70432;

    EnvStoreClass();
    ~EnvStoreClass();
    EnvStoreClass(const EnvStoreClass&) = delete;
    EnvStoreClass& operator=(const EnvStoreClass&) = delete;

    // Deletes the downloaded files, empties downloads, log, include stack and
    // both directories; the mark becomes -1. The variable store is kept.
    void Clear();

    // Base directory (backslashes become '/', '/' appended unless empty) and
    // lib directory (the same; empty becomes "/"; null means base + "lib/").
    // 1; 0 when a directory is longer than 259 characters (it is left empty).
    int SetDirectories(const char16_t* base, const char16_t* lib);
    // Copies the URL; 1, or 0 (and an empty base URL) when it is longer than
    // 2,083 characters.
    int SetBaseURL(const char16_t* url);

    // Include stack (outermost first). Names starting with "*/" name no file.
    int PushInclude(const char16_t* path);
    void PopInclude();
    // The directory (with a trailing '/') of the innermost / outermost real
    // include; 0 when there is none. out holds kPathChars characters.
    int GetIncludeDir(char16_t* out);
    int GetFirstIncludeDir(char16_t* out);
    // 1 when an equal path (case-insensitive) is on the stack.
    int IsIncluded(const char16_t* path);
    uint32_t GetIncludeCount() const { return includecount; }

    // Registers a download pair (copies both texts); its index, or -1.
    int AddDownload(const char16_t* url, const char16_t* tempPath);
    // A new temporary file, created exclusively and registered as a pair
    // without URL; its name (owned by the environment), or null.
    const char16_t* NewTempFile();
    uint32_t GetDownloadCount() const { return downloadcount; }
    // The fetcher used for "http://" paths (null: such paths fail with a
    // logged error). New environments start with the process default, the
    // HTTP client unless SetDefaultDownloader changed it.
    void SetDownloader(EnvDownloadFunc func, void* context);
    static void SetDefaultDownloader(EnvDownloadFunc func, void* context);

    // Resolves a path named by a template or page into out (kPathChars characters):
    // "http://" URLs (downloaded once per session), the prefixes "~/" (lib
    // directory), "'/" (base directory) and "^/" (outermost include's
    // directory), absolute paths, and relative paths against the given
    // directory or the innermost include (an include that was downloaded:
    // against its URL, so the neighbour is downloaded too). 1 resolved; 0 on
    // failure (also when the result would be longer than 259 characters).
    //
    // This is the one road for every file a template or page names: media
    // readers call it and open the path it gives, which for a URL is the
    // downloaded temporary file (any content; sniff it, never trust a
    // name's extension).
    int ResolvePath(const char16_t* path, char16_t* out, const char16_t* directory);

    // The store's expansion of a whole text with the drop-unknown flag, for
    // markup: values that came from outside are written XML-escaped between
    // data marks.
    int Substitute(const char16_t* text, MFileClass* out, int keepTerminator);

    // Appends a log record; the message is formatted by llStrFormatW ("%ls"
    // wide text, "%hs" 8-bit text, "%i", ...). Returns the record's index, 0
    // when memory fails.
    int Log(int flags, int frame, int code, const char16_t* format, ...);
    int VLog(int flags, int frame, int code, const char16_t* format, va_list args);
    // The level mask of system.log (1 errors, 2 warnings, 4 information).
    int GetLogLevel();
    // Marks the log: later GetLogRecord calls see only newer records.
    void MarkLog();
    // The first record after the mark whose flags share a bit with the mask's
    // low 8 bits: its line is appended to text (no terminator) and its fields
    // handed out (each pointer may be null). 1, or 0 when there is none.
    int GetLogRecord(int mask, MFileClass* text, int* flags, int* code, const char16_t** message, int* frame);
    // Appends the line of every record that passes the log level (no
    // terminator).
    void DumpLog(MFileClass* out);
    // The engine's last-error report: the first error record since the mark.
    // With fullLine, scratch is emptied and receives the terminated line
    // (empty when there is none). 1 when there was an error record; code and
    // message are untouched otherwise.
    int GetLastLogError(MFileClass* scratch, int* code, const char16_t** message, const char16_t** fullLine);
    // At the session end: when system.logto contains "file", appends the lines
    // that pass the log level to binDirectory + "korvane.log", after the stamp
    // "[%Y/%m/%d:%H:%M:%S]:" and a line feed, as UTF-8 in one write under a
    // process-wide lock. A block that would take the file past
    // system.logmaxbytes (10 MiB unless set; 0 for no cap) first moves it to
    // "korvane.log.1". 1 written, 0 nothing to write or the file failed.
    int WriteLogFile(const char16_t* binDirectory);

    // Appends the stage and system settings of the information page: a
    // heading, then "Name = value<br/>" per setting in a fixed order (the
    // value XML-escaped), "Name = (undefined)<br/>" when it is unset or holds
    // no text.
    void DumpSettings(MFileClass* out);

    uint32_t GetLogCount() const { return logcount; }
    const LogRecord* GetLogRecordAt(uint32_t index) const;
    // Appends the line of one record (no terminator), as DumpLog prints it.
    void PrintLogLine(const LogRecord* record, MFileClass* out) const;

    // Records past kMaxLogRecords are not stored: they are counted, and
    // FinishLog appends one record "n more messages ..." with the severity
    // bits of all of them (then counting starts again). The engine calls it
    // at the session end before the log file is written, and before the
    // debug overlay prints the log.
    void FinishLog();
    uint32_t GetDroppedLogCount() const { return droppedcount; }
    // The listener hears each record right after it is stored (FinishLog's
    // summary too), on the thread that logs; records stored before it was
    // set are not repeated. Null removes it. It stays across sessions.
    void SetLogListener(EnvLogListener func, void* context);

    // The time limit of the work done on this environment: a host gives a
    // page so many milliseconds from now (0: no limit). The loops that may
    // run long (the markup's tag loop, the writer's records, a video's
    // frames) and every download check it, so a page past its time stops
    // instead of running on. It stays across sessions, like the listener.
    void SetTimeLimit(uint32_t milliseconds);
    // 1 once the limit has passed (the first such check logs an error with
    // code kTimeLimitCode), else 0; without a limit always 0.
    int PastTimeLimit();
    // Milliseconds left (UINT64_MAX without a limit, 0 once past).
    uint64_t TimeLimitLeftMs();
    // 1 when a check has found the limit passed (no clock read).
    int TimeLimitPassed() const { return timelimitpassed; }
    // Ends the work from another thread: the next check finds the limit
    // passed, limit or none, and a download under way stops within a tenth
    // of a second. It holds until SetTimeLimit is called again.
    void CutTimeLimit();
    // The monotonic ms at which the work was cut (0: not), for a download
    // to watch from the page's thread.
    const std::atomic<uint64_t>* TimeLimitCut() const { return &timelimitcut; }
    static constexpr int kTimeLimitCode = ::kTimeLimitCode;

    // A file its host looked at before the engine reads it by path (a
    // server's template, found beneath the server's root): an input file
    // loaded at exactly this path is read only when the file opened is that
    // one (device and inode), else refused with an error (code
    // kFileChangedCode), so that a path changed in between (a folder on the
    // way swapped for a link) never reads another file. A null path
    // forgets it. It stays across sessions, like the time limit.
    void ExpectFile(const char16_t* path, uint64_t device, uint64_t inode);
    // The same for the file open on the descriptor, read from a copy of it
    // (kept until the next ExpectFile or the environment's end) and never
    // opened by the path again: a file renamed over the path meanwhile
    // (as deploy tools replace files) is never read, nor refused, in its
    // place.
    void ExpectFile(const char16_t* path, int descriptor);
    // The identity a load of the path must find, or null.
    const FileIdentity* ExpectedFile(const char16_t* path) const;
    // Logs the refusal of the path and remembers it.
    void RefuseChangedFile(const char16_t* path);
    // 1 once a load was refused so since ExpectFile.
    int ExpectedFileRefused() const { return expectedrefused; }

    // --- state, in the order the engine reads it ----------------------------

    MFileClass downloads;  // downloadpair records
    uint32_t downloadcount;
    MFileClass includes;  // owned wide paths
    uint32_t includecount;
    MFileClass log;  // LogRecord records
    uint32_t logcount;
    char16_t baseurl[kBaseURLChars];
    DataStoreClass data;  // the session's variable store
    int dropunknown;      // 0: whole-text expansion keeps unknown references
    int chainsource;      // 1: a record's source is the whole include chain
    char16_t libdirectory[kPathChars];
    char16_t basedirectory[kPathChars];
    FontStore* fontstore;
    ComponentRegistryClass* registry;
    int32_t logmark;        // index of the last record when the operation began, -1 none
    int32_t compatibility;  // kNewestCompatibility until system.compatibility sets it
    // The check of a template's bytes, so that a host can warn of an empty
    // or binary template without reading it again: a load of a template asks
    // for it (wanttemplatebytes); the first file the markup road then reads
    // as text is the template and leaves it here (hastemplatebytes).
    int wanttemplatebytes = 0;
    int hastemplatebytes = 0;
    TextByteCheck templatebytes;

private:
    const char16_t* IncludeAt(uint32_t index) const;
    int FindIncludeDir(int innermost, char16_t* out);
    downloadpair* DownloadAt(uint32_t index) const;
    void RemoveDownload(uint32_t index, int deleteFile);
    int ResolveURL(const char16_t* path, char16_t* out);
    int ResolveFile(const char16_t* path, char16_t* out, const char16_t* directory);
    // The URL of the innermost real include when it is a downloaded file.
    const char16_t* InnermostDownloadURL() const;
    int ResolveRelativeURL(const char16_t* url, const char16_t* path, char16_t* out);
    char16_t* MakeLogSource();
    char16_t* MakeShortLogSource();
    int StoreLogRecord(const LogRecord& record);

    uint32_t droppedcount;  // records left out since the last FinishLog
    uint8_t droppedflags;   // their severity bits
    EnvLogListener loglistener;
    void* loglistenercontext;

    EnvDownloadFunc downloader;
    void* downloadcontext;

    uint64_t timelimitat;  // monotonic ms, 0 none
    uint32_t timelimitms;  // the limit as given, for the message
    int timelimitpassed;
    std::atomic<uint64_t> timelimitcut{0};  // set by CutTimeLimit from any thread

    char16_t expectedpath[kPathChars];  // empty: none
    FileIdentity expectedfile;
    int expectedrefused;
};

// The environment whose time limit the work on this thread answers to
// while the scope lasts. The markup's tag loop and the Flash writer hold
// one, so that work far below them that has no environment of its own (an
// image's rows, a resampling, an encoder) stops with the page. Scopes nest;
// one of a null environment (a writer without a page) leaves the limit in
// force as it is.
class EnvTimeLimitScope {
public:
    explicit EnvTimeLimitScope(EnvStoreClass* env);
    ~EnvTimeLimitScope();
    EnvTimeLimitScope(const EnvTimeLimitScope&) = delete;
    EnvTimeLimitScope& operator=(const EnvTimeLimitScope&) = delete;

private:
    EnvStoreClass* previous;
};

// PastTimeLimit of the innermost scope's environment on this thread (which
// logs the error once); 0 outside every scope.
int PastThreadTimeLimit();
