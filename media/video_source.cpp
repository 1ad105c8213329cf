// The video sources' shared part: the size from frame 0, the search for the
// end of the part that decodes and the cut of duration and frame count.
#include "media/video_source.h"

#include <memory>

#include "media/bitmap.h"

VideoSourceClass::VideoSourceClass() : pixelLimit(0) { ResetFields(); }

VideoSourceClass::~VideoSourceClass() = default;

void VideoSourceClass::ResetFields()
{
    width = height = 0;
    frameCount = 0;
    duration = 0;
    frameRate = 0.0;
    msPerFrame = 0;
    reserved = 0;
}

int VideoSourceClass::GetSize(uint32_t* outWidth, uint32_t* outHeight)
{
    uint32_t w = width, h = height;
    if (!w || !h) {
        std::unique_ptr<BitmapClass> first(GetFrameBitmap(0));
        if (!first) return 0;
        w = first->width;
        h = first->height;
    }
    if (outWidth) *outWidth = w;
    if (outHeight) *outHeight = h;
    return w && h ? 1 : 0;
}

uint32_t VideoSourceClass::FindDecodableEnd(uint32_t durationMs)
{
    const int64_t d = durationMs;
    // Back from the end in half seconds to a time whose frame decodes.
    int64_t b = d;
    while (b >= 2 && !WorkSpent() && !CanDecodeAtTime(b - 1)) b -= 500;
    if (b == d) return durationMs;
    // Forward in steps of 40 ms while frames decode, then back one
    // millisecond at a time to the last time that decodes.
    int64_t i = b < 2 ? 1 : b;
    while (i < d && CanDecodeAtTime(i)) i += 40;
    i -= 1;
    while (i > 0 && !WorkSpent() && !CanDecodeAtTime(i)) i -= 1;
    // The start of the last frame that decodes.
    int64_t n = TimeToFrame(i);
    for (; n >= 0 && !WorkSpent(); --n) {
        i = FrameToTime(n);
        if (CanDecodeAtTime(i)) break;
    }
    if (n < 0) i = FrameToTime(0);
    const int64_t end = i + 1;
    if (end <= 0) return 0;
    return end > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(end);
}

int VideoSourceClass::CutToDecodableEnd()
{
    const uint32_t end = FindDecodableEnd(duration);
    if (end == 0) return 0;
    if (end == duration) return 1;
    // Nothing decodes, not even the first frame: there is no video.
    if (!CanDecodeAtTime(FrameToTime(0))) return 0;
    // The frames that start before the end: counted with the conversions of
    // the duration found at the open, before it changes.
    const int64_t last = TimeToFrame(int64_t(end) - 1);
    const uint64_t count = last < 0 ? 0 : uint64_t(last) + 1;
    duration = end;
    if (count < frameCount) frameCount = uint32_t(count);
    return frameCount > 0 ? 1 : 0;
}

int64_t VideoSourceClass::TimeToFrameChecked(int64_t ms) { return TimeToFrame(ms); }

int64_t VideoSourceClass::FrameToTimeChecked(int64_t frame) { return FrameToTime(frame); }

void VideoSourceClass::GetInfo(uint32_t* frames, uint32_t* durationMs, double* rate) const
{
    if (frames) *frames = frameCount;
    if (durationMs) *durationMs = duration;
    if (rate) *rate = frameRate;
}
