// The audio sources' shared part over FFmpeg, and the two roles.
#include <cmath>
#include <cstring>

#include "foundation/string_functions.h"
#include "media/audio_internal.h"
#include "media/platform_audio_sources.h"

namespace {

// Frames a source may report (the sound character counts in 32 bits).
constexpr uint64_t kMaxFrames = 0x7fffffffu;

// Integer PCM as a WAVE or AVI file stores it (format tag 1).
int IsStoredPcm(AVCodecID id)
{
    // The four little-endian integer PCM codecs.
    return id == AV_CODEC_ID_PCM_U8 || id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S24LE ||
           id == AV_CODEC_ID_PCM_S32LE;
}

int16_t FromFloat(double x)
{
    // NaN compares unequal to itself and becomes silence.
    if (!(x == x)) return 0;  // NaN
    // Rounds half up and clamps: 1.0 gives 32768.5, floored to 32768 and held at 32767; -1.0 gives
    // -32768.
    const double scaled = std::floor(x * 32768.0 + 0.5);
    if (scaled >= 32767.0) return 32767;
    if (scaled <= -32768.0) return -32768;
    return static_cast<int16_t>(scaled);
}

// One stored sample as 16-bit PCM, by the packed form of the format.
template <AVSampleFormat Format>
int16_t ToS16(const uint8_t* p)
{
    if constexpr (Format == AV_SAMPLE_FMT_U8) {
        // Unsigned 8-bit centres on 128, so 255 gives 32512 and 0 gives -32768.
        return static_cast<int16_t>((int(p[0]) - 128) * 256);
    } else if constexpr (Format == AV_SAMPLE_FMT_S16) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else if constexpr (Format == AV_SAMPLE_FMT_S32) {
        int32_t v;
        std::memcpy(&v, p, 4);
        // Keeps the top 16 bits of the sample.
        return static_cast<int16_t>(v >> 16);
    } else if constexpr (Format == AV_SAMPLE_FMT_S64) {
        int64_t v;
        std::memcpy(&v, p, 8);
        return static_cast<int16_t>(v >> 48);
    } else if constexpr (Format == AV_SAMPLE_FMT_FLT) {
        float v;
        std::memcpy(&v, p, 4);
        return FromFloat(v);
    } else {
        double v;
        std::memcpy(&v, p, 8);
        return FromFloat(v);
    }
}

// Frames [first, first + count) of a decoded frame, interleaved 16-bit.
template <AVSampleFormat Format>
void ConvertFrames(const AVFrame* frame, int channelCount, uint32_t first, uint32_t count, uint8_t* out)
{
    // The width comes from the packed form, while planarity comes from the frame's actual format.
    const int width = FFmpegLibrary()->av_get_bytes_per_sample(Format);
    const int planar = FFmpegLibrary()->av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    for (uint32_t i = first; i < first + count; ++i)
        for (int c = 0; c < channelCount; ++c) {
            // Planar data keeps one plane per channel; packed data interleaves the channels in
            // plane 0.
            const uint8_t* p = planar ? frame->extended_data[c] + size_t(i) * width
                                      : frame->extended_data[0] + (size_t(i) * channelCount + c) * width;
            const int16_t v = ToS16<Format>(p);
            std::memcpy(out, &v, 2);
            out += 2;
        }
}

void ConvertToS16(const AVFrame* frame, int channelCount, uint32_t first, uint32_t count, uint8_t* out)
{
    // Dispatching on the packed form lets planar and packed variants share one conversion.
    switch (FFmpegLibrary()->av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame->format))) {
    case AV_SAMPLE_FMT_U8: ConvertFrames<AV_SAMPLE_FMT_U8>(frame, channelCount, first, count, out); break;
    case AV_SAMPLE_FMT_S16: ConvertFrames<AV_SAMPLE_FMT_S16>(frame, channelCount, first, count, out); break;
    case AV_SAMPLE_FMT_S32: ConvertFrames<AV_SAMPLE_FMT_S32>(frame, channelCount, first, count, out); break;
    case AV_SAMPLE_FMT_S64: ConvertFrames<AV_SAMPLE_FMT_S64>(frame, channelCount, first, count, out); break;
    case AV_SAMPLE_FMT_FLT: ConvertFrames<AV_SAMPLE_FMT_FLT>(frame, channelCount, first, count, out); break;
    case AV_SAMPLE_FMT_DBL: ConvertFrames<AV_SAMPLE_FMT_DBL>(frame, channelCount, first, count, out); break;
    // A format not handled here produces silence of the requested size.
    default: std::memset(out, 0, size_t(count) * channelCount * 2); break;
    }
}

