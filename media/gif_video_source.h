// GifVideoSourceClass: the frames of an animated GIF file as a video, over
// the GIF reader. The frame rate comes from the shortest frame (a delay of 0
// shows a frame for 20 s, a frame without a control 100 ms); the picture at a time is the frame showing then,
// composed onto the logical screen. Frames are asked for in time order by
// the <Video> tag: only the compositions the next frames build on are kept.
#pragma once

#include <cstdint>

#include "media/gif_reader.h"
#include "media/video_source.h"

class GifVideoSourceClass : public VideoSourceClass {
public:
    GifVideoSourceClass();
    ~GifVideoSourceClass() override;

    // The logical screen's size.
    int GetSize(uint32_t* outWidth, uint32_t* outHeight) override;
    int64_t TimeToFrame(int64_t ms) override;
    int64_t FrameToTime(int64_t frame) override;
    // -1 past the duration, 0 without frames, else the first frame that is
    // still showing at the time.
    int64_t TimeToFrameChecked(int64_t ms) override;
    // The frame's start, -1 outside the video.
    int64_t FrameToTimeChecked(int64_t frame) override;
    int Open(const char16_t* path) override;
    void Close() override;
    BitmapClass* GetFrameBitmap(int64_t frame) override;
    BitmapClass* GetBitmapAtTime(int64_t ms) override;
    int CanDecodeAtTime(int64_t ms) override;
    int ContainsTime(int64_t ms) override;

    GifReaderClass reader;
};
