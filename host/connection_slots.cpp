/*
 * Keeps the server-wide slot count and the per-address counts, picks the connection that gives
 * way, and judges transfer rates window by window. The slot count is atomic and the address map is
 * mutex-guarded, while GiveWayChoice and RateWindow hold no locks.
 */
#include "host/connection_slots.h"

#include <algorithm>

namespace Korvane {

bool ConnectionSlots::TakePlace()
{
    // On failure compare_exchange_weak reloads now, so the cap is rechecked on every retry.
    int now = open.load(std::memory_order_relaxed);
    while (now < most)
        if (open.compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) return true;
    return false;
}

bool ConnectionSlots::TakeShare(const std::string& address)
{
    // With no share cap no address is counted, and Share returns 0 for each.
    if (mostPerAddress <= 0) return true;
    std::lock_guard<std::mutex> hold(lock);
    int& count = shares[address];
    if (count >= mostPerAddress) return false;
    count++;
    return true;
}

void ConnectionSlots::GiveShare(const std::string& address)
{
    if (mostPerAddress <= 0) return;
    std::lock_guard<std::mutex> hold(lock);
    auto it = shares.find(address);
    if (it == shares.end()) return;
    // Entries reaching zero are erased, so only addresses holding connections stay.
    if (--it->second <= 0) shares.erase(it);
}

int ConnectionSlots::Share(const std::string& address) const
{
    std::lock_guard<std::mutex> hold(lock);
    auto it = shares.find(address);
    return it == shares.end() ? 0 : it->second;
}

void GiveWayChoice::Consider(uint64_t id, const SlotHolder& holder)
{
    switch (holder.stage) {
    case SlotHolder::Stage::kIdle:
        if (!idle || holder.since < idleSince) {
            idle = id;
            idleSince = holder.since;
        }
        return;
    case SlotHolder::Stage::kHead: {
        const int64_t graceEnd = holder.since + kHeadGraceMs;
        if (graceEnd > now) {
            Waits(graceEnd);
            return;
        }
        // Among heads past their grace the oldest wins; on an equal start, the one with fewer
        // bytes.
        if (!head || holder.since < headSince || (holder.since == headSince && holder.headBytes < headBytes)) {
            head = id;
            headSince = holder.since;
            headBytes = holder.headBytes;
        }
        return;
    }
    case SlotHolder::Stage::kTransfer: {
        const int64_t holdEnd = holder.since + kTransferHoldMs;
        if (holdEnd > now) {
            Waits(holdEnd);
            return;
        }
        // A larger address share wins; among equal shares, the earliest taken.
        if (!transfer || holder.share > transferShare ||
            (holder.share == transferShare && holder.since < transferSince)) {
            transfer = id;
            transferSince = holder.since;
            transferShare = holder.share;
        }
        return;
    }
    case SlotHolder::Stage::kHeld: return;
    }
}

void GiveWayChoice::Waits(int64_t graceEnd)
{
    if (!graceEnds || graceEnd < graceEnds) graceEnds = graceEnd;
}

void RateWindow::Begin(const TransferRule& rule, int64_t now, uint64_t bytes, uint64_t owed, int64_t due)
{
    excused = false;
    atStart = bytes;
    dueAt = due;
    endsAt = rule.bytesPerSecond ? now + rule.windowMs : 0;
    // For example, 1000 bytes per second over a 10000 ms window asks 10000 bytes.
    asked = uint64_t(rule.bytesPerSecond) * uint64_t(rule.windowMs) / 1000;
    if (owed == kOwedUnknown) return;
    // What it owes, spread over its time when that outlasts the window.
    uint64_t pace = owed;
    // Owing 2000 bytes due in 20000 ms with a 10000 ms window gives a pace of 1000, so the window
    // asks 1000.
    if (dueAt > now + rule.windowMs) pace = uint64_t(double(owed) * double(rule.windowMs) / double(dueAt - now));
    asked = std::min(asked, pace);
}

bool RateWindow::TooSlow(const TransferRule& rule, int64_t now, uint64_t bytes, uint64_t owed)
{
    if (!endsAt || now < endsAt) return false;
    // A count that fell yields zero moved instead of wrapping.
    const uint64_t moved = bytes > atStart ? bytes - atStart : 0;
    if (!excused && moved < asked) {
        endsAt = 0;
        return true;
    }
    // The next window keeps the same due time.
    Begin(rule, now, bytes, owed, dueAt);
    return false;
}

}  // namespace Korvane