int IsKnownSampleFormat(int format)
{
    // Accepts exactly the formats ConvertToS16 converts, so Decode can skip a frame before
    // converting it.
    switch (FFmpegLibrary()->av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL: return 1;
    default: return 0;
    }
}

}  // namespace

FFmpegAudioSourceClass::FFmpegAudioSourceClass()
    : passThrough(0), streamStart(0), readStart(0), silenceFrames(0), emitAt(0), nextRun(0), ended(0)
{
}

FFmpegAudioSourceClass::~FFmpegAudioSourceClass() { Close(); }

// Returns every field to the unopened state; Open calls this first, and each failure path after
// the decoder opened calls it again.
void FFmpegAudioSourceClass::Close()
{
    decoder.Close();
    decoded.mfree();
    decoded.minit();
    firstSample = firstFrame = startTime = streamSamples = totalFrames = duration = 0;
    position = bufferStart = buffered = 0;
    encoding = AUDIO_SOURCE_PCM;
    channels = 0;
    sampleRate = 0;
    inputFrameBytes = outputFrameBytes = inputSampleBytes = outputSampleBytes = 0;
    microsecondsPerFrame = 0.0;
    open = 0;
    passThrough = 0;
    streamStart = 0;
    readStart = 0;
    silenceFrames = 0;
    emitAt = 0;
    nextRun = 0;
    ended = 0;
}

