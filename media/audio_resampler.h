// AudioResampler: PCM at one rate brought to another by FFmpeg's resampler
// (libswresample, a windowed-sinc filter), fed in pieces. The sound
// character uses it for files at rates Flash cannot play (8, 12, 16, 24, 32,
// 48 kHz and others).
#pragma once

#include <cstdint>

#include "foundation/mfile.h"

struct SwrContext;

class AudioResampler {
public:
    AudioResampler() = default;
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    // Interleaved frames of 8-bit unsigned or 16-bit signed samples, one or
    // two channels, kept in that form. 1 ready; 0 when FFmpeg cannot be
    // loaded or refuses the rates.
    int Open(uint32_t sourceRate, uint32_t targetRate, uint32_t bits, uint32_t channels);
    // Appends to out the frames the filter gives for these source frames
    // (it holds back a few until it has seen what follows them): their
    // count, or -1 when memory runs out or the resampler fails.
    int64_t Convert(const uint8_t* data, uint32_t frames, MFileClass& out);
    // Appends the frames still held (the end of the sound): their count, or -1.
    int64_t Finish(MFileClass& out);

private:
    int64_t Run(const uint8_t* data, uint32_t frames, MFileClass& out);

    SwrContext* context = nullptr;
    uint32_t frameBytes = 0;
};
