// Fuzzes the video sources: whatever a file holds, opening it in any role
// gives an answer, the size and timing of an open source agree with each
// other, frames come back as bitmaps of the video's size or not at all, and
// nothing crashes, hangs or leaks in our code.
//
// Input: the first byte picks the source (0 AVI, 1 QuickTime, 2 animated
// GIF, by its value modulo 3); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/fuzz_text.h"
#include "media/bitmap.h"
#include "media/gif_video_source.h"
#include "media/platform_video_sources.h"

namespace {

using fuzz::Check;

// Small pictures only: a few bytes may state a huge size.
constexpr uint32_t kPixelLimit = 1 << 16;

void CheckFrame(VideoSourceClass& source, BitmapClass* bitmap)
{
    std::unique_ptr<BitmapClass> held(bitmap);
    if (!held) return;
    Check(held->width == source.width && held->height == source.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::u16string path = fuzz::WriteInputFile("/tmp/korvanix-video-fuzz-XXXXXX", data + 1, size - 1);
    if (path.empty()) return 0;

    std::unique_ptr<VideoSourceClass> source;
    switch (data[0] % 3) {
    case 0: source.reset(new AVIVideoSourceClass()); break;
    case 1: source.reset(new QTVideoSourceClass()); break;
    default: source.reset(new GifVideoSourceClass()); break;
    }
    source->SetPixelLimit(kPixelLimit);
    if (!source->Open(path.c_str())) {
        Check(source->frameCount == 0 && source->duration == 0);
        return 0;
    }
    uint32_t frames = 0, duration = 0, w = 0, h = 0;
    double rate = 0;
    source->GetInfo(&frames, &duration, &rate);
    Check(duration > 0 && rate > 0);
    Check(source->GetSize(&w, &h) == 1 && w > 0 && h > 0 && uint64_t(w) * h <= kPixelLimit);

    // The first and last frames, a few times in between, backwards too, and
    // times outside the video.
    CheckFrame(*source, source->GetFrameBitmap(0));
    if (frames) CheckFrame(*source, source->GetFrameBitmap(int64_t(frames) - 1));
    for (int k = 4; k >= 0; --k) CheckFrame(*source, source->GetBitmapAtTime(int64_t(duration) * k / 5));
    Check(source->GetBitmapAtTime(-1) == nullptr);
    Check(source->GetBitmapAtTime(int64_t(duration) + 1) == nullptr);
    source->Close();
    Check(source->frameCount == 0 && source->duration == 0);
    return 0;
}
