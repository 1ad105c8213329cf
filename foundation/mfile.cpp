// MFileClass: lifetime, growth, writing, positioning, reading and the bit
// writer. Editing in place lives in mfile_edit.cpp, file loading in
// mfile_load.cpp, formatted text in mfile_print.cpp.
#include "foundation/mfile.h"

#include <cstring>

#include "foundation/memory.h"

namespace {

// The default constructor uses this both as the initial size and as the growth step.
constexpr uint32_t kDefaultStep = 32768;

// The offset of p inside [block, block + capacity), or -1 when p points
// elsewhere. Used so that a source inside the file survives a growth.
int64_t offsetInside(const uint8_t* block, uint32_t capacity, const void* p)
{
    if (!block || !p) return -1;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t b = reinterpret_cast<uintptr_t>(block);
    // The one-past-end address counts as outside: with capacity 100, block + 100 gives -1.
    if (a < b || a - b >= capacity) return -1;
    return int64_t(a - b);
}

}  // namespace

// Uses a 32768-byte initial size and 32768-byte steps with factor 1, so the step never changes.
MFileClass::MFileClass() : MFileClass(kDefaultStep, kDefaultStep, 1.0f) {}

MFileClass::MFileClass(uint32_t n) : MFileClass(n, n, 1.0f) {}

// Only records the growth settings; no block is allocated here.
MFileClass::MFileClass(uint32_t initial, uint32_t step, float factor)
{
    initialsize = initial;
    growstep = step;
    growfactor = factor;
    minit();
}

MFileClass::~MFileClass()
{
    // A borrowed block belongs to the lender and is never freed here.
    if (buffer && !borrowed) llMemFree(buffer);
    buffer = nullptr;
}

// Clears every field without freeing, so it suits only an object that holds no block.
void MFileClass::minit()
{
    buffer = nullptr;
    borrowed = 0;
    position = size = capacity = 0;
    endflag = 0;
    owner = nullptr;
    ownerstore = nullptr;
}

// Drops any previous block (freeing it unless borrowed) and empties the file before allocating.
uint8_t* MFileClass::mcreate()
{
    mfree();
    position = size = capacity = 0;
    endflag = 0;
    // A zero initial size still gets a real block, so that "a block exists"
    // and "buffer is not null" stay the same thing.
    uint8_t* block = static_cast<uint8_t*>(llMemAlloc(initialsize ? initialsize : 1));
    // On failure the file has no block and all counters are zero.
    if (!block) return nullptr;
    buffer = block;
    // capacity records initialsize even when it is 0, while the block then has 1 byte that is not
    // counted.
    capacity = initialsize;
    // Every change of buffer in this file is followed by mnotifyowner.
    mnotifyowner();
    return buffer;
}

// Both make the step equal to the initial size; mcreatesize keeps it fixed, mcreatefactor
// multiplies it by factor after each growth.
uint8_t* MFileClass::mcreatesize(uint32_t n) { return mcreategrow(n, n, 1.0f); }

uint8_t* MFileClass::mcreatefactor(uint32_t n, float factor) { return mcreategrow(n, n, factor); }

uint8_t* MFileClass::mcreategrow(uint32_t initial, uint32_t step, float factor)
{
    initialsize = initial;
    growstep = step;
    growfactor = factor;
    return mcreate();
}

// Leaves position, size and capacity as they were; mcreate and mborrow reset them.
void MFileClass::mfree()
{
    if (buffer && !borrowed) llMemFree(buffer);
    buffer = nullptr;
    borrowed = 0;
    mnotifyowner();
}

// The caller takes the block and frees it with llMemFree; a borrowed block is copied first, so the
// lender's block is never handed out. A failed copy returns null, and buffer is dropped anyway.
uint8_t* MFileClass::mdetach()
{
    uint8_t* block = buffer;
    if (block && borrowed) {
        block = static_cast<uint8_t*>(llMemAlloc(capacity ? capacity : 1));
        if (block) std::memcpy(block, buffer, capacity);
    }
    buffer = nullptr;
    borrowed = 0;
    mnotifyowner();
    return block;
}

// The file works in the caller's block in place until mresize moves the bytes to an owned block;
// the caller keeps its block alive until then or until mfree.
void MFileClass::mborrow(uint8_t* block, uint32_t n)
{
    mfree();
    position = size = 0;
    endflag = 0;
    // A null block leaves the file empty and without a block.
    if (!block) return;
    buffer = block;
    capacity = n;
    borrowed = 1;
    mnotifyowner();
}