int FFmpegAudioSourceClass::Open(const char16_t* path)
{
    Close();
    // Every early return below reports unsupported unless the decoder gave a more specific reason.
    failure = AUDIO_SOURCE_UNSUPPORTED;
    if (!decoder.Open(path, AVMEDIA_TYPE_AUDIO, 1)) {
        failure = decoder.Failure() == FFMPEG_OPEN_UNREADABLE  ? AUDIO_SOURCE_UNREADABLE
                  : decoder.Failure() == FFMPEG_OPEN_NO_MEMORY ? AUDIO_SOURCE_NO_MEMORY
                                                               : AUDIO_SOURCE_UNSUPPORTED;
        return 0;
    }
    // The role decides which containers it takes.
    if (!AcceptsFormat(decoder.FormatName())) {
        Close();
        return 0;
    }
    const AVCodecParameters* parameters = decoder.Stream()->codecpar;
    const int channelCount = parameters->ch_layout.nb_channels;
    const int rate = parameters->sample_rate;
    // Channels and frame bytes must fit the uint8_t fields set below.
    if (channelCount <= 0 || channelCount > 255 || rate <= 0) {
        Close();
        return 0;
    }
    // Packets are passed through only when the role keeps PCM and the codec is stored PCM.
    passThrough = KeepsPcm() && IsStoredPcm(parameters->codec_id);
    // Stored PCM of this role is read as packets, in its own width; all else
    // goes through the decoder.
    const int sampleBytes = passThrough ? FFmpegLibrary()->av_get_bits_per_sample(parameters->codec_id) / 8 : 2;
    // encoding describes the stored form whether or not it is passed through.
    encoding = IsStoredPcm(parameters->codec_id) ? AUDIO_SOURCE_PCM : AUDIO_SOURCE_COMPRESSED;
    if (sampleBytes <= 0 || channelCount * sampleBytes > 255) {
        Close();
        return 0;
    }
    const AVStream* stream = decoder.Stream();
    const AVRational frameBase = {1, rate};
    // streamStart is the base for MediaFrameOf; readStart may later move back to the first packet.
    streamStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    readStart = streamStart;

    // Stored PCM counts its frames; otherwise the duration tells (an
    // estimate for some containers: readers go on until the stream ends).
    uint64_t mediaFrames = kMaxFrames;
    // The frame count is taken from nb_frames for stored PCM, else the stream duration, else the
    // container duration; failing all three it stays at kMaxFrames.
    if (IsStoredPcm(parameters->codec_id) && stream->nb_frames > 0)
        mediaFrames = static_cast<uint64_t>(stream->nb_frames);
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        mediaFrames =
            static_cast<uint64_t>(FFmpegLibrary()->av_rescale_q(stream->duration, stream->time_base, frameBase));
    else if (decoder.Format()->duration != AV_NOPTS_VALUE && decoder.Format()->duration > 0)
        mediaFrames =
            static_cast<uint64_t>(FFmpegLibrary()->av_rescale(decoder.Format()->duration, rate, AV_TIME_BASE));

    silenceFrames = 0;
    if (LeadsWithSilence() && stream->start_time != AV_NOPTS_VALUE) {
        // The track starts where its first packet stands. FFmpeg counts the
        // samples the decoder drops at the start (an MP3's encoder delay)
        // into the stream's start time: they are no late start, and the
        // sound would begin that much later than its file does.
        int64_t start = stream->start_time;
        AVPacket* first = nullptr;
        // Reading this packet begins the decoder's reading.
        if (start > 0 && decoder.NextPacket(&first) == 1) {
            const int64_t stamp = first->pts != AV_NOPTS_VALUE ? first->pts : first->dts;
            // A first packet stamped before the start time moves both the start and the seek point
            // back to it.
            if (stamp != AV_NOPTS_VALUE && stamp < start) start = readStart = stamp;
        }
        // Formats whose clocks start anywhere count from the file's start.
        int64_t offset = FFmpegLibrary()->av_rescale_q(start, stream->time_base, frameBase);
        // In formats flagged AVFMT_TS_DISCONT, the container's start time is subtracted from the
        // offset.
        if ((decoder.Format()->iformat->flags & AVFMT_TS_DISCONT) && decoder.Format()->start_time != AV_NOPTS_VALUE)
            offset -= FFmpegLibrary()->av_rescale(decoder.Format()->start_time, rate, AV_TIME_BASE);
        // Only a positive offset becomes leading silence, clamped to kMaxFrames.
        if (offset > 0) silenceFrames = static_cast<uint32_t>(offset < int64_t(kMaxFrames) ? offset : kMaxFrames);
    } else if (stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0) {
        // Without leading silence, a late start is recorded as a raw timestamp and as frames,
        // masked to 31 bits.
        firstSample = static_cast<uint32_t>(stream->start_time & 0x7fffffff);
        firstFrame = static_cast<uint32_t>(
            FFmpegLibrary()->av_rescale_q(stream->start_time, stream->time_base, frameBase) & 0x7fffffff);
    }

    channels = static_cast<uint8_t>(channelCount);
    sampleRate = static_cast<uint32_t>(rate);
    // The decoded path always reads 2-byte samples.
    inputSampleBytes = static_cast<uint8_t>(passThrough ? sampleBytes : 2);
    outputSampleBytes = static_cast<uint8_t>(sampleBytes);
    inputFrameBytes = static_cast<uint8_t>(channelCount * inputSampleBytes);
    outputFrameBytes = static_cast<uint8_t>(channelCount * sampleBytes);
    streamSamples = static_cast<uint32_t>(mediaFrames < kMaxFrames ? mediaFrames : kMaxFrames);
    // For example, 4410 silent frames plus 44100 media frames give 48510 total frames.
    const uint64_t total = silenceFrames + mediaFrames;
    totalFrames = static_cast<uint32_t>(total < kMaxFrames ? total : kMaxFrames);
    // At 44100 Hz, 48510 frames give 1100 ms.
    duration = static_cast<uint32_t>(uint64_t(totalFrames) * 1000u / sampleRate);
    startTime = static_cast<uint32_t>(uint64_t(firstFrame) * 1000u / sampleRate);
    microsecondsPerFrame = 1000000.0 / rate;
    decoded.mcreategrow(65536, 65536, 1.5f);
    open = 1;
    failure = AUDIO_SOURCE_OK;
    RestartBuffer(0);
    emitAt = 0;
    // The first run is placed right after the leading silence.
    nextRun = silenceFrames;
    return 1;
}

