// Flash ADPCM: a 2-bit code size, then packets of 4096 sample frames. The
// first frame of a packet is written as it is (16 bits per channel) with
// the step index the coder starts from (6 bits); every other frame is one
// code per channel of 2 to 5 bits, a sign and the magnitude of the change
// in units of the current step. Bits are packed most significant first.
#pragma once

#include <cstdint>

#include "foundation/mfile.h"

constexpr uint32_t kAdpcmPacketFrames = 4096;

// The bytes of one stream of that many frames (the last byte padded).
uint64_t FlashAdpcmBytes(uint64_t frames, uint32_t channels, int codeBits);

// Appends one complete ADPCM stream to out: frameCount sample frames
// (16-bit signed, or 8-bit unsigned), then paddingFrames frames of silence.
// channels 1 or 2, codeBits 2 to 5. 1, or 0 for bad arguments or when
// memory runs out (out unchanged).
int EncodeFlashAdpcm(const uint8_t* samples, uint32_t frameCount, uint32_t paddingFrames, uint32_t sampleBits,
                     uint32_t channels, int codeBits, MFileClass* out);
