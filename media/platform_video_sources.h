// The video sources over FFmpeg, by role:
// - AVIVideoSourceClass reads the first video stream of AVI files, frame by
//   frame at the stream's own constant rate: frame n starts at n times the
//   frame duration, and the frame at a millisecond is the last one that
//   starts before its end (so a frame starting at 33.4 ms is the one at
//   33 ms: times in whole milliseconds never miss a frame).
// - QTVideoSourceClass reads the first video stream of any file FFmpeg can
//   demux; its frames are the video's duration cut into equal parts at the
//   average rate, and the picture of a frame is the one showing at its time.
// Both keep the decoder single-threaded and bit-exact, and convert pictures
// to top-down RGB (libswscale, bit-exact). Times count from the first
// picture of the stream.
//
// Opening reads the stream's packets once (without decoding them) into an
// index of picture times and key pictures, so that the real length of a
// damaged or truncated file is known and a frame is found without reading
// the file again. A frame is decoded by going back to the key picture before
// it and decoding forward, unless the decoder already stands between that
// key picture and the frame: frames asked for in order are decoded in one
// pass. Whether a picture decodes is remembered, so the search for the end
// of the part that decodes costs at most one decode per picture. One lock
// guards the decoder, so one source may be used from several threads.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/mfile.h"
#include "media/ffmpeg_decoder.h"
#include "media/video_source.h"

struct SwsContext;

// One picture of the index: its presentation time in the stream's time
// base, whether it is a key picture, whether it decodes (-1 not known yet).
struct VideoIndexEntry {
    int64_t timestamp;
    int32_t key;
    int32_t decodes;
};

// What the two roles share.
class FFmpegVideoSourceClass : public VideoSourceClass {
public:
    FFmpegVideoSourceClass();
    ~FFmpegVideoSourceClass() override;

    int Open(const char16_t* path) override;
    void Close() override;
    BitmapClass* GetFrameBitmap(int64_t frame) override;
    BitmapClass* GetBitmapAtTime(int64_t ms) override;
    int CanDecodeAtTime(int64_t ms) override;
    int ContainsTime(int64_t ms) override;
    int HasSoundTrack() const override { return soundTrack; }
    int WorkSpent() const override { return decoder.OutOfWork(); }

    // Pictures in the index (after Open).
    uint32_t PictureCount() const { return pictures; }

protected:
    // The role's choices: whether it reads files of this demuxer; its
    // duration, frame rate and frame count from the index (0 when the
    // stream gives no usable rate).
    virtual int AcceptsFormat(const char* formatName) = 0;
    virtual int SetTiming() = 0;

    // Stream ticks (time base) from the first picture to the picture
    // showing at ms.
    virtual int64_t TicksAt(int64_t ms) { return TimestampOf(ms); }
    // The index entry of the picture showing at ms, -1 before the first
    // picture or outside the video.
    int32_t PictureAt(int64_t ms);
    // ms from the stream's first picture to a timestamp, and back (rounded
    // up, so that the time of a picture shows that picture).
    int64_t MsOf(int64_t timestamp) const;
    int64_t TimestampOf(int64_t ms) const;
    const VideoIndexEntry* Entry(uint32_t i) const;
    // The stated duration of the last picture's packet (time base), 0 none.
    int64_t LastPictureDuration() const { return lastDuration; }
    // The stream's time base as a fraction of a second.
    int64_t timeBaseNum;
    int64_t timeBaseDen;

private:
    // FFmpeg's functions, once a file was opened.
    const FFmpegFunctions* ff;
    // Reads the packets once into the index, then back to the start (the
    // file is opened again when it cannot seek). 1, 0.
    int BuildIndex(const char16_t* path);
    // Decodes picture p into `held` (under the lock). 1, 0.
    int DecodePicture(int32_t p);
    // Converts `held` into a new bitmap of the video's size.
    BitmapClass* HeldAsBitmap();
    // The index entry nearest to a decoded picture's timestamp.
    int32_t EntryOfTimestamp(int64_t timestamp) const;
    void ForgetPosition();

    std::mutex lock;
    FFmpegDecoder decoder;
    MFileClass index;  // VideoIndexEntry, in time order
    uint32_t pictures;
    int64_t firstTimestamp;
    int64_t lastDuration;
    AVFrame* held;        // the last picture the decoder gave
    int32_t heldPicture;  // its index entry; -1 none
    int32_t positioned;   // the decoder reads on from held (no seek needed)
    SwsContext* scaler;
    MFileClass rgb;  // converted rows of the video's size
    int32_t soundTrack;
};

class AVIVideoSourceClass : public FFmpegVideoSourceClass {
public:
    int64_t TimeToFrame(int64_t ms) override;
    int64_t FrameToTime(int64_t frame) override;

protected:
    // Stream ticks count frames.
    int64_t TicksAt(int64_t ms) override { return TimeToFrame(ms); }
    int AcceptsFormat(const char* formatName) override;
    int SetTiming() override;
};

class QTVideoSourceClass : public FFmpegVideoSourceClass {
public:
    int64_t TimeToFrame(int64_t ms) override;
    int64_t FrameToTime(int64_t frame) override;

protected:
    int AcceptsFormat(const char* formatName) override;
    int SetTiming() override;
};
