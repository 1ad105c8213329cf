/*
 * Encodes PCM sample frames into one Flash ADPCM stream appended to a memory file.
 * EncodeFlashAdpcm checks the arguments, reserves exactly FlashAdpcmBytes bytes and writes the
 * 2-bit code size. It then picks a template instance through EncodeForm, so the code width, sample
 * width and channel count are fixed at compile time. EncodePackets walks the frames packet by
 * packet: it writes a raw header per channel, then one EncodeSample code per channel for each
 * later frame. All of these fields go into a single BitPacker, whose Flush must run last to emit
 * the trailing partial byte.
 */
#include "media/flash_adpcm.h"

#include <cstring>

#include "media/audio_internal.h"

namespace {

// Step sizes indexed 0 to 88 by a channel's step index; EncodeSample clamps the index into that
// range.
constexpr int kSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                            25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                            88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                            307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                            1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                            3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                            12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step index changes by the magnitude bits of a code, for 2, 3, 4 and 5 bits.
constexpr int kAdjust2[2] = {-1, 2};
constexpr int kAdjust3[4] = {-1, -1, 2, 4};
constexpr int kAdjust4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kAdjust5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
// Indexed by code width, so entries 0 and 1 are null; each table has one entry per magnitude
// value, 2^(CodeBits-1) of them.
constexpr const int* kAdjust[6] = {nullptr, nullptr, kAdjust2, kAdjust3, kAdjust4, kAdjust5};

// The highest index a packet header's 6 bits can name.
constexpr int kMaxHeaderIndex = 63;

// Bits into a buffer of the right size, most significant first.
class BitPacker {
public:
    explicit BitPacker(uint8_t* out) : at(out) {}
    void Put(uint32_t value, int n)
    {
        // Requires n below 32. Older bits slide up in the 64-bit buffer; count is below 32 before
        // each call and n is at most 16 here, so the pending bits fit.
        bits = (bits << n) | (value & ((1u << n) - 1));
        count += n;
        if (count >= 32) {
            count -= 32;
            // Takes the oldest 32 pending bits; the count bits left below them wait for the next
            // word.
            const uint32_t word = static_cast<uint32_t>(bits >> count);
            at[0] = static_cast<uint8_t>(word >> 24);
            at[1] = static_cast<uint8_t>(word >> 16);
            at[2] = static_cast<uint8_t>(word >> 8);
            at[3] = static_cast<uint8_t>(word);
            at += 4;
        }
    }
    void Flush()
    {
        while (count >= 8) {
            count -= 8;
            *at++ = static_cast<uint8_t>(bits >> count);
        }
        // A partial last byte is left-aligned with zero bits after it, e.g. 3 pending bits 101
        // give 0xA0.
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

// The smallest step index whose step reaches the difference.
int StartIndex(int difference)
{
    if (difference < 0) difference = -difference;
    int index = 0;
    while (index < kMaxHeaderIndex && kSteps[index] < difference) ++index;
    return index;
}

// Sample k of channel c: 16-bit signed, or 8-bit unsigned made 16-bit.
template <bool EightBit, uint32_t Channels>
inline int SampleAt(const uint8_t* samples, uint64_t k, uint32_t c)
{
    const uint64_t i = k * Channels + c;
    // Centres 8-bit unsigned data on 128 and scales it, so 0 becomes -32768 and 255 becomes 32512.
    if (EightBit) return (int(samples[i]) - 128) * 256;
    int16_t v;
    // memcpy reads the 16-bit sample in host byte order without needing alignment.
    std::memcpy(&v, samples + 2 * i, 2);
    return v;
}

// One code: the sign and the magnitude of the change in steps; the
// prediction and the step index move as a decoder's will.
template <int CodeBits>
inline uint32_t EncodeSample(ChannelState& s, int sample)
{
    int difference = sample - s.prediction;
    const int negative = difference < 0;
    if (negative) difference = -difference;
    const int base = kSteps[s.index];
    int step = base;
    int change = 0;
    int magnitude = 0;
    // Fits the difference with halving steps, one code bit each. Example with 4 bits, index 0
    // (step 7) and difference 10: bit 4 takes 7 leaving 3, bit 2 takes 3 leaving 0, and bit 1 is
    // skipped. That gives magnitude 6 and change 10 plus 7>>3 = 0, and the index moves by
    // kAdjust4[6] to 6.
    for (int bit = 1 << (CodeBits - 2); bit; bit >>= 1) {
        // All ones when the step fits into what is left of the difference.
        const int take = (step - difference - 1) >> 31;
        magnitude |= bit & take;
        change += step & take;
        difference -= step & take;
        step >>= 1;
    }
    // Adds the same half-of-smallest-step term a decoder adds, so both predictions stay equal.
    change += base >> (CodeBits - 1);
    int prediction = s.prediction + (negative ? -change : change);
    // Clamped to the 16-bit range, as the decoder's prediction is.
    prediction = prediction > 32767 ? 32767 : prediction < -32768 ? -32768 : prediction;
    s.prediction = prediction;
    int index = s.index + kAdjust[CodeBits][magnitude];
    s.index = index < 0 ? 0 : index > 88 ? 88 : index;
    // Sign in the top bit, magnitude in the bits below it.
    return static_cast<uint32_t>((negative << (CodeBits - 1)) | magnitude);
}

// The whole stream after its code size, for one sample form.
template <int CodeBits, bool EightBit, uint32_t Channels>
void EncodePackets(const uint8_t* samples, uint64_t frameCount, uint64_t frames, BitPacker& bits)
{
    // Zeroed once; each packet header overwrites both fields before any code of that packet.
    ChannelState state[Channels] = {};
    for (uint64_t packet = 0; packet < frames; packet += kAdpcmPacketFrames) {
        for (uint32_t c = 0; c < Channels; ++c) {
            ChannelState& s = state[c];
            // Padding can add whole packets past frameCount; their headers carry prediction 0 and
            // index 0.
            if (packet >= frameCount) {
                // A packet in the silence after the sound.
                s.prediction = 0;
                s.index = 0;
            } else {
                s.prediction = SampleAt<EightBit, Channels>(samples, packet, c);
                // The last frame of the sound has no next one: its own
                // value counts, and the coder starts at the smallest step.
                const int next = packet + 1 >= frames       ? s.prediction
                                 : packet + 1 >= frameCount ? 0
                                                            : SampleAt<EightBit, Channels>(samples, packet + 1, c);
                // The start index comes from the jump to the packet's second frame, e.g. a jump of
                // 100 gives index 27, step 107.
                s.index = StartIndex(next - s.prediction);
            }
            // The prediction is written as its 16-bit two's-complement pattern.
            bits.Put(static_cast<uint32_t>(s.prediction) & 0xffff, 16);
            bits.Put(static_cast<uint32_t>(s.index), 6);
        }
        // end stops at the packet's end or the stream's; real stops further at the sound's end, so
        // frames from real to end are padding coded as silence.
        const uint64_t end = packet + kAdpcmPacketFrames < frames ? packet + kAdpcmPacketFrames : frames;
        const uint64_t real = end < frameCount ? end : frameCount;
        uint64_t k = packet + 1;
        for (; k < real; ++k)
            for (uint32_t c = 0; c < Channels; ++c)
                bits.Put(EncodeSample<CodeBits>(state[c], SampleAt<EightBit, Channels>(samples, k, c)), CodeBits);
        for (; k < end; ++k)
            for (uint32_t c = 0; c < Channels; ++c) bits.Put(EncodeSample<CodeBits>(state[c], 0), CodeBits);
    }
}

template <int CodeBits>
void EncodeForm(const uint8_t* samples, uint64_t frameCount, uint64_t frames, uint32_t sampleBits, uint32_t channels,
                BitPacker& bits)
{
    if (sampleBits == 8) {
        if (channels == 1)
            EncodePackets<CodeBits, true, 1>(samples, frameCount, frames, bits);
        else
            EncodePackets<CodeBits, true, 2>(samples, frameCount, frames, bits);
    } else {
        if (channels == 1)
            EncodePackets<CodeBits, false, 1>(samples, frameCount, frames, bits);
        else
            EncodePackets<CodeBits, false, 2>(samples, frameCount, frames, bits);
    }
}

}  // namespace

uint64_t FlashAdpcmBytes(uint64_t frames, uint32_t channels, int codeBits)
{
    // One header per started packet; e.g. 4097 mono frames with 4-bit codes need 2 headers and 2 +
    // 2*22 + 4095*4 = 16426 bits, rounded up to 2054 bytes. Zero frames still take one byte for
    // the code size.
    const uint64_t headers = (frames + kAdpcmPacketFrames - 1) / kAdpcmPacketFrames;
    const uint64_t bits = 2 + headers * 22 * channels + (frames - headers) * uint64_t(codeBits) * channels;
    return (bits + 7) / 8;
}

int EncodeFlashAdpcm(const uint8_t* samples, uint32_t frameCount, uint32_t paddingFrames, uint32_t sampleBits,
                     uint32_t channels, int codeBits, MFileClass* out)
{
    // samples may be null only when there are no sound frames.
    if (codeBits < 2 || codeBits > 5 || (channels != 1 && channels != 2) || (sampleBits != 8 && sampleBits != 16) ||
        (frameCount && !samples) || !out)
        return 0;
    const uint64_t frames = uint64_t(frameCount) + paddingFrames;
    const uint64_t bytes = FlashAdpcmBytes(frames, channels, codeBits);
    // AudioAppendRoom takes a 32-bit size.
    if (bytes > 0xffffffffu) return 0;
    uint8_t* at = AudioAppendRoom(*out, static_cast<uint32_t>(bytes));
    if (!at) return 0;

    BitPacker bits(at);
    // Stored as codeBits - 2, so 2 to 5 become 0 to 3.
    bits.Put(static_cast<uint32_t>(codeBits - 2), 2);
    switch (codeBits) {
    case 2: EncodeForm<2>(samples, frameCount, frames, sampleBits, channels, bits); break;
    case 3: EncodeForm<3>(samples, frameCount, frames, sampleBits, channels, bits); break;
    case 4: EncodeForm<4>(samples, frameCount, frames, sampleBits, channels, bits); break;
    // codeBits was checked to be 2 to 5, so the default case is 5.
    default: EncodeForm<5>(samples, frameCount, frames, sampleBits, channels, bits); break;
    }
    // Must follow the packets; the bits written then match FlashAdpcmBytes exactly, last byte
    // included.
    bits.Flush();
    return 1;
}
