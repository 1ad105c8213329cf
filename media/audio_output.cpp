// The sound character's output: the encodings it can give, and the blocks
// it is cut into (one per movie frame, or the whole sound at once).
#include <cmath>
#include <cstring>
#include <new>

#include "media/audio.h"
#include "media/audio_internal.h"
#include "media/flash_adpcm.h"
#include "media/mp3_encoder.h"

namespace {

// The bits per ADPCM code used for raw sounds by default, and used whenever adpcmBits is outside 2
// to 5.
constexpr int kDefaultAdpcmBits = 5;

}  // namespace

// Returns 1 and stores the encoding when it is accepted; otherwise it returns 0 and outputEncoding
// stays as it was. For a raw source, MP3 is accepted only if EncodedMp3 yields an encoded copy, so
// asking for MP3 runs the encoder.
int AudioClass::SetOutputEncoding(uint32_t encoding)
{
    if (encoding == AUDIO_ENCODING_SOURCE) encoding = sourceEncoding;
    int accepted;
    switch (sourceEncoding) {
    case AUDIO_ENCODING_RAW:
        accepted = encoding == AUDIO_ENCODING_RAW || encoding == AUDIO_ENCODING_ADPCM ||
                   (encoding == AUDIO_ENCODING_MP3 && EncodedMp3());
        break;
    default:
        // Compressed sounds and melodies are written as they are.
        accepted = encoding == sourceEncoding;
        break;
    }
    if (accepted) outputEncoding = encoding;
    return accepted;
}

void AudioClass::SetDefaultOutputEncoding()
{
    // ADPCM is always accepted for a raw source, so the else branch is taken only for other source
    // encodings.
    if (sourceEncoding == AUDIO_ENCODING_RAW && SetOutputEncoding(AUDIO_ENCODING_ADPCM))
        adpcmBits = kDefaultAdpcmBits;
    else
        SetOutputEncoding(AUDIO_ENCODING_SOURCE);
}

// Builds the MP3 copy once and keeps it in mp3Output. On failure nothing is kept and null is
// returned, so a later call tries the encoding again.
AudioClass* AudioClass::EncodedMp3()
{
    if (mp3Output) return mp3Output;
    AudioClass* encoded = new (std::nothrow) AudioClass();
    if (!encoded) return nullptr;
    if (EncodeMp3Sound(*this, encoded) != 1 || !encoded->SetOutputEncoding(AUDIO_ENCODING_MP3)) {
        delete encoded;
        return nullptr;
    }
    mp3Output = encoded;
    return mp3Output;
}

uint32_t AudioClass::PlayedSamples() const
{
    // Summed in 64 bits so that a large lead and trail cannot wrap. For example, total 11520, lead
    // 1105 and trail 0 give 10415.
    const uint64_t cut = uint64_t(leadSamples) + trailSamples;
    const uint32_t total = static_cast<uint32_t>(totalSamples);
    return cut < total ? static_cast<uint32_t>(total - cut) : 0;
}

uint32_t AudioClass::PlayedDuration() const
{
    // In milliseconds, rounded down: 10415 samples at 44100 Hz give 236. A zero rate gives 0.
    return sampleRate ? static_cast<uint32_t>(uint64_t(PlayedSamples()) * 1000u / sampleRate) : 0;
}

int32_t AudioClass::LatencySeek() const
{
    if (outputEncoding != AUDIO_ENCODING_MP3) return 0;
    // A raw source takes the lead from its encoded copy (0 before encoding); an MP3 source uses
    // its own lead.
    const AudioClass* mp3 = sourceEncoding == AUDIO_ENCODING_RAW ? mp3Output : this;
    return mp3 ? static_cast<int32_t>(mp3->leadSamples) : 0;
}

int AudioClass::BeginStream(AudioStreamState* state, double frameDurationMs, int pad)
{
    state->outputBits = outputEncoding == AUDIO_ENCODING_ADPCM || outputEncoding == AUDIO_ENCODING_MP3
                            ? 16
                            : static_cast<int32_t>(sampleBits);
    // A negative frame duration asks for the whole sound as one block, with no padding.
    if (frameDurationMs >= 0.0) {
        // The small term keeps a whole number of samples per frame whole
        // (44100 Hz at 12 frames per second is 3675, not 3674.99...).
        const double perBlock = std::floor(frameDurationMs * sampleRate * 0.001 + 1e-6);
        // At least 1 sample per block, and the top clamp keeps a per-frame count from ever
        // equalling kAudioWholeSound.
        state->samplesPerBlock = perBlock < 1.0             ? 1u
                                 : perBlock >= 4294967294.0 ? 0xfffffffeu
                                                            : static_cast<uint32_t>(perBlock);
        state->pad = pad ? 1u : 0u;
    } else {
        state->samplesPerBlock = kAudioWholeSound;
        state->pad = 0;
    }
    state->cursor = 0;
    state->consumed = 0;
    state->frameIndex = 0;
    return 1;
}

int AudioClass::NextStreamBlock(AudioStreamState* state, const uint8_t** data, uint32_t* size, uint32_t* samplesOut,
                                int32_t* seekSamples)
{
    *seekSamples = 0;
    // Returns 1 with a block, 0 when no block is left, or -1 when the encoding has no path.
    switch (sourceEncoding) {
    case AUDIO_ENCODING_RAW:
        // MP3 output: the frames encoded from the samples.
        if (outputEncoding == AUDIO_ENCODING_MP3)
            return mp3Output ? mp3Output->NextStreamBlock(state, data, size, samplesOut, seekSamples) : -1;
        return NextPcmBlock(state, data, size, samplesOut);
    case AUDIO_ENCODING_FLASHLITE: {
        // A melody is a single stored frame, handed out whole.
        if (!frameCount) return 0;
        const AudioFrameEntry entry = FrameAt(0);
        *data = samples.mgetstartpointer() + entry.offset;
        *size = entry.size;
        *samplesOut = entry.samples;
        return 1;
    }
    case AUDIO_ENCODING_MP3:
    case AUDIO_ENCODING_NELLYMOSER: return NextCompressedBlock(state, data, size, samplesOut, seekSamples);
    default: return -1;
    }
}

