// The video sources' part over FFmpeg, and the two roles.
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/string_functions.h"
#include "media/bitmap.h"
#include "media/platform_video_sources.h"

namespace {

// Pictures an index keeps at the most (16 bytes each): what lies beyond is
// not part of the video.
constexpr uint32_t kMaxPictures = 1u << 20;
// Rows of converted pictures are this many bytes apart at the least, as the
// scaler's wide stores want.
constexpr uint32_t kRowAlign = 32;

// Bit-exact conversion: the same pixels on every machine.
constexpr int kScaleFlags = SWS_BICUBIC | SWS_BITEXACT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

// a * b / c rounded down or up, for c > 0 (0 otherwise), without overflow
// on the way.
int64_t Rescale(int64_t a, int64_t b, int64_t c, bool up)
{
    if (c <= 0) return 0;
    const __int128 product = __int128(a) * b;
    __int128 q = product / c;
    const __int128 r = product % c;
    if (r != 0 && ((r > 0) == up)) q += up ? 1 : -1;
    if (q > INT64_MAX) return INT64_MAX;
    if (q < INT64_MIN) return INT64_MIN;
    return int64_t(q);
}

uint32_t ClampToU32(int64_t value)
{
    if (value <= 0) return 0;
    return value >= int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(value);
}

}  // namespace

FFmpegVideoSourceClass::FFmpegVideoSourceClass()
    : timeBaseNum(0),
      timeBaseDen(1),
      ff(nullptr),
      index(4096, 65536, 2.0f),
      pictures(0),
      firstTimestamp(0),
      lastDuration(0),
      held(nullptr),
      heldPicture(-1),
      positioned(0),
      scaler(nullptr),
      rgb(65536, 65536, 1.0f),
      soundTrack(0)
{
}

FFmpegVideoSourceClass::~FFmpegVideoSourceClass() { Close(); }

void FFmpegVideoSourceClass::Close()
{
    std::lock_guard<std::mutex> guard(lock);
    decoder.Close();
    if (ff) {
        ff->av_frame_free(&held);
        ff->sws_freeContext(scaler);
    }
    held = nullptr;
    scaler = nullptr;
    index.mfree();
    index.minit();
    rgb.mfree();
    rgb.minit();
    pictures = 0;
    firstTimestamp = 0;
    heldPicture = -1;
    positioned = 0;
    soundTrack = 0;
    timeBaseNum = 0;
    timeBaseDen = 1;
    ResetFields();
}

const VideoIndexEntry* FFmpegVideoSourceClass::Entry(uint32_t i) const
{
    return i < pictures ? reinterpret_cast<const VideoIndexEntry*>(index.mgetstartpointer()) + i : nullptr;
}

int FFmpegVideoSourceClass::Open(const char16_t* path)
{
    Close();
    decoder.SetMaxPixels(pixelLimit ? pixelLimit : kDefaultImagePixelLimit);
    if (!decoder.Open(path, AVMEDIA_TYPE_VIDEO, 1)) return 0;
    ff = decoder.Functions();
    if (!AcceptsFormat(decoder.FormatName())) {
        Close();
        return 0;
    }
    const AVStream* stream = decoder.Stream();
    timeBaseNum = stream->time_base.num;
    timeBaseDen = stream->time_base.den;
    if (timeBaseNum <= 0 || timeBaseDen <= 0) {
        Close();
        return 0;
    }
    // A stated size must be one a bitmap may have; an unstated one comes
    // from the first picture.
    BitmapClass probe;
    probe.SetPixelLimit(pixelLimit);
    const int w = stream->codecpar->width, h = stream->codecpar->height;
    if (w < 0 || h < 0 || ((w || h) && !probe.SizeAllowed(uint32_t(w), uint32_t(h)))) {
        Close();
        return 0;
    }
    for (unsigned i = 0; i < decoder.Format()->nb_streams; ++i)
        if (decoder.Format()->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) soundTrack = 1;

    held = ff->av_frame_alloc();
    if (!held || !BuildIndex(path) || !SetTiming()) {
        Close();
        return 0;
    }
    // A file that spent its work before its end was found is refused.
    if (!CutToDecodableEnd() || decoder.OutOfWork()) {
        Close();
        return 0;
    }
    width = uint32_t(w);
    height = uint32_t(h);
    if (!width || !height) {
        uint32_t sw = 0, sh = 0;
        if (!GetSize(&sw, &sh)) {
            Close();
            return 0;
        }
        width = sw;
        height = sh;
    }
    return 1;
}

