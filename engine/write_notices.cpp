// The process-wide state of the writes beside the answers, and the lines
// that tell its changes.
#include "engine/write_notices.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct WriteState {
    std::atomic<bool> failing{false};
    std::atomic<uint64_t> failures{0};
};

WriteState states[2];
// Changes are made and told one at a time, so that their lines come in order.
std::mutex changeLock;
WriteNoticeListener listener = nullptr;
void* listenerContext = nullptr;

WriteState& StateOf(KeptWrite kind) { return states[kind == KeptWrite::kCacheStore ? 0 : 1]; }

// The place on one line: control bytes as "\x%02x".
std::string OneLine(const std::string& text)
{
    std::string line;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            line += escape;
        } else {
            line += char(c);
        }
    }
    return line;
}

std::string ChangeLine(KeptWrite kind, KeptWriteChange change, const std::string& place, int error, uint64_t failures)
{
    char reason[256] = "";
    const char* said = strerror_r(error, reason, sizeof reason);
    const std::string where = OneLine(place);
    const std::string count = std::to_string(failures);
    if (kind == KeptWrite::kCacheStore) {
        if (change == KeptWriteChange::kFailing) {
            return "cannot store movies in the cache folder " + where + ": " + said +
                   "; pages are rendered without being stored until a store works";
        }
        return "movies are stored in the cache folder " + where + " again, after " + count +
               (failures == 1 ? " failed store" : " failed stores");
    }
    if (change == KeptWriteChange::kFailing) {
        return "cannot write the log file " + where + ": " + said + "; its blocks are lost until a write works";
    }
    return "the log file " + where + " is written again, after " + count +
           (failures == 1 ? " lost block" : " lost blocks");
}

void Tell(const std::string& line)
{
    if (listener) {
        listener(listenerContext, line.c_str());
        return;
    }
    const std::string whole = "korvanix: " + line + "\n";
    // One write, so that the line never mixes with another.
    if (write(STDERR_FILENO, whole.data(), whole.size()) < 0) return;
}

}  // namespace

void SetWriteNoticeListener(WriteNoticeListener func, void* context)
{
    std::lock_guard<std::mutex> hold(changeLock);
    listener = func;
    listenerContext = context;
}

KeptWriteChange NoteKeptWrite(KeptWrite kind, bool ok, const std::string& place, int error)
{
    WriteState& state = StateOf(kind);
    // The usual case, a write as the one before, takes no lock.
    if (ok && !state.failing.load(std::memory_order_acquire)) return KeptWriteChange::kNone;
    if (!ok && state.failing.load(std::memory_order_acquire)) {
        state.failures.fetch_add(1, std::memory_order_relaxed);
        return KeptWriteChange::kNone;
    }
    std::lock_guard<std::mutex> hold(changeLock);
    const bool failing = state.failing.load(std::memory_order_relaxed);
    if (ok == !failing) {
        // Another thread made the change meanwhile.
        if (!ok) state.failures.fetch_add(1, std::memory_order_relaxed);
        return KeptWriteChange::kNone;
    }
    const KeptWriteChange change = ok ? KeptWriteChange::kWorksAgain : KeptWriteChange::kFailing;
    const uint64_t failures = state.failures.exchange(ok ? 0 : 1, std::memory_order_relaxed);
    state.failing.store(!ok, std::memory_order_release);
    Tell(ChangeLine(kind, change, place, error, failures));
    return change;
}

uint64_t KeptWriteFailures(KeptWrite kind)
{
    // A failure counted while another thread found the writes working
    // again belongs to no run.
    const WriteState& state = StateOf(kind);
    return state.failing.load(std::memory_order_acquire) ? state.failures.load(std::memory_order_relaxed) : 0;
}
