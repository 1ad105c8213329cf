// Fuzzes stored bitmap data as an imported Flash movie hands it over: Flash
// lossless data (format, size and alpha from the first bytes) and JPEG data
// as two streams (tables and image, cut at a point the input chooses), each
// decoded and encoded again.
//
// Input: format byte (3, 4 or 5 after % 3 + 3; bit 7 alpha), width and
// height (one byte each, + 1), palette size (one byte, + 1), the cut (two
// bytes, little-endian), then the data.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6 || size > fuzz::kMaxImageInput) return 0;
    const uint32_t format = data[0] % 3 + 3, alpha = data[0] >> 7;
    const uint32_t width = data[1] + 1u, height = data[2] + 1u, colors = data[3] + 1u;
    const uint32_t cut = data[4] | (uint32_t(data[5]) << 8);
    data += 6;
    size -= 6;
    {
        BitmapClass lossless;
        if (lossless.SetNativeZlib(width, height, alpha, format, colors, data, uint32_t(size)) == MEDIA_READ_OK) {
            fuzz::CheckWhole(lossless);
            fuzz::Encode(lossless);
        }
    }
    const uint32_t at = size ? cut % uint32_t(size) : 0;
    BitmapClass jpeg;
    jpeg.SetPixelLimit(fuzz::kFuzzPixelLimit);
    if (jpeg.SetNativeJpeg(data, at, 255, 1, data + at, uint32_t(size - at), nullptr, 0) == MEDIA_READ_OK) {
        fuzz::CheckWhole(jpeg);
        fuzz::Encode(jpeg);
    }
    return 0;
}