int FFmpegVideoSourceClass::BuildIndex(const char16_t* path)
{
    // Every packet of the stream once, without decoding: its time, whether
    // it is a key picture. Empty packets (a repeated picture) add nothing.
    int64_t lastTimestamp = INT64_MIN;
    lastDuration = 0;
    AVPacket* packet = nullptr;
    uint32_t read = 0;
    while (read < kMaxPictures && decoder.NextPacket(&packet) == 1) {
        if (packet->size <= 0) continue;
        const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (stamp == AV_NOPTS_VALUE) continue;
        const VideoIndexEntry entry = {stamp, (packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0, -1};
        if (index.mwrite(&entry, sizeof entry) != sizeof entry) return 0;
        ++read;
        if (stamp >= lastTimestamp) {
            lastTimestamp = stamp;
            lastDuration = packet->duration > 0 ? packet->duration : 0;
        }
    }
    // A file whose tables name far more packets than it has bytes is
    // refused as soon as that shows, not walked to the end of its claim.
    if (!read || decoder.OverBudget() || decoder.OutOfWork()) return 0;
    VideoIndexEntry* entries = reinterpret_cast<VideoIndexEntry*>(index.mgetstartpointer());
    std::stable_sort(entries, entries + read,
                     [](const VideoIndexEntry& a, const VideoIndexEntry& b) { return a.timestamp < b.timestamp; });
    // One entry per time (a key picture among equals makes it a key), then
    // each entry holds the entry of the key picture at or before it.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < read; ++i) {
        if (kept && entries[kept - 1].timestamp == entries[i].timestamp) {
            entries[kept - 1].key |= entries[i].key;
            continue;
        }
        entries[kept++] = entries[i];
    }
    int32_t key = 0;
    for (uint32_t i = 0; i < kept; ++i) {
        if (entries[i].key) key = int32_t(i);
        entries[i].key = key;
    }
    pictures = kept;
    firstTimestamp = entries[0].timestamp;
    // Back to the start; a file that cannot seek is opened again.
    if (!decoder.SeekBackward(firstTimestamp) && !decoder.Open(path, AVMEDIA_TYPE_VIDEO, 1)) return 0;
    heldPicture = -1;
    positioned = 1;
    return 1;
}

int64_t FFmpegVideoSourceClass::MsOf(int64_t timestamp) const
{
    return Rescale(timestamp, timeBaseNum * 1000, timeBaseDen, false);
}

int64_t FFmpegVideoSourceClass::TimestampOf(int64_t ms) const
{
    return Rescale(ms, timeBaseDen, timeBaseNum * 1000, false);
}

int32_t FFmpegVideoSourceClass::PictureAt(int64_t ms)
{
    if (ms < 0 || !pictures) return -1;
    const int64_t target = firstTimestamp + TicksAt(ms);
    const VideoIndexEntry* entries = Entry(0);
    // The last picture whose time is at or before the target.
    const VideoIndexEntry* after =
        std::upper_bound(entries, entries + pictures, target,
                         [](int64_t value, const VideoIndexEntry& e) { return value < e.timestamp; });
    return int32_t(after - entries) - 1;
}

int32_t FFmpegVideoSourceClass::EntryOfTimestamp(int64_t timestamp) const
{
    const VideoIndexEntry* entries = Entry(0);
    const VideoIndexEntry* at =
        std::lower_bound(entries, entries + pictures, timestamp,
                         [](const VideoIndexEntry& e, int64_t value) { return e.timestamp < value; });
    const int32_t i = int32_t(at - entries);
    if (i >= int32_t(pictures)) return int32_t(pictures) - 1;
    if (i == 0 || at->timestamp == timestamp) return i;
    // The nearer of the two neighbours.
    const uint64_t below = uint64_t(timestamp) - uint64_t(entries[i - 1].timestamp);
    const uint64_t above = uint64_t(at->timestamp) - uint64_t(timestamp);
    return below <= above ? i - 1 : i;
}

