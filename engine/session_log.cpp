// The session's log: records, levels, the mark of the current engine
// operation, and the log line "[ewi] In source on frame n: message".
#include <cstdarg>

#include "engine/env_store.h"
#include "foundation/control_escape.h"
#include "foundation/data_marks.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/paths.h"
#include "foundation/string_functions.h"

const LogRecord* EnvStoreClass::GetLogRecordAt(uint32_t index) const
{
    if (index >= logcount) return nullptr;
    return reinterpret_cast<const LogRecord*>(log.buffer + index * sizeof(LogRecord));
}

// The file-name parts of the include chain, outermost first, joined by " - ";
// null when nothing is included.
char16_t* EnvStoreClass::MakeLogSource()
{
    if (!includecount) return nullptr;
    size_t length = 0;
    for (uint32_t i = 0; i < includecount; i++) length += size_t(llStrLenW(llFileNameW(IncludeAt(i)))) + 3;
    if (length > kMaxSourceChars + 3) return MakeShortLogSource();
    char16_t* source = static_cast<char16_t*>(llMemAlloc((length + 1) * 2));
    if (!source) return nullptr;
    source[0] = 0;
    for (uint32_t i = 0; i < includecount; i++) {
        if (i) llStrCatW(source, u" - ");
        // llFileNameW also drops the "*/" of names that are no file.
        llStrCatW(source, llFileNameW(IncludeAt(i)));
    }
    char16_t* escaped = llStrEscapeControlsDupW(source);
    llMemFree(source);
    return escaped;
}

int EnvStoreClass::Log(int flags, int frame, int code, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int index = VLog(flags, frame, code, format, args);
    va_end(args);
    return index;
}

int EnvStoreClass::VLog(int flags, int frame, int code, const char16_t* format, va_list args)
{
    if (logcount >= kMaxLogRecords) {
        // A full log only counts what it leaves out, so that a template
        // full of faults costs no more than its size.
        droppedcount++;
        droppedflags = uint8_t(droppedflags | flags);
        return 0;
    }
    char16_t buffer[kMessageChars];
    uint32_t length = llStrVFormatW(buffer, sizeof(buffer), format ? format : u"", args);
    // A message cut at the limit never ends in half a surrogate pair.
    if (length == uint32_t(kMessageChars - 1) && buffer[length - 1] >= 0xd800 && buffer[length - 1] <= 0xdbff)
        buffer[length - 1] = 0;

    LogRecord record;
    record.source = nullptr;
    if (chainsource) record.source = MakeLogSource();
    record.frame = frame;
    // What a message quotes (a request's value, a file name) never starts a
    // line of the log: control characters are escaped (and the marks of a
    // request's values dropped).
    llStripDataMarksW(buffer);
    record.message = llStrEscapeControlsDupW(buffer);
    record.code = code;
    record.flags = uint8_t(flags);
    if (!record.message || (includecount && chainsource && !record.source)) {
        llMemFree(record.source);
        llMemFree(record.message);
        return 0;
    }
    return StoreLogRecord(record);
}

// Appends a record (taking over its texts) and tells the listener; its
// index, or 0 (the texts freed) when memory fails.
int EnvStoreClass::StoreLogRecord(const LogRecord& record)
{
    log.mseek(logcount * uint32_t(sizeof(LogRecord)));
    if (log.mwrite(&record, sizeof(record)) != sizeof(record)) {
        llMemFree(record.source);
        llMemFree(record.message);
        return 0;
    }
    const uint32_t index = logcount++;
    if (loglistener) loglistener(loglistenercontext, *this, *GetLogRecordAt(index));
    return int(index);
}

int EnvStoreClass::GetLogLevel()
{
    const char16_t* level = data.GetVarString(setting::kLog.name);
    if (!level) return kLogError | kLogWarning | kLogInfo;
    int mask = 0;
    if (llStrStrInsensitiveW(level, u"er")) mask |= kLogError;
    if (llStrStrInsensitiveW(level, u"wa")) mask |= kLogWarning;
    if (llStrStrInsensitiveW(level, u"nf")) mask |= kLogInfo;
    return mask;
}

void EnvStoreClass::MarkLog() { logmark = int32_t(logcount) - 1; }

void EnvStoreClass::PrintLogLine(const LogRecord* record, MFileClass* out) const
{
    out->mwprintf(u"[%hs%hs%hs] In %ls", (record->flags & kLogError) ? "e" : "",
                  (record->flags & kLogWarning) ? "w" : "", (record->flags & kLogInfo) ? "i" : "",
                  record->source ? record->source : u"");
    if (record->frame >= 0) out->mwprintf(u" on frame %i", record->frame);
    out->mwprintf(u": %ls\n", record->message);
}

int EnvStoreClass::GetLogRecord(int mask, MFileClass* text, int* flags, int* code, const char16_t** message, int* frame)
{
    uint32_t first = logmark < 0 ? 0 : uint32_t(logmark) + 1;
    for (uint32_t i = first; i < logcount; i++) {
        const LogRecord* record = GetLogRecordAt(i);
        if (!(record->flags & (mask & 0xff))) continue;
        if (text) PrintLogLine(record, text);
        if (flags) *flags = record->flags;
        if (code) *code = record->code;
        if (message) *message = record->message;
        if (frame) *frame = record->frame;
        return 1;
    }
    return 0;
}

void EnvStoreClass::DumpLog(MFileClass* out)
{
    if (!out) return;
    int level = GetLogLevel();
    for (uint32_t i = 0; i < logcount; i++) {
        const LogRecord* record = GetLogRecordAt(i);
        if (record->flags & level) PrintLogLine(record, out);
    }
}

int EnvStoreClass::GetLastLogError(MFileClass* scratch, int* code, const char16_t** message, const char16_t** fullLine)
{
    MFileClass* line = fullLine ? scratch : nullptr;
    if (line) line->mclear();
    int found = GetLogRecord(kLogError, line, nullptr, code, message, nullptr);
    if (fullLine) {
        *fullLine = u"";
        if (line && line->mputwc(0)) *fullLine = reinterpret_cast<const char16_t*>(line->mgetstartpointer());
    }
    return found;
}
