// The audio of Flash video files: the audio tags' data in the format of the
// first audio tag (PCM, MP3 or Nellymoser); every other tag is skipped.
#include "foundation/byte_order.h"
#include "foundation/file_stream.h"
#include "media/audio.h"
#include "media/audio_internal.h"

namespace {

constexpr uint32_t kFlvAudioTag = 8;
constexpr uint8_t kFlvHasAudio = 0x04;
constexpr uint32_t kFlvRates[4] = {5512, 11025, 22050, 44100};

}  // namespace

int AudioClass::LoadFlv(FILE* file)
{
    uint8_t header[5];
    if (!AudioReadAt(file, 4, header, sizeof header)) return AUDIO_LOAD_BAD_DATA;
    if (!(header[0] & kFlvHasAudio)) return AUDIO_LOAD_NO_AUDIO;
    // After the header comes the size of the (absent) tag before the first.
    const uint64_t first = uint64_t(llReadU32BE(header + 1)) + 4;
    // The audio takes at most the file's size: one block for it.
    if (llFileSeek(file, 0, 2) != 1) return AUDIO_LOAD_BAD_DATA;
    const int64_t fileSize = llFileTell(file);
    if (fileSize > 0 && fileSize < int64_t(0xffffffffu)) samples.mreserve(static_cast<uint32_t>(fileSize));
    if (llFileSeek(file, static_cast<int64_t>(first), 0) != 1) return AUDIO_LOAD_BAD_DATA;

    int haveFormat = 0;
    for (;;) {
        uint8_t tag[11];
        const int64_t got = llFileReadAll(file, tag, sizeof tag);
        if (got == 0) return AUDIO_LOAD_OK;  // the end, at a tag boundary
        if (got != int64_t(sizeof tag)) return AUDIO_LOAD_BAD_DATA;
        const uint32_t size = AudioU24BE(tag + 1);
        if (tag[0] != kFlvAudioTag || size == 0) {
            if (llFileSeek(file, int64_t(size) + 4, 1) != 1) return AUDIO_LOAD_BAD_DATA;
            continue;
        }
        uint8_t flags;
        if (llFileReadByte(file, &flags) != 1) return AUDIO_LOAD_BAD_DATA;
        if (!haveFormat) {
            uint32_t encoding;
            switch (flags >> 4) {
            case 0: encoding = AUDIO_ENCODING_RAW; break;
            case 2: encoding = AUDIO_ENCODING_MP3; break;
            case 6: encoding = AUDIO_ENCODING_NELLYMOSER; break;
            default: return AUDIO_LOAD_UNSUPPORTED;
            }
            const uint32_t bits = (flags & 2) ? 16 : 8;
            if (SetFormat(encoding, kFlvRates[(flags >> 2) & 3], bits, (flags & 1) + 1) != 0)
                return AUDIO_LOAD_UNSUPPORTED;
            haveFormat = 1;
        }
        const uint32_t data = size - 1;
        uint8_t* at = ReserveFeed(data);
        if (!at) return AUDIO_LOAD_NO_MEMORY;
        if (data && llFileReadAll(file, at, data) != int64_t(data)) return AUDIO_LOAD_BAD_DATA;
        const int fed = FeedPending(data);
        if (fed == AUDIO_LOAD_NO_MEMORY) return AUDIO_LOAD_NO_MEMORY;
        if (fed < 0) return AUDIO_LOAD_UNSUPPORTED;
        if (llFileSeek(file, 4, 1) != 1) return AUDIO_LOAD_BAD_DATA;
    }
}
