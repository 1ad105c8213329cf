#include "media/ffmpeg_decoder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/platform_path.h"
#include "foundation/text_encoding.h"

namespace {

// Broken packets in a row after which a stream counts as unreadable (a
// demuxer that fails without moving on must not hold the reader forever).
constexpr int kMaxBrokenInARow = 64;
// Packets a walk may read beyond one for every byte of the file.
constexpr int64_t kPacketSlack = 4096;
// The buffer through which FFmpeg reads the input.
constexpr int kInputBufferBytes = 32768;

}  // namespace

FFmpegDecoder::FFmpegDecoder()
    : ff(nullptr),
      format(nullptr),
      stream(nullptr),
      codec(nullptr),
      packet(nullptr),
      frame(nullptr),
      draining(0),
      hasRead(0),
      failure(FFMPEG_OPEN_NONE),
      maxPixels(0),
      packetBudget(kPacketSlack),
      packetsRead(0),
      overBudget(0),
      input{nullptr, nullptr, 0},
      avio(nullptr),
      workLeft(0)
{
}

FFmpegDecoder::~FFmpegDecoder() { Close(); }

void FFmpegDecoder::Close()
{
    if (ff) {
        ff->avcodec_free_context(&codec);
        if (format) ff->avformat_close_input(&format);
        ff->av_packet_free(&packet);
        ff->av_frame_free(&frame);
    }
    CloseInput();
    format = nullptr;
    stream = nullptr;
    draining = 0;
    hasRead = 0;
    packetsRead = 0;
    overBudget = 0;
}

AVIOContext* FFmpegDecoder::MakeInputContext(InputFile* file)
{
    uint8_t* buffer = static_cast<uint8_t*>(ff->av_malloc(kInputBufferBytes));
    AVIOContext* context =
        buffer ? ff->avio_alloc_context(buffer, kInputBufferBytes, 0, file, ReadInput, nullptr, SeekInput) : nullptr;
    if (!context) ff->av_free(buffer);
    return context;
}

void FFmpegDecoder::FreeInputContext(AVIOContext** context)
{
    if (!*context) return;
    // FFmpeg may have put a buffer of its own in place of the first.
    ff->av_freep(&(*context)->buffer);
    ff->avio_context_free(context);
}

void FFmpegDecoder::CloseInput()
{
    if (avio) FreeInputContext(&avio);
    avio = nullptr;
    if (input.file) llFileClose(input.file);
    input.file = nullptr;
}

int FFmpegDecoder::Spend(int64_t units)
{
    if (workLeft < 0) return 0;
    workLeft -= units;
    return workLeft >= 0 ? 1 : 0;
}

