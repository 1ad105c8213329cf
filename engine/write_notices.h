// The writes a process makes beside its answers, whose failure no answer
// shows: movies stored in the cache folder and the blocks of the log file.
// When such writes begin to fail (a full disk, a read-only folder) the
// process is told once, and once more when one works again, with the count
// of the writes that failed meanwhile: never once per page. The state is
// the process's, shared by every thread. Each change is one line, heard by
// the listener a host sets (a server writes it on its standard error);
// without one the line goes to standard error after "korvanix: ".
#pragma once

#include <cstdint>
#include <string>

#include "engine/log_codes.h"

enum class KeptWrite {
    kCacheStore,  // a movie stored in the cache folder (place: the folder)
    kLogFile,     // a block appended to the log file (place: the file)
};

// What a write's result changed.
enum class KeptWriteChange {
    kNone,        // the writes worked and still do, or failed and still do
    kFailing,     // the first to fail since they worked (or since the start)
    kWorksAgain,  // the first to work after failures
};

// The codes of the log records that tell a change in the session that met
// it are in engine/log_codes.h (240 to 242).

// Hears each line (UTF-8, no line end), on the thread whose write changed
// the state, one at a time.
typedef void (*WriteNoticeListener)(void* context, const char* line);
void SetWriteNoticeListener(WriteNoticeListener func, void* context);

// Notes the result of one write of the kind: ok, or the errno of its
// failure. place (UTF-8) names the folder or file in the line told.
KeptWriteChange NoteKeptWrite(KeptWrite kind, bool ok, const std::string& place, int error);

// The writes of the kind that have failed since they last worked (0 while
// they work).
uint64_t KeptWriteFailures(KeptWrite kind);
