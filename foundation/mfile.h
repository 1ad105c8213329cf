// MFileClass: the system's one growable byte container, an in-memory file
// owning one heap block, with a read/write position, a high-water size and a
// capacity. Every list, record table, text builder and output stream is one.
//
// position, size and capacity are read directly by users. Addresses into the
// block are valid only until the next operation that may grow it; offsets
// stay valid. A structure that keeps a typed pointer to the block registers it
// with msetowner(): the block's current address is stored there whenever it
// moves (and null once the block is freed or detached).
//
// Without a block (after construction, mfree or mdetach) the file counts as
// empty for writing: the next growing write allocates a fresh block.
//
// A file may start on a block it does not own (mborrow: room inside the
// object that holds the file, so that a small list costs no allocation of
// its own). It is never freed or resized by the file: the first growth past
// it moves the bytes to a heap block of the file's own.
//
// Sizes and offsets are 32-bit. Every room check is written so that it cannot
// wrap; a request that would need more than 4 GiB fails like an allocation.
// Bytes that become part of the file without having been written (an
// extension by mseek or mwriteat, the gap opened by minsert) are zero.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

class MFileClass {
public:
    // Initial size and step 32,768 bytes, factor 1.0. Never allocates.
    MFileClass();
    // Initial size = step = n, factor 1.0. Never allocates.
    explicit MFileClass(uint32_t n);
    // The three growth parameters. Never allocates.
    MFileClass(uint32_t initialsize, uint32_t step, float factor);
    // Frees the block when there is one.
    ~MFileClass();

    MFileClass(const MFileClass&) = delete;
    MFileClass& operator=(const MFileClass&) = delete;

    // --- lifetime -------------------------------------------------------
    // Buffer null, position, size and capacity 0, end flag 0, owner none;
    // the bit writer is not touched. Does not free a block.
    void minit();
    // Frees any block and allocates the initial size; position and size 0.
    // Returns the block, null when allocation fails (then no block).
    uint8_t* mcreate();
    uint8_t* mcreatesize(uint32_t n);
    uint8_t* mcreatefactor(uint32_t n, float factor);
    uint8_t* mcreategrow(uint32_t initialsize, uint32_t step, float factor);
    // Frees the block; position, size and capacity keep their values.
    void mfree();
    // Hands the block to the caller (release it with llMemFree); position,
    // size and capacity keep their values. A borrowed block is handed over
    // as a heap copy (null when that copy cannot be made).
    uint8_t* mdetach();
    // Frees any block and starts on the n bytes at block, which the file
    // does not own (they must outlive it or its next mborrow, mfree or
    // growth past them); position and size 0, capacity n.
    void mborrow(uint8_t* block, uint32_t n);
    // 1 while the file is on a borrowed block.
    int mborrowed() const { return borrowed; }

    // Registers the pointer that must always hold the block's current
    // address (null unregisters). The current address is stored at once.
    template <class T>
    void msetowner(T** pointer)
    {
        owner = pointer;
        ownerstore = pointer ? &mstoreowner<T> : nullptr;
        mnotifyowner();
    }
    void msetowner(std::nullptr_t)
    {
        owner = nullptr;
        ownerstore = nullptr;
    }

