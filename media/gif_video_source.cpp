// The animated-GIF video source.
#include "media/gif_video_source.h"

#include <new>

#include "media/bitmap.h"

GifVideoSourceClass::GifVideoSourceClass() = default;

GifVideoSourceClass::~GifVideoSourceClass() { Close(); }

void GifVideoSourceClass::Close()
{
    reader.Close();
    ResetFields();
}

int GifVideoSourceClass::Open(const char16_t* path)
{
    Close();
    reader.SetPixelLimit(pixelLimit);
    if (reader.Open(path) != GIF_OK || reader.ScanFrames(UINT32_MAX) != GIF_OK || reader.FrameCount() == 0) {
        Close();
        return 0;
    }
    // The frames are composed onto the logical screen: it must be a picture
    // a bitmap may be.
    BitmapClass probe;
    probe.SetPixelLimit(pixelLimit);
    if (!reader.screenWidth || !reader.screenHeight || !probe.SizeAllowed(reader.screenWidth, reader.screenHeight)) {
        Close();
        return 0;
    }
    const uint32_t count = reader.FrameCount();
    uint32_t shortest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = reader.Frame(i)->duration;
        if (d && (!shortest || d < shortest)) shortest = d;
    }
    const GifFrameRecord* last = reader.Frame(count - 1);
    const uint64_t end = uint64_t(last->startTime) + last->duration;
    if (!shortest || end == 0 || end > UINT32_MAX) {
        Close();
        return 0;
    }
    width = reader.screenWidth;
    height = reader.screenHeight;
    frameCount = count;
    duration = uint32_t(end);
    msPerFrame = shortest;
    frameRate = 1000.0 / double(shortest);
    return 1;
}

int GifVideoSourceClass::GetSize(uint32_t* outWidth, uint32_t* outHeight)
{
    if (outWidth) *outWidth = reader.screenWidth;
    if (outHeight) *outHeight = reader.screenHeight;
    return reader.screenWidth && reader.screenHeight ? 1 : 0;
}

int64_t GifVideoSourceClass::TimeToFrame(int64_t ms)
{
    return duration ? int64_t(double(ms) / double(duration) * double(frameCount)) : 0;
}

int64_t GifVideoSourceClass::FrameToTime(int64_t frame)
{
    return frameCount ? int64_t(double(frame) / double(frameCount) * double(duration)) : 0;
}

int64_t GifVideoSourceClass::TimeToFrameChecked(int64_t ms)
{
    if (ms > int64_t(duration)) return -1;
    const uint32_t count = reader.FrameCount();
    if (!count) return 0;
    // The frames lie back to back in time order.
    uint32_t low = 0, high = count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const GifFrameRecord* f = reader.Frame(middle);
        if (int64_t(f->startTime) + int64_t(f->duration) > ms)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int64_t GifVideoSourceClass::FrameToTimeChecked(int64_t frame)
{
    if (frame < 0 || frame >= int64_t(reader.FrameCount())) return -1;
    return reader.Frame(uint32_t(frame))->startTime;
}

BitmapClass* GifVideoSourceClass::GetBitmapAtTime(int64_t ms)
{
    // Before the start there is no picture (the conversion alone would
    // give the first frame).
    if (ms < 0) return nullptr;
    const int64_t frame = TimeToFrameChecked(ms);
    if (frame < 0 || frame >= int64_t(reader.FrameCount())) return nullptr;
    // The frames between the last one asked for and this one are let go of
    // as the walk passes them (a movie frame may pass over many).
    BitmapClass* composed = reader.GetFrameBitmap(uint32_t(frame), -1, false);
    if (!composed) return nullptr;
    // The caller's copy: the reader's composition is the canvas of the next
    // frame and stays as it is.
    BitmapClass* copy = new (std::nothrow) BitmapClass();
    if (!copy || !composed->CopyTo(copy)) {
        delete copy;
        return nullptr;
    }
    if (frame >= 1) reader.ReleaseComposedBefore(uint32_t(frame - 1));
    return copy;
}

BitmapClass* GifVideoSourceClass::GetFrameBitmap(int64_t frame)
{
    if (frame < 0 || frame >= int64_t(frameCount)) return nullptr;
    return GetBitmapAtTime(FrameToTimeChecked(frame));
}

int GifVideoSourceClass::CanDecodeAtTime(int64_t ms) { return ms >= 0 && ms <= int64_t(duration) ? 1 : 0; }

int GifVideoSourceClass::ContainsTime(int64_t ms) { return ms >= 0 && ms < int64_t(duration) ? 1 : 0; }