int FFmpegDecoder::ReadInput(void* opaque, uint8_t* buffer, int size)
{
    InputFile* in = static_cast<InputFile*>(opaque);
    if (size <= 0) return 0;
    if (!in->owner->Spend(kCallWork)) return AVERROR_EXIT;
    ssize_t got;
    do {
        got = read(fileno(in->file), buffer, size_t(size));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    // What was read is delivered; the next call finds the work spent.
    in->owner->Spend(got);
    return int(got);
}

int64_t FFmpegDecoder::SeekInput(void* opaque, int64_t offset, int whence)
{
    InputFile* in = static_cast<InputFile*>(opaque);
    if (whence & AVSEEK_SIZE) return in->size;
    if (!in->owner->Spend(kCallWork)) return AVERROR_EXIT;
    const off_t at = lseek(fileno(in->file), off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(EIO) : int64_t(at);
}

int FFmpegDecoder::OpenNested(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                              AVDictionary** /*options*/)
{
    FFmpegDecoder* self = static_cast<FFmpegDecoder*>(context->opaque);
    if (!self || !url || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
    // A local file only: "file:" and a path, or a path without a protocol.
    const char* path = std::strncmp(url, "file:", 5) == 0 ? url + 5 : url;
    const char* colon = std::strchr(path, ':');
    const char* slash = std::strchr(path, '/');
    if (!*path || (colon && (!slash || colon < slash))) return AVERROR(EPERM);
    if (!self->Spend(kCallWork)) return AVERROR_EXIT;
    char16_t* wide = llStrDupWU8(path);
    FILE* file = wide ? llFileOpenInputW(wide, UINT64_MAX, nullptr) : nullptr;
    llMemFree(wide);
    if (!file) return AVERROR(ENOENT);
    InputFile* in = new (std::nothrow) InputFile{self, file, llFileLength(file)};
    AVIOContext* opened = in ? self->MakeInputContext(in) : nullptr;
    if (!opened) {
        delete in;
        llFileClose(file);
        return AVERROR(ENOMEM);
    }
    *pb = opened;
    return 0;
}

int FFmpegDecoder::CloseNested(AVFormatContext* context, AVIOContext* pb)
{
    FFmpegDecoder* self = static_cast<FFmpegDecoder*>(context->opaque);
    if (!pb || !self) return 0;
    InputFile* in = static_cast<InputFile*>(pb->opaque);
    self->FreeInputContext(&pb);
    if (in) {
        llFileClose(in->file);
        delete in;
    }
    return 0;
}

int FFmpegDecoder::Open(const char16_t* path, AVMediaType type, int withDecoder)
{
    Close();
    failure = FFMPEG_OPEN_UNREADABLE;
    char local[kPlatformPathMax];
    if (!path || !llPlatformPathU8(path, local, sizeof local)) return 0;
    // The file FFmpeg reads is the one opened here: a regular file (never
    // a FIFO or device waited on), whose size bounds the work.
    input.owner = this;
    input.file = llFileOpenInputW(path, UINT64_MAX, nullptr);
    if (!input.file) return 0;
    const int64_t length = llFileLength(input.file);
    input.size = length > 0 ? length : 0;
    packetBudget = input.size + kPacketSlack;
    workLeft = input.size * kWorkPerByte + kWorkSlack;

    failure = FFMPEG_OPEN_UNSUPPORTED;
    ff = FFmpegLibrary();
    if (!ff) {
        CloseInput();
        return 0;
    }
    failure = FFMPEG_OPEN_NO_MEMORY;
    packet = ff->av_packet_alloc();
    frame = ff->av_frame_alloc();
    avio = MakeInputContext(&input);
    format = avio ? ff->avformat_alloc_context() : nullptr;
    if (!packet || !frame || !format) {
        Close();
        return 0;
    }
    format->pb = avio;
    // What a demuxer opens beside the file comes through the same input.
    format->opaque = this;
    format->io_open = OpenNested;
    format->io_close2 = CloseNested;
    // The name names the file for the demuxer (a reference beside it), and
    // "file:" keeps a name such as "concat:..." a file name. The whitelist
    // names no protocol: a demuxer that opens files on its own instead of
    // through io_open (the parts of an "ffconcat" list) opens none, so
    // nothing is read past the input, and no FIFO is waited on.
    const std::string url = std::string("file:") + local;
    AVDictionary* options = nullptr;
    ff->av_dict_set(&options, "protocol_whitelist", "", 0);
    failure = FFMPEG_OPEN_UNSUPPORTED;
    const int opened = ff->avformat_open_input(&format, url.c_str(), nullptr, &options);
    ff->av_dict_free(&options);
    if (opened < 0) {
        // The context was freed by the failed open; the input is still ours.
        format = nullptr;
        if (opened == AVERROR(EIO)) failure = FFMPEG_OPEN_UNREADABLE;
        Close();
        return 0;
    }

    // Pictures stored in decoding order without their own times (AVI)
    // get them from the stream.
    if (type == AVMEDIA_TYPE_VIDEO) format->flags |= AVFMT_FLAG_GENPTS;

    // Probing decodes a little of every stream: single-threaded too.
    const unsigned streams = format->nb_streams;
    AVDictionary** perStream =
        streams ? static_cast<AVDictionary**>(ff->av_calloc(streams, sizeof(AVDictionary*))) : nullptr;
    if (streams && !perStream) {
        failure = FFMPEG_OPEN_NO_MEMORY;
        Close();
        return 0;
    }
    for (unsigned i = 0; i < streams; ++i) {
        ff->av_dict_set(&perStream[i], "threads", "1", 0);
        if (maxPixels > 0) ff->av_dict_set_int(&perStream[i], "max_pixels", maxPixels, 0);
    }
    const int found = ff->avformat_find_stream_info(format, perStream);
    for (unsigned i = 0; i < streams; ++i) ff->av_dict_free(&perStream[i]);
    ff->av_free(perStream);
    if (found < 0) {
        Close();
        return 0;
    }

    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* candidate = format->streams[i];
        const bool still = (candidate->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (!stream && candidate->codecpar->codec_type == type && !(type == AVMEDIA_TYPE_VIDEO && still))
            stream = candidate;
        else
            candidate->discard = AVDISCARD_ALL;
    }
    if (!stream) {
        Close();
        return 0;
    }
    if (withDecoder) {
        const AVCodec* decoder = ff->avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) {
            Close();
            return 0;
        }
        codec = ff->avcodec_alloc_context3(decoder);
        if (!codec) {
            failure = FFMPEG_OPEN_NO_MEMORY;
            Close();
            return 0;
        }
        if (ff->avcodec_parameters_to_context(codec, stream->codecpar) < 0) {
            Close();
            return 0;
        }
        codec->thread_count = 1;
        codec->pkt_timebase = stream->time_base;
        if (type == AVMEDIA_TYPE_VIDEO) {
            // Pictures decoded alike on every machine.
            codec->flags |= AV_CODEC_FLAG_BITEXACT;
            if (maxPixels > 0) codec->max_pixels = maxPixels;
        }
        if (ff->avcodec_open2(codec, decoder, nullptr) < 0) {
            Close();
            return 0;
        }
    }
    failure = FFMPEG_OPEN_NONE;
    return 1;
}

const char* FFmpegDecoder::FormatName() const
{
    return format && format->iformat && format->iformat->name ? format->iformat->name : "";
}

int FFmpegDecoder::SeekBackward(int64_t timestamp)
{
    if (!format || !stream || !Spend(kSeekWork)) return 0;
    int result = ff->av_seek_frame(format, stream->index, timestamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0) result = ff->avformat_seek_file(format, stream->index, INT64_MIN, timestamp, timestamp, 0);
    if (result < 0) return 0;
    if (codec) ff->avcodec_flush_buffers(codec);
    draining = 0;
    hasRead = 0;
    packetsRead = 0;
    overBudget = 0;
    return 1;
}

int FFmpegDecoder::NextPacket(AVPacket** out)
{
    if (!format || !stream) return -1;
    int broken = 0;
    for (;;) {
        ff->av_packet_unref(packet);
        if (overBudget || ++packetsRead > packetBudget) {
            overBudget = 1;
            return -1;
        }
        if (OutOfWork()) return -1;
        const int result = ff->av_read_frame(format, packet);
        if (result == AVERROR_EOF) return 0;
        if (result == AVERROR_INVALIDDATA && ++broken < kMaxBrokenInARow) continue;
        if (result < 0) return -1;
        if (packet->stream_index != stream->index) continue;
        hasRead = 1;
        *out = packet;
        return 1;
    }
}

int FFmpegDecoder::NextFrame(AVFrame** out)
{
    if (!codec) return -1;
    int broken = 0;
    for (;;) {
        const int received = ff->avcodec_receive_frame(codec, frame);
        if (received == 0) {
            *out = frame;
            return 1;
        }
        if (received == AVERROR_EOF) return 0;
        if (received != AVERROR(EAGAIN)) {
            if (received == AVERROR_INVALIDDATA && ++broken < kMaxBrokenInARow) continue;
            return -1;
        }
        if (draining) return 0;
        AVPacket* next = nullptr;
        const int read = NextPacket(&next);
        if (read < 0) return -1;
        if (read == 0) {
            // The end of the file: what the decoder still holds comes out.
            draining = 1;
            if (ff->avcodec_send_packet(codec, nullptr) < 0) return 0;
            continue;
        }
        // An empty packet (a repeated picture in AVI files) holds nothing
        // to decode, and sent on it would end the stream.
        if (next->size <= 0) {
            ff->av_packet_unref(next);
            continue;
        }
        const int sent = ff->avcodec_send_packet(codec, next);
        ff->av_packet_unref(next);
        if (sent == AVERROR_INVALIDDATA) {
            if (++broken < kMaxBrokenInARow) continue;
            return -1;
        }
        if (sent < 0) return -1;
        broken = 0;
    }
}
