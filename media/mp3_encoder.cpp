/*
 * Encodes a raw 8- or 16-bit PCM sound into MP3 frames with the libmp3lame encoder, reached
 * through the FFmpeg functions that FFmpegLibrary returns. EncodeMp3Sound empties the output, runs
 * Encode and empties it again on any failure. Encode checks the sound, opens the encoder on planar
 * 16-bit samples at the Mp3BitRate rate, and copies the interleaved samples into the planes one
 * encoder frame at a time. After each frame is sent, Drain feeds the ready packets into the
 * output. A final flush precedes working out the lead and trail samples, and EncoderState frees
 * the codec objects on every return.
 */
#include "media/mp3_encoder.h"

#include "media/audio.h"
#include "media/ffmpeg_library.h"

namespace {

// What the encoder holds, released on every way out.
struct EncoderState {
    // The destructor frees through ff, so ff is set before any of the pointers below.
    const FFmpegFunctions* ff = nullptr;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~EncoderState()
    {
        if (packet) ff->av_packet_free(&packet);
        if (frame) ff->av_frame_free(&frame);
        if (context) ff->avcodec_free_context(&context);
    }
};

// Takes the packets the encoder has ready into the sound: 1, 0 when the
// encoder fails, -4 when memory runs out.
int Drain(EncoderState& s, AudioClass* out)
{
    for (;;) {
        const int got = s.ff->avcodec_receive_packet(s.context, s.packet);
        // EAGAIN means the encoder wants more input and EOF follows the flush; either way nothing
        // more is ready.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 1;
        if (got < 0) return 0;
        // An empty packet counts as fed; the packet is unreferenced before any return so that it
        // holds no data afterwards.
        const int fed = s.packet->size > 0 ? out->Feed(s.packet->data, uint32_t(s.packet->size), -1) : 1;
        s.ff->av_packet_unref(s.packet);
        if (fed == AUDIO_LOAD_NO_MEMORY) return AUDIO_LOAD_NO_MEMORY;
        if (fed < 0) return 0;
    }
}

int Encode(const AudioClass& pcm, AudioClass* out);

}  // namespace

uint32_t Mp3BitRate(uint32_t sampleRate, uint32_t channels)
{
    // Any channel count other than 2 counts as one channel: 22050 Hz stereo gives 32 * 2 = 64
    // kbit/s, and any other rate gives 0, which Encode refuses.
    const uint32_t perChannel = sampleRate == 44100 ? 64 : sampleRate == 22050 ? 32 : sampleRate == 11025 ? 16 : 0;
    return perChannel * (channels == 2 ? 2 : 1);
}

int EncodeMp3Sound(const AudioClass& pcm, AudioClass* out)
{
    out->Clear();
    const int result = Encode(pcm, out);
    // A failure part way through leaves no partial frames in out.
    if (result != 1) out->Clear();
    return result;
}

