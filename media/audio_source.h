// AudioSourceClass: a reader of the PCM sample frames of a movie file's
// sound track, for the sound character when its own readers cannot take a
// file. Open, GetInfo, SetPosition, then ReadFrames in pieces until a piece
// comes back short; Close. ReadFrames keeps what the decoder delivered
// beyond the piece asked for in a buffer of decoded frames.
//
// The two kinds (media/platform_audio_sources.h) sit on FFmpeg: the AVI role
// reads AVI and WAVE files, passing integer PCM through in its own width;
// the QuickTime role reads anything else FFmpeg can demux as 16-bit PCM,
// with silence before a track that starts late. Neither resamples nor
// changes the channels.
#pragma once

#include <cstdint>

#include "foundation/mfile.h"

// Source encodings.
enum AudioSourceEncoding : uint32_t {
    AUDIO_SOURCE_PCM = 0,
    AUDIO_SOURCE_COMPRESSED = 2,
};

// Why Open failed.
enum AudioSourceFailure : int {
    AUDIO_SOURCE_OK = 0,
    AUDIO_SOURCE_UNREADABLE = 1,
    AUDIO_SOURCE_UNSUPPORTED = 2,  // not a file of this role, no sound track, no decoder
    AUDIO_SOURCE_NO_MEMORY = 3,
};

class AudioSourceClass {
public:
    AudioSourceClass();
    // Slot 0.
    virtual ~AudioSourceClass();
    AudioSourceClass(const AudioSourceClass&) = delete;
    AudioSourceClass& operator=(const AudioSourceClass&) = delete;

    // Slots 1-3: conversions between milliseconds and output frames.
    virtual int64_t TimeToSample(int64_t ms) = 0;
    virtual int64_t SampleToTime(int64_t frame) = 0;
    virtual int ContainsTime(int64_t ms) = 0;
    // Slot 4: 1, or 0 with OpenFailure() telling why (the source is closed).
    virtual int Open(const char16_t* path) = 0;
    // Slot 5.
    virtual void Close() = 0;
    // Slot 6: SetPosition(start), ReadFrames(count), EndRead: the frames
    // read, or -1.
    virtual int32_t Read(uint32_t start, uint32_t count, MFileClass* out);
    // Slot 7: the next ReadFrames starts at this output frame. 1, 0.
    virtual int SetPosition(uint32_t frame) = 0;
    // Slot 8: appends up to count frames at the position to out and moves
    // on: the frames appended (fewer only at the end), or -1 on an error.
    virtual int32_t ReadFrames(uint32_t count, MFileClass* out);
    // Slot 9: 1.
    virtual int EndRead();

    // Any output may be null. Bits are the output bytes per sample times 8.
    void GetInfo(uint32_t* frames, uint32_t* durationMs, uint32_t* encoding, uint32_t* channelCount, uint32_t* rate,
                 uint32_t* bits, double* microsecondsPerFrame) const;
    int OpenFailure() const { return failure; }

    // --- fields, in order ----------------------------------------------------
    uint32_t firstSample;  // of the stream, in stream units (AVI role)
    uint32_t firstFrame;   // output frame of the stream's first sample
    uint32_t startTime;    // ms
    uint32_t streamSamples;
    uint32_t totalFrames;
    uint32_t duration;     // ms
    uint32_t position;     // output frame of the next ReadFrames
    uint32_t bufferStart;  // output frame of the buffer's first frame
    uint32_t buffered;     // frames in the buffer
    MFileClass decoded;    // the buffer of decoded frames
    uint32_t encoding;     // AudioSourceEncoding
    uint8_t channels;
    uint32_t sampleRate;
    uint8_t inputFrameBytes;
    uint8_t outputFrameBytes;  // channels * output bytes per sample
    uint8_t inputSampleBytes;
    uint8_t outputSampleBytes;
    double microsecondsPerFrame;
    int32_t open;
    int failure;  // AudioSourceFailure of the last Open

protected:
    // Appends at least bytesWanted bytes of frames that follow the buffer
    // (fewer at the end): the bytes appended, or -1.
    virtual int64_t Decode(uint32_t bytesWanted, MFileClass* out) = 0;
    // An empty buffer starting at the frame.
    void RestartBuffer(uint32_t frame);
};
