// The audio sources over FFmpeg, by role:
// - AVIAudioSourceClass reads the first sound stream of AVI and WAVE files.
//   Integer PCM comes out as stored (its own sample width); anything
//   compressed is decoded to 16-bit PCM.
// - QTAudioSourceClass reads the first sound stream of any file FFmpeg can
//   demux, always as 16-bit PCM. A stream that starts later than the movie
//   is preceded by as much silence.
// Both keep the stream's rate and channels.
#pragma once

#include <cstdint>

#include "media/audio_source.h"
#include "media/ffmpeg_decoder.h"

// What the two roles share: the decoder, the sample conversion, the
// position and the silence before the stream.
class FFmpegAudioSourceClass : public AudioSourceClass {
public:
    FFmpegAudioSourceClass();
    ~FFmpegAudioSourceClass() override;

    int Open(const char16_t* path) override;
    void Close() override;
    int SetPosition(uint32_t frame) override;
    int64_t SampleToTime(int64_t frame) override;
    // Output frames of silence before the stream's first sample.
    uint32_t LeadingSilence() const { return silenceFrames; }

protected:
    int64_t Decode(uint32_t bytesWanted, MFileClass* out) override;
    // The role's choices: whether it reads files of this demuxer, whether
    // integer PCM keeps its width, whether a late stream gets silence first.
    virtual int AcceptsFormat(const char* formatName) = 0;
    virtual int KeepsPcm() = 0;
    virtual int LeadsWithSilence() = 0;

    // The media frame (from the stream's start) a timestamp stands for.
    int64_t MediaFrameOf(int64_t timestamp) const;
    // Appends the part of a decoded or stored run of frames from the output
    // frame emitAt on; 1, 0 when memory runs out.
    int AppendRun(const AVFrame* frame, const uint8_t* bytes, uint32_t frames, int64_t runStart, MFileClass* out);

    FFmpegDecoder decoder;
    int passThrough;         // 1: packets are stored PCM, appended as they are
    int64_t streamStart;     // the stream's first timestamp (its time base)
    int64_t readStart;       // where a read from the start seeks: the first packet's timestamp
    uint32_t silenceFrames;  // output frames of silence before the stream
    uint64_t emitAt;         // output frame of the next frame Decode appends
    int64_t nextRun;         // output frame of the next run; -1: from its timestamp
    int ended;
};

class AVIAudioSourceClass : public FFmpegAudioSourceClass {
public:
    int64_t TimeToSample(int64_t ms) override;
    int ContainsTime(int64_t ms) override;

protected:
    int AcceptsFormat(const char* formatName) override;
    int KeepsPcm() override { return 1; }
    int LeadsWithSilence() override { return 0; }
};

class QTAudioSourceClass : public FFmpegAudioSourceClass {
public:
    int64_t TimeToSample(int64_t ms) override;
    int ContainsTime(int64_t ms) override;

protected:
    int AcceptsFormat(const char* formatName) override;
    int KeepsPcm() override { return 0; }
    int LeadsWithSilence() override { return 1; }
};
