// Melodies for devices (MIDI, SMAF, MFi and the like): the whole file is
// kept as one frame and written unchanged as a device sound.
#include "foundation/file_stream.h"
#include "media/audio.h"

int AudioClass::LoadMelody(FILE* file)
{
    SetFormat(AUDIO_ENCODING_FLASHLITE, 5512, 8, 1);
    if (llFileSeek(file, 0, 2) != 1) return AUDIO_LOAD_BAD_DATA;
    const int64_t size = llFileTell(file);
    if (size < 0 || llFileSeek(file, 0, 0) != 1) return AUDIO_LOAD_BAD_DATA;
    if (size >= int64_t(0xffffffffu)) return AUDIO_LOAD_NO_MEMORY;
    const uint32_t n = static_cast<uint32_t>(size);
    uint8_t* at = ReserveFeed(n);
    if (!at) return AUDIO_LOAD_NO_MEMORY;
    if (n && llFileReadAll(file, at, n) != size) return AUDIO_LOAD_BAD_DATA;
    return FeedPending(n) < 0 ? AUDIO_LOAD_NO_MEMORY : AUDIO_LOAD_OK;
}