// The raw sound is entry 0 of the frame table, and the cursor counts sample frames in it. For
// example, with n 10000, b 3675 and c 7350, d is 2650 and this is the last block; with pad set,
// 1025 frames of silence follow.
int AudioClass::NextPcmBlock(AudioStreamState* state, const uint8_t** data, uint32_t* size, uint32_t* samplesOut)
{
    if (state->frameIndex >= frameCount) return 0;
    const AudioFrameEntry entry = FrameAt(0);
    const uint32_t n = entry.samples;
    const uint32_t b = state->samplesPerBlock;
    const uint32_t c = state->cursor;
    uint32_t d;
    // The sum is 64-bit because b can be kAudioWholeSound; then c + b always reaches n, so one
    // block holds everything left.
    if (uint64_t(c) + b < n) {
        d = b;
    } else {
        d = n - c;
        state->frameIndex = frameCount;  // the last block
    }
    // d is 0 only when nothing is left, for example for an empty sound.
    if (!d) return 0;
    const uint32_t padding = state->pad && b != kAudioWholeSound ? b - d : 0;
    const uint32_t frameBytes = sampleBits / 8 * channels;
    const uint8_t* source = samples.mgetstartpointer() + entry.offset + uint64_t(c) * frameBytes;

    if (outputEncoding == AUDIO_ENCODING_RAW) {
        if (!padding) {
            *data = source;
            *size = d * frameBytes;
        } else {
            // The work buffer is reused, so the returned data holds only until the next call.
            work.mclear();
            uint8_t* at = AudioAppendRoom(work, (d + padding) * frameBytes);
            if (!at) return -1;
            std::memcpy(at, source, size_t(d) * frameBytes);
            // Silence is 0x80 for unsigned 8-bit samples and 0 for 16-bit samples.
            std::memset(at + size_t(d) * frameBytes, sampleBits == 8 ? 0x80 : 0, size_t(padding) * frameBytes);
            *data = work.mgetstartpointer();
            *size = work.size;
        }
    } else if (outputEncoding == AUDIO_ENCODING_ADPCM) {
        const int bits = adpcmBits >= 2 && adpcmBits <= 5 ? adpcmBits : kDefaultAdpcmBits;
        work.mclear();
        if (!EncodeFlashAdpcm(source, d, padding, sampleBits, channels, bits, &work)) return -1;
        *data = work.mgetstartpointer();
        *size = work.size;
    } else {
        // A raw source with MP3 output is served by the encoded copy in NextStreamBlock, so it
        // never reaches here.
        return -1;
    }
    *samplesOut = d + padding;
    state->cursor += d;
    state->consumed += d;
    return 1;
}

// Hands out whole stored frames, so blocks can hold differing sample counts. With 1152-sample
// frames and b 3675, the first block takes 4 frames (4608). The next gets seek 3675 + 1152 - 4608
// = 219, then takes 3 frames as cursor reaches 7350.
int AudioClass::NextCompressedBlock(AudioStreamState* state, const uint8_t** data, uint32_t* size, uint32_t* samplesOut,
                                    int32_t* seekSamples)
{
    // Compressed sound is passed through only in its own encoding.
    if (outputEncoding != sourceEncoding) return -1;
    if (state->frameIndex >= frameCount) return 0;
    const uint32_t first = state->frameIndex;
    uint32_t count = 0;
    if (state->samplesPerBlock == kAudioWholeSound) {
        // The samples played, after the lead the player skips.
        state->frameIndex = frameCount;
        count = PlayedSamples();
        *seekSamples = static_cast<int32_t>(leadSamples);
    } else {
        // How far the frames delivered so far run ahead of the frame's time;
        // the first movie frame starts after the lead.
        if (state->frameIndex > 0) {
            *seekSamples =
                static_cast<int32_t>(state->cursor + FrameAt(state->frameIndex - 1).samples - state->consumed);
        } else {
            // The cursor starts at the lead, so the first movie frame covers the samples after it.
            state->cursor = leadSamples;
            *seekSamples = static_cast<int32_t>(leadSamples);
        }
        const uint64_t cursor = uint64_t(state->cursor) + state->samplesPerBlock;
        state->cursor = cursor > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(cursor);
        // When the frames run out, the loop stops short of the cursor; a block without frames
        // returns 0.
        while (state->consumed < state->cursor && state->frameIndex < frameCount) {
            const uint32_t frameSamples = FrameAt(state->frameIndex).samples;
            state->consumed += frameSamples;
            count += frameSamples;
            ++state->frameIndex;
        }
    }
    if (!count) return 0;
    // The frames lie back to back in the samples buffer.
    const AudioFrameEntry head = FrameAt(first);
    // The span runs from the first frame's offset to the end of the last frame taken.
    const AudioFrameEntry tail = FrameAt(state->frameIndex - 1);
    *data = samples.mgetstartpointer() + head.offset;
    *size = tail.offset + tail.size - head.offset;
    *samplesOut = count;
    return 1;
}
