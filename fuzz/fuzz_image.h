// Shared road of the image reader targets: the input is written to a file
// of its own (the readers take paths), probed, loaded by the format's own
// loader and through the dispatch, decoded and encoded for Flash the way
// the writer does. Pictures are held to a small pixel limit so that a
// run stays fast; what a reader accepts must then be whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/mfile.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/fuzz_text.h"
#include "media/bitmap.h"

namespace fuzz {

constexpr size_t kMaxImageInput = 65536;
constexpr uint32_t kFuzzPixelLimit = 1u << 16;

// The input's file: one per process, in the temporary directory, removed at exit.
inline std::u16string WriteImage(const uint8_t* data, size_t size)
{
    const std::u16string path = WriteInputFile("/tmp/korvanix-image-fuzz-XXXXXX", data, size);
    if (path.empty()) std::abort();
    return path;
}

// What a loaded bitmap must hold.
inline void CheckWhole(BitmapClass& bitmap)
{
    Check(bitmap.width >= 1 && bitmap.height >= 1 && bitmap.SizeAllowed(bitmap.width, bitmap.height));
    if (bitmap.EnsurePixels() != MEDIA_READ_OK) return;
    Check(bitmap.pixels != nullptr);
    uint32_t sum = 0;  // every pixel readable (ASan sees a short store)
    for (uint32_t y = 0; y < bitmap.height; ++y)
        sum += bitmap.pixels[size_t(bitmap.pitch) * y + 3 * (bitmap.width - 1) + 2];
    if (bitmap.alphaPlane) sum += bitmap.alphaPlane[size_t(bitmap.width) * bitmap.height - 1];
    (void)sum;
}

// Encodes as the writer does, allowing stored data to pass.
inline void Encode(BitmapClass& bitmap)
{
    bitmap.settings.encodeFlags = IMAGE_ENCODE_JPEG | IMAGE_ENCODE_ZLIB | IMAGE_ENCODE_NATIVE;
    MFileClass tables, image, data;
    uint32_t format = 0, paletteSize = 0;
    const int withAlpha = bitmap.hasAlphaPlane;
    const int passLossless =
        bitmap.CanPassNative(BITMAP_NATIVE_ZLIB, withAlpha) || bitmap.CanPassNative(BITMAP_NATIVE_BITMAP8, withAlpha);
    if (withAlpha)
        bitmap.EncodeLosslessAlphaImage(&data, 1, &format, &paletteSize, passLossless);
    else
        bitmap.EncodeLosslessImage(&data, 1, &format, &paletteSize, passLossless);
    bitmap.EncodeJpegImage(&tables, &image, 50, bitmap.CanPassNative(BITMAP_NATIVE_JPEG, withAlpha));
}

// The whole road for one input; load is the format's own loader.
inline void RunImage(const uint8_t* data, size_t size, int (BitmapClass::*load)(const char16_t*))
{
    if (size > kMaxImageInput) return;
    const std::u16string path = WriteImage(data, size);
    uint32_t width = 0, height = 0;
    const int probed =
        ProbeImageFile(path.c_str(), &width, &height, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (probed == MEDIA_READ_OK)
        Check(width >= 1 && width <= kBitmapMaxSide && height >= 1 && height <= kBitmapMaxSide);
    {
        BitmapClass direct;
        direct.SetPixelLimit(kFuzzPixelLimit);
        if ((direct.*load)(path.c_str()) == MEDIA_READ_OK) {
            CheckWhole(direct);
            Encode(direct);
        }
    }
    BitmapClass remote;
    remote.SetPixelLimit(kFuzzPixelLimit);
    if (remote.Load(path.c_str(), 0) == MEDIA_READ_OK) {
        remote.settings.fxGrayScale = 1;
        remote.settings.fxResizeWidth = 3;
        if (remote.Prepare() >= 0 && remote.pixels) CheckWhole(remote);
        Encode(remote);
    }
}

}  // namespace fuzz