    // --- writing and reserving (advance the position, raise the size) ---
    // Room for n bytes at the position; the block address, null on failure.
    uint8_t* mgrow(uint32_t n);
    // n, 0 on failure. A write into the room the block already has is
    // done here; one that must grow the block goes out of line.
    uint32_t mwrite(const void* bytes, uint32_t n)
    {
        if (n == 0 || !bytes) return 0;
        if (!mhasroom(n)) return mwritegrowing(bytes, n);
        // No growth: a source inside the block stays where it is.
        std::memmove(buffer + position, bytes, n);
        position += n;
        if (position > size) size = position;
        return n;
    }
    // Room for n bytes at the position, taken: the position moves past
    // them and the size is raised to it. The address of the first of them,
    // which the caller fills before the next operation on the file; null
    // when the block cannot grow (nothing changed then).
    uint8_t* mputroom(uint32_t n)
    {
        if (!mroom(n)) return nullptr;
        uint8_t* at = buffer + position;
        position += n;
        if (position > size) size = position;
        return at;
    }
    // One byte (the low 8 bits); 1, 0 on failure.
    int mputc(int c)
    {
        if (!mroom(1)) return 0;
        buffer[position++] = uint8_t(c);
        if (position > size) size = position;
        return 1;
    }
    // One 16-bit character (stored little-endian); 2, 0 on failure.
    int mputwc(char16_t c)
    {
        if (!mroom(2)) return 0;
        buffer[position] = uint8_t(c);
        buffer[position + 1] = uint8_t(c >> 8);
        position += 2;
        if (position > size) size = position;
        return 2;
    }
    // The text and its zero byte; the text length without the zero.
    uint32_t mwritestring(const char* text);
    // The text and a 2-byte zero; the text's byte count without the zero.
    uint32_t mwritestringw(const char16_t* text);
    // Writes at an absolute offset, extending the file (with zeros) when the
    // offset lies beyond the size; position ends after the bytes. n, 0 on
    // failure.
    uint32_t mwriteat(uint32_t offset, const void* bytes, uint32_t n);
    // Position = min(destination, capacity), room for n bytes there, then n
    // bytes copied from the source offset (overlap-safe). The source range is
    // cut to the size.
    void mcopywithin(uint32_t destination, uint32_t source, uint32_t n);
    // Position = min(offset, capacity), room for n bytes, n copies of the
    // byte.
    void mfill(uint32_t offset, int value, uint32_t n);
    // Position = size, then room for n bytes there; n, 0 on failure.
    uint32_t mreserveend(uint32_t n);
    // Absolute reservation: a capacity below n becomes step * (n / step + 1);
    // position and size untouched. The block address, null on failure.
    uint8_t* mreserve(uint32_t n);

    // --- positioning and reading ----------------------------------------
    // Position = min(offset, capacity); the size is raised to the position.
    void mseek(uint32_t offset);
    // mseek(position + delta), a negative sum taken as 0.
    void mseekrel(int32_t delta);
    // Position and size 0; block and capacity kept.
    void mclear();
    // mseek(offset), then size = position.
    void mtruncate(uint32_t offset);
    // Gives back the room past the high-water mark: the block shrinks to
    // size bytes (at least 1); a later write grows it again by the growth
    // rule. A borrowed block is left as it is. 0 only when the smaller
    // block cannot be had (the file is then as it was).
    int mfit();
    // Size = position.
    void mseteof();
    uint8_t* mgetstartpointer() { return buffer; }
    const uint8_t* mgetstartpointer() const { return buffer; }
    // Block address + position (null when there is no block).
    uint8_t* mgetpointer() { return buffer ? buffer + position : nullptr; }
    const uint8_t* mgetpointer() const { return buffer ? buffer + position : nullptr; }
    // Copies min(n, size - position) bytes and advances; the end flag is set
    // when fewer than n bytes remained. Returns the count copied.
    uint32_t mread(void* destination, uint32_t n);
    // The end flag of the last mread.
    int meof() const { return endflag; }

    // --- editing in place (absolute offsets) ----------------------------
    // Removes [from, to); nothing when from > to or either lies beyond the
    // size.
    void mdelete(uint32_t from, uint32_t to);
    // Opens a zero-filled gap of to - from bytes at from; the position ends
    // at the new size. The gap length, 0 on failure.
    uint32_t minsert(uint32_t from, uint32_t to);
    // Moves [from, to) so that it starts at the destination as seen before
    // the move.
    void mmove(uint32_t from, uint32_t to, uint32_t destination);
    // Replaces, case-insensitively, every occurrence of search by
    // replacement in the wide terminated text held from the start offset
    // (rounded down to even); the position ends at the text's terminator.
    // Returns the number of replacements.
    int mreplace(uint32_t start, const char16_t* search, const char16_t* replacement);
    // Appends a whole file at the position (text flag: CR LF read as LF).
    // The bytes appended, -1 when the file cannot be opened, positioned or
    // read.
    int32_t mloadfile(const char16_t* path, int textflag);

    // --- bit writer, most significant bit first --------------------------
    void mresetbits();
    // The low n (1-32) bits of value; 1, 0 when growth fails.
    int mwritebits(uint32_t value, int n);
    // Appends the pending byte when it holds any bit; 1, 0 on failure.
    int mflushbits();

