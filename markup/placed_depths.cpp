// The placed-depth list of a markup input: the depths the document placed,
// each once, in the order of their first placement (<Remove/> without a depth
// takes them back newest first). Every placement asks whether its depth is
// already listed; a bit table beside the list answers that for the usual
// depths, so a document of thousands of placements does not scan the list
// once per placement.
#include <cstring>

#include "markup/mml_media_input.h"
#include "markup/tag_helpers.h"

namespace {

// Bit test in the table; bytes beyond its size count as zero.
int TestBit(const MFileClass& bits, uint32_t depth)
{
    const uint32_t byte = depth >> 3;
    const uint8_t* base = bits.mgetstartpointer();
    if (!base || byte >= bits.size) return 0;
    return (base[byte] >> (depth & 7)) & 1;
}

// Sets or clears the bit of a depth below the limit; setting grows the table
// (with zero bytes) to cover it. 1, 0 when memory runs out.
int StoreBit(MFileClass& bits, uint32_t depth, int set)
{
    const uint32_t byte = depth >> 3;
    if (byte >= bits.size) {
        if (!set) return 1;
        bits.mfill(bits.size, 0, byte + 1 - bits.size);
        if (byte >= bits.size) return 0;
    }
    uint8_t* base = bits.mgetstartpointer();
    const uint8_t mask = uint8_t(1u << (depth & 7));
    base[byte] = set ? uint8_t(base[byte] | mask) : uint8_t(base[byte] & ~mask);
    return 1;
}

// The index of the depth in the list, or -1.
int64_t FindInList(const MFileClass& list, uint32_t depth)
{
    const uint32_t count = list.size / 4;
    const uint8_t* base = list.mgetstartpointer();
    for (uint32_t i = 0; i < count; i++) {
        uint32_t value;
        std::memcpy(&value, base + size_t(i) * 4, 4);
        if (value == depth) return i;
    }
    return -1;
}

}  // namespace

int HasPlacedDepth(const MMLMediaInputClass& input, uint32_t depth)
{
    if (depth < kPlacedDepthBitLimit) return TestBit(input.placeddepthbits, depth);
    // Depths above the bit table are rare: the list is scanned only when it
    // holds any.
    return input.placedhighdepths && FindInList(input.placeddepths, depth) >= 0;
}

int AddPlacedDepth(MMLMediaInputClass& input, uint32_t depth)
{
    if (HasPlacedDepth(input, depth)) return 1;
    const bool low = depth < kPlacedDepthBitLimit;
    // The bit first: when it cannot be stored, the list stays as it was.
    if (low && !StoreBit(input.placeddepthbits, depth, 1)) return 0;
    MFileClass& list = input.placeddepths;
    const uint32_t count = list.size / 4;
    list.mseek(count * 4);
    if (list.mwrite(&depth, 4) != 4) {
        if (low) StoreBit(input.placeddepthbits, depth, 0);
        return 0;
    }
    if (!low) input.placedhighdepths++;
    return 1;
}

void RemovePlacedDepth(MMLMediaInputClass& input, uint32_t depth)
{
    if (!HasPlacedDepth(input, depth)) return;
    MFileClass& list = input.placeddepths;
    const int64_t i = FindInList(list, depth);
    if (i < 0) return;
    list.mdelete(uint32_t(i) * 4, uint32_t(i) * 4 + 4);
    if (depth < kPlacedDepthBitLimit)
        StoreBit(input.placeddepthbits, depth, 0);
    else
        input.placedhighdepths--;
}

void ClearPlacedDepths(MMLMediaInputClass& input)
{
    input.placeddepths.mclear();
    // Emptied, not freed: the table is zeroed again as it grows.
    input.placeddepthbits.mclear();
    input.placedhighdepths = 0;
}

uint32_t PlacedDepthCount(const MMLMediaInputClass& input) { return input.placeddepths.size / 4; }

uint32_t PlacedDepthAt(const MMLMediaInputClass& input, uint32_t i)
{
    uint32_t depth = 0;
    std::memcpy(&depth, input.placeddepths.mgetstartpointer() + size_t(i) * 4, 4);
    return depth;
}
