/*
 * Exercises MFileClass, a growable in-memory byte file with a read/write position, a size and a
 * capacity, and the MVector that keeps typed elements in such a file. A write past the capacity
 * grows the block by whole multiples of a step, and a factor can enlarge that step after each
 * growth. An optional owner pointer is kept equal to the current block, and a file can also work
 * on a borrowed block that it never frees. The tests cover positioning, reading, offset writes,
 * in-place editing, UTF-16 search and replace, a bit writer, integer sets, formatted output and
 * file loading.
 */
#include "foundation/mfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/mvector.h"
#include "temp_dir.h"

namespace {

// Takes the bytes up to the size, not the position, so bytes that a seek or an offset write left
// past the position still count.
std::string contents(const MFileClass& f)
{
    return std::string(reinterpret_cast<const char*>(f.mgetstartpointer()), f.size);
}

// An ASSERT in a void helper ends only the helper, so the calling test records the failure and
// keeps running.
void put(MFileClass& f, const std::string& s) { ASSERT_EQ(f.mwrite(s.data(), uint32_t(s.size())), s.size()); }

}  // namespace

// --- construction and growth --------------------------------------------------

TEST(MFileTest, ConstructorsSetParametersAndNeverAllocate)
{
    // The default constructor uses 32768 as both the first size and the step, with a factor of 1.
    // No constructor allocates, so buffer stays null until mcreate or a first write.
    MFileClass plain;
    EXPECT_EQ(plain.initialsize, 32768u);
    EXPECT_EQ(plain.growstep, 32768u);
    EXPECT_EQ(plain.growfactor, 1.0f);
    EXPECT_EQ(plain.buffer, nullptr);
    MFileClass sized(100);
    EXPECT_EQ(sized.initialsize, 100u);
    EXPECT_EQ(sized.growstep, 100u);
    MFileClass grow(512, 1024, 1.5f);
    EXPECT_EQ(grow.initialsize, 512u);
    EXPECT_EQ(grow.growstep, 1024u);
    EXPECT_EQ(grow.capacity, 0u);
    EXPECT_EQ(grow.buffer, nullptr);
}

TEST(MFileTest, GrowthAddsWholeStepsOfTheRequest)
{
    struct Case {
        uint32_t capacity, position, step, n, expected;
    } cases[] = {
        {100, 90, 64, 10, 100},                           // exactly reaches the capacity: no growth
        {100, 90, 64, 11, 164},                           // one byte more: k = 11 / 64 + 1 = 1
        {100, 90, 64, 20, 164}, {100, 90, 64, 200, 356},  // k = 200 / 64 + 1 = 4
        {100, 90, 64, 64, 228},                           // k = 2: the request, not the shortfall
    };
    for (const Case& c : cases) {
        // Each case starts on a fresh block of the given capacity. When position + n exceeds it,
        // the capacity rises by step * (n / step + 1), which is counted from n itself.
        MFileClass f(c.capacity, c.step, 1.0f);
        ASSERT_NE(f.mcreate(), nullptr);
        f.mseek(c.position);
        std::vector<uint8_t> bytes(c.n, 7);
        EXPECT_EQ(f.mwrite(bytes.data(), c.n), c.n);
        EXPECT_EQ(f.capacity, c.expected) << "n = " << c.n;
        EXPECT_EQ(f.position, c.position + c.n);
        EXPECT_EQ(f.size, c.position + c.n);
        EXPECT_EQ(f.growstep, c.step);
    }
}

TEST(MFileTest, FactorGrowsTheStepAfterEachGrowth)
{
    MFileClass f(16, 1024, 1.5f);
    ASSERT_NE(f.mcreate(), nullptr);
    std::vector<uint32_t> steps;
    for (int i = 0; i < 3; ++i) {
        // Each write asks for one byte more than the room left, forcing exactly one growth per
        // round. After each growth the step is multiplied by 1.5: 1024 becomes 1536, then 2304,
        // then 3456.
        std::vector<uint8_t> bytes(f.capacity - f.position + 1, 1);
        ASSERT_EQ(f.mwrite(bytes.data(), uint32_t(bytes.size())), bytes.size());
        steps.push_back(f.growstep);
    }
    EXPECT_EQ(steps, (std::vector<uint32_t>{1536, 2304, 3456}));
}

TEST(MFileTest, FirstWriteWithoutBlockAllocates)
{
    MFileClass f(8, 8, 1.0f);
    // Without mcreate the first write allocates from a capacity of zero and adds one step of 8.
    // mputwc then writes one 16-bit unit as 2 bytes.
    EXPECT_EQ(f.mputc('a'), 1);
    ASSERT_NE(f.buffer, nullptr);
    EXPECT_EQ(f.capacity, 8u);  // k = 1 / 8 + 1
    EXPECT_EQ(f.mputwc(u'b'), 2);
    EXPECT_EQ(f.size, 3u);
}

