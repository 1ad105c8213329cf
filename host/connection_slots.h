// Who may take one of the server's connection slots, who gives way to a new
// connection when they are all taken, and which transfers are too slow to
// keep theirs. The watching threads share one ConnectionSlots; each chooses
// among its own connections with a GiveWayChoice and judges their bodies and
// files with a RateWindow each.
//
// - The slots are capped (maxConnections), and so is the share of one client
//   address (maxPerAddress; 0: no share, as behind a proxy whose address
//   every client has). A connection past its address's share is closed as
//   soon as it is taken, and no other connection gives way to it.
// - When every slot is taken, a kept-alive connection waiting for its next
//   request gives way (the one idle longest), else the one longest in a head
//   it has not finished, but only once that head has had kHeadGraceMs to
//   arrive: a connection just taken never gives way to the next one. Else a
//   connection receiving a body or sending an answer gives way, once it has
//   been held kTransferHoldMs: of the address holding the most slots, the
//   one held longest, and only to a connection of an address holding fewer
//   (so that clients holding many slots give way to those holding few, and
//   never to themselves). When none may, a new connection waits in the
//   listen queue (the kernel keeps it) until a slot is free.
// - A body being received and a file being sent must move at least the
//   minimum rate over each window of their own (a body that owes less, what
//   it owes at an even pace to the end of its time), or the connection
//   ends; a window in which the server itself held the transfer back is not
//   judged.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Korvane {

// How long a head may take before its connection may give way to a new one.
constexpr int64_t kHeadGraceMs = 500;
// How long a connection receiving a body or sending an answer is held before
// it may give way to a new one.
constexpr int64_t kTransferHoldMs = 500;

class ConnectionSlots {
public:
    ConnectionSlots(int maxConnections, int maxPerAddress) : most(maxConnections), mostPerAddress(maxPerAddress) {}

    // Takes a free slot; false when every one is taken.
    bool TakePlace();
    void GivePlace() { open.fetch_sub(1, std::memory_order_relaxed); }
    bool Full() const { return open.load(std::memory_order_relaxed) >= most; }
    // Counts a connection of the address; false (nothing counted) when the
    // address holds its share already.
    bool TakeShare(const std::string& address);
    void GiveShare(const std::string& address);
    // The connections the address holds now.
    int Share(const std::string& address) const;

private:
    const int most;
    const int mostPerAddress;
    std::atomic<int> open{0};
    mutable std::mutex lock;  // shares
    std::unordered_map<std::string, int> shares;
};

// One connection as the choice of who gives way sees it.
struct SlotHolder {
    enum class Stage {
        kIdle,      // kept alive after an answer, no byte of its next request yet
        kHead,      // in a head not finished yet (or none begun since it was taken)
        kTransfer,  // receiving a body or sending an answer
        kHeld,      // with a page or closing: never gives way
    };
    Stage stage = Stage::kHeld;
    int64_t since = 0;     // kIdle: when it became idle; kHead: when its head began; kTransfer: when it was taken
    size_t headBytes = 0;  // kHead: the bytes of its head so far
    int share = 0;         // kTransfer: the slots its address holds
};

// Chooses, among the connections considered, the one that gives way to a new
// connection now.
class GiveWayChoice {
public:
    explicit GiveWayChoice(int64_t now) : now(now) {}

    void Consider(uint64_t id, const SlotHolder& holder);
    // The connection that gives way (0: none may): the one idle longest,
    // else the one longest in a head past its grace (with fewer bytes of it
    // first), else the transfer held longest of the address holding the
    // most slots (see TransferShare).
    uint64_t Chosen() const { return idle ? idle : head ? head : transfer; }
    // When the chosen one is a transfer: the slots its address holds, which
    // a new connection's address must hold fewer of for it to give way
    // (0: the chosen one is no transfer).
    int TransferShare() const { return idle || head ? 0 : transferShare; }
    // When the first head or transfer still in its grace has had it (0:
    // none is), so that a full server looks at new connections again then.
    int64_t GraceEnds() const { return graceEnds; }

private:
    void Waits(int64_t graceEnd);

    const int64_t now;
    uint64_t idle = 0, head = 0, transfer = 0;
    int64_t idleSince = 0, headSince = 0, transferSince = 0;
    size_t headBytes = 0;
    int transferShare = 0;
    int64_t graceEnds = 0;
};

// The least a transfer must move: bytes per second judged over a window
// (no least when bytesPerSecond is 0).
struct TransferRule {
    size_t bytesPerSecond = 0;
    int64_t windowMs = 10000;
};

// What a transfer owes when that is not known (a chunked body, a file).
constexpr uint64_t kOwedUnknown = UINT64_MAX;

// The minimum rate of one transfer (a body received, a file sent), judged at
// the end of each of its windows. A window asks the rule's bytes, or fewer
// when the transfer owes fewer: no more than it owes spread evenly over the
// time it has left (a body's own time), so that a small body is bounded by
// that time and never cut for bytes it does not owe, while a body that
// moves too slowly to end within its time is cut at a window's end.
class RateWindow {
public:
    // Begins a window at now, the transfer having moved `bytes` so far and
    // owing `owed` more, to be done by `dueAt` (0: no time of its own); no
    // window under a rule without a least.
    void Begin(const TransferRule& rule, int64_t now, uint64_t bytes, uint64_t owed = kOwedUnknown, int64_t dueAt = 0);
    void Stop() { endsAt = 0; }
    // When the window ends (0: none runs).
    int64_t EndsAt() const { return endsAt; }
    // The server held the transfer back during this window: it is not judged.
    void Excuse() { excused = true; }
    // Once the window has ended: true when the transfer moved fewer bytes in
    // it than the window asked (the window stops); otherwise the next window
    // begins at now, the transfer owing `owed`.
    bool TooSlow(const TransferRule& rule, int64_t now, uint64_t bytes, uint64_t owed = kOwedUnknown);
    // The bytes the window running asks.
    uint64_t Asked() const { return asked; }

private:
    int64_t endsAt = 0;
    int64_t dueAt = 0;
    uint64_t atStart = 0;
    uint64_t asked = 0;
    bool excused = false;
};

}  // namespace Korvane
