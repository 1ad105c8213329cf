#include "swf/flash_writer.h"

#include <cassert>
#include <cstdarg>

#include "engine/env_store.h"
#include "foundation/compression.h"
#include "foundation/memory.h"

FlashWriterClass::FlashWriterClass() = default;

FlashWriterClass::~FlashWriterClass()
{
    output.mfree();
    llMemFree(recodedScript);
}

int FlashWriterClass::Init(uint32_t initialSize, uint32_t growthStep, float growthFactor)
{
    output.mfree();
    output.minit();
    llMemFree(recodedScript);
    recodedScript = nullptr;
    missingNamed = 0;
    missingOthers = 0;
    output.initialsize = initialSize;
    output.growstep = growthStep;
    output.growfactor = growthFactor;
    accumulator = 0;
    freeBits = 8;
    tagOpen = 0;
    tagStart = tagCode = bodyStart = bodyLength = tagEnd = 0;
    movieFrames = 0;
    spriteOpen = 0;
    spriteStart = spriteBodyLength = 0;
    spriteFrames = 0;
    jpegTablesWritten = 0;
    jpegTablesQuality = 255;
    failed = 0;
    ResetPen();
    if (!output.mcreategrow(initialSize, growthStep, growthFactor)) {
        failed = 1;
        return 0;
    }
    return 1;
}

void FlashWriterClass::Lost() { failed = 1; }

int FlashWriterClass::CheckAligned()
{
    if (freeBits == 8) return 1;
    assert(!"byte written inside a bit record");
    failed = 1;
    return 0;
}

void FlashWriterClass::Truncate(uint32_t offset) { output.mtruncate(offset); }

// --- bytes ---------------------------------------------------------------------

void FlashWriterClass::FlushByte(uint32_t byte)
{
    CheckAligned();
    if (!output.mputc(static_cast<int>(byte & 0xff))) Lost();
}

void FlashWriterClass::WriteU16(uint32_t value)
{
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    WriteBytes(bytes, 2);
}

void FlashWriterClass::WriteU32(uint32_t value)
{
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    WriteBytes(bytes, 4);
}

void FlashWriterClass::WriteBytes(const void* bytes, uint32_t count)
{
    CheckAligned();
    if (count == 0) return;
    if (!bytes || output.mwrite(bytes, count) != count) Lost();
}

// --- bits ----------------------------------------------------------------------

void FlashWriterClass::BeginBits()
{
    CheckAligned();
    accumulator = 0;
    freeBits = 8;
}

void FlashWriterClass::WriteBits(uint32_t value, int n)
{
    if (n <= 0) return;
    if (n > 32) n = 32;
    // The pending bits (the top 8 - freeBits of the accumulator's byte) and
    // the new ones in one 64-bit word; every full byte is appended at once,
    // the rest stays pending.
    const uint64_t bits = (uint64_t(accumulator >> freeBits) << n) | (value & (~0ull >> (64 - n)));
    int count = 8 - freeBits + n;
    while (count >= 8) {
        count -= 8;
        if (!output.mputc(static_cast<int>((bits >> count) & 0xff))) Lost();
    }
    freeBits = 8 - count;
    accumulator = static_cast<uint32_t>((bits << freeBits) & 0xff);
}

void FlashWriterClass::FlushBits()
{
    if (freeBits != 8) {
        if (!output.mputc(static_cast<int>(accumulator & 0xff))) Lost();
    }
    accumulator = 0;
    freeBits = 8;
}

// --- tags ----------------------------------------------------------------------

void FlashWriterClass::BeginTag(uint32_t code)
{
    assert(!tagOpen && "tags are never nested");
    tagOpen = 1;
    tagStart = output.position;
    tagCode = code;
    WriteU16((code << 6) | 0x3f);
    WriteU32(0x99999999u);
    bodyStart = tagStart + 6;
}

void FlashWriterClass::EndTag()
{
    CheckAligned();
    tagOpen = 0;
    tagEnd = output.position;
    if (tagEnd < bodyStart) {  // the header itself was lost
        Lost();
        return;
    }
    bodyLength = tagEnd - bodyStart;
    if (bodyLength < 63 && !SwfTagAlwaysLong(tagCode)) {
        const uint32_t header = (tagCode << 6) | bodyLength;
        output.mcopywithin(tagStart + 2, bodyStart, bodyLength);
        uint8_t* data = output.mgetstartpointer();
        if (!data) {
            Lost();
            return;
        }
        data[tagStart] = static_cast<uint8_t>(header);
        data[tagStart + 1] = static_cast<uint8_t>(header >> 8);
        output.mtruncate(tagEnd - 4);
        return;
    }
    uint8_t* data = output.mgetstartpointer();
    if (!data) {
        Lost();
        return;
    }
    data[tagStart + 2] = static_cast<uint8_t>(bodyLength);
    data[tagStart + 3] = static_cast<uint8_t>(bodyLength >> 8);
    data[tagStart + 4] = static_cast<uint8_t>(bodyLength >> 16);
    data[tagStart + 5] = static_cast<uint8_t>(bodyLength >> 24);
    output.mseek(tagEnd);
}

void FlashWriterClass::WriteShortHeader(uint32_t code, uint32_t length)
{
    assert(length < 63);
    WriteU16((code << 6) | (length & 0x3f));
}

// --- moving and compressing ------------------------------------------------------

void FlashWriterClass::MoveToFront(uint32_t from, uint32_t to)
{
    if (from >= to || to > output.size) return;
    output.mmove(from, to, 0);
}

int32_t FlashWriterClass::CompressMovie(uint8_t* data, uint32_t size, int level)
{
    if (!data || size <= 8) return 0;
    uint32_t packedSize = 0;
    uint8_t* packed = static_cast<uint8_t*>(llCompress(data + 8, size - 8, &packedSize, level));
    if (!packed) return -1;
    if (packedSize >= size - 8) {
        llMemFree(packed);
        return 0;
    }
    llMemCopy(data + 8, packed, packedSize);
    llMemFree(packed);
    data[0] = 'C';
    return static_cast<int32_t>(packedSize + 8);
}

// --- warnings ------------------------------------------------------------------

void FlashWriterClass::Warn(const char16_t* format, ...)
{
    if (!env) return;
    va_list args;
    va_start(args, format);
    env->VLog(kLogWarning, -1, kSwfWriterLogCode, format, args);
    va_end(args);
}