namespace {

int Encode(const AudioClass& pcm, AudioClass* out)
{
    const uint32_t kbits = Mp3BitRate(pcm.sampleRate, pcm.channels);
    if (pcm.sourceEncoding != AUDIO_ENCODING_RAW || !kbits || pcm.IsEmpty() ||
        (pcm.sampleBits != 8 && pcm.sampleBits != 16))
        return 0;
    EncoderState s;
    s.ff = FFmpegLibrary();
    if (!s.ff) return 0;
    const AVCodec* codec = s.ff->avcodec_find_encoder_by_name("libmp3lame");
    if (!codec) return 0;
    s.context = s.ff->avcodec_alloc_context3(codec);
    s.frame = s.ff->av_frame_alloc();
    s.packet = s.ff->av_packet_alloc();
    // The state's destructor frees whichever of the three was allocated.
    if (!s.context || !s.frame || !s.packet) return AUDIO_LOAD_NO_MEMORY;
    s.context->sample_fmt = AV_SAMPLE_FMT_S16P;
    s.context->sample_rate = static_cast<int>(pcm.sampleRate);
    s.ff->av_channel_layout_default(&s.context->ch_layout, static_cast<int>(pcm.channels));
    s.context->bit_rate = int64_t(kbits) * 1000;
    s.context->thread_count = 1;
    // A frame size of 0 would keep the sample loop below from ever advancing.
    if (s.ff->avcodec_open2(s.context, codec, nullptr) < 0 || s.context->frame_size <= 0) return 0;
    if (out->SetFormat(AUDIO_ENCODING_MP3, pcm.sampleRate, 16, pcm.channels) != 0) return 0;

    const uint32_t frameSize = static_cast<uint32_t>(s.context->frame_size);
    s.frame->format = AV_SAMPLE_FMT_S16P;
    s.frame->sample_rate = s.context->sample_rate;
    s.frame->nb_samples = static_cast<int>(frameSize);
    s.ff->av_channel_layout_default(&s.frame->ch_layout, static_cast<int>(pcm.channels));
    // The buffer holds frameSize samples a plane; later frames only shrink nb_samples.
    if (s.ff->av_frame_get_buffer(s.frame, 0) < 0) return AUDIO_LOAD_NO_MEMORY;

    // Only the first frame entry of pcm is read: its offset and sample count locate the
    // interleaved samples.
    const AudioFrameEntry entry = pcm.FrameAt(0);
    const uint8_t* samples = pcm.samples.mgetstartpointer() + entry.offset;
    const uint32_t total = entry.samples;
    const uint32_t channels = pcm.channels;
    for (uint32_t at = 0; at < total; at += frameSize) {
        // The last chunk is the remainder: 2500 samples with a frame size of 1152 go as 1152, 1152
        // and 196.
        const uint32_t n = total - at < frameSize ? total - at : frameSize;
        // The encoder may still hold the previous buffer, so the frame is made writable before it
        // is overwritten.
        if (s.ff->av_frame_make_writable(s.frame) < 0) return AUDIO_LOAD_NO_MEMORY;
        s.frame->nb_samples = static_cast<int>(n);
        s.frame->pts = at;
        for (uint32_t c = 0; c < channels; ++c) {
            int16_t* plane = reinterpret_cast<int16_t*>(s.frame->data[c]);
            for (uint32_t k = 0; k < n; ++k) {
                // Index of sample frame at + k, channel c in the interleaved data; 16-bit samples
                // are read little-endian from byte 2 * i, and 8-bit ones are unsigned, so 0
                // becomes -32768 and 128 becomes 0.
                const size_t i = (size_t(at) + k) * channels + c;
                plane[k] = pcm.sampleBits == 8 ? int16_t((int(samples[i]) - 128) * 256)
                                               : int16_t(uint16_t(samples[2 * i] | samples[2 * i + 1] << 8));
            }
        }
        if (s.ff->avcodec_send_frame(s.context, s.frame) < 0) return 0;
        const int drained = Drain(s, out);
        // 0 or -4 from Drain is passed on as it is.
        if (drained <= 0) return drained;
    }
    // A null frame flushes the encoder; the Drain after it reads on until EOF.
    if (s.ff->avcodec_send_frame(s.context, nullptr) < 0) return 0;
    const int drained = Drain(s, out);
    if (drained <= 0) return drained;
    // Decoded, the frames hold the encoder's delay and the decoder's first.
    const uint32_t lead = s.context->initial_padding > 0 ? uint32_t(s.context->initial_padding) : 0;
    const uint64_t covered = uint64_t(lead) + total;
    // The decoded frames must cover the lead and the whole sound; the rest is trail, e.g. lead
    // 576, total 2500 and 3456 decoded samples give a trail of 380.
    if (out->IsEmpty() || uint64_t(out->totalSamples) < covered) return 0;
    out->leadSamples = lead;
    out->trailSamples = uint32_t(uint64_t(out->totalSamples) - covered);
    return 1;
}

}  // namespace
