// VideoSourceClass: a reader of the frames of one video file as bitmaps, by
// frame index or by time in milliseconds from the video's start, with the
// video's size, frame count, duration and frame rate. The <Video> tag
// (media/video_import.h) is its user.
//
// Three kinds: the AVI and QuickTime roles over FFmpeg
// (media/platform_video_sources.h) and animated GIF files over the GIF
// reader (media/gif_video_source.h). Every bitmap a source returns is new and
// belongs to the caller.
//
// Open, then any number of size, information, conversion and frame calls,
// then Close (or destruction, which closes). Open on an open source closes it
// first; a failed Open leaves the source closed.
#pragma once

#include <cstdint>

class BitmapClass;

class VideoSourceClass {
public:
    VideoSourceClass();
    // Slot 0.
    virtual ~VideoSourceClass();
    VideoSourceClass(const VideoSourceClass&) = delete;
    VideoSourceClass& operator=(const VideoSourceClass&) = delete;

    // Slot 1: the stored size when both sides are known, else the size of the
    // bitmap of frame 0 (not stored). 1, or 0 when neither is there.
    virtual int GetSize(uint32_t* outWidth, uint32_t* outHeight);
    // Slot 2: the end (ms) of the part of the video whose frames decode,
    // searched from the end of the given duration: just after the start of
    // the last frame that decodes (the time of frame 0 plus 1 when none
    // does); the duration itself when its last millisecond decodes.
    virtual uint32_t FindDecodableEnd(uint32_t durationMs);
    // Slots 3 and 4: conversions between ms and frame indices.
    virtual int64_t TimeToFrame(int64_t ms) = 0;
    virtual int64_t FrameToTime(int64_t frame) = 0;
    // Slots 5 and 6: the same, -1 outside the video (by default no check).
    virtual int64_t TimeToFrameChecked(int64_t ms);
    virtual int64_t FrameToTimeChecked(int64_t frame);
    // Slot 7: 1, or 0 (closed).
    virtual int Open(const char16_t* path) = 0;
    // Slot 8: releases everything Open made; the fields go back to 0.
    virtual void Close() = 0;
    // Slots 9 and 10: a new bitmap of the frame, or null for a frame outside
    // the video, one that does not decode, or when memory runs out.
    virtual BitmapClass* GetFrameBitmap(int64_t frame) = 0;
    virtual BitmapClass* GetBitmapAtTime(int64_t ms) = 0;
    // Slot 11: 1 when the frame at that time decodes (it is not kept).
    virtual int CanDecodeAtTime(int64_t ms) = 0;
    // Slot 14: 1 when the time lies inside the video.
    virtual int ContainsTime(int64_t ms) = 0;

    // Any output may be null.
    void GetInfo(uint32_t* frames, uint32_t* durationMs, double* rate) const;
    // Frames larger than this many pixels are refused (0: the bitmap
    // default); set before Open.
    void SetPixelLimit(uint32_t limit) { pixelLimit = limit; }
    // 1 when the file holds a sound track beside the frames (known after a
    // successful Open).
    virtual int HasSoundTrack() const { return 0; }
    // 1 once the source may read no more of its file (its work is spent):
    // every frame fails from then on, and the search for the decodable end
    // stops.
    virtual int WorkSpent() const { return 0; }

    // --- fields, in order ----------------------------------------------------
    uint32_t width;  // pixels; 0 until known
    uint32_t height;
    uint32_t frameCount;
    uint32_t duration;  // ms
    double frameRate;   // frames per second
    uint32_t msPerFrame;
    uint32_t reserved;
    uint32_t pixelLimit;

protected:
    // After the opens have their duration and frame count: the end of the
    // part that decodes replaces the duration when it differs, and the
    // frame count is cut to the frames that start before that end. 0 when
    // the end comes out as 0 (the open fails).
    int CutToDecodableEnd();
    // The fields back to 0 (the pixel limit stays).
    void ResetFields();
};
