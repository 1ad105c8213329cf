// WAV files of PCM samples (8 or 16 bits, one or two channels); other WAVE
// forms are unsupported here and go to the audio sources.
#include "engine/env_store.h"
#include "foundation/file_stream.h"
#include "media/audio.h"
#include "media/audio_internal.h"

namespace {

constexpr uint32_t kWavPiece = 8192;

int IsId(const uint8_t* bytes, const char* id)
{
    return bytes[0] == uint8_t(id[0]) && bytes[1] == uint8_t(id[1]) && bytes[2] == uint8_t(id[2]) &&
           bytes[3] == uint8_t(id[3]);
}

}  // namespace

int AudioClass::LoadWav(FILE* file)
{
    if (llFileSeek(file, 0, 2) != 1) return AUDIO_LOAD_BAD_DATA;
    const int64_t fileSize = llFileTell(file);
    if (fileSize < 0) return AUDIO_LOAD_BAD_DATA;
    uint8_t riff[8];
    if (!AudioReadAt(file, 4, riff, sizeof riff)) return AUDIO_LOAD_BAD_DATA;
    // Offsets are 64-bit: a chunk size near 4 GiB cannot wrap the walk back.
    const uint64_t end = uint64_t(AudioU32LE(riff)) + 8;
    if (end < 13) return AUDIO_LOAD_OK;  // an empty sound

    // A resampled sound ends with the frames the filter still holds.
    auto finished = [this] { return FinishFeed() < 0 ? AUDIO_LOAD_NO_MEMORY : AUDIO_LOAD_OK; };
    int32_t sourceRate = -1;
    int haveFormat = 0;
    int haveData = 0;
    uint8_t piece[kWavPiece];
    for (uint64_t offset = 12; offset + 8 <= end;) {
        uint8_t chunk[8];
        if (!AudioReadAt(file, offset, chunk, sizeof chunk)) return AUDIO_LOAD_BAD_DATA;
        const uint64_t size = AudioU32LE(chunk + 4);
        const uint64_t body = offset + 8;
        if (IsId(chunk, "fmt ")) {
            uint8_t format[16];
            if (size < sizeof format || !AudioReadAt(file, body, format, sizeof format)) return AUDIO_LOAD_BAD_DATA;
            const uint32_t tag = AudioU16LE(format);
            const uint32_t channelCount = AudioU16LE(format + 2);
            const uint32_t rate = AudioU32LE(format + 4);
            const uint32_t bits = AudioU16LE(format + 14);
            if (tag != 1 || (channelCount != 1 && channelCount != 2) || (bits != 8 && bits != 16))
                return AUDIO_LOAD_UNSUPPORTED;
            if (rate == 0) return AUDIO_LOAD_BAD_DATA;
            if (rate < kLowestSourceRate) return AUDIO_LOAD_UNSUPPORTED;
            const int suggested = SetFormat(AUDIO_ENCODING_RAW, rate, bits, channelCount);
            if (suggested < 0) return AUDIO_LOAD_UNSUPPORTED;
            sourceRate = -1;
            if (suggested > 0) {
                sourceRate = rate > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(rate);
                SetFormat(AUDIO_ENCODING_RAW, static_cast<uint32_t>(suggested), bits, channelCount);
            }
            haveFormat = 1;
        } else if (IsId(chunk, "data")) {
            // Samples without a format cannot be read.
            if (!haveFormat) return AUDIO_LOAD_BAD_DATA;
            // Room for the samples at once (as many as the file can hold).
            const uint64_t held = body < uint64_t(fileSize) ? uint64_t(fileSize) - body : 0;
            const uint64_t stored =
                (size < held ? size : held) * sampleRate / (sourceRate > 0 ? uint64_t(sourceRate) : sampleRate);
            if (samples.size + stored < 0xffffffffu) samples.mreserve(static_cast<uint32_t>(samples.size + stored));
            if (llFileSeek(file, static_cast<int64_t>(body), 0) != 1) return AUDIO_LOAD_BAD_DATA;
            for (uint64_t left = size; left > 0;) {
                if (PastThreadTimeLimit()) return AUDIO_LOAD_TIME_UP;
                const uint32_t n = left < kWavPiece ? static_cast<uint32_t>(left) : kWavPiece;
                if (llFileReadAll(file, piece, n) != int64_t(n)) return AUDIO_LOAD_BAD_DATA;
                if (Feed(piece, n, sourceRate) < 0) return AUDIO_LOAD_NO_MEMORY;
                left -= n;
            }
            haveData = 1;
        }
        // A chunk that runs past the end of the file ends the walk; the file
        // is broken unless its samples were read already.
        if (body + size > uint64_t(fileSize)) return haveData ? finished() : AUDIO_LOAD_BAD_DATA;
        offset = body + size + (size & 1);
    }
    return finished();
}
