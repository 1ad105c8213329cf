// Fuzzes the sound file readers (WAV, MP3, Flash video, melodies) and the
// output of what they read: the blocks of a stream at 12 frames a second
// and the whole sound, as PCM or ADPCM. A reader gives a result code and
// never crashes, hangs or leaks; a sound it loads is whole.
//
// Input: the first byte picks the reader (0 WAV, 1 MP3, 2 Flash video,
// 3 melody, else by the media type as a file load does, without the
// decoders of movie files); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/media_type.h"
#include "media/audio.h"

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

int ReadWith(AudioClass& sound, FILE* file, uint8_t reader)
{
    switch (reader % 5) {
    case 0: return sound.LoadWav(file);
    case 1: return sound.LoadMp3(file);
    case 2: return sound.LoadFlv(file);
    case 3: return sound.LoadMelody(file);
    default:
        switch (llMediaTypeFromFile(file, MediaGroupSound | MediaGroupMusic | MediaGroupVideo)) {
        case MediaTypeWAV: return sound.LoadWav(file);
        case MediaTypeMP3: return sound.LoadMp3(file);
        case MediaTypeFLV: return sound.LoadFlv(file);
        case MediaTypeMIDI:
        case MediaTypeMelody:
        case MediaTypeFLCS: return sound.LoadMelody(file);
        default: return AUDIO_LOAD_UNSUPPORTED;
        }
    }
}

// Cuts the sound as the writer does; every block holds samples.
void CutBlocks(AudioClass& sound, double frameMs)
{
    AudioStreamState state;
    sound.BeginStream(&state, frameMs, 1);
    uint64_t samples = 0;
    for (int blocks = 0;; ++blocks) {
        const uint8_t* data = nullptr;
        uint32_t size = 0, count = 0;
        int32_t seek = 0;
        const int result = sound.NextStreamBlock(&state, &data, &size, &count, &seek);
        if (result <= 0) break;
        Check(data != nullptr || size == 0);
        samples += count;
        // A device sound is one block whatever is asked.
        if (sound.sourceEncoding == AUDIO_ENCODING_FLASHLITE) break;
        Check(blocks <= sound.totalSamples);
    }
    if (sound.sourceEncoding != AUDIO_ENCODING_FLASHLITE && frameMs < 0) Check(samples == uint64_t(sound.totalSamples));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // fmemopen needs a buffer of at least one byte of its own.
    std::vector<uint8_t> file(data + 1, data + size);
    file.push_back(0);
    FILE* stream = fmemopen(file.data(), file.size() - 1 ? file.size() - 1 : 1, "rb");
    if (!stream) return 0;
    AudioClass sound;
    const int result = ReadWith(sound, stream, data[0]);
    fclose(stream);
    Check(result == AUDIO_LOAD_OK || result == AUDIO_LOAD_UNREADABLE || result == AUDIO_LOAD_BAD_DATA ||
          result == AUDIO_LOAD_UNSUPPORTED || result == AUDIO_LOAD_NO_MEMORY || result == AUDIO_LOAD_NO_AUDIO);
    if (result != AUDIO_LOAD_OK) return 0;

    uint64_t frameSamples = 0;
    for (uint32_t i = 0; i < sound.FrameCount(); ++i) {
        const AudioFrameEntry entry = sound.FrameAt(i);
        Check(uint64_t(entry.offset) + entry.size <= sound.samples.size);
        frameSamples += entry.samples;
    }
    Check(frameSamples == uint64_t(sound.totalSamples) || sound.totalSamples == 0x7fffffff);

    sound.SetOutputEncoding(AUDIO_ENCODING_SOURCE);
    CutBlocks(sound, 1000.0 / 12);
    CutBlocks(sound, -1);
    if (sound.SetOutputEncoding(AUDIO_ENCODING_ADPCM)) {
        sound.adpcmBits = 2 + data[0] % 4;
        CutBlocks(sound, 1000.0 / 12);
        CutBlocks(sound, -1);
    }
    return 0;
}
