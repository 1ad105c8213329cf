// The sound character: life cycle, content key, frame table and dump.
#include "media/audio.h"

#include <cstring>

#include "foundation/file_stream.h"
#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "media/audio_internal.h"
#include "media/audio_resampler.h"

// samples holds the encoded bytes of every frame back to back. frames holds an array of
// AudioFrameEntry records, each with an offset into samples, a size, a sample count and a
// duration.
AudioClass::AudioClass()
    : samples(32768, 32768, 1.5f),
      frames(2048, 4096, 1.5f),
      frameCount(0),
      work(4196, 8192, 1.5f),
      sourceEncoding(AUDIO_ENCODING_RAW),
      channels(0),
      sampleRate(0),
      sampleBits(0),
      totalSamples(0),
      totalDuration(0),
      sourceName{},
      outputEncoding(AUDIO_ENCODING_RAW),
      adpcmBits(0),
      leadSamples(0),
      trailSamples(0),
      mp3Output(nullptr),
      resampledIn(0),
      resampledOut(0),
      resampledFrom(0),
      resampler(nullptr),
      resampleNearest(0),
      mp3Skip(0),
      mp3Resync(0)
{
    kind = OBJECT_AUDIO;
}

// Both the resampler and mp3Output may be null here.
AudioClass::~AudioClass()
{
    DropResampler();
    delete mp3Output;
}

// resampleNearest is reset together with the resampler, so that no setting outlives it.
void AudioClass::DropResampler()
{
    delete resampler;
    resampler = nullptr;
    resampleNearest = 0;
}

// Returns the content to its constructed state. sourceName, outputEncoding and adpcmBits are left
// as they are; Clear also empties the name.
void AudioClass::Empty()
{
    samples.mclear();
    frames.mclear();
    frameCount = 0;
    work.mclear();
    sourceEncoding = AUDIO_ENCODING_RAW;
    channels = 0;
    sampleRate = 0;
    sampleBits = 0;
    totalSamples = 0;
    totalDuration = 0;
    resampledIn = 0;
    resampledOut = 0;
    resampledFrom = 0;
    DropResampler();
    leadSamples = 0;
    trailSamples = 0;
    delete mp3Output;
    mp3Output = nullptr;
    mp3Skip = 0;
    mp3Resync = 0;
}

void AudioClass::Clear()
{
    MovieObjectClass::Clear();
    Empty();
    sourceName[0] = 0;
}

// The key is a CRC32 over the name's UTF-16 bytes, two per character, with count as the length in
// characters. For example, "a.wav" hashes 10 bytes with count 5, and a null name hashes nothing
// with count 0.
int AudioClass::MakeKey(ObjectKey* key, const char16_t* sourceName)
{
    const size_t length = sourceName ? static_cast<size_t>(llStrLenW(sourceName)) : 0;
    key->tag = OBJECT_AUDIO;
    key->checksum = llCRC32(0xffffffffu, sourceName, 2 * length);
    key->count = static_cast<uint32_t>(length);
    return 1;
}

int AudioClass::ComputeKey()
{
    // A sound with no source name takes the base object's key.
    if (!sourceName[0]) return MovieObjectClass::ComputeKey();
    return MakeKey(&key, sourceName);
}

// A null argument or an empty own name never matches.
int AudioClass::SameSource(const char16_t* name) const { return name && sourceName[0] && llStrCmpW(sourceName, name); }

int AudioClass::SetSourceName(const char16_t* name)
{
    if (!name) {
        sourceName[0] = 0;
        return 1;
    }
    // The name must fit with its terminator, so at most kAudioSourceNameChars - 1 characters. A
    // longer one returns 0 and keeps the old name.
    if (llStrLenW(name) >= kAudioSourceNameChars) return 0;
    llStrCopyW(sourceName, name);
    return 1;
}

// Callers pass i below frameCount.
AudioFrameEntry AudioClass::FrameAt(uint32_t i) const
{
    AudioFrameEntry entry;
    std::memcpy(&entry, frames.mgetstartpointer() + sizeof(AudioFrameEntry) * i, sizeof entry);
    return entry;
}