TEST(MFileTest, RoomChecksDoNotWrap)
{
    MFileClass f(64, 64, 1.0f);
    ASSERT_NE(f.mcreate(), nullptr);
    put(f, "abcdef");
    uint8_t* before = f.buffer;
    uint8_t byte = 0;
    // position + n would wrap to a small number in 32 bits.
    EXPECT_EQ(f.mwrite(&byte, UINT32_MAX - 2), 0u);
    EXPECT_EQ(f.mgrow(UINT32_MAX), nullptr);
    EXPECT_EQ(f.mwriteat(UINT32_MAX - 1, "xyz", 3), 0u);
    EXPECT_EQ(f.mreserveend(UINT32_MAX - 3), 0u);
    EXPECT_EQ(f.minsert(2, UINT32_MAX), 0u);
    // Every refused request leaves the block, the capacity and the position as they were, so
    // nothing grew and nothing was partly written.
    EXPECT_EQ(f.buffer, before);
    EXPECT_EQ(f.capacity, 64u);
    EXPECT_EQ(f.position, 6u);
    EXPECT_EQ(contents(f), "abcdef");
}

TEST(MFileTest, WriteFromInsideTheBlockSurvivesGrowth)
{
    MFileClass f(8, 8, 1.0f);
    ASSERT_NE(f.mcreate(), nullptr);
    put(f, "abcdefgh");
    // The source is the file's own block, which the growth from 8 to 16 bytes may move, yet the 8
    // bytes must arrive intact.
    EXPECT_EQ(f.mwrite(f.mgetstartpointer(), 8), 8u);
    EXPECT_EQ(contents(f), "abcdefghabcdefgh");
}

// A write that fits the block goes in without growth; one byte more grows
// it by the rule; a write over the middle keeps the size beyond it.
TEST(MFileTest, WriteAndTakenRoomAtTheEdgeOfTheBlock)
{
    struct Case {
        const char* name;
        uint32_t position;  // in a file of 8 bytes "abcdefgh" over a 16-byte block
        uint32_t n;
        uint32_t capacity;  // after the write
        uint32_t size;
    } cases[] = {
        {"fills the block", 8, 8, 16, 16},     {"one byte past it", 8, 9, 32, 17},
        {"over the middle", 2, 3, 16, 8},      {"from the middle past the block", 4, 13, 32, 17},
        {"at the block's end", 16, 1, 32, 17},
    };
    // Each case runs twice, once with mwrite and once with mputroom plus a memcpy, and both must
    // leave the same position, size, capacity and bytes. In "at the block's end", mseek(16) first
    // raises the size to 16 with zeros, and one byte more then adds one step to reach 32.
    for (const Case& c : cases) {
        for (int taken = 0; taken < 2; ++taken) {
            MFileClass f(16, 16, 1.0f);
            ASSERT_NE(f.mcreate(), nullptr);
            put(f, "abcdefgh");
            f.mseek(c.position);
            const std::string bytes(c.n, 'z');
            if (taken) {
                // mputroom returns the address at the current position and advances the position
                // and size by n as a write would, leaving the bytes for the caller to fill.
                uint8_t* at = f.mputroom(c.n);
                ASSERT_NE(at, nullptr) << c.name;
                EXPECT_EQ(at, f.buffer + c.position) << c.name;
                std::memcpy(at, bytes.data(), c.n);
            } else {
                EXPECT_EQ(f.mwrite(bytes.data(), c.n), c.n) << c.name;
            }
            EXPECT_EQ(f.position, c.position + c.n) << c.name;
            EXPECT_EQ(f.size, c.size) << c.name;
            EXPECT_EQ(f.capacity, c.capacity) << c.name;
            std::string expected = "abcdefgh";
            // A position past the 8 written bytes was zero-filled by mseek, so the expected text
            // is padded with zeros before the case's bytes are laid over it.
            expected.resize(c.position > 8 ? c.position : 8, '\0');
            expected.replace(c.position, c.n, bytes);
            EXPECT_EQ(contents(f), expected) << c.name << (taken ? " (taken room)" : " (write)");
        }
    }
    // Room that cannot be had leaves the file as it was.
    MFileClass f(16, 16, 1.0f);
    ASSERT_NE(f.mcreate(), nullptr);
    put(f, "abc");
    // UINT32_MAX - 1 bytes from position 3 do not fit in 32 bits, so the request fails with
    // nullptr and nothing changes.
    EXPECT_EQ(f.mputroom(UINT32_MAX - 1), nullptr);
    EXPECT_EQ(f.position, 3u);
    EXPECT_EQ(f.size, 3u);
    EXPECT_EQ(f.capacity, 16u);
    // Without a block the first taken room allocates one.
    MFileClass empty(8, 8, 1.0f);
    // The file has no block yet, so taking 2 bytes allocates one step of 8.
    ASSERT_NE(empty.mputroom(2), nullptr);
    EXPECT_EQ(empty.capacity, 8u);
    EXPECT_EQ(empty.size, 2u);
}

// A source inside the block that the write does not have to grow: the bytes
// overlap the destination and arrive as they were.
TEST(MFileTest, WriteFromInsideTheBlockWithoutGrowth)
{
    MFileClass f(32, 32, 1.0f);
    ASSERT_NE(f.mcreate(), nullptr);
    put(f, "abcdefgh");
    f.mseek(2);
    // Position 2 plus 8 bytes needs only 10 of the 32 bytes. The result "ab" followed by the whole
    // "abcdefgh" shows the source read as it was before the write, like a memmove.
    EXPECT_EQ(f.mwrite(f.mgetstartpointer(), 8), 8u);
    EXPECT_EQ(contents(f), "ababcdefgh");
    EXPECT_EQ(f.capacity, 32u);
}

