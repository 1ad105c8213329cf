// Reading a sound file: the reader chosen by the file's media type, then
// the audio sources for what those readers do not take.
#include <memory>
#include <new>

#include "engine/env_store.h"
#include "foundation/file_stream.h"
#include "foundation/media_type.h"
#include "media/audio.h"
#include "media/platform_audio_sources.h"

namespace {

// Sample frames read from a source per piece.
constexpr uint32_t kSourcePiece = 32768;

}  // namespace

// The name is set before reading; a read that succeeds but leaves no frames is reported as no
// audio, and every error passes through unchanged.
int AudioClass::LoadSource(const char16_t* path)
{
    SetSourceName(path);
    const int loaded = LoadFile(path);
    return loaded >= 0 && IsEmpty() ? int(AUDIO_LOAD_NO_AUDIO) : loaded;
}

int AudioClass::LoadFile(const char16_t* path)
{
    // A null path or a file that cannot be opened is unreadable.
    FILE* file = path ? llFileOpenW(path, u"rb") : nullptr;
    if (!file) return AUDIO_LOAD_UNREADABLE;
    const int32_t type = llMediaTypeFromFile(file, MediaGroupSound | MediaGroupMusic | MediaGroupVideo);
    int result = AUDIO_LOAD_UNSUPPORTED;
    // Types with no reader of their own stay unsupported and so fall back to the audio sources.
    switch (type) {
    case MediaTypeWAV: result = LoadWav(file); break;
    case MediaTypeMP3: result = LoadMp3(file); break;
    case MediaTypeMIDI:
    case MediaTypeMelody:
    case MediaTypeFLCS: result = LoadMelody(file); break;
    case MediaTypeFLV: result = LoadFlv(file); break;
    case MediaTypeUnreadable: result = AUDIO_LOAD_UNREADABLE; break;
    default: break;
    }
    // Closed before the fallbacks, which open the file again by its path.
    llFileClose(file);

    if (result == AUDIO_LOAD_UNSUPPORTED) {
        // AVI and WAV go through the AVI role first; its result stands when it succeeds or ran out
        // of time, otherwise the QuickTime role is tried. Empty discards partial samples before
        // each attempt but keeps the name.
        if (type == MediaTypeAVI || type == MediaTypeWAV) {
            Empty();
            const int avi = LoadViaAvi(path);
            if (avi >= 0 || avi == AUDIO_LOAD_TIME_UP) return avi;
        }
        Empty();
        result = LoadViaQuickTime(path);
    }
    // Any failure clears the sound entirely, its name included.
    if (result < 0) Clear();
    return result;
}

int AudioClass::LoadViaAvi(const char16_t* path)
{
    // A failed allocation gives a null source, which LoadViaSource reports as out of memory.
    std::unique_ptr<AudioSourceClass> source(new (std::nothrow) AVIAudioSourceClass());
    return LoadViaSource(source.get(), path);
}

int AudioClass::LoadViaQuickTime(const char16_t* path)
{
    std::unique_ptr<AudioSourceClass> source(new (std::nothrow) QTAudioSourceClass());
    return LoadViaSource(source.get(), path);
}

int AudioClass::LoadViaSource(AudioSourceClass* source, const char16_t* path)
{
    if (!source) return AUDIO_LOAD_NO_MEMORY;
    if (!source->Open(path)) {
        switch (source->OpenFailure()) {
        case AUDIO_SOURCE_UNREADABLE: return AUDIO_LOAD_UNREADABLE;
        case AUDIO_SOURCE_NO_MEMORY: return AUDIO_LOAD_NO_MEMORY;
        default: return AUDIO_LOAD_UNSUPPORTED;
        }
    }
    uint32_t channelCount = 0, rate = 0, bits = 0;
    source->GetInfo(nullptr, nullptr, nullptr, &channelCount, &rate, &bits, nullptr);
    // A rate below the lowest accepted one, or bits or channels SetFormat refuses, makes the file
    // unsupported.
    const int suggested = rate < kLowestSourceRate ? -1 : SetFormat(AUDIO_ENCODING_RAW, rate, bits, channelCount);
    if (suggested < 0) {
        source->Close();
        return AUDIO_LOAD_UNSUPPORTED;
    }
    int32_t sourceRate = -1;
    // A nonstandard rate is fed with its own rate so that Feed resamples to the standard one:
    // 48000 Hz is stored as 44100 Hz with sourceRate 48000.
    if (suggested > 0) {
        sourceRate = static_cast<int32_t>(rate);
        SetFormat(AUDIO_ENCODING_RAW, static_cast<uint32_t>(suggested), bits, channelCount);
    }
    if (!source->SetPosition(0)) {
        source->Close();
        return AUDIO_LOAD_BAD_DATA;
    }
    // Until the source runs dry: a total taken from a container's header is
    // an estimate, and the tail of the sound must not be lost to it.
    MFileClass piece(kSourcePiece);
    const uint32_t frameBytes = bits / 8 * channelCount;
    int result = AUDIO_LOAD_OK;
    for (;;) {
        // A file that decodes to hours of sound stops with the page.
        if (PastThreadTimeLimit()) {
            result = AUDIO_LOAD_TIME_UP;
            break;
        }
        piece.mclear();
        const int32_t got = source->ReadFrames(kSourcePiece, &piece);
        if (got < 0) {
            result = AUDIO_LOAD_BAD_DATA;
            break;
        }
        if (got == 0) break;
        if (Feed(piece.mgetstartpointer(), static_cast<uint32_t>(got) * frameBytes, sourceRate) < 0) {
            result = AUDIO_LOAD_NO_MEMORY;
            break;
        }
        // A piece shorter than requested is taken as the end of the sound.
        if (static_cast<uint32_t>(got) < kSourcePiece) break;
    }
    // The resampler's held-back frames are collected only after a complete read.
    if (result == AUDIO_LOAD_OK && FinishFeed() < 0) result = AUDIO_LOAD_NO_MEMORY;
    source->Close();
    return result;
}
