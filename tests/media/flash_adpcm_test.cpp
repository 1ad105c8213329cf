// Flash ADPCM: exact bits of small streams, packet headers, padding, and
// whole streams decoded by a decoder written here from the format and by
// FFmpeg's decoder of the format, which must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/ffmpeg_library.h"
#include "media/flash_adpcm.h"
#include "sound_fixtures.h"

namespace {

// Writes each interleaved sample with Put16 and encodes them as 16-bit input, with samples.size()
// / channels frames, so the sample count must be a multiple of the channel count. The encoder must
// return 1. The result is copied out of the MFileClass from its start pointer for out.size bytes.
Bytes Encode(const std::vector<int16_t>& samples, uint32_t channels, int bits, uint32_t padding = 0)
{
    Bytes pcm;
    for (int16_t s : samples) Put16(pcm, uint16_t(s));
    MFileClass out;
    EXPECT_EQ(EncodeFlashAdpcm(pcm.data(), uint32_t(samples.size() / channels), padding, 16, channels, bits, &out), 1);
    return Bytes(out.mgetstartpointer(), out.mgetstartpointer() + out.size);
}

// Reads the stream most significant bit first, the order in which the stream's fields are packed.
// bit is public so that a test can jump straight to a later packet header. The reader holds a
// reference, so the Bytes must outlive it.
class BitReader {
public:
    explicit BitReader(const Bytes& b) : bytes(b) {}
    uint32_t Get(int n)
    {
        uint32_t v = 0;
        // Each step shifts the value left and takes bit (7 - bit % 8) of byte bit / 8. bytes.at
        // throws once a read runs past the last byte, rather than reading beyond it.
        for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((bytes.at(bit / 8) >> (7 - bit % 8)) & 1);
        return v;
    }
    size_t bit = 0;

private:
    const Bytes& bytes;
};

// Step sizes for indices 0 to 88, which the decoder clamps the index to. A packet header's 6-bit
// index can only name the first 64 of them.
const int kSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// A decoder of the format: what a player reconstructs.
std::vector<int16_t> Decode(const Bytes& stream, uint32_t frames, uint32_t channels)
{
    // The change to the step index, chosen by a code's magnitude bits, with one row for each code
    // size from 2 to 5. Rows 0 and 1 are empty so that adjust[bits] can be indexed by the code
    // size directly.
    static const std::vector<std::vector<int>> adjust = {{},
                                                         {},
                                                         {-1, 2},
                                                         {-1, -1, 2, 4},
                                                         {-1, -1, -1, -1, 2, 4, 6, 8},
                                                         {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}};
    BitReader in(stream);
    // The stream's first 2 bits hold the code size minus 2, so 0 means 2-bit codes.
    const int bits = int(in.Get(2)) + 2;
    // The top bit of each code is its sign, and the bits below it are its magnitude.
    const int sign = 1 << (bits - 1);
    std::vector<int> prediction(channels), index(channels);
    std::vector<int16_t> out;
    for (uint32_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < channels; ++c) {
            // In each run of 4096 frames, the first frame holds a header for each channel in turn:
            // a 16-bit sample taken as signed, then a 6-bit step index. The frame's output is that
            // sample itself.
            if (k % 4096 == 0) {
                prediction[c] = int16_t(in.Get(16));
                index[c] = int(in.Get(6));
            } else {
                const int code = int(in.Get(bits));
                int step = kSteps[index[c]];
                // The change starts at step >> (bits - 1), and each magnitude bit from the highest
                // down adds the step, halved at each bit. With 2-bit codes at index 28 (107), code
                // 00 adds 53, giving 1053. The index then drops to 27 (97), so code 11 subtracts
                // 48 + 97 = 145, giving 908.
                int change = step >> (bits - 1);
                for (int b = sign >> 1; b; b >>= 1, step >>= 1)
                    if (code & b) change += step;
                prediction[c] += (code & sign) ? -change : change;
                // The prediction is held to the 16-bit range before it is output and used for the
                // next code.
                prediction[c] = std::max(-32768, std::min(32767, prediction[c]));
                // The index is held to 0..88 so that kSteps is never read out of range.
                index[c] = std::max(0, std::min(88, index[c] + adjust[bits][code & (sign - 1)]));
            }
            out.push_back(int16_t(prediction[c]));
        }
    return out;
}

// The same stream through FFmpeg's decoder of Flash ADPCM.
std::vector<int16_t> DecodeWithFfmpeg(const Bytes& stream, uint32_t frames, uint32_t channels)
{
    std::vector<int16_t> out;
    // If the library is missing, the expectation fails and an empty vector comes back, which
    // cannot equal a full decode.
    const FFmpegFunctions* ff = FFmpegLibrary();
    EXPECT_NE(ff, nullptr);
    if (!ff) return out;
    const AVCodec* codec = ff->avcodec_find_decoder(AV_CODEC_ID_ADPCM_SWF);
    EXPECT_NE(codec, nullptr);
    if (!codec) return out;
    AVCodecContext* context = ff->avcodec_alloc_context3(codec);
    ff->av_channel_layout_default(&context->ch_layout, int(channels));
    // Flash ADPCM carries no sample rate of its own, so the context is given one before it is
    // opened.
    context->sample_rate = 22050;
    EXPECT_EQ(ff->avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = ff->av_packet_alloc();
    ff->av_new_packet(packet, int(stream.size()));
    std::copy(stream.begin(), stream.end(), packet->data);
    AVFrame* frame = ff->av_frame_alloc();
    // The whole stream goes in as one packet, and frames are taken until the decoder stops
    // returning 0.
    if (ff->avcodec_send_packet(context, packet) == 0) {
        while (ff->avcodec_receive_frame(context, frame) == 0) {
            for (int i = 0; i < frame->nb_samples; ++i)
                for (uint32_t c = 0; c < channels; ++c) {
                    // Planar output keeps each channel in its own plane; otherwise samples are
                    // interleaved in plane 0 and indexed by i * channels + c.
                    const int16_t* plane = reinterpret_cast<const int16_t*>(
                        frame->format == AV_SAMPLE_FMT_S16P ? frame->extended_data[c] : frame->extended_data[0]);
                    out.push_back(frame->format == AV_SAMPLE_FMT_S16P ? plane[i] : plane[i * channels + c]);
                }
        }
    }
    ff->av_frame_free(&frame);
    ff->av_packet_free(&packet);
    ff->avcodec_free_context(&context);
    // Spare bits in the last byte can decode as extra codes, so the output is cut back to frames ×
    // channels samples.
    if (out.size() > size_t(frames) * channels) out.resize(size_t(frames) * channels);
    return out;
}

// Each channel is a sine of amplitude 12000 at 0.031 + 0.02 × c radians per frame, and channels
// are interleaved frame by frame.
std::vector<int16_t> Sine(uint32_t frames, uint32_t channels)
{
    std::vector<int16_t> s;
    for (uint32_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < channels; ++c)
            s.push_back(int16_t(std::lround(12000.0 * std::sin(k * (0.031 + 0.02 * c)))));
    return s;
}

}  // namespace

TEST(FlashAdpcm, TwoBitMonoStreamBitByBit)
{
    // Code size 0 (2 bits); the first frame: 1000 in 16 bits and index 28,
    // the first step of at least |1100 - 1000|; then code 00 (100 < 107, the
    // prediction moves by 107 >> 1 to 1053) and code 11 (900 is 153 below:
    // sign, 153 >= 97, down by 97 + 48 to 908).
    EXPECT_EQ(Encode({1000, 1100, 900}, 1, 2), (Bytes{0x00, 0xfa, 0x1c, 0x30}));
    // The decoder rebuilds the values worked out above, not the input: 1053 and 908 stand in for
    // 1100 and 900.
    EXPECT_EQ(Decode(Encode({1000, 1100, 900}, 1, 2), 3, 1), (std::vector<int16_t>{1000, 1053, 908}));
    // 2 + 22 + 2 × 2 = 28 bits, rounded up to 4 bytes.
    EXPECT_EQ(FlashAdpcmBytes(3, 1, 2), 4u);
}

TEST(FlashAdpcm, PacketHeadersEvery4096Frames)
{
    const std::vector<int16_t> samples = Sine(5000, 2);
    for (int bits = 2; bits <= 5; ++bits) {
        const Bytes stream = Encode(samples, 2, bits);
        // 2 bits of code size; two packets of 2 x 22 header bits; the codes.
        EXPECT_EQ(stream.size(), (2 + 2 * 44 + 4998 * 2 * bits + 7) / 8u) << bits;
        BitReader in(stream);
        EXPECT_EQ(in.Get(2), uint32_t(bits - 2));
        EXPECT_EQ(int16_t(in.Get(16)), samples[0]);
        in.Get(6);
        EXPECT_EQ(int16_t(in.Get(16)), samples[1]);  // the right channel's header follows the left's
        // This skips the first header pair and 4095 frames of two channels' codes, to land on the
        // second packet's header.
        in.bit = 2 + 44 + size_t(4095) * 2 * bits;
        EXPECT_EQ(int16_t(in.Get(16)), samples[4096 * 2]) << bits;
        const uint32_t index = in.Get(6);
        EXPECT_LE(index, 63u);
        // The header index is the smallest step that reaches the first difference of the packet,
        // and the bound on the previous step below checks that it is the smallest.
        EXPECT_GE(kSteps[index], std::abs(samples[4097 * 2] - samples[4096 * 2]));
        if (index > 0) {
            EXPECT_LT(kSteps[index - 1], std::abs(samples[4097 * 2] - samples[4096 * 2]));
        }
        EXPECT_EQ(int16_t(in.Get(16)), samples[4096 * 2 + 1]);
    }
}

TEST(FlashAdpcm, DecodersAgreeAndFollowTheSignalAtEveryCodeSize)
{
    const std::vector<int16_t> samples = Sine(9000, 2);
    double previousError = 1e9;
    for (int bits = 2; bits <= 5; ++bits) {
        const Bytes stream = Encode(samples, 2, bits);
        const std::vector<int16_t> ours = Decode(stream, 9000, 2);
        // Both decoders must give the same samples for every code size, as the loop runs from 2
        // bits to 5.
        EXPECT_EQ(DecodeWithFfmpeg(stream, 9000, 2), ours) << bits;
        double error = 0;
        for (size_t i = 0; i < samples.size(); ++i) error += std::abs(double(samples[i]) - ours[i]);
        error /= double(samples.size());
        EXPECT_LT(error, previousError) << bits;  // more bits, closer
        previousError = error;
    }
    EXPECT_LT(previousError, 60.0);  // 5 bits stay close to the signal
}

TEST(FlashAdpcm, EightBitSamplesAndPadding)
{
    // 8-bit samples are unsigned: 128 is silence, 255 is (255 - 128) * 256.
    const Bytes pcm = {128, 255};
    MFileClass out;
    // These are 2 frames with no padding, of 8-bit mono samples, coded with 4 bits.
    ASSERT_EQ(EncodeFlashAdpcm(pcm.data(), 2, 0, 8, 1, 4, &out), 1);
    Bytes stream(out.mgetstartpointer(), out.mgetstartpointer() + out.size);
    BitReader in(stream);
    in.Get(2);
    EXPECT_EQ(in.Get(16), 0u);
    EXPECT_EQ(in.Get(6), 63u);  // a jump of 32512 needs index 88; 6 bits reach 63

    // Silence after the sound; a packet that starts in it has a header of
    // sample 0 and index 0.
    const std::vector<int16_t> samples = Sine(4096, 1);
    // 10 frames of padding follow the 4096 frames of sound, so frame 4096 starts a second packet
    // inside the padding.
    const Bytes padded = Encode(samples, 1, 3, 10);
    BitReader p(padded);
    // The second packet's header follows 2 bits of code size, one 22-bit header and 4095 frames of
    // 3-bit codes.
    p.bit = 2 + 22 + size_t(4095) * 3;
    EXPECT_EQ(p.Get(16), 0u);
    EXPECT_EQ(p.Get(6), 0u);
    // Then codes of (nearly) no change: silence, within the smallest step.
    const std::vector<int16_t> decoded = Decode(padded, 4106, 1);
    for (int i = 4096; i < 4106; ++i) EXPECT_LE(std::abs(decoded[i]), 1) << i;

    MFileClass bad;
    // Code sizes above 5 and 3 channels are both refused with 0, and nothing is written to the
    // output.
    EXPECT_EQ(EncodeFlashAdpcm(pcm.data(), 2, 0, 8, 1, 6, &bad), 0);
    EXPECT_EQ(EncodeFlashAdpcm(pcm.data(), 2, 0, 8, 3, 4, &bad), 0);
    EXPECT_EQ(bad.size, 0u);
}