TEST(MFileTest, WriteStringsIncludeTheirTerminators)
{
    MFileClass f(4, 4, 1.0f);
    // The return values count the bytes without the terminator, while the file also stores it.
    // "abc" returns 3 but adds 4 bytes, and u"de" returns 4 but adds 6.
    EXPECT_EQ(f.mwritestring("abc"), 3u);
    EXPECT_EQ(f.mwritestringw(u"de"), 4u);
    EXPECT_EQ(f.size, 4u + 6u);
    EXPECT_EQ(std::memcmp(f.mgetstartpointer(), "abc\0d\0e\0\0\0", 10), 0);
    // An empty string returns 0 yet still appends its one-byte terminator, taking the size from 10
    // to 11.
    EXPECT_EQ(f.mwritestring(""), 0u);
    EXPECT_EQ(f.size, 11u);
}

TEST(MFileTest, ReserveIsAbsoluteAndLeavesPositionAndSize)
{
    MFileClass f(16, 100, 2.0f);
    ASSERT_NE(f.mcreate(), nullptr);
    put(f, "xy");
    // A reserve at or below the current capacity of 16 changes nothing.
    EXPECT_NE(f.mreserve(10), nullptr);
    EXPECT_EQ(f.capacity, 16u);
    EXPECT_NE(f.mreserve(250), nullptr);
    EXPECT_EQ(f.capacity, 300u);  // 100 * (250 / 100 + 1)
    // The growth multiplied the step by the factor 2, from 100 to 200.
    EXPECT_EQ(f.growstep, 200u);
    EXPECT_EQ(f.position, 2u);
    EXPECT_EQ(f.size, 2u);
    EXPECT_EQ(contents(f), "xy");
    // mreserveend returns the 5 it was asked for and, like mreserve, leaves the position at 2.
    EXPECT_EQ(f.mreserveend(5), 5u);
    EXPECT_EQ(f.position, 2u);
}

// --- lifetime and the owner pointer -------------------------------------------

TEST(MFileTest, OwnerPointerFollowsTheBlock)
{
    MFileClass f(4, 4, 1.0f);
    uint8_t* seen = reinterpret_cast<uint8_t*>(1);
    // msetowner writes the current block address at once. Nothing is allocated yet, so it replaces
    // the 1 the test put there with null.
    f.msetowner(&seen);
    EXPECT_EQ(seen, nullptr);
    ASSERT_NE(f.mcreate(), nullptr);
    EXPECT_EQ(seen, f.buffer);
    // 1000 bytes through a 4-byte start force many growths, and the owner pointer must follow each
    // moved block.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(f.mputc(i), 1);
    EXPECT_EQ(seen, f.buffer);
    f.mfree();
    EXPECT_EQ(seen, nullptr);
}

TEST(MFileTest, DetachHandsOverTheBlockAndKeepsTheCounts)
{
    MFileClass f(16);
    put(f, "hello");
    // The caller now owns the block and frees it with llMemFree. The file drops its buffer but
    // keeps its size of 5.
    uint8_t* block = f.mdetach();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(f.buffer, nullptr);
    EXPECT_EQ(f.size, 5u);
    EXPECT_EQ(std::memcmp(block, "hello", 5), 0);
    llMemFree(block);
    // Used again after a create.
    ASSERT_NE(f.mcreate(), nullptr);
    EXPECT_EQ(f.size, 0u);
}

// mfit gives back the room past the size and keeps the bytes, the position
// and the owner's pointer; the next write grows the block again. A file
// without a block, or on a borrowed one, is left as it is.
TEST(MFileTest, FitShrinksTheBlockToTheSize)
{
    struct Case {
        const char* name;
        std::string written;
        uint32_t capacity;  // after mfit
    };
    const Case cases[] = {
        {"a few bytes in a large block", "hello", 5},
        {"an empty file keeps one byte", "", 1},
        {"a file filled to its size", std::string(4096, 'x'), 4096},
    };
    for (const Case& c : cases) {
        // Each case starts from a 4096-byte block with an owner pointer, so mfit must reallocate
        // and report the new address to the owner.
        MFileClass f(4096);
        uint8_t* owner = nullptr;
        f.msetowner(&owner);
        ASSERT_NE(f.mcreate(), nullptr) << c.name;
        if (!c.written.empty()) put(f, c.written);
        // mfit returns 1 and trims the capacity to the size, keeping at least one byte when the
        // size is zero.
        EXPECT_EQ(f.mfit(), 1) << c.name;
        EXPECT_EQ(f.capacity, c.capacity) << c.name;
        EXPECT_EQ(f.position, uint32_t(c.written.size())) << c.name;
        EXPECT_EQ(owner, f.mgetstartpointer()) << c.name;
        EXPECT_EQ(contents(f), c.written) << c.name;
        // The write after the fit must grow the trimmed block again, and the owner pointer follows
        // that growth as well.
        put(f, "!");
        EXPECT_EQ(contents(f), c.written + "!") << c.name;
        EXPECT_EQ(owner, f.mgetstartpointer()) << c.name;
        f.msetowner(nullptr);
    }
    MFileClass none(16);
    // A file without a block returns 1 from mfit and stays without one.
    EXPECT_EQ(none.mfit(), 1);
    EXPECT_EQ(none.mgetstartpointer(), nullptr);
    uint8_t room[8];
    MFileClass borrowed(16);
    // The borrowed 8-byte block keeps its address and capacity through mfit.
    borrowed.mborrow(room, sizeof room);
    put(borrowed, "ab");
    EXPECT_EQ(borrowed.mfit(), 1);
    EXPECT_EQ(borrowed.mgetstartpointer(), room);
    EXPECT_EQ(borrowed.capacity, 8u);
}