int64_t FFmpegAudioSourceClass::MediaFrameOf(int64_t timestamp) const
{
    const AVStream* stream = decoder.Stream();
    // For example, a time base of 1/90000 at 44100 Hz turns streamStart + 90000 into frame 44100.
    return FFmpegLibrary()->av_rescale_q(timestamp - streamStart, stream->time_base, AVRational{1, int(sampleRate)});
}

// A zero rate yields 0 instead of dividing by zero.
int64_t FFmpegAudioSourceClass::SampleToTime(int64_t frame) { return sampleRate ? frame * 1000 / sampleRate : 0; }

int FFmpegAudioSourceClass::SetPosition(uint32_t frame)
{
    if (!open) return 0;
    RestartBuffer(frame);
    emitAt = frame;
    ended = 0;
    // A frame inside the leading silence maps to media frame 0.
    const uint64_t media = frame > silenceFrames ? frame - silenceFrames : 0;
    if (media == 0) {
        // From the stream's first sample: seek only when reading has begun,
        // to its first packet (a seek to the start time could land after
        // it, and the decoder would then keep part of the encoder delay).
        if (decoder.HasRead() && !decoder.SeekBackward(readStart)) return 0;
        nextRun = silenceFrames;
        return 1;
    }
    const AVStream* stream = decoder.Stream();
    // The media frame is converted to the stream's time base and offset by streamStart.
    const int64_t timestamp =
        streamStart +
        FFmpegLibrary()->av_rescale_q(static_cast<int64_t>(media), AVRational{1, int(sampleRate)}, stream->time_base);
    if (!decoder.SeekBackward(timestamp)) return 0;
    nextRun = -1;  // where the decoder landed tells the first run's timestamp
    return 1;
}

int FFmpegAudioSourceClass::AppendRun(const AVFrame* frame, const uint8_t* bytes, uint32_t frames, int64_t runStart,
                                      MFileClass* out)
{
    // Frames before the position (after a seek to a key point) are dropped.
    uint64_t skip = 0;
    // For example, runStart 1000 with emitAt 1200 and 1152 frames skips 200 and appends 952.
    if (runStart < int64_t(emitAt)) skip = emitAt - uint64_t(runStart);
    if (skip >= frames) return 1;
    const uint32_t count = frames - static_cast<uint32_t>(skip);
    const uint32_t f = outputFrameBytes;
    uint8_t* at = AudioAppendRoom(*out, count * f);
    if (!at) return 0;
    // Pass-through packets are copied byte for byte; decoded frames are converted from the skipped
    // frame onward.
    if (bytes) {
        std::memcpy(at, bytes + skip * f, size_t(count) * f);
    } else {
        ConvertToS16(frame, channels, static_cast<uint32_t>(skip), count, at);
    }
    // emitAt advances only by the frames actually appended.
    emitAt += count;
    return 1;
}

