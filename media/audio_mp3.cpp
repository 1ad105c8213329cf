// MP3 files: an optional ID3v2 tag, then layer III frames. The first frame
// is the first header that the next frame confirms; the rest of the file
// is fed from there.
#include "foundation/file_stream.h"
#include "media/audio.h"
#include "media/audio_internal.h"
#include "media/mp3_frame.h"

namespace {

constexpr uint32_t kMp3Piece = 8192;
constexpr uint32_t kScanWindow = 65536;

// 1 when a frame or an ID3v2 tag starts at the offset, or the file ends
// exactly there.
int ConfirmsFrame(FILE* file, uint64_t offset, uint64_t fileSize)
{
    if (offset == fileSize) return 1;
    uint8_t next[3];
    if (offset + 2 <= fileSize && AudioReadAt(file, offset, next, 2) && Mp3HasSync(next)) return 1;
    return offset + 3 <= fileSize && AudioReadAt(file, offset, next, 3) && Mp3IsId3(next);
}

// Finds the first confirmed frame at or after start: 1 and its offset and
// header; -3 when a confirmed frame has a form a movie cannot carry, or
// when no frame was found but some header of such a form was; -2 when
// nothing like a frame was found.
int FindFirstFrame(FILE* file, uint64_t start, uint64_t fileSize, uint64_t* frameOffset,
                   Mp3FrameHeader* header)
{
    uint8_t window[kScanWindow];
    uint64_t windowStart = 0;
    uint32_t windowSize = 0;
    int refused = 0;
    for (uint64_t at = start; at + 4 <= fileSize; ++at) {
        if (at < windowStart || at + 4 > windowStart + windowSize) {
            const uint64_t left = fileSize - at;
            windowSize = left < kScanWindow ? static_cast<uint32_t>(left) : kScanWindow;
            windowStart = at;
            if (!AudioReadAt(file, windowStart, window, windowSize)) return -2;
        }
        const uint8_t* p = window + (at - windowStart);
        if (!Mp3HasSync(p)) continue;
        const int parsed = Mp3ParseHeader(p, header);
        if (parsed == -3) refused = 1;
        if (!header->length || !ConfirmsFrame(file, at + header->length, fileSize)) continue;
        if (parsed < 0) return parsed;
        *frameOffset = at;
        return 1;
    }
    return refused ? -3 : -2;
}

}  // namespace

int AudioClass::LoadMp3(FILE* file)
{
    if (llFileSeek(file, 0, 2) != 1) return AUDIO_LOAD_BAD_DATA;
    const int64_t size = llFileTell(file);
    if (size < 0) return AUDIO_LOAD_BAD_DATA;
    const uint64_t fileSize = static_cast<uint64_t>(size);

    uint8_t head[10];
    if (!AudioReadAt(file, 0, head, 4)) return AUDIO_LOAD_BAD_DATA;
    uint64_t start = 0;
    if (Mp3IsId3(head)) {
        if (!AudioReadAt(file, 0, head, 10)) return AUDIO_LOAD_BAD_DATA;
        start = Mp3Id3Length(head);
    }
    uint64_t first = 0;
    Mp3FrameHeader header;
    const int found = FindFirstFrame(file, start, fileSize, &first, &header);
    if (found < 0) return found;
    if (SetFormat(AUDIO_ENCODING_MP3, header.sampleRate, 16, header.channels) != 0)
        return AUDIO_LOAD_UNSUPPORTED;

    // The frames take at most the rest of the file: one block for them, not
    // a chain of ever larger copies.
    if (fileSize - first < 0xffffffffu) samples.mreserve(static_cast<uint32_t>(fileSize - first));
    if (llFileSeek(file, static_cast<int64_t>(first), 0) != 1) return AUDIO_LOAD_BAD_DATA;
    uint8_t piece[kMp3Piece];
    for (;;) {
        const int64_t n = llFileReadAll(file, piece, kMp3Piece);
        if (n < 0) return AUDIO_LOAD_BAD_DATA;
        if (n > 0) {
            const int fed = Feed(piece, static_cast<uint32_t>(n), -1);
            if (fed == AUDIO_LOAD_NO_MEMORY) return AUDIO_LOAD_NO_MEMORY;
            if (fed < 0) return AUDIO_LOAD_BAD_DATA;
        }
        if (n < int64_t(kMp3Piece)) return AUDIO_LOAD_OK;
    }
}