TEST(MFileTest, WritingAfterFreeStartsAfresh)
{
    MFileClass f(16);
    put(f, "hello");
    // mfree releases the block but leaves the size at 5.
    f.mfree();
    EXPECT_EQ(f.size, 5u);  // still readable after the free
    // The next write allocates a fresh block and starts over at offset 0, so only "x" is left.
    EXPECT_EQ(f.mputc('x'), 1);
    EXPECT_EQ(contents(f), "x");
}

// A file on a borrowed block never frees it or writes outside it: under
// the sanitizers a free of a block inside an object, or a write past it,
// fails the test.
TEST(MFileTest, BorrowedBlockIsLeftWhereItIsByEveryWayOut)
{
    struct Case {
        const char* name;
        uint32_t bytes;  // written before the way out (the room is 8)
        int way;         // 0 destruction, 1 mfree, 2 mdetach, 3 mcreate, 4 another mborrow
    };
    const Case cases[] = {
        {"destroyed inside the room", 5, 0},
        {"destroyed after growth", 20, 0},
        {"freed inside the room", 5, 1},
        {"freed after growth", 20, 1},
        {"detached inside the room", 5, 2},
        {"detached after growth", 20, 2},
        {"created afresh", 5, 3},
        {"borrowed again", 5, 4},
    };
    for (const Case& c : cases) {
        struct Holder {
            uint8_t guard[8];
            uint8_t room[8];
            uint8_t after[8];
        } holder;
        // Filling the whole holder with 0xAB lets the checks after the inner scope catch any byte
        // written into guard or after, which sit on both sides of the 8-byte room.
        std::memset(&holder, 0xAB, sizeof holder);
        uint8_t* seen = nullptr;
        uint8_t other[4];
        {
            // The capacity of 8 matches the room, so the ninth byte is the first that needs
            // growth. Growth moves the bytes to a heap block of the file's own.
            MFileClass f(8, 8, 1.5f);
            f.msetowner(&seen);
            f.mborrow(holder.room, sizeof holder.room);
            EXPECT_EQ(seen, holder.room) << c.name;
            EXPECT_EQ(f.mborrowed(), 1) << c.name;
            EXPECT_EQ(f.capacity, 8u) << c.name;
            for (uint32_t i = 0; i < c.bytes; ++i) ASSERT_EQ(f.mputc(int('a' + i)), 1) << c.name;
            const bool grown = c.bytes > 8;
            EXPECT_EQ(f.mborrowed(), grown ? 0 : 1) << c.name;
            EXPECT_EQ(seen == holder.room, !grown) << c.name;
            // As from a block of its own of 8 bytes: 8 more, then the step by half.
            if (grown) {
                // The 9th byte adds 8 to reach 16 and raises the step to 12; the 17th byte adds 12
                // to reach 28.
                EXPECT_EQ(f.capacity, 28u) << c.name;
            }
            std::string expected;
            for (uint32_t i = 0; i < c.bytes; ++i) expected += char('a' + i);
            EXPECT_EQ(contents(f), expected) << c.name;
            if (c.way == 1) {
                f.mfree();
                EXPECT_EQ(seen, nullptr) << c.name;
                // After mfree the next write allocates a block of the file's own instead of
                // returning to the borrowed room.
                EXPECT_EQ(f.mputc('x'), 1) << c.name;  // a fresh block of its own
                EXPECT_EQ(f.mborrowed(), 0) << c.name;
            } else if (c.way == 2) {
                uint8_t* block = f.mdetach();
                ASSERT_NE(block, nullptr) << c.name;
                // In both cases the detached block is a heap block the caller can free, even when
                // the bytes still sat in the borrowed room, so its address differs from
                // holder.room.
                EXPECT_NE(block, holder.room) << c.name;
                EXPECT_EQ(std::memcmp(block, expected.data(), expected.size()), 0) << c.name;
                llMemFree(block);
            } else if (c.way == 3) {
                ASSERT_NE(f.mcreate(), nullptr) << c.name;
                EXPECT_NE(f.buffer, holder.room) << c.name;
                EXPECT_EQ(f.mborrowed(), 0) << c.name;
            } else if (c.way == 4) {
                // A second borrow replaces the first without touching it, points the owner at the
                // new room and starts again with size 0.
                f.mborrow(other, sizeof other);
                EXPECT_EQ(seen, other) << c.name;
                EXPECT_EQ(f.size, 0u) << c.name;
            }
        }
        // After the file is destroyed, the guard bytes on either side of the room must still read
        // 0xAB.
        for (uint8_t b : holder.guard) EXPECT_EQ(b, 0xAB) << c.name;
        for (uint8_t b : holder.after) EXPECT_EQ(b, 0xAB) << c.name;
    }
}

