// MP3 files: an optional ID3v2 tag, then layer III frames. The first frame
// is the first header that the next frame confirms; the rest of the file
// is fed from there. A first frame that is an encoder's "Xing" or "Info"
// frame (no sound: the frame count, a table of contents and, from LAME and
// FFmpeg, the encoder's delay and padding) is left out, and its delay and
// padding say which decoded samples the sound plays.
#include "foundation/file_stream.h"
#include "media/audio.h"
#include "media/audio_internal.h"
#include "media/mp3_frame.h"

namespace {

constexpr uint32_t kMp3Piece = 8192;
constexpr uint32_t kScanWindow = 65536;
// The longest layer III frame (MPEG-1, 320 kbit/s at 32 kHz, padded).
constexpr uint32_t kLongestFrame = 1441;
// Samples every standard decoder gives before the first the encoder was fed
// (its filter banks), on top of the encoder's own delay.
constexpr uint32_t kMp3DecoderDelay = 529;

// What an encoder's first frame says.
struct InfoFrame {
    int found = 0;    // 1: a "Xing" or "Info" frame
    int gapless = 0;  // 1: it holds the encoder's delay and padding
    uint32_t delay = 0;
    uint32_t padding = 0;
};

uint32_t U32BE(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// Reads the frame of that length at the offset (whose header is its first
// four bytes) as an encoder's information frame.
InfoFrame ReadInfoFrame(FILE* file, uint64_t offset, uint32_t length)
{
    InfoFrame info;
    uint8_t frame[kLongestFrame];
    if (length < 4 || length > kLongestFrame || !AudioReadAt(file, offset, frame, length)) return info;
    const int mpeg1 = ((frame[1] >> 3) & 3) == 3;
    const int crc = (frame[1] & 1) == 0;
    const int mono = (frame[3] >> 6) == 3;
    // The tag stands after the side information, which is all zero in it.
    const uint32_t at = 4 + (crc ? 2 : 0) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (at + 8 > length) return info;
    const uint8_t* tag = frame + at;
    const int xing = tag[0] == 'X' && tag[1] == 'i' && tag[2] == 'n' && tag[3] == 'g';
    const int plain = tag[0] == 'I' && tag[1] == 'n' && tag[2] == 'f' && tag[3] == 'o';
    if (!xing && !plain) return info;
    info.found = 1;
    // Frame count, byte count, table of contents, quality: each when flagged.
    const uint32_t flags = U32BE(tag + 4);
    uint32_t extension =
        at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (extension + 24 > length) return info;
    const uint8_t* lame = frame + extension;
    // LAME's extension, also written by FFmpeg ("Lavf", "Lavc"): the delay
    // and padding are two 12-bit numbers at its byte 21.
    const int known = (lame[0] == 'L' && lame[1] == 'A' && lame[2] == 'M' && lame[3] == 'E') ||
                      (lame[0] == 'L' && lame[1] == 'a' && lame[2] == 'v' && (lame[3] == 'f' || lame[3] == 'c'));
    if (!known) return info;
    info.gapless = 1;
    info.delay = uint32_t(lame[21]) << 4 | lame[22] >> 4;
    info.padding = uint32_t(lame[22] & 0x0f) << 8 | lame[23];
    return info;
}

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
int FindFirstFrame(FILE* file, uint64_t start, uint64_t fileSize, uint64_t* frameOffset, Mp3FrameHeader* header)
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
    if (SetFormat(AUDIO_ENCODING_MP3, header.sampleRate, 16, header.channels) != 0) return AUDIO_LOAD_UNSUPPORTED;

    const InfoFrame info = ReadInfoFrame(file, first, header.length);
    if (info.found) first += header.length;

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
        if (n < int64_t(kMp3Piece)) break;
    }
    // Decoded, the sound starts after the encoder's delay and the decoder's,
    // and its last padding samples (less the decoder's delay) are not its
    // own. A tag that claims more than the frames hold is not believed.
    if (info.gapless) {
        const uint32_t lead = info.delay + kMp3DecoderDelay;
        const uint32_t trail = info.padding > kMp3DecoderDelay ? info.padding - kMp3DecoderDelay : 0;
        if (uint64_t(lead) + trail < uint64_t(static_cast<uint32_t>(totalSamples))) {
            leadSamples = lead;
            trailSamples = trail;
        }
    }
    return AUDIO_LOAD_OK;
}
