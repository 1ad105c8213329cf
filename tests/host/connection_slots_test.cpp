// Who takes a slot of the server and who gives way: the cap on slots and on
// one address's share, the choice of the connection that gives way to a new
// one (idle first, then the oldest head past its grace, never a connection
// just taken), and the least rate of a transfer judged window by window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/connection_slots.h"

using namespace Korvane;

namespace {

TEST(ConnectionSlotsTest, PlacesAndSharesAreCapped)
{
    ConnectionSlots slots(3, 2);
    EXPECT_TRUE(slots.TakePlace());
    EXPECT_TRUE(slots.TakePlace());
    EXPECT_FALSE(slots.Full());
    EXPECT_TRUE(slots.TakePlace());
    EXPECT_TRUE(slots.Full());
    EXPECT_FALSE(slots.TakePlace());
    slots.GivePlace();
    EXPECT_FALSE(slots.Full());
    EXPECT_TRUE(slots.TakePlace());

    // Each address has its own share; a refused one counts nothing.
    EXPECT_TRUE(slots.TakeShare("127.0.0.2"));
    EXPECT_TRUE(slots.TakeShare("127.0.0.2"));
    EXPECT_FALSE(slots.TakeShare("127.0.0.2"));
    EXPECT_EQ(2, slots.Share("127.0.0.2"));
    EXPECT_TRUE(slots.TakeShare("::1"));
    EXPECT_EQ(1, slots.Share("::1"));
    slots.GiveShare("127.0.0.2");
    EXPECT_TRUE(slots.TakeShare("127.0.0.2"));
    for (int i = 0; i < 3; i++) slots.GiveShare("127.0.0.2");
    EXPECT_EQ(0, slots.Share("127.0.0.2"));
    EXPECT_TRUE(slots.TakeShare("127.0.0.2"));

    // No share: every connection of an address is taken.
    ConnectionSlots unshared(10, 0);
    for (int i = 0; i < 20; i++) EXPECT_TRUE(unshared.TakeShare("10.0.0.1"));
}

struct GiveWayCase {
    const char* name;
    std::vector<SlotHolder> holders;  // ids 1, 2, ... in this order
    uint64_t chosen;
    int64_t graceEnds;
};

TEST(ConnectionSlotsTest, TheRightConnectionGivesWay)
{
    using Stage = SlotHolder::Stage;
    const int64_t now = 100000;
    const int64_t past = now - kHeadGraceMs;     // a head that has just had its grace
    const int64_t held = now - kTransferHoldMs;  // a transfer that has just been held long enough
    const GiveWayCase cases[] = {
        {"none", {}, 0, 0},
        {"only held connections", {{Stage::kHeld, 0, 0}, {Stage::kHeld, 5, 0}}, 0, 0},
        {"the idle one before an older head", {{Stage::kHead, past - 5000, 10}, {Stage::kIdle, now - 1, 0}}, 2, 0},
        {"the one idle longest",
         {{Stage::kIdle, now - 10, 0}, {Stage::kIdle, now - 30, 0}, {Stage::kIdle, now - 20, 0}},
         2,
         0},
        {"the oldest head past its grace",
         {{Stage::kHead, past - 10, 50}, {Stage::kHead, past - 30, 900}, {Stage::kHead, past, 1}},
         2,
         0},
        {"of heads as old, the one with fewer bytes", {{Stage::kHead, past, 40}, {Stage::kHead, past, 20}}, 2, 0},
        {"a connection just taken never gives way", {{Stage::kHead, now, 0}}, 0, now + kHeadGraceMs},
        {"heads in their grace wait for the first to have it",
         {{Stage::kHead, now - 100, 0}, {Stage::kHead, now - 300, 0}, {Stage::kHeld, 0, 0}},
         0,
         now - 300 + kHeadGraceMs},
        {"a head past its grace beside younger ones",
         {{Stage::kHead, now - 10, 0}, {Stage::kHead, past - 1, 0}},
         2,
         now - 10 + kHeadGraceMs},
        {"a transfer of the address holding the most slots",
         {{Stage::kTransfer, held - 50, 0, 3}, {Stage::kTransfer, held, 0, 9}, {Stage::kTransfer, held - 90, 0, 5}},
         2,
         0},
        {"of that address, the transfer held longest",
         {{Stage::kTransfer, held - 5, 0, 9}, {Stage::kTransfer, held - 20, 0, 9}, {Stage::kTransfer, held, 0, 9}},
         2,
         0},
        {"an idle one and a head before any transfer",
         {{Stage::kTransfer, held - 5000, 0, 90}, {Stage::kHead, past, 0}, {Stage::kIdle, now, 0}},
         3,
         0},
        {"a transfer just taken waits for its hold",
         {{Stage::kTransfer, now - 100, 0, 50}, {Stage::kHeld, 0, 0}},
         0,
         now - 100 + kTransferHoldMs},
    };
    for (const GiveWayCase& c : cases) {
        GiveWayChoice choice(now);
        for (size_t i = 0; i < c.holders.size(); i++) choice.Consider(i + 1, c.holders[i]);
        EXPECT_EQ(c.chosen, choice.Chosen()) << c.name;
        EXPECT_EQ(c.graceEnds, choice.GraceEnds()) << c.name;
        const bool transfer = c.chosen && c.holders[c.chosen - 1].stage == Stage::kTransfer;
        EXPECT_EQ(transfer ? c.holders[c.chosen - 1].share : 0, choice.TransferShare()) << c.name;
    }
}

// One step of a transfer: at `at` ms it has moved `bytes` in all; the
// window is judged then (or excused first).
struct RateStep {
    int64_t at;
    uint64_t bytes;
    bool excuse;
    bool tooSlow;
    int64_t endsAfter;  // the window's end after the step (0: none runs)
};

struct RateCase {
    const char* name;
    TransferRule rule;
    std::vector<RateStep> steps;  // after a window begun at 0 ms with 0 bytes
};

TEST(ConnectionSlotsTest, ATransferTooSlowOverAWindowEnds)
{
    const TransferRule perSecond{1024, 2000};  // 2 KiB each 2 s
    const RateCase cases[] = {
        {"no least: no window", {0, 2000}, {{5000, 0, false, false, 0}}},
        {"before the window's end nothing is judged", perSecond, {{1999, 0, false, false, 2000}}},
        {"enough bytes: the next window begins",
         perSecond,
         {{2000, 2048, false, false, 4000}, {4100, 4096, false, false, 6100}}},
        {"1 KiB every 2 s ends", perSecond, {{2000, 1024, false, true, 0}}},
        {"a burst then too little ends in the next window",
         perSecond,
         {{2000, 500000, false, false, 4000}, {4000, 501000, false, true, 0}}},
        {"a window the server held back is not judged, the next is",
         perSecond,
         {{1000, 0, true, false, 2000}, {2000, 0, false, false, 4000}, {4000, 100, false, true, 0}}},
    };
    for (const RateCase& c : cases) {
        RateWindow window;
        window.Begin(c.rule, 0, 0);
        for (size_t i = 0; i < c.steps.size(); i++) {
            const RateStep& step = c.steps[i];
            if (step.excuse) window.Excuse();
            EXPECT_EQ(step.tooSlow, window.TooSlow(c.rule, step.at, step.bytes)) << c.name << ", step " << i;
            EXPECT_EQ(step.endsAfter, window.EndsAt()) << c.name << ", step " << i;
        }
    }
}

// A window asks no more than the transfer owes, spread over the time it
// has left (a body's own time), so that a small body is bounded by that
// time, and a body too slow to end in it is still cut.
TEST(ConnectionSlotsTest, AWindowAsksNoMoreThanTheTransferOwes)
{
    const TransferRule rule{1024, 10000};  // 10 KiB each 10 s
    struct OwedCase {
        const char* name;
        uint64_t owed;
        int64_t dueAt;
        uint64_t asked;  // by the first window
        uint64_t moved;  // in it
        bool tooSlow;
        uint64_t nextOwed;   // after it (when not too slow)
        uint64_t nextAsked;  // by the second window
    };
    const OwedCase cases[] = {
        {"not known: the least", kOwedUnknown, 30000, 10240, 10240, false, kOwedUnknown, 10240},
        {"more than the least at its pace: the least", 1000000, 30000, 10240, 10239, true, 0, 0},
        {"3,000 bytes in 30 s: 1,000 each 10 s", 3000, 30000, 1000, 2000, false, 1000, 500},
        {"3,000 bytes in 30 s, 999 in the first window", 3000, 30000, 1000, 999, true, 0, 0},
        {"1,000 bytes in 60 s, 5 in the first window", 1000, 60000, 166, 5, true, 0, 0},
        {"20 KiB in 30 s: its pace, below the least", 20480, 30000, 6826, 6826, false, 13654, 6827},
        {"no time of its own: what it owes", 3000, 0, 3000, 3000, false, 0, 0},
        {"due within the window: what it owes", 500, 5000, 500, 400, true, 0, 0},
    };
    for (const OwedCase& c : cases) {
        RateWindow window;
        window.Begin(rule, 0, 0, c.owed, c.dueAt);
        EXPECT_EQ(c.asked, window.Asked()) << c.name;
        EXPECT_EQ(c.tooSlow, window.TooSlow(rule, 10000, c.moved, c.nextOwed)) << c.name;
        if (!c.tooSlow) {
            EXPECT_EQ(c.nextAsked, window.Asked()) << c.name;
        }
    }
}

}  // namespace