TEST(MVectorTest, OverAKeptStoreLeavesTheStoreToItsOwner)
{
    MFileClass kept(8, 8, 1.0f);
    int32_t room[2];
    {
        // A vector built over an existing store does not own it. Its data pointer tracks the
        // store's block, so room borrowed afterwards already shows through v.data.
        MVector<int32_t> v(kept);
        EXPECT_FALSE(v.ownsstore);
        kept.mborrow(reinterpret_cast<uint8_t*>(room), sizeof room);
        EXPECT_EQ(v.data, room);
        // madd returns the index of the added element. Ten 4-byte elements outgrow the 8-byte room
        // after the second one.
        for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(v.madd(i * i), i);
        EXPECT_NE(v.data, room);  // grown onto a heap block
        EXPECT_EQ(v[9], 81);
    }
    // The vector is gone, the store and its block are not.
    EXPECT_EQ(kept.size, 40u);
    int32_t last = 0;
    // Element 9 sits at 9 * 4 = 36 bytes into the store.
    std::memcpy(&last, kept.buffer + 36, 4);
    EXPECT_EQ(last, 81);
}

TEST(MVectorTest, DataStaysCurrentThroughGrowth)
{
    struct Record {
        int32_t a, b, c;
    };
    // A Record takes 12 bytes, so the first 24-byte step holds two. The 100 additions force
    // several growths, after which data must still equal the store's buffer.
    MVector<Record> v(24, 24, 1.5f);
    ASSERT_EQ(v.mcreate(), 1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(v.madd(Record{i, 2 * i, 3 * i}), i);
    EXPECT_EQ(v.count, 100u);
    EXPECT_EQ(static_cast<void*>(v.data), static_cast<void*>(v.store->buffer));
    EXPECT_EQ(v[99].b, 198);
    // msetcount(500) sets the count, and the store's position and size to 500 * 12 = 6000 bytes.
    // It keeps the first 100 records and zero-fills the new ones.
    ASSERT_EQ(v.msetcount(500), 1);
    EXPECT_EQ(v.count, 500u);
    EXPECT_EQ(v.store->position, 500u * 12u);
    EXPECT_EQ(v.store->size, 500u * 12u);
    EXPECT_EQ(v[50].c, 150);
    EXPECT_EQ(v[400].a, 0);  // new elements are zero
    EXPECT_EQ(static_cast<void*>(v.data), static_cast<void*>(v.store->buffer));
}

// --- positioning and reading ---------------------------------------------------

TEST(MFileTest, SeekStopsAtCapacityAndRaisesSizeWithZeros)
{
    MFileClass f(32, 32, 1.0f);
    ASSERT_NE(f.mcreate(), nullptr);
    // The 0xEE marks let the test tell bytes zeroed by mseek from what was already in the block.
    std::memset(f.buffer, 0xEE, 32);  // stale bytes beyond the size
    put(f, "ab");
    // Seeking past the size of 2 raises the size to 10 and zeros bytes 2 to 9.
    f.mseek(10);
    EXPECT_EQ(f.position, 10u);
    EXPECT_EQ(f.size, 10u);
    for (int i = 2; i < 10; ++i) EXPECT_EQ(f.buffer[i], 0) << i;
    // A seek past the capacity of 32 stops at 32 and does not grow the block.
    f.mseek(1000);
    EXPECT_EQ(f.position, 32u);
    EXPECT_EQ(f.size, 32u);
    EXPECT_EQ(f.buffer[31], 0);
    f.mseekrel(-5);
    EXPECT_EQ(f.position, 27u);
    // A relative seek before the start stops at 0.
    f.mseekrel(-100);
    EXPECT_EQ(f.position, 0u);
    f.mtruncate(4);
    EXPECT_EQ(f.size, 4u);
    // mclear empties the file but keeps its block and its capacity.
    f.mclear();
    EXPECT_EQ(f.position, 0u);
    EXPECT_EQ(f.size, 0u);
    EXPECT_EQ(f.capacity, 32u);
}

TEST(MFileTest, ReadDeliversWhatIsLeftAndSetsTheEndFlag)
{
    MFileClass f(16);
    put(f, "abcde");
    f.mseek(2);
    char out[8] = {};
    // Reading two of the three bytes after position 2 does not reach the end.
    EXPECT_EQ(f.mread(out, 2), 2u);
    EXPECT_EQ(f.meof(), 0);
    // Only 'e' remains, so asking for 8 delivers 1 byte and sets the end flag. The zero-length
    // read after it clears the flag again.
    EXPECT_EQ(f.mread(out, 8), 1u);
    EXPECT_EQ(out[0], 'e');
    EXPECT_EQ(f.meof(), 1);
    EXPECT_EQ(f.position, 5u);
    EXPECT_EQ(f.mread(out, 0), 0u);
    EXPECT_EQ(f.meof(), 0);
    // Bytes between the size and the capacity are never read.
    f.mseek(0);
    // After mseteof at position 0 the read finds no bytes, even though "abcde" is still in the
    // block, and it sets the end flag.
    f.mseteof();
    EXPECT_EQ(f.mread(out, 4), 0u);
    EXPECT_EQ(f.meof(), 1);
}

// --- writing at offsets ----------------------------------------------------------

TEST(MFileTest, WriteAtBeyondTheSizeFillsTheGapWithZeros)
{
    MFileClass f(4, 4, 1.0f);
    ASSERT_NE(f.mcreate(), nullptr);
    std::memset(f.buffer, 0xEE, 4);
    put(f, "ab");
    // Writing at offset 9 in a 2-byte file zero-fills offsets 2 to 8 over the 0xEE marks and
    // leaves the position and size at 9 + 2 = 11.
    EXPECT_EQ(f.mwriteat(9, "XY", 2), 2u);
    EXPECT_EQ(f.position, 11u);
    EXPECT_EQ(f.size, 11u);
    EXPECT_EQ(contents(f), std::string("ab\0\0\0\0\0\0\0XY", 11));
    // k = (9 + 2 - 2) / 4 + 1 = 3 steps for the extension.
    EXPECT_EQ(f.capacity, 16u);
    // A null source is refused with 0 and leaves the size as it was.
    EXPECT_EQ(f.mwriteat(20, nullptr, 3), 0u);
    EXPECT_EQ(f.size, 11u);
    // A write inside the size moves the position to 1 + 1 = 2 but keeps the size at 11.
    EXPECT_EQ(f.mwriteat(1, "Q", 1), 1u);
    EXPECT_EQ(f.position, 2u);
    EXPECT_EQ(f.size, 11u);
    EXPECT_EQ(contents(f)[1], 'Q');
}

TEST(MFileTest, CopyWithinAndFillStayInsideTheFile)
{
    MFileClass f(16, 16, 1.0f);
    ASSERT_NE(f.mcreate(), nullptr);
    std::memset(f.buffer, 0xEE, 16);
    put(f, "0123456789");
    // The arguments are destination, source and count. Bytes 0 to 4 ("01234") land at 2 to 6
    // intact despite the overlap, and the position ends after the destination, at 7.
    f.mcopywithin(2, 0, 5);  // overlapping copy upward
    EXPECT_EQ(contents(f), "0101234789");
    EXPECT_EQ(f.position, 7u);
    // A source range beyond the size is cut to the size.
    f.mcopywithin(12, 8, 100);
    // Only bytes 8 and 9 ("89") exist in the source range, so 2 bytes go to offsets 12 and 13, and
    // the gap at 10 and 11 is zeroed.
    EXPECT_EQ(f.size, 14u);
    EXPECT_EQ(contents(f), std::string("0101234789\0\0"
                                       "89",
                                       14));
    // The arguments are offset, byte and count: 'z' goes to offsets 1 to 3, and the position ends
    // after them.
    f.mfill(1, 'z', 3);
    EXPECT_EQ(contents(f).substr(0, 5), "0zzz2");
    EXPECT_EQ(f.position, 4u);
    f.mfill(20, 'k', 2);  // beyond the capacity of 16: starts at the capacity
    // The fill lands at 16 and 17, making the size 18 and zeroing offsets 14 and 15 over the 0xEE
    // marks.
    EXPECT_EQ(f.size, 18u);
    EXPECT_EQ(contents(f).substr(14), std::string("\0\0kk", 4));
}

// --- editing in place ----------------------------------------------------------------

TEST(MFileTest, DeleteIgnoresBadRanges)
{
    struct Case {
        uint32_t from, to;
        const char* expected;
    } cases[] = {
        {2, 5, "0156"}, {0, 7, ""}, {3, 3, "0123456"}, {5, 2, "0123456"}, {6, 8, "0123456"}, {8, 9, "0123456"},
    };
    // mdelete removes the bytes from from up to but not including to. An empty range, a reversed
    // range or one reaching past the size of 7 leaves all seven bytes.
    for (const Case& c : cases) {
        MFileClass f(16);
        put(f, "0123456");
        f.mdelete(c.from, c.to);
        EXPECT_EQ(contents(f), c.expected) << c.from << "-" << c.to;
        EXPECT_LE(f.position, f.size);
    }
}

TEST(MFileTest, InsertOpensAZeroGap)
{
    MFileClass f(8, 8, 1.0f);
    ASSERT_NE(f.mcreate(), nullptr);
    std::memset(f.buffer, 0xEE, 8);
    put(f, "abcdef");
    f.mseek(1);
    // minsert(2, 7) opens 7 - 2 = 5 zero bytes at offset 2 over the 0xEE marks and returns that
    // count. The file grows from 6 to 11 bytes, past its 8-byte block.
    EXPECT_EQ(f.minsert(2, 7), 5u);
    EXPECT_EQ(contents(f), std::string("ab\0\0\0\0\0cdef", 11));
    EXPECT_EQ(f.position, 11u);
    EXPECT_EQ(f.minsert(12, 13), 0u);  // beyond the size
    EXPECT_EQ(f.minsert(3, 2), 0u);    // to < from
    // Inserting at the size is allowed and appends one zero byte.
    EXPECT_EQ(f.minsert(11, 12), 1u);  // at the end
    EXPECT_EQ(f.size, 12u);
}

TEST(MFileTest, MoveTakesTheDestinationAsSeenBeforeTheMove)
{
    struct Case {
        uint32_t from, to, destination;
        const char* expected;
    } cases[] = {
        {4, 6, 1, "0451236789"},   // before the range
        {1, 3, 7, "0345612789"},   // after the range
        {1, 3, 10, "0345678912"},  // at the end
        {2, 6, 4, "0123456789"},   // inside the range: nothing moves
        {5, 3, 0, "0123456789"},   // from > to
        {1, 3, 11, "0123456789"},  // destination beyond the size
    };
    for (const Case& c : cases) {
        MFileClass f(16);
        put(f, "0123456789");
        // mmove(from, to, destination) takes the bytes from from up to to and puts them before the
        // byte that sat at destination before the move. For 1, 3, 7, the "12" goes before '7',
        // giving "0345612789". A destination equal to the size is allowed; one beyond it is
        // refused.
        f.mmove(c.from, c.to, c.destination);
        EXPECT_EQ(contents(f), c.expected) << c.from << " " << c.to << " " << c.destination;
    }
}

namespace {

std::u16string replaced(const std::u16string& text, const char16_t* search, const char16_t* replacement, int* count,
                        bool oddStart = false)
{
    // The text sits at offset 4; an odd start offset is rounded down to it.
    const uint32_t start = 4;
    MFileClass f(8, 8, 1.0f);
    // With no block yet, this first write allocates one. The text follows it as UTF-16 with its
    // terminator, and '!' comes after that.
    f.mwrite("----", start);
    f.mwritestringw(text.c_str());
    f.mputc('!');  // bytes after the text stay as they are
    *count = f.mreplace(oddStart ? start + 1 : start, search, replacement);
    const char16_t* p = reinterpret_cast<const char16_t*>(f.mgetstartpointer() + start);
    // The result is read back as a terminated UTF-16 string from offset 4, so it ends where
    // mreplace left the terminator.
    std::u16string out(p);
    EXPECT_EQ(f.position, start + out.size() * 2) << "position at the terminator";
    EXPECT_EQ(f.mgetstartpointer()[f.size - 1], '!');
    return out;
}

}  // namespace

TEST(MFileTest, ReplaceIsCaseInsensitiveAndGrowsOrShrinksInPlace)
{
    struct Case {
        const char16_t* text;
        const char16_t* search;
        const char16_t* replacement;
        const char16_t* expected;
        int count;
    } cases[] = {
        {u"Hello {NAME}, {name}!", u"{name}", u"Ann", u"Hello Ann, Ann!", 2},
        {u"aXa", u"x", u"long text", u"along texta", 1},
        {u"abab", u"ab", u"abab", u"abababab", 2},  // not replaced again
        {u"aaaa", u"aa", u"", u"", 2},
        {u"abc", u"", u"x", u"abc", 0},
        {u"abc", u"abcd", u"x", u"abc", 0},
        {u"\u00C9t\u00E9", u"\u00E9", u"e", u"ete", 2},
    };
    // Searching resumes after each inserted replacement, and matches do not overlap, so "aaaa"
    // holds two "aa". An empty search, or one longer than the text, replaces nothing, and É
    // matches é.
    for (const Case& c : cases) {
        int count = -1;
        EXPECT_EQ(replaced(c.text, c.search, c.replacement, &count), c.expected);
        EXPECT_EQ(count, c.count);
    }
    int count = -1;
    // The start offset 5 is odd and is taken as 4, so the whole text is searched, and "TWO"
    // matches "two" regardless of case.
    EXPECT_EQ(replaced(u"one two", u"TWO", u"2", &count, true), u"one 2");
    EXPECT_EQ(count, 1);
}

TEST(MFileTest, ReplaceNeedsATerminatorInsideTheFile)
{
    MFileClass f(64);
    f.mwrite(u"abcabc", 12);  // no terminator
    f.mseek(2);
    // With no terminator inside the file the call does nothing: it returns 0, keeps the position
    // at 2 and leaves the first 'a'.
    EXPECT_EQ(f.mreplace(0, u"a", u"x"), 0);
    EXPECT_EQ(f.position, 2u);
    EXPECT_EQ(f.mgetstartpointer()[0], 'a');
    // A start beyond the size also returns 0.
    EXPECT_EQ(f.mreplace(100, u"a", u"x"), 0);
}

// --- bit writer -------------------------------------------------------------------------

TEST(MFileTest, BitsAreWrittenMostSignificantFirst)
{
    MFileClass f(4, 4, 1.0f);
    // mresetbits clears any pending bits before the first write.
    f.mresetbits();
    EXPECT_EQ(f.mwritebits(0xAB, 8), 1);
    EXPECT_EQ(f.size, 0u);  // a full byte stays pending
    // These 3 bits push the pending 0xAB into the file and start the next byte with 101.
    EXPECT_EQ(f.mwritebits(0x5, 3), 1);
    EXPECT_EQ(f.size, 1u);
    EXPECT_EQ(f.mwritebits(0xFFFFFFF1, 4), 1);  // only the low 4 bits: 0001
    // After 101 and 0001 the pending byte holds 7 bits. The first bit of 0x12345678, a 0,
    // completes 0xA2 (1010 0010), and the other 31 bits follow shifted by 7.
    EXPECT_EQ(f.mwritebits(0x12345678, 32), 1);
    // The flush writes the last 7 bits padded with a zero bit, so 1111000 becomes 0xF0.
    EXPECT_EQ(f.mflushbits(), 1);
    // ab | 101 0001 0 | 0010001 1 ... the 32-bit value shifted by 7 bits
    std::vector<uint8_t> expected = {0xAB, 0xA2, 0x24, 0x68, 0xAC, 0xF0};
    ASSERT_EQ(f.size, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(f.buffer, f.buffer + f.size), expected);
    // A flush does not reset: a second flush appends the same byte again.
    EXPECT_EQ(f.mflushbits(), 1);
    EXPECT_EQ(f.size, 7u);
    f.mresetbits();
    EXPECT_EQ(f.mflushbits(), 1);
    EXPECT_EQ(f.size, 7u);
    // A count of 0, or of more than 32 bits, is refused with 0.
    EXPECT_EQ(f.mwritebits(1, 0), 0);
    EXPECT_EQ(f.mwritebits(1, 33), 0);
}

// --- integer sets ---------------------------------------------------------------------

TEST(MFileTest, IntegerSetsKeepEachValueOnce)
{
    MFileClass f(8, 8, 1.0f);
    // Each call appends a 4-byte int at the position only when the value is not already there. It
    // returns 1 when the value is added and 0 for a duplicate, so three distinct values leave the
    // position at 12.
    EXPECT_EQ(llIntListAddUniqueM(&f, 5), 1);
    EXPECT_EQ(llIntListAddUniqueM(&f, -7), 1);
    EXPECT_EQ(llIntListAddUniqueM(&f, 5), 0);
    EXPECT_EQ(llIntListAddUniqueM(&f, 9), 1);
    EXPECT_EQ(f.position, 12u);
    // Removal returns 1 once and 0 afterwards. It takes 4 bytes off the position and keeps 5 and 9
    // in their order.
    EXPECT_EQ(llIntListRemoveM(&f, -7), 1);
    EXPECT_EQ(llIntListRemoveM(&f, -7), 0);
    EXPECT_EQ(f.position, 8u);
    int32_t values[2];
    std::memcpy(values, f.buffer, 8);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[1], 9);
}

