// AudioClass: the sound character. A sound file is read into it once (WAV,
// MP3, Flash video audio and melodies by readers of our own; AVI, other
// WAVE forms and anything else FFmpeg can demux through the audio sources),
// its output encoding is chosen, and the Flash writer takes it either whole
// (DefineSound) or cut into one block per movie frame (a sound stream).
//
// The samples buffer holds PCM sample frames (one frame-table entry that
// grows with them), or MP3 frames, Nellymoser blocks or a melody back to
// back (one entry each). Bytes fed but not cut into frames yet wait in the
// work buffer, which also holds the blocks handed out while streaming.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/mfile.h"
#include "foundation/platform_path.h"
#include "media/audio_stream.h"
#include "movie/movie_object.h"

// Encodings of the stored samples and of the output.
enum AudioEncoding : uint32_t {
    AUDIO_ENCODING_RAW = 0,
    AUDIO_ENCODING_ADPCM = 1,  // output only
    AUDIO_ENCODING_MP3 = 2,
    AUDIO_ENCODING_NELLYMOSER = 3,
    AUDIO_ENCODING_SOURCE = 4,     // in a request: the source's own encoding
    AUDIO_ENCODING_FLASHLITE = 5,  // a device-sound melody, kept unchanged
};

// Results of the readers and of LoadFile.
enum AudioLoadResult : int {
    AUDIO_LOAD_OK = 1,
    AUDIO_LOAD_UNREADABLE = -1,   // cannot open or read
    AUDIO_LOAD_BAD_DATA = -2,     // broken or truncated data
    AUDIO_LOAD_UNSUPPORTED = -3,  // not a form this reader takes (the next one is tried)
    AUDIO_LOAD_NO_MEMORY = -4,
    AUDIO_LOAD_NO_AUDIO = -6,  // a Flash video file without audio
    AUDIO_LOAD_TIME_UP = -7,   // the page ran past its time limit while the samples were read
};

// One entry of the frame table.
struct AudioFrameEntry {
    uint32_t offset;    // of the frame's bytes in the samples buffer
    uint32_t size;      // bytes
    uint32_t samples;   // sample frames
    uint32_t duration;  // ms, samples * 1000 / rate
};

// The lowest sample rate the readers take from a file: resampling it to
// 5512 Hz makes at most 5.5 times its samples (a file of 1 Hz would grow
// 5512 times). Below it the file is unsupported.
constexpr uint32_t kLowestSourceRate = 1000;

// Longest source name (characters, terminator included): the platform's
// longest path.
constexpr int kAudioSourceNameChars = int(kPlatformPathMax);

class AudioClass : public MovieObjectClass {
public:
    AudioClass();
    ~AudioClass() override;

    // Empty again: no samples, no frames, no format, no name.
    void Clear() override;
    // {OBJECT_AUDIO, hash of the name, length of the name} when the sound has
    // a name, else the base's zero key.
    int ComputeKey() override;
    void Dump(FILE* stream, int level) override;

    // The key of a sound read from the file. Names are compared exactly
    // (file names are case-sensitive here); the key only narrows the search,
    // a found sound still has to carry the same name (SameSource).
    static int MakeKey(ObjectKey* key, const char16_t* sourceName);
    // 1 when the sound was read from exactly this file.
    int SameSource(const char16_t* name) const;
    // Copies the name (1), or 0 when it is longer than a name can be.
    int SetSourceName(const char16_t* name);

    // --- format and feed (audio_feed.cpp) ------------------------------------
    // 0 when the rate is standard (5512, 11025, 22050, 44100); otherwise the
    // standard rate that replaces it (stored and returned): the caller feeds
    // the file's samples with their own rate as sourceRate. -1 for bits other
    // than 8 and 16 or channels other than 1 and 2 (nothing changes).
    int SetFormat(uint32_t encoding, uint32_t rate, uint32_t bits, uint32_t channels);
    // Appends bytes and cuts what is whole into frames. sourceRate > 0 with a
    // PCM sound resamples the whole sample frames to the sound's rate
    // (FinishFeed then gives the filter's last frames). A
    // positive result when something was added (also when junk was skipped),
    // 0 when the bytes hold no whole frame yet, -1 for an unknown source
    // encoding, -3 for an MP3 variant the format cannot carry, -2 for a
    // broken MP3 header before the first frame, -4 when memory runs out.
    int Feed(const void* data, uint32_t size, int32_t sourceRate);
    // Room for size bytes at the end of the work buffer, to be written by the
    // caller and processed with FeedPending; null when memory runs out. The
    // address is valid until the next call.
    uint8_t* ReserveFeed(uint32_t size);
    int FeedPending(uint32_t size);
    // The end of a resampled feed: the frames the resampler still holds,
    // so that the sound has ceil(source frames x rate / source rate)
    // frames. 1; nothing to do without resampling; -4 when memory runs out.
    int FinishFeed();
    // Adds a frame of size bytes with that many samples (data null: the space
    // is reserved). The frame's index or the frame count, or -4.
    int32_t AddFrame(const void* data, uint32_t size, uint32_t samples);