void FFmpegVideoSourceClass::ForgetPosition() { positioned = 0; }

int FFmpegVideoSourceClass::DecodePicture(int32_t p)
{
    VideoIndexEntry* entry = const_cast<VideoIndexEntry*>(Entry(uint32_t(p)));
    if (!entry || entry->decodes == 0) return 0;
    if (heldPicture == p) return 1;
    // Decoding on reaches the picture when the decoder stands after the key
    // picture before it; otherwise it goes back to that key picture.
    const int32_t key = entry->key;
    if (!(positioned && heldPicture < p && heldPicture >= key - 1)) {
        heldPicture = -1;
        positioned = decoder.SeekBackward(Entry(uint32_t(key))->timestamp);
        if (!positioned) return 0;
    }
    for (;;) {
        if (heldPicture == p) {
            entry->decodes = 1;
            return 1;
        }
        if (heldPicture > p) {
            // The decoder went past it: the picture's data does not decode.
            entry->decodes = 0;
            return 0;
        }
        AVFrame* frame = nullptr;
        const int got = decoder.NextFrame(&frame);
        if (got <= 0) {
            ForgetPosition();
            entry->decodes = 0;
            return 0;
        }
        int64_t stamp = frame->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE) stamp = frame->pts;
        const int32_t q =
            stamp != AV_NOPTS_VALUE ? EntryOfTimestamp(stamp) : std::min(heldPicture + 1, int32_t(pictures) - 1);
        ff->av_frame_unref(held);
        ff->av_frame_move_ref(held, frame);
        heldPicture = q < 0 ? 0 : q;
        const_cast<VideoIndexEntry*>(Entry(uint32_t(heldPicture)))->decodes = 1;
    }
}