// --- formatted text and file loading -----------------------------------------------------

TEST(MFileTest, PrintfAppendsWithoutTerminator)
{
    MFileClass f(4, 4, 1.0f);
    // mprintf appends the formatted bytes and returns their count, 6; no terminator is stored
    // after them.
    EXPECT_EQ(f.mprintf("%s=%d;", "x", -42), 6u);
    EXPECT_EQ(contents(f), "x=-42;");
    MFileClass w(4, 4, 1.0f);
    // In mwprintf, %s takes a UTF-16 string and %hs a narrow one. The 6 units "éb1.50" take 12
    // bytes.
    EXPECT_EQ(w.mwprintf(u"%s%hs%.2f", u"\u00E9", "b", 1.5), 12u);
    const char16_t* text = reinterpret_cast<const char16_t*>(w.buffer);
    EXPECT_EQ(std::u16string(text, 6), u"\u00E9b1.50");
}

TEST(MFileTest, LoadFileAppendsAtThePositionAndTextModeDropsCarriageReturns)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::string body;
    // 3000 lines of 6 bytes give 18,000 bytes.
    for (int i = 0; i < 3000; ++i) body += "line\r\n";  // spans several 4,096-byte chunks
    std::ofstream(dir.file("crlf.txt"), std::ios::binary) << body;

    MFileClass binary(64);
    put(binary, "<<");
    // Binary mode appends the file's bytes unchanged after "<<" and returns the count appended,
    // which leaves out the 2 bytes already there.
    EXPECT_EQ(binary.mloadfile(dir.wide("crlf.txt").c_str(), 0), int32_t(body.size()));
    EXPECT_EQ(contents(binary), "<<" + body);

    MFileClass text(64);
    // Text mode drops each '\r', so every line keeps 5 of its 6 bytes, also where a line crosses a
    // chunk border.
    int32_t n = text.mloadfile(dir.wide("crlf.txt").c_str(), 1);
    EXPECT_EQ(n, 3000 * 5);
    std::string expected;
    for (int i = 0; i < 3000; ++i) expected += "line\n";
    EXPECT_EQ(contents(text), expected);

    // A missing file returns -1.
    EXPECT_EQ(text.mloadfile(dir.wide("missing.txt").c_str(), 0), -1);
}