// Appends at least bytesWanted bytes unless the stream ends. Returns the bytes added this call, or
// -1.
int64_t FFmpegAudioSourceClass::Decode(uint32_t bytesWanted, MFileClass* out)
{
    const uint32_t f = outputFrameBytes;
    const uint32_t start = out->size;
    // Silence before a stream that starts late.
    if (emitAt < silenceFrames) {
        // The wanted bytes are rounded up to whole frames.
        const uint64_t wanted = (uint64_t(bytesWanted) + f - 1) / f;
        const uint64_t gap = silenceFrames - emitAt;
        const uint32_t n = static_cast<uint32_t>(gap < wanted ? gap : wanted);
        uint8_t* at = AudioAppendRoom(*out, n * f);
        if (!at) return -1;
        std::memset(at, 0, size_t(n) * f);
        emitAt += n;
    }
    // A whole run is appended at a time, so the output may pass bytesWanted.
    while (!ended && out->size - start < bytesWanted) {
        if (passThrough) {
            AVPacket* packet = nullptr;
            const int read = decoder.NextPacket(&packet);
            if (read <= 0) {
                ended = 1;
                // An error is reported only when nothing was appended this call; otherwise the
                // stream ends with what was produced.
                if (read < 0 && out->size == start) return -1;
                break;
            }
            // Any partial frame left at the end of a packet is dropped.
            const uint32_t frames = static_cast<uint32_t>(packet->size) / inputFrameBytes;
            if (nextRun < 0) {
                const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                // After a seek, the first packet's stamp places the run; without a stamp, the run
                // continues at emitAt.
                nextRun = stamp != AV_NOPTS_VALUE ? silenceFrames + MediaFrameOf(stamp) : int64_t(emitAt);
            }
            const int64_t runStart = nextRun;
            // Later runs follow one another by frame count, not by their stamps.
            nextRun += frames;
            if (!AppendRun(nullptr, packet->data, frames, runStart, out)) return -1;
        } else {
            AVFrame* frame = nullptr;
            const int read = decoder.NextFrame(&frame);
            if (read <= 0) {
                ended = 1;
                if (read < 0 && out->size == start) return -1;
                break;
            }
            // A frame whose channels or sample type changed mid-stream is
            // left out: the sound's format is fixed.
            if (frame->ch_layout.nb_channels != channels || !IsKnownSampleFormat(frame->format) ||
                frame->nb_samples <= 0)
                continue;
            if (nextRun < 0) {
                // The decoder's best-effort timestamp places the first frame after a seek.
                const int64_t stamp = frame->best_effort_timestamp;
                nextRun = stamp != AV_NOPTS_VALUE ? silenceFrames + MediaFrameOf(stamp) : int64_t(emitAt);
            }
            const int64_t runStart = nextRun;
            nextRun += frame->nb_samples;
            if (!AppendRun(frame, nullptr, static_cast<uint32_t>(frame->nb_samples), runStart, out)) return -1;
        }
    }
    return int64_t(out->size) - start;
}

// --- the AVI role -------------------------------------------------------------------

int AVIAudioSourceClass::AcceptsFormat(const char* formatName)
{
    // Accepts only containers named avi or wav.
    return llStrCmpA(formatName, "avi") || llStrCmpA(formatName, "wav");
}

// Integer milliseconds to frames: 1500 ms at 44100 Hz gives 66150.
int64_t AVIAudioSourceClass::TimeToSample(int64_t ms) { return ms * sampleRate / 1000; }
int AVIAudioSourceClass::ContainsTime(int64_t ms) { return TimeToSample(ms) < int64_t(totalFrames); }

// --- the QuickTime role ---------------------------------------------------------------

int QTAudioSourceClass::AcceptsFormat(const char*) { return 1; }

// Converts through double and truncates toward zero.
int64_t QTAudioSourceClass::TimeToSample(int64_t ms) { return static_cast<int64_t>(double(ms) * 0.001 * sampleRate); }
// Tested against the duration in milliseconds, not against frames.
int QTAudioSourceClass::ContainsTime(int64_t ms) { return ms < int64_t(duration); }
