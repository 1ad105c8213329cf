// Sprites: DefineSprite, opened before its control tags and closed after
// them.
#include "swf/flash_writer.h"

int FlashWriterClass::BeginSprite(uint32_t id)
{
    // Only one sprite can be open at a time; a nested BeginSprite is refused with 0 and writes
    // nothing.
    if (spriteOpen) return 0;
    spriteStart = Position();
    // The header is always written in long form with a placeholder 32-bit length, because the body
    // size is unknown until EndSprite. Layout from spriteStart: +0 tag header, +2 length, +6 id,
    // +8 frame count.
    WriteU16((SWF_DEFINE_SPRITE << 6) | 0x3f);
    WriteU32(0x99999999u);
    WriteU16(SwfCapId(id));
    WriteU16(1);  // FrameCount, patched by EndSprite
    spriteFrames = 0;
    spriteOpen = 1;
    return 1;
}

int FlashWriterClass::EndSprite(int32_t declaredFrames)
{
    if (!spriteOpen) return 0;
    spriteOpen = 0;
    CheckAligned();
    const uint32_t end = Position();
    uint8_t* data = output.mgetstartpointer();
    // Output shorter than the 10 header bytes means the buffer no longer holds this sprite.
    if (!data || end < spriteStart + 10) {
        Lost();
        return 0;
    }
    // Declared frames win when not negative; otherwise the counted frames, and at least 1.
    const uint32_t frames =
        declaredFrames >= 0 ? static_cast<uint32_t>(declaredFrames) : (spriteFrames ? spriteFrames : 1u);
    data[spriteStart + 8] = static_cast<uint8_t>(frames);
    data[spriteStart + 9] = static_cast<uint8_t>(frames >> 8);
    // The body counts from the id on, so it includes id, frame count and the control tags.
    spriteBodyLength = end - (spriteStart + 6);
    // A body under 63 bytes is moved down 4 bytes into short form. 63 is excluded because a short
    // length of 0x3f marks the long form. Example: a 20-byte body ends 22 bytes long instead of
    // 26.
    if (spriteBodyLength < 63) {
        const uint32_t header = (SWF_DEFINE_SPRITE << 6) | spriteBodyLength;
        output.mcopywithin(spriteStart + 2, spriteStart + 6, spriteBodyLength);
        data = output.mgetstartpointer();
        data[spriteStart] = static_cast<uint8_t>(header);
        data[spriteStart + 1] = static_cast<uint8_t>(header >> 8);
        output.mtruncate(end - 4);
        return 1;
    }
    // A larger body keeps the long form; only the placeholder length is overwritten.
    data[spriteStart + 2] = static_cast<uint8_t>(spriteBodyLength);
    data[spriteStart + 3] = static_cast<uint8_t>(spriteBodyLength >> 8);
    data[spriteStart + 4] = static_cast<uint8_t>(spriteBodyLength >> 16);
    data[spriteStart + 5] = static_cast<uint8_t>(spriteBodyLength >> 24);
    output.mseek(end);
    return 1;
}