BitmapClass* FFmpegVideoSourceClass::HeldAsBitmap()
{
    if (held->width <= 0 || held->height <= 0 || held->format < 0) return nullptr;
    const uint32_t w = width ? width : uint32_t(held->width);
    const uint32_t h = height ? height : uint32_t(held->height);
    BitmapClass* bitmap = new (std::nothrow) BitmapClass();
    if (!bitmap) return nullptr;
    bitmap->SetPixelLimit(pixelLimit);
    if (!bitmap->SizeAllowed(w, h)) {
        delete bitmap;
        return nullptr;
    }
    scaler = ff->sws_getCachedContext(scaler, held->width, held->height, AVPixelFormat(held->format), int(w), int(h),
                                      AV_PIX_FMT_RGB24, kScaleFlags, nullptr, nullptr, nullptr);
    const uint64_t stride = (uint64_t(w) * 3 + kRowAlign - 1) / kRowAlign * kRowAlign;
    const uint64_t bytes = stride * h + kRowAlign;
    if (!scaler || bytes > UINT32_MAX || !rgb.mreserve(uint32_t(bytes))) {
        delete bitmap;
        return nullptr;
    }
    uint8_t* rows[4] = {rgb.mgetstartpointer(), nullptr, nullptr, nullptr};
    int strides[4] = {int(stride), 0, 0, 0};
    if (ff->sws_scale(scaler, held->data, held->linesize, 0, held->height, rows, strides) <= 0 ||
        !bitmap->CreateFromRows(w, h, uint32_t(stride), rows[0], 0, 0)) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

BitmapClass* FFmpegVideoSourceClass::GetBitmapAtTime(int64_t ms)
{
    std::lock_guard<std::mutex> guard(lock);
    if (ms < 0 || ms >= int64_t(duration) || TimeToFrame(ms) >= int64_t(frameCount)) return nullptr;
    const int32_t p = PictureAt(ms);
    if (p < 0 || !DecodePicture(p)) return nullptr;
    return HeldAsBitmap();
}

BitmapClass* FFmpegVideoSourceClass::GetFrameBitmap(int64_t frame)
{
    if (frame < 0 || frame >= int64_t(frameCount)) return nullptr;
    return GetBitmapAtTime(FrameToTime(frame));
}

int FFmpegVideoSourceClass::CanDecodeAtTime(int64_t ms)
{
    std::lock_guard<std::mutex> guard(lock);
    if (ms < 0 || ms >= int64_t(duration) || TimeToFrame(ms) >= int64_t(frameCount)) return 0;
    const int32_t p = PictureAt(ms);
    return p >= 0 && DecodePicture(p) ? 1 : 0;
}

int FFmpegVideoSourceClass::ContainsTime(int64_t ms) { return ms >= 0 && ms < int64_t(duration) ? 1 : 0; }

// --- the AVI role ---------------------------------------------------------------------
// The stream's time base is its frame duration (scale / rate): picture
// timestamps count frames.

int AVIVideoSourceClass::AcceptsFormat(const char* formatName) { return llStrCmpA(formatName, "avi"); }

int AVIVideoSourceClass::SetTiming()
{
    const int64_t perFrame = timeBaseNum * 1000 / timeBaseDen;
    if (perFrame <= 0 || perFrame > int64_t(UINT32_MAX)) return 0;
    msPerFrame = uint32_t(perFrame);
    frameRate = 1000.0 / double(msPerFrame);
    const VideoIndexEntry* last = Entry(PictureCount() - 1);
    // Every frame of the stream from the first picture to the last, so
    // that a picture missing in between shows the one before it; as many as
    // fit in a 32-bit duration.
    const uint64_t span = uint64_t(last->timestamp) - uint64_t(Entry(0)->timestamp);
    const int64_t most = TimeToFrame(int64_t(UINT32_MAX) - 1);
    const uint64_t count = std::min<uint64_t>(span + 1, uint64_t(most > 0 ? most : 1));
    frameCount = uint32_t(count);
    duration = ClampToU32(FrameToTime(int64_t(count)));
    return duration > 0 ? 1 : 0;
}

int64_t AVIVideoSourceClass::TimeToFrame(int64_t ms)
{
    // The last frame whose start lies before ms + 1.
    return Rescale(ms + 1, timeBaseDen, timeBaseNum * 1000, true) - 1;
}

int64_t AVIVideoSourceClass::FrameToTime(int64_t frame)
{
    return Rescale(frame, timeBaseNum * 1000, timeBaseDen, false);
}

// --- the QuickTime role -----------------------------------------------------------------
// The duration runs from the first picture to the end of the last; the
// frames cut it into equal parts at the average rate.

int QTVideoSourceClass::AcceptsFormat(const char*) { return 1; }

int QTVideoSourceClass::SetTiming()
{
    const uint32_t n = PictureCount();
    const int64_t first = Entry(0)->timestamp, last = Entry(n - 1)->timestamp;
    // How long the last picture shows: its packet's duration, else the
    // spacing of the pictures, else 40 ms.
    int64_t lastShows = LastPictureDuration();
    if (lastShows <= 0 && n >= 2) lastShows = (last - first) / int64_t(n - 1);
    if (lastShows <= 0) lastShows = TimestampOf(40);
    if (lastShows <= 0) lastShows = 1;
    const int64_t total = MsOf(last - first + lastShows);
    if (total <= 0 || total > int64_t(UINT32_MAX)) return 0;
    const double rate = double(n) * 1000.0 / double(total);
    const double perFrame = 1000.0 / rate;
    if (!(rate > 0) || !(perFrame >= 1.0) || perFrame > double(UINT32_MAX)) return 0;
    duration = uint32_t(total);
    frameRate = rate;
    msPerFrame = uint32_t(perFrame);
    frameCount = duration / msPerFrame;
    return frameCount > 0 ? 1 : 0;
}

int64_t QTVideoSourceClass::TimeToFrame(int64_t ms)
{
    if (!duration) return 0;
    return Rescale(ms, frameCount, duration, false);
}

int64_t QTVideoSourceClass::FrameToTime(int64_t frame)
{
    if (!frameCount) return 0;
    return Rescale(frame, duration, frameCount, true);
}