    // --- readers (audio_load.cpp, audio_wav.cpp, audio_mp3.cpp, audio_flv.cpp,
    // audio_melody.cpp) -------------------------------------------------------
    // Reads the file by its media type, falling back to the audio sources.
    // An AudioLoadResult; a failure leaves the sound empty (Clear).
    int LoadFile(const char16_t* path);
    // The file of a sound character: its name set as the source and the
    // file read by LoadFile. A file that holds no samples (a WAV without a
    // data chunk, an MP3 whose only frame is cut short) makes no sound
    // character: AUDIO_LOAD_NO_AUDIO.
    int LoadSource(const char16_t* path);
    int LoadWav(FILE* file);
    int LoadMp3(FILE* file);
    int LoadFlv(FILE* file);
    int LoadMelody(FILE* file);
    // Through the AVI role (AVI and WAVE files) and the QuickTime role
    // (anything else FFmpeg can demux) of the audio sources.
    int LoadViaAvi(const char16_t* path);
    int LoadViaQuickTime(const char16_t* path);
    // Loads the sound track a source reads from the file (the two roles
    // above use it): the result codes of LoadFile. A source that fails part
    // way is broken data (-2), never a sound cut short.
    int LoadViaSource(class AudioSourceClass* source, const char16_t* path);

    // --- output (audio_output.cpp) ---------------------------------------------
    // Chooses the output encoding (AUDIO_ENCODING_SOURCE: the source's own):
    // PCM sources give anything but Nellymoser (MP3 only when the MP3
    // encoder can be loaded and takes the sound: it is encoded then, once),
    // MP3 and Nellymoser sources only their own, melodies anything. 1
    // accepted, 0 refused.
    int SetOutputEncoding(uint32_t encoding);
    // The default: 5-bit ADPCM for a PCM source, the source's own for
    // every other.
    void SetDefaultOutputEncoding();
    // Starts cutting blocks of frameDurationMs each (negative: the whole
    // sound as one block, never padded). 1.
    int BeginStream(AudioStreamState* state, double frameDurationMs, int pad);
    // The next block: 1 and the block (valid until the next call), 0 when
    // the sound is exhausted, -1 for an output encoding the sound cannot
    // give or when memory runs out.
    int NextStreamBlock(AudioStreamState* state, const uint8_t** data, uint32_t* size, uint32_t* samplesOut,
                        int32_t* seekSamples);

    // The samples the sound plays: the total less an MP3's lead and trail.
    uint32_t PlayedSamples() const;
    // Their duration, ms.
    uint32_t PlayedDuration() const;
    // The seek samples of a stream's head: the lead of MP3 output, else 0.
    int32_t LatencySeek() const;

    uint32_t FrameCount() const { return frameCount; }
    // 1 when there is nothing to play (a reader found no samples): the
    // writer writes no definition for it, so nothing may refer to it.
    int IsEmpty() const { return frameCount == 0 ? 1 : 0; }
    // Entry i (i < FrameCount()).
    AudioFrameEntry FrameAt(uint32_t i) const;

    // --- fields, in order ------------------------------------------------------
    MFileClass samples;
    MFileClass frames;  // AudioFrameEntry records
    uint32_t frameCount;
    MFileClass work;
    uint32_t sourceEncoding;
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t sampleBits;
    int32_t totalSamples;
    uint32_t totalDuration;  // ms, from the total sample count
    char16_t sourceName[kAudioSourceNameChars];
    uint32_t outputEncoding;
    int32_t adpcmBits;
    // An MP3 sound: decoded samples before the sound starts (the encoder's
    // delay and the decoder's: the seek samples of the movie) and after it
    // ends (the encoder's padding).
    uint32_t leadSamples;
    uint32_t trailSamples;
    // The MP3 frames of a PCM sound whose output is MP3 (owned).
    AudioClass* mp3Output;

    // Work state of the feed. Resampling counts source and target frames over
    // the whole sound, so no piece loses the fraction of a frame; the
    // resampler lives from the first resampled piece to FinishFeed.
    uint64_t resampledIn;
    uint64_t resampledOut;
    uint32_t resampledFrom;  // the source rate
    class AudioResampler* resampler;
    int32_t resampleNearest;  // 1: FFmpeg's resampler could not be had
    uint32_t mp3Skip;         // bytes of an ID3 tag still to skip
    int32_t mp3Resync;        // 1 while junk is being skipped

private:
    // Back to no samples and no format; the name stays.
    void Empty();
    int FeedPcm();
    int FeedMp3();
    int FeedNellymoser();
    int FeedDeviceSound(uint32_t size);
    int AppendResampled(const uint8_t* data, uint32_t size, uint32_t sourceRate);
    void DropResampler();
    // The MP3 frames encoded from the samples, made on the first call; null
    // when the encoder cannot be loaded or refuses the sound.
    AudioClass* EncodedMp3();
    int NextPcmBlock(AudioStreamState* state, const uint8_t** data, uint32_t* size, uint32_t* samplesOut);
    int NextCompressedBlock(AudioStreamState* state, const uint8_t** data, uint32_t* size, uint32_t* samplesOut,
                            int32_t* seekSamples);
};

// Nearest-earlier resampling of one block: target frame i takes source frame
// floor(i * sourceFrames / targetFrames), frameBytes bytes each, appended to
// out. 1, 0 when memory runs out. The feed falls back to it only where
// FFmpeg's resampler cannot be loaded.
int ResampleNearest(const uint8_t* data, uint32_t sourceFrames, MFileClass* out, uint32_t targetFrames,
                    uint32_t frameBytes);