// --- growth -------------------------------------------------------------------

int MFileClass::mresize(uint32_t newcapacity)
{
    // Sets the capacity to exactly newcapacity; on failure it returns 0 with buffer, capacity and
    // step unchanged.
    uint8_t* block;
    if (borrowed) {
        // The borrowed block stays where it is; the bytes move to a block of
        // the file's own.
        block = static_cast<uint8_t*>(llMemAlloc(newcapacity ? newcapacity : 1));
        if (!block) return 0;
        // Copies only the smaller capacity, so a shrink keeps the first newcapacity bytes.
        std::memcpy(block, buffer, capacity < newcapacity ? capacity : newcapacity);
        borrowed = 0;
    } else {
        block = static_cast<uint8_t*>(llMemRealloc(buffer, newcapacity ? newcapacity : 1));
        if (!block) return 0;
    }
    bool moved = block != buffer;
    buffer = block;
    capacity = newcapacity;
    if (moved) mnotifyowner();
    // The step grows after every growth; computed in single precision from
    // the unsigned step and truncated, kept within what 32 bits can hold.
    if (growfactor != 1.0f) {
        // Example: step 32768 with factor 1.5 becomes 49152, then 73728; factor 0.5 halves it each
        // time until it stops at 1.
        float next = float(growstep) * growfactor;
        // The negated test also catches NaN; 4294967040 is the largest float below 2^32, so the
        // cast below stays in range.
        if (!(next >= 1.0f))
            growstep = 1;
        else if (next >= 4294967040.0f)
            growstep = UINT32_MAX;
        else
            growstep = uint32_t(next);
    }
    return 1;
}

// Adds whole steps, n / step + 1 of them, so the added room always exceeds n. Example: capacity
// 32768, step 32768, n 40000: k = 2, new capacity 98304.
int MFileClass::mgrowslow(uint32_t n)
{
    mrevive();
    // position is clamped first, so the exact-need check below uses a real offset.
    if (position > capacity) position = capacity;
    uint64_t step = growstep ? growstep : 1;
    uint64_t k = n / step + 1;
    uint64_t next = uint64_t(capacity) + k * step;
    // Near the 32-bit limit it settles for UINT32_MAX when position + n still fits; otherwise it
    // fails with 0 and nothing changes.
    if (next > UINT32_MAX) {
        // The whole steps do not fit in 32 bits; the exact need may.
        uint64_t need = uint64_t(position) + n;
        if (need > UINT32_MAX) return 0;
        next = UINT32_MAX;
    }
    return mresize(uint32_t(next));
}

// Zero-fills from the old size to newsize, so a gap left by a seek or a write past the end reads
// as zeros; the room up to newsize must already exist.
void MFileClass::mraisesize(uint32_t newsize)
{
    if (newsize <= size) return;
    if (buffer) std::memset(buffer + size, 0, newsize - size);
    size = newsize;
}

// Returns the block's start, not the position, or null when mroom fails.
uint8_t* MFileClass::mgrow(uint32_t n) { return mroom(n) ? buffer : nullptr; }

// Ensures a total capacity of at least n, whatever the position, rounded to the step multiple
// strictly above n: with step 32768, n 40000 gives 65536 and n 32768 also gives 65536.
uint8_t* MFileClass::mreserve(uint32_t n)
{
    mrevive();
    if (buffer && capacity >= n) return buffer;
    uint64_t step = growstep ? growstep : 1;
    uint64_t next = step * (n / step + 1);
    if (next > UINT32_MAX) next = UINT32_MAX;
    // Fails when clamping left the result below n, or when it would shrink the block.
    if (next < n || next < capacity) return nullptr;
    return mresize(uint32_t(next)) ? buffer : nullptr;
}

// --- writing --------------------------------------------------------------------

uint32_t MFileClass::mwritegrowing(const void* bytes, uint32_t n)
{
    // The source's offset is taken before growth, since growth may move the block and leave a
    // source pointer inside the file dangling.
    int64_t inside = offsetInside(buffer, capacity, bytes);
    if (!mroom(n)) return 0;
    const uint8_t* source = inside >= 0 ? buffer + inside : static_cast<const uint8_t*>(bytes);
    // memmove, because a source inside the file may overlap the destination.
    std::memmove(buffer + position, source, n);
    position += n;
    if (position > size) size = position;
    return n;
}

