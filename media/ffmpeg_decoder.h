// FFmpegDecoder: one stream of a local media file through FFmpeg's
// libraries (libavformat to demux, libavcodec to decode). It is the one
// place that talks to FFmpeg; the audio sources (and video sources) sit on
// it. A decoder opens a file, picks the first stream of a kind, and then
// reads forward: whole packets as stored, or decoded frames. A seek goes
// back to the last key point at or before a time; the caller decodes
// forward from there to the exact sample or picture.
//
// Every decoder owns its contexts and runs single-threaded. Only local
// files are opened: a path never selects another protocol (network,
// pipes, sub-files), not even inside a playlist. FFmpeg is loaded with the
// first file (media/ffmpeg_library.h), its own messages silenced.
//
// FFmpeg reads the file through the decoder's own input, which counts the
// work done on it from the open on: every byte read, every read and seek
// of the input and every seek asked for. That work is bounded by the
// file's size (kWorkPerByte units a byte, plus kWorkSlack); a file whose
// tables or timestamps send the demuxer over the same bytes again and
// again runs out of it, and then nothing more is read or sought
// (OutOfWork) until the next open. The files a demuxer opens beside it (a
// playlist's parts) are read the same way, local files only, and spend
// the same work; a demuxer that would open them past that input (a concat
// list's parts) opens none.
#pragma once

#include <cstdint>
#include <cstdio>

#include "media/ffmpeg_library.h"

// Why Open failed.
enum FFmpegOpenFailure : int {
    FFMPEG_OPEN_NONE = 0,
    FFMPEG_OPEN_UNREADABLE = 1,   // the file cannot be opened or read
    FFMPEG_OPEN_UNSUPPORTED = 2,  // no known format, no such stream, no decoder, no FFmpeg
    FFMPEG_OPEN_NO_MEMORY = 3,
};

class FFmpegDecoder {
public:
    FFmpegDecoder();
    ~FFmpegDecoder();
    FFmpegDecoder(const FFmpegDecoder&) = delete;
    FFmpegDecoder& operator=(const FFmpegDecoder&) = delete;

    // Opens the file and picks its first stream of the type. withDecoder 0
    // opens no decoder (packets only). 1, or 0 with Failure() telling why.
    // A video stream is never a still attached to the file (cover art).
    int Open(const char16_t* path, AVMediaType type, int withDecoder);
    // Pictures larger than this many pixels are refused by the decoder
    // opened next (0: the library's own limit).
    void SetMaxPixels(int64_t pixels) { maxPixels = pixels; }
    void Close();
    int IsOpen() const { return format != nullptr; }
    int Failure() const { return failure; }

    // The demuxer's short name ("wav", "avi", "mov,mp4,m4a,3gp,3g2,mj2", ...).
    const char* FormatName() const;
    AVFormatContext* Format() const { return format; }
    AVStream* Stream() const { return stream; }
    // Null without a decoder.
    AVCodecContext* Codec() const { return codec; }

    // Goes to the last key point at or before the timestamp (in the
    // stream's time base) and forgets what the decoder held. 1, 0.
    int SeekBackward(int64_t timestamp);
    // The next packet of the stream: 1 (valid until the next call), 0 at the
    // end, -1 on a read error.
    int NextPacket(AVPacket** out);
    // The next decoded frame: 1 (valid until the next call), 0 at the end,
    // -1 on an error. Packets the decoder refuses as broken are skipped.
    int NextFrame(AVFrame** out);
    // 1 once a packet was read since the file was opened or sought.
    int HasRead() const { return hasRead; }
    // 1 when a walk read more packets than the file has bytes (its tables
    // name the same bytes again and again): NextPacket and NextFrame then
    // fail until the next seek or open.
    int OverBudget() const { return overBudget; }
    // 1 once the work of the file (see above) is spent.
    int OutOfWork() const { return workLeft < 0; }
    // FFmpeg's functions while a file is open.
    const FFmpegFunctions* Functions() const { return ff; }

    // The work a file may cost: this many units a byte of it, and these
    // on top (the probing of a small file reads it many times over); a
    // read or seek of the input costs kCallWork more than the bytes it
    // reads, a seek asked for (SeekBackward) kSeekWork.
    static constexpr int64_t kWorkPerByte = 64;
    static constexpr int64_t kWorkSlack = int64_t(4) << 20;
    static constexpr int64_t kCallWork = 4096;
    static constexpr int64_t kSeekWork = 16384;

private:
    // One file FFmpeg reads: the one opened, or one a demuxer opens beside
    // it (a playlist's parts), all of them spending the decoder's work.
    struct InputFile {
        FFmpegDecoder* owner;
        FILE* file;
        int64_t size;
    };
    static int ReadInput(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekInput(void* opaque, int64_t offset, int whence);
    static int OpenNested(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                          AVDictionary** options);
    static int CloseNested(AVFormatContext* context, AVIOContext* pb);
    // FFmpeg's reading context over the file, or null.
    AVIOContext* MakeInputContext(InputFile* input);
    void FreeInputContext(AVIOContext** context);
    // Spends work: 1 while some is left, else 0 (and for good).
    int Spend(int64_t units);
    void CloseInput();

    const FFmpegFunctions* ff;
    AVFormatContext* format;
    AVStream* stream;
    AVCodecContext* codec;
    AVPacket* packet;
    AVFrame* frame;
    int draining;
    int hasRead;
    int failure;
    int64_t maxPixels;
    // Packets a walk from the open or a seek may read: every packet takes
    // at least a byte of the file, so a file names no more than its length
    // (and a few the demuxer makes up).
    int64_t packetBudget;
    int64_t packetsRead;
    int overBudget;
    // The file as FFmpeg reads it.
    InputFile input;
    AVIOContext* avio;
    int64_t workLeft;  // below 0: spent
};
