// AudioStreamState: how far a sound has been cut into blocks. The Flash
// writer keeps one per streamed sound (and one for the whole-sound block of
// a DefineSound); AudioClass::BeginStream starts it and every
// AudioClass::NextStreamBlock moves it on.
#pragma once

#include <cstdint>

// Samples per block meaning "the whole sound as one block".
constexpr uint32_t kAudioWholeSound = 0xffffffffu;

struct AudioStreamState {
    uint32_t samplesPerBlock;  // sample frames per movie frame, or kAudioWholeSound
    uint32_t cursor;           // sample position the blocks have reached
    uint32_t consumed;         // samples delivered (whole frames of compressed sounds)
    uint32_t frameIndex;       // next entry of the sound's frame table
    int32_t outputBits;        // 16 for ADPCM output, else the sound's sample bits
    uint32_t pad;              // 1: the last raw block is padded with silence
};