// Writes the text, then one zero byte; the result counts only the text bytes, so a null or empty
// text returns 0 but still gets its terminator.
uint32_t MFileClass::mwritestring(const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    uint32_t written = 0;
    if (length > 0 && length < UINT32_MAX) written = mwrite(text, uint32_t(length));
    mputc(0);
    return written;
}

// The wide form writes 2 bytes per unit in memory order, then a zero unit.
uint32_t MFileClass::mwritestringw(const char16_t* text)
{
    size_t length = 0;
    if (text)
        while (text[length]) ++length;
    uint32_t written = 0;
    if (length > 0 && length <= UINT32_MAX / 2) written = mwrite(text, uint32_t(length * 2));
    mputwc(0);
    return written;
}

// Writes at an absolute offset and leaves position just after the written bytes; on failure
// position is restored and 0 returned.
uint32_t MFileClass::mwriteat(uint32_t offset, const void* bytes, uint32_t n)
{
    mrevive();
    // A null source with n > 0, or an end past 32 bits, is rejected before anything changes.
    if ((n && !bytes) || uint64_t(offset) + n > UINT32_MAX) return 0;
    int64_t inside = offsetInside(buffer, capacity, bytes);
    uint32_t saved = position;
    // Writing past the end first makes room from size to offset + n: size 10, offset 20, n 4 asks
    // for 14 bytes at position 10, and mraisesize zero-fills 10..20.
    if (offset > size) {
        position = size;
        if (!mroom(offset + n - size)) {
            position = saved;
            return 0;
        }
    }
    position = offset;
    if (!mroom(n)) {
        position = saved;
        return 0;
    }
    mraisesize(offset);
    if (n) {
        const uint8_t* source = inside >= 0 ? buffer + inside : static_cast<const uint8_t*>(bytes);
        std::memmove(buffer + offset, source, n);
    }
    position = offset + n;
    if (position > size) size = position;
    return n;
}

// Clamps the offset to capacity as mseek does and leaves position there; the gap beyond size is
// zero-filled.
int MFileClass::mroomat(uint32_t offset, uint32_t n)
{
    const uint32_t saved = position;
    position = offset < capacity ? offset : capacity;
    if (n && !mroom(n)) {
        position = saved;
        return 0;
    }
    mraisesize(position);
    return 1;
}

// Copies within the file: with size 50, source 40 and n 20, only 10 bytes are copied.
void MFileClass::mcopywithin(uint32_t destination, uint32_t source, uint32_t n)
{
    mrevive();
    // Only bytes of the file are copied.
    if (source >= size)
        n = 0;
    else if (n > size - source)
        n = size - source;
    // mroomat has put position at the destination (clamped to capacity), where the copy writes.
    if (!mroomat(destination, n) || n == 0) return;
    std::memmove(buffer + position, buffer + source, n);
    position += n;
    if (position > size) size = position;
}

// Like mcopywithin, it leaves position after the filled bytes and extends size when the fill runs
// past it.
void MFileClass::mfill(uint32_t offset, int value, uint32_t n)
{
    mrevive();
    if (!mroomat(offset, n) || n == 0) return;
    std::memset(buffer + position, value & 0xff, n);
    position += n;
    if (position > size) size = position;
}

// Makes room for n bytes after the data and leaves position at the end with size unchanged;
// returns n, or 0 with position restored.
uint32_t MFileClass::mreserveend(uint32_t n)
{
    mrevive();
    uint32_t saved = position;
    position = size;
    if (!mroom(n)) {
        position = saved;
        return 0;
    }
    return n;
}

// --- positioning and reading ------------------------------------------------------

void MFileClass::mseek(uint32_t offset)
{
    // A seek never grows the block: offsets beyond capacity stop there, and a seek past size
    // extends size with zeros.
    position = offset < capacity ? offset : capacity;
    mraisesize(position);
}

void MFileClass::mseekrel(int32_t delta)
{
    // Computed in 64 bits and clamped, so position 5 with delta -10 gives 0.
    int64_t target = int64_t(position) + delta;
    if (target < 0) target = 0;
    if (target > UINT32_MAX) target = UINT32_MAX;
    mseek(uint32_t(target));
}

// Keeps the block and capacity; only the data is forgotten.
void MFileClass::mclear() { position = size = 0; }

// Can also lengthen: an offset past size zero-fills up to it, clamped to capacity.
void MFileClass::mtruncate(uint32_t offset)
{
    mseek(offset);
    size = position;
}

