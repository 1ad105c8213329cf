/*
 * Holds the writer's growable output buffer and the state of its open tag and sprite. Init clears
 * all of it and makes a new buffer. EndTag fills in the header of the tag just written, switching
 * to the long form when the body is too large for the short one. CompressMovie packs everything
 * after the 8-byte header in place. Warn sends messages to the environment's log.
 */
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
    pendingValue = 0;
    pendingCount = 0;
    tagOpen = 0;
    tagStart = tagCode = bodyStart = 0;
    movieFrames = 0;
    spriteOpen = 0;
    spriteStart = spriteBodyLength = 0;
    spriteFrames = 0;
    jpegTablesWritten = 0;
    jpegTablesQuality = 255;
    failed = 0;
    ResetPen();
    // The growth settings are kept on the file and used again to create the buffer; if that fails,
    // the writer is marked failed and returns 0.
    if (!output.mcreategrow(initialSize, growthStep, growthFactor)) {
        failed = 1;
        return 0;
    }
    return 1;
}

int FlashWriterClass::Misaligned()
{
    assert(!"byte written inside a bit record");
    failed = 1;
    return 0;
}

void FlashWriterClass::Truncate(uint32_t offset) { output.mtruncate(offset); }

// --- tags ----------------------------------------------------------------------

void FlashWriterClass::EndTag()
{
    CheckAligned();
    tagOpen = 0;
    const uint32_t tagEnd = output.position;
    if (tagEnd < bodyStart) {  // the header itself was lost
        Lost();
        return;
    }
    const uint32_t bodyLength = tagEnd - bodyStart;
    // Short room means only 2 header bytes were reserved when the tag was begun.
    const bool shortRoom = bodyStart - tagStart == 2;
    // A body of 70 bytes with short room gets 4 bytes inserted after the code, so its length can
    // be written in the long form.
    if (shortRoom && bodyLength >= 63) {
        // The long header after all: the body moves up 4 bytes (the tag is
        // the last thing written, so the position ends after it again).
        if (output.minsert(tagStart + 2, tagStart + 6) != 4) {
            Lost();
            return;
        }
    }
    uint8_t* data = output.mgetstartpointer();
    if (!data) {
        Lost();
        return;
    }
    if (shortRoom && bodyLength < 63) {
        // The code goes in the upper 10 bits and the length in the lower 6; code 1 with an empty
        // body gives bytes 0x40 0x00.
        const uint32_t header = (tagCode << 6) | bodyLength;
        data[tagStart] = static_cast<uint8_t>(header);
        data[tagStart + 1] = static_cast<uint8_t>(header >> 8);
        return;
    }
    data[tagStart + 2] = static_cast<uint8_t>(bodyLength);
    data[tagStart + 3] = static_cast<uint8_t>(bodyLength >> 8);
    data[tagStart + 4] = static_cast<uint8_t>(bodyLength >> 16);
    data[tagStart + 5] = static_cast<uint8_t>(bodyLength >> 24);
}

// --- moving and compressing ------------------------------------------------------

void FlashWriterClass::MoveToFront(uint32_t from, uint32_t to)
{
    // An empty or reversed range, or one ending past the buffer's size, is left as it is.
    if (from >= to || to > output.size) return;
    output.mmove(from, to, 0);
}

int32_t FlashWriterClass::CompressMovie(uint8_t* data, uint32_t size, int level)
{
    // Returns 0 when nothing is gained, -1 when compression fails, else the new size; 1000 bytes
    // whose body packs to 400 give 408.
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
    // Without an environment, warnings are dropped.
    if (!env) return;
    va_list args;
    va_start(args, format);
    env->VLog(kLogWarning, -1, kSwfWriterLogCode, format, args);
    va_end(args);
}
