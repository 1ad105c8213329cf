// Fuzzes the GIF reader: the first frame as an image (probe, load, decode,
// Flash encoding; see fuzz_image.h), then every frame scanned, decoded and
// composed as the animated-GIF source does.
//
// Input: the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_image.h"
#include "media/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunImage(data, size, &BitmapClass::LoadGif);
    if (size > fuzz::kMaxImageInput) return 0;
    GifReaderClass reader;
    reader.SetPixelLimit(fuzz::kFuzzPixelLimit);
    if (reader.Open(fuzz::WriteImage(data, size).c_str()) != GIF_OK) return 0;
    if (reader.ScanFrames(64) != GIF_OK) return 0;
    // A large screen costs a canvas per frame: compose only small ones.
    const bool compose = uint32_t(reader.screenWidth) * reader.screenHeight <= 65536;
    for (uint32_t i = 0; i < reader.FrameCount(); ++i) {
        reader.DecodeFrame(i);
        if (!compose) continue;
        BitmapClass* frame = reader.GetFrameBitmap(i, -1);
        if (frame) fuzz::Check(frame->width == reader.screenWidth && frame->height == reader.screenHeight);
    }
    return 0;
}