// Shrinks an owned block to size bytes (1 when empty); a borrowed block, or one already no larger,
// is left alone and counts as success.
int MFileClass::mfit()
{
    if (!buffer || borrowed || capacity <= size || (size == 0 && capacity <= 1)) return 1;
    const uint32_t fitted = size ? size : 1;
    uint8_t* block = static_cast<uint8_t*>(llMemRealloc(buffer, fitted));
    if (!block) return 0;
    const bool moved = block != buffer;
    buffer = block;
    capacity = fitted;
    // position may lie past size, so it is clamped to the new capacity.
    if (position > capacity) position = capacity;
    if (moved) mnotifyowner();
    return 1;
}

// Unlike mtruncate, this neither clamps nor zero-fills.
void MFileClass::mseteof() { size = position; }

// Reads up to n bytes from position; endflag is set whenever fewer than n were available. A null
// destination moves nothing and returns 0 but still sets endflag.
uint32_t MFileClass::mread(void* destination, uint32_t n)
{
    uint32_t left = (buffer && position < size) ? size - position : 0;
    uint32_t count = n < left ? n : left;
    endflag = count < n ? 1 : 0;
    if (count && destination) {
        std::memcpy(destination, buffer + position, count);
        position += count;
    }
    return destination ? count : 0;
}

// --- bit writer ---------------------------------------------------------------------

void MFileClass::mresetbits()
{
    // An empty pending byte with all 8 bits free.
    pendingbits = 0;
    freebits = 8;
}

// Packs the low n bits of value most significant first; each full byte goes out through mputc, and
// a partial byte waits. Example: freebits 8, value 0b101, n 3 gives pendingbits 0xA0 and freebits
// 5.
int MFileClass::mwritebits(uint32_t value, int n)
{
    if (n < 1 || n > 32) return 0;
    if (freebits < 0 || freebits > 8) mresetbits();
    uint32_t savedposition = position, savedsize = size;
    int32_t savedpending = pendingbits, savedfree = freebits;
    uint32_t v = n == 32 ? value : value & ((uint32_t(1) << n) - 1);
    // While n exceeds the free bits, the top freebits of v complete the pending byte, which is
    // written out.
    while (n > freebits) {
        int rest = n - freebits;  // 1..32
        uint32_t high = rest >= 32 ? 0 : v >> rest;
        pendingbits |= int32_t(high & 0xff);
        // A failed write restores position, size and the bit state, so the call leaves the file as
        // it was.
        if (!mputc(pendingbits & 0xff)) {
            position = savedposition;
            size = savedsize;
            pendingbits = savedpending;
            freebits = savedfree;
            return 0;
        }
        if (rest < 32) v &= (uint32_t(1) << rest) - 1;
        n = rest;
        pendingbits = 0;
        freebits = 8;
    }
    // The remaining n bits go just below the bits already pending.
    pendingbits |= int32_t((v << (freebits - n)) & 0xff);
    freebits -= n;
    return 1;
}

int MFileClass::mflushbits()
{
    // Unused low bits of the written byte are zero.
    if (freebits < 8) return mputc(pendingbits & 0xff);
    return 1;
}

// --- integer sets ---------------------------------------------------------------------

int llIntListAddUniqueM(MFileClass* store, int32_t value)
{
    // The set is the store's bytes from the start to position, 4 per value. Room comes first, so a
    // store that cannot grow returns 0 even for a value already present.
    if (!store || !store->mgrow(4)) return 0;
    uint32_t count = store->position / 4;
    uint8_t* base = store->mgetstartpointer();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t v;
        std::memcpy(&v, base + 4 * i, 4);
        if (v == value) return 0;
    }
    // The room made above lies at the position, which the set's end may
    // precede by up to 3 bytes; the value goes right after the last one.
    std::memcpy(base + 4 * count, &value, 4);
    store->position += 4;
    if (store->position > store->size) store->size = store->position;
    return 1;
}

int llIntListRemoveM(MFileClass* store, int32_t value)
{
    if (!store || !store->mgetstartpointer()) return 0;
    uint32_t count = store->position / 4;
    uint8_t* base = store->mgetstartpointer();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t v;
        std::memcpy(&v, base + 4 * i, 4);
        if (v != value) continue;
        // Removal shifts later values down and shortens the set only by lowering position; size
        // and the bytes beyond are left.
        std::memmove(base + 4 * i, base + 4 * (i + 1), 4 * (count - i - 1));
        store->position -= 4;
        return 1;
    }
    return 0;
}
