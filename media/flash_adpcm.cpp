#include "media/flash_adpcm.h"

#include <cstring>

#include "media/audio_internal.h"

namespace {

constexpr int kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step index changes by the magnitude bits of a code, for 2, 3, 4 and 5 bits.
constexpr int kAdjust2[2] = {-1, 2};
constexpr int kAdjust3[4] = {-1, -1, 2, 4};
constexpr int kAdjust4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kAdjust5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const int* kAdjust[6] = {nullptr, nullptr, kAdjust2, kAdjust3, kAdjust4, kAdjust5};

// The highest index a packet header's 6 bits can name.
constexpr int kMaxHeaderIndex = 63;

// Bits into a buffer of the right size, most significant first.
class BitPacker {
public:
    explicit BitPacker(uint8_t* out) : at(out) {}
    void Put(uint32_t value, int n)
    {
        bits = (bits << n) | (value & ((1u << n) - 1));
        count += n;
        while (count >= 8) {
            count -= 8;
            *at++ = static_cast<uint8_t>(bits >> count);
        }
    }
    void Flush()
    {
        if (count) *at++ = static_cast<uint8_t>(bits << (8 - count));
        count = 0;
    }

private:
    uint8_t* at;
    uint64_t bits = 0;
    int count = 0;
};

struct ChannelState {
    int prediction;
    int index;
};

// Sample k of channel c: 16-bit signed, 8-bit unsigned made 16-bit; the
// padding after the real frames is silence.
inline int SampleOf(const uint8_t* samples, uint32_t frameCount, uint32_t sampleBits,
                    uint32_t channels, uint64_t k, uint32_t c)
{
    if (k >= frameCount) return 0;
    const uint64_t i = k * channels + c;
    if (sampleBits == 8) return (int(samples[i]) - 128) * 256;
    int16_t v;
    std::memcpy(&v, samples + 2 * i, 2);
    return v;
}

// The smallest step index whose step reaches the difference.
int StartIndex(int difference)
{
    if (difference < 0) difference = -difference;
    int index = 0;
    while (index < kMaxHeaderIndex && kSteps[index] < difference) ++index;
    return index;
}

}  // namespace

uint64_t FlashAdpcmBytes(uint64_t frames, uint32_t channels, int codeBits)
{
    const uint64_t headers = (frames + kAdpcmPacketFrames - 1) / kAdpcmPacketFrames;
    const uint64_t bits = 2 + headers * 22 * channels + (frames - headers) * uint64_t(codeBits) * channels;
    return (bits + 7) / 8;
}

int EncodeFlashAdpcm(const uint8_t* samples, uint32_t frameCount, uint32_t paddingFrames,
                     uint32_t sampleBits, uint32_t channels, int codeBits, MFileClass* out)
{
    if (codeBits < 2 || codeBits > 5 || (channels != 1 && channels != 2) ||
        (sampleBits != 8 && sampleBits != 16) || (frameCount && !samples) || !out)
        return 0;
    const uint64_t frames = uint64_t(frameCount) + paddingFrames;
    const uint64_t bytes = FlashAdpcmBytes(frames, channels, codeBits);
    if (bytes > 0xffffffffu) return 0;
    uint8_t* at = AudioAppendRoom(*out, static_cast<uint32_t>(bytes));
    if (!at) return 0;

    BitPacker bits(at);
    bits.Put(static_cast<uint32_t>(codeBits - 2), 2);
    const int signBit = 1 << (codeBits - 1);
    const int topBit = 1 << (codeBits - 2);
    const int* adjust = kAdjust[codeBits];
    ChannelState state[2] = {{0, 0}, {0, 0}};
    for (uint64_t k = 0; k < frames; ++k) {
        if (k % kAdpcmPacketFrames == 0) {
            for (uint32_t c = 0; c < channels; ++c) {
                ChannelState& s = state[c];
                if (k >= frameCount) {
                    s.prediction = 0;
                    s.index = 0;
                } else {
                    s.prediction = SampleOf(samples, frameCount, sampleBits, channels, k, c);
                    // The last frame of the sound has no next one: its own
                    // value counts, and the coder starts at the smallest step.
                    const int next = k + 1 < frames
                                         ? SampleOf(samples, frameCount, sampleBits, channels, k + 1, c)
                                         : s.prediction;
                    s.index = StartIndex(next - s.prediction);
                }
                bits.Put(static_cast<uint32_t>(s.prediction) & 0xffff, 16);
                bits.Put(static_cast<uint32_t>(s.index), 6);
            }
            continue;
        }
        for (uint32_t c = 0; c < channels; ++c) {
            ChannelState& s = state[c];
            int difference = SampleOf(samples, frameCount, sampleBits, channels, k, c) - s.prediction;
            int code = 0;
            if (difference < 0) {
                code = signBit;
                difference = -difference;
            }
            int step = kSteps[s.index];
            int change = 0;
            int magnitude = 0;
            for (int bit = topBit; bit; bit >>= 1) {
                if (difference >= step) {
                    magnitude |= bit;
                    change += step;
                    difference -= step;
                }
                step >>= 1;
            }
            change += kSteps[s.index] >> (codeBits - 1);
            s.prediction += code ? -change : change;
            if (s.prediction > 32767) s.prediction = 32767;
            if (s.prediction < -32768) s.prediction = -32768;
            s.index += adjust[magnitude];
            if (s.index < 0) s.index = 0;
            if (s.index > 88) s.index = 88;
            bits.Put(static_cast<uint32_t>(code | magnitude), codeBits);
        }
    }
    bits.Flush();
    return 1;
}
