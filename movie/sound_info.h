// How a sound is started: the settings of a StartSound (timeline AUDIO
// records) and of button transition sounds.
#pragma once

#include <cstdint>

enum AudioInfoStyle : int32_t {
    AUDIO_INFO_START = 0,
    AUDIO_INFO_START_NO_MULTIPLE = 1,  // do not start when already playing
    AUDIO_INFO_STOP = 2,
};

struct EnvelopePoint {
    uint32_t position;  // 44 kHz samples
    uint16_t left;
    uint16_t right;
};

struct SoundInfo {
    int32_t style;      // AudioInfoStyle
    int32_t inPoint;    // 44 kHz samples; negative = none
    int32_t outPoint;   // negative = none
    int32_t loopCount;  // negative = none
    int32_t envelopeCount;
    EnvelopePoint* envelope;  // envelopeCount points (owned by the holder)
};

// Start style, no in/out point, no loop count, no envelope.
void SoundInfoInit(SoundInfo* info);

// Copies src into dst with a copy of its own of the envelope, so that the
// two never share points. dst is overwritten (not freed first). Returns 1,
// or 0 when memory runs out (dst then has no envelope).
int SoundInfoCopy(SoundInfo* dst, const SoundInfo* src);

// Frees the envelope and sets the count to 0.
void SoundInfoFree(SoundInfo* info);
