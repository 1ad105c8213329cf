/*
 * Resamples interleaved PCM through libswresample, reached through the FFmpegLibrary function
 * table. Open builds one context that changes only the rate. Convert cuts the input into pieces,
 * and Run appends each piece's output to an MFileClass: it reserves the most frames the filter can
 * give, then keeps only the frames swr_convert wrote. Finish calls Run with no input to drain the
 * frames the filter still holds. The destructor frees the context.
 */
#include "media/audio_resampler.h"

#include "media/audio_internal.h"
#include "media/ffmpeg_library.h"

namespace {

// Source frames handed to the resampler at once: its counts are ints.
constexpr uint32_t kResamplePiece = 1u << 20;

}  // namespace

AudioResampler::~AudioResampler()
{
    // The context exists only after a successful Open.
    if (context) FFmpegLibrary()->swr_free(&context);
}

int AudioResampler::Open(uint32_t sourceRate, uint32_t targetRate, uint32_t bits, uint32_t channels)
{
    const FFmpegFunctions* ff = FFmpegLibrary();
    // A second Open on an opened resampler is refused, so the context is never leaked.
    if (!ff || context || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return 0;
    // Rates above the int range are refused because swr takes int rates.
    if (!sourceRate || !targetRate || sourceRate > 0x7fffffffu || targetRate > 0x7fffffffu) return 0;
    AVChannelLayout layout;
    ff->av_channel_layout_default(&layout, static_cast<int>(channels));
    const AVSampleFormat format = bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    // The same layout and sample format on both sides, so only the rate changes.
    if (ff->swr_alloc_set_opts2(&context, &layout, format, static_cast<int>(targetRate), &layout, format,
                                static_cast<int>(sourceRate), 0, nullptr) < 0 ||
        ff->swr_init(context) < 0) {
        if (context) ff->swr_free(&context);
        return 0;
    }
    frameBytes = bits / 8 * channels;
    return 1;
}

int64_t AudioResampler::Run(const uint8_t* data, uint32_t frames, MFileClass& out)
{
    const FFmpegFunctions* ff = FFmpegLibrary();
    if (!context) return -1;
    // The upper bound of frames this call can produce, counting frames held from earlier input.
    const int room = ff->swr_get_out_samples(context, static_cast<int>(frames));
    if (room < 0) return -1;
    const uint32_t before = out.size;
    uint8_t* at = AudioAppendRoom(out, static_cast<uint32_t>(room) * frameBytes);
    if (!at) return -1;
    const uint8_t* in[1] = {data};
    const int got = ff->swr_convert(context, &at, room, data ? in : nullptr, static_cast<int>(frames));
    // The room left unused goes again.
    const uint32_t used = got > 0 ? static_cast<uint32_t>(got) * frameBytes : 0;
    // Drops the unused reserved room; a failed convert keeps no bytes and returns its negative
    // count.
    out.size = before + used;
    out.position = out.size;
    return got;
}

int64_t AudioResampler::Convert(const uint8_t* data, uint32_t frames, MFileClass& out)
{
    int64_t total = 0;
    while (frames) {
        // Pieces of 2^20 frames keep the frame count passed to swr within an int; data moves on by
        // n times the frame bytes.
        const uint32_t n = frames < kResamplePiece ? frames : kResamplePiece;
        const int64_t got = Run(data, n, out);
        if (got < 0) return -1;
        total += got;
        data += uint64_t(n) * frameBytes;
        frames -= n;
    }
    return total;
}

int64_t AudioResampler::Finish(MFileClass& out) { return Run(nullptr, 0, out); }