int32_t AudioClass::AddFrame(const void* data, uint32_t size, uint32_t count)
{
    // sampleRate must be set before frames are added; the divisions below rely on it.
    if (!sampleRate) return AUDIO_LOAD_NO_MEMORY;
    // For example, 1152 samples at 44100 Hz give 26 ms, truncated.
    const uint32_t duration = static_cast<uint32_t>(uint64_t(count) * 1000u / sampleRate);
    // The bytes first: a frame is entered only when its bytes are there.
    const uint32_t offset = samples.size;
    uint8_t* at = AudioAppendRoom(samples, size);
    if (!at) return AUDIO_LOAD_NO_MEMORY;
    if (data && size) std::memcpy(at, data, size);

    int32_t result;
    // A raw source keeps a single frame: each later call grows frame 0 and returns 1 rather than
    // an index. For example, 1000 samples plus 500 at 1000 Hz give 1500 samples and 1500 ms.
    if (sourceEncoding == AUDIO_ENCODING_RAW && frameCount > 0) {
        AudioFrameEntry entry = FrameAt(0);
        entry.size += size;
        entry.samples += count;
        entry.duration = static_cast<uint32_t>(uint64_t(entry.samples) * 1000u / sampleRate);
        std::memcpy(frames.mgetstartpointer(), &entry, sizeof entry);
        result = 1;
    } else {
        const AudioFrameEntry entry = {offset, size, count, duration};
        // If the entry cannot be written, the bytes just appended are cut off again, so samples
        // holds no bytes without a frame. On success the result is the new frame's index.
        frames.mseek(sizeof(AudioFrameEntry) * frameCount);
        if (frames.mwrite(&entry, sizeof entry) != sizeof entry) {
            samples.mtruncate(offset);
            return AUDIO_LOAD_NO_MEMORY;
        }
        result = static_cast<int32_t>(frameCount++);
    }
    const uint64_t total = uint64_t(static_cast<uint32_t>(totalSamples)) + count;
    // The running total saturates at 0x7fffffff instead of wrapping.
    totalSamples = static_cast<int32_t>(total > 0x7fffffffu ? 0x7fffffffu : total);
    // From the total, so that the durations of many frames, each cut to
    // whole milliseconds, do not add up to a shorter sound.
    totalDuration = static_cast<uint32_t>(uint64_t(static_cast<uint32_t>(totalSamples)) * 1000u / sampleRate);
    return result;
}

namespace {

// Every encoding not listed, ADPCM included, prints as AUDIO_ENCODING_FLASHLITE.
const char* EncodingName(uint32_t encoding)
{
    switch (encoding) {
    case AUDIO_ENCODING_RAW: return "AUDIO_ENCODING_RAW";
    case AUDIO_ENCODING_MP3: return "AUDIO_ENCODING_MP3";
    case AUDIO_ENCODING_NELLYMOSER: return "AUDIO_ENCODING_NELLYMOSER";
    default: return "AUDIO_ENCODING_FLASHLITE";
    }
}

}  // namespace

void AudioClass::Dump(FILE* stream, int level)
{
    char* name = llStrDupU8W(sourceName);
    DumpIndent(stream, level);
    llFilePrintfA(stream, "Format='%s'(%u) SourceName='%s'\n", EncodingName(sourceEncoding), sourceEncoding,
                  name ? name : "");
    llMemFree(name);
    DumpIndent(stream, level);
    llFilePrintfA(stream, "NumChannels=%u, SampleRate=%u, SampleBits=%u\n", channels, sampleRate, sampleBits);
    DumpIndent(stream, level);
    llFilePrintfA(stream, "TotalSamples=%u, TotalDuration=%u ms\n", static_cast<uint32_t>(totalSamples), totalDuration);
    DumpIndent(stream, level);
    llFilePrintfA(stream, "Audio Frames:\n");
    for (uint32_t i = 0; i < frameCount; ++i) {
        const AudioFrameEntry entry = FrameAt(i);
        DumpIndent(stream, level);
        llFilePrintfA(stream, "Frame %u: numSamples=%u duration=%u ms\n", i, entry.samples, entry.duration);
        DumpIndent(stream, level);
        llFilePrintfA(stream, "binSize=%u - bin:\n", entry.size);
        // Each frame shows at most its first 512 bytes in hex.
        const uint32_t shown = entry.size < 512 ? entry.size : 512;
        const uint8_t* bytes = samples.mgetstartpointer() + entry.offset;
        DumpIndent(stream, level);
        for (uint32_t k = 0; k < shown; ++k) llFilePrintfA(stream, "%.02x ", bytes[k]);
        llFilePrintfA(stream, "\n");
    }
    llFilePrintfA(stream, "\n");
}

int AudioReadAt(FILE* file, uint64_t offset, void* out, uint32_t n)
{
    // Returns 1 only when the seek succeeds and exactly n bytes are read. An offset above
    // INT64_MAX is refused before the signed cast.
    if (offset > uint64_t(INT64_MAX)) return 0;
    if (llFileSeek(file, static_cast<int64_t>(offset), 0) != 1) return 0;
    return llFileReadAll(file, out, n) == int64_t(n) ? 1 : 0;
}
