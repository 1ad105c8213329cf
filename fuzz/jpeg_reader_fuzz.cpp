// Fuzzes the JPEG reader (probe, load, decode, Flash encoding; see
// fuzz_image.h) and the same bytes kept as stored JPEG data: the marker
// walk, the split into tables and image, decoding from memory.
//
// Input: the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_image.h"
#include "media/jpeg_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunImage(data, size, &BitmapClass::LoadJpeg);
    if (size > fuzz::kMaxImageInput) return 0;
    MFileClass tables, image;
    fuzz::Check(SplitJpegStream(data, uint32_t(size), &tables, &image) == 1);
    BitmapClass stored;
    stored.SetPixelLimit(fuzz::kFuzzPixelLimit);
    if (stored.SetNativeJpeg(data, uint32_t(size), 255, 0, data, uint32_t(size), nullptr, 0) == MEDIA_READ_OK) {
        fuzz::Check(stored.nativeType == BITMAP_NATIVE_JPEG && stored.jpegTablesQuality <= 200);
        fuzz::CheckWhole(stored);
        fuzz::Encode(stored);
    }
    return 0;
}