    // --- formatted text (the system's own formatter; no terminator) -----
    // Return the bytes appended (2 per character for the wide forms).
    uint32_t mprintf(const char* format, ...);
    uint32_t mvprintf(const char* format, va_list arguments);
    uint32_t mwprintf(const char16_t* format, ...);
    uint32_t mvwprintf(const char16_t* format, va_list arguments);
    // The formatter's conversion routines appending here (flags are the
    // formatter's LL_FORMAT_* bits; precision -1 means none). They return the
    // bytes appended.
    uint32_t mputsA(const char* text, int32_t width, int32_t precision, uint32_t flags);
    uint32_t mputsW(const char16_t* text, int32_t width, int32_t precision, uint32_t flags);
    uint32_t mputint(int64_t value, uint32_t radix, int32_t width, int32_t precision, uint32_t flags);
    uint32_t mputfloat(double value, int32_t width, int32_t precision, uint32_t flags);
    uint32_t mwputsA(const char* text, int32_t width, int32_t precision, uint32_t flags);
    uint32_t mwputsW(const char16_t* text, int32_t width, int32_t precision, uint32_t flags);
    uint32_t mwputint(int64_t value, uint32_t radix, int32_t width, int32_t precision, uint32_t flags);
    uint32_t mwputfloat(double value, int32_t width, int32_t precision, uint32_t flags);

    // --- fields, in this order -------------------------------------------
    uint32_t position = 0;      // offset of the next read or write
    uint32_t size = 0;          // high-water mark: number of valid bytes
    uint32_t capacity = 0;      // bytes allocated in the block
    uint32_t initialsize = 0;   // bytes allocated by mcreate
    uint32_t growstep = 0;      // bytes added per growth unit
    uint8_t endflag = 0;        // set by mread when it came short
    uint8_t borrowed = 0;       // the block is not the file's (mborrow)
    float growfactor = 1.0f;    // the step is multiplied by it after a growth
    uint8_t* buffer = nullptr;  // the block, owned
    int32_t pendingbits = 0;    // bit writer: byte being filled (low 8 bits)
    int32_t freebits = 8;       // bit writer: bits still free (8 = empty)

private:
    // The pointer that holds the block's address, set only by msetowner so
    // that it is always stored with its own type.
    void* owner = nullptr;

    template <class T>
    static void mstoreowner(void* pointer, uint8_t* block)
    {
        *static_cast<T**>(pointer) = static_cast<T*>(static_cast<void*>(block));
    }
    void mnotifyowner()
    {
        if (ownerstore) ownerstore(owner, buffer);
    }
    // Whether the block has room for n bytes at the position as it is.
    bool mhasroom(uint32_t n) const { return buffer && position <= capacity && n <= capacity - position; }
    // Makes room for n bytes at the position (the growth rule); 1, 0.
    int mroom(uint32_t n)
    {
        if (mhasroom(n)) return 1;
        return mgrowslow(n);
    }
    int mgrowslow(uint32_t n);
    // mwrite when the block must grow first (the source may lie in it).
    uint32_t mwritegrowing(const void* bytes, uint32_t n);
    // Without a block the file counts as empty (a growth allocates afresh).
    void mrevive()
    {
        if (!buffer) position = size = capacity = 0;
    }
    // Raises the size to newsize, zeroing the bytes that were never written.
    void mraisesize(uint32_t newsize);
    // The position at offset (at most the capacity) with room for n bytes
    // behind it, the size raised to it; 0 when it cannot grow (the position
    // is kept).
    int mroomat(uint32_t offset, uint32_t n);
    // Moves the block to a new capacity; 1, 0 when memory runs out.
    int mresize(uint32_t newcapacity);

    void (*ownerstore)(void*, uint8_t*) = nullptr;
};

// Integer sets in an MFileClass: the 32-bit values from offset 0 up to the
// position. 1 added, 0 already present (or no room).
int llIntListAddUniqueM(MFileClass* store, int32_t value);
// 1 removed, 0 absent.
int llIntListRemoveM(MFileClass* store, int32_t value);
