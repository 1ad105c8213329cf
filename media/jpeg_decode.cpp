// libjpeg decompression into a bitmap. Between setjmp and the library
// calls only plain data lives on this frame (see jpeg_glue.h).
#include "media/jpeg_decode.h"

#include <cstring>

#include "media/bitmap.h"
#include "media/jpeg_glue.h"
#include "media/pixel_time_check.h"

namespace {

// The part after the jump point; every failure leaves through the trap or
// through the result.
int Decode(j_decompress_ptr info, BitmapClass* bitmap, FILE* stream, const uint8_t* tables, size_t tablesSize,
           const uint8_t* image, size_t imageSize, int keepNative, int wantAlpha, JpegMemorySource* source,
           JpegScanLimit* limit)
{
    jpeg_create_decompress(info);
    JpegScanLimitSet(info, limit);
    if (stream) {
        jpeg_stdio_src(info, stream);
    } else {
        if (tables && tables != image) {
            JpegMemorySourceSet(info, source, tables, tablesSize);
            jpeg_read_header(info, FALSE);
        }
        JpegMemorySourceSet(info, source, image, imageSize);
    }
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return MEDIA_READ_BAD_DATA;
    if (!bitmap->SizeAllowed(info->image_width, info->image_height)) return MEDIA_READ_BAD_DATA;
    info->out_color_space = JCS_RGB;
    info->quantize_colors = FALSE;
    jpeg_start_decompress(info);
    const uint32_t w = info->output_width, h = info->output_height;
    if (!bitmap->SizeAllowed(w, h) || info->output_components != 3) return MEDIA_READ_BAD_DATA;
    const int made = keepNative ? bitmap->Allocate(w, h, wantAlpha)
                                : bitmap->Create(w, h, nullptr, nullptr, wantAlpha, nullptr, nullptr);
    if (!made) return MEDIA_READ_NO_MEMORY;
    PixelTimeCheck time;
    while (info->output_scanline < h) {
        if (time.TimeUp(w)) return MEDIA_READ_TIME_UP;
        JSAMPROW row = bitmap->pixels + size_t(bitmap->pitch) * info->output_scanline;
        if (jpeg_read_scanlines(info, &row, 1) != 1) return MEDIA_READ_BAD_DATA;
    }
    jpeg_finish_decompress(info);
    return MEDIA_READ_OK;
}

}  // namespace

int JpegDecodeIntoBitmap(BitmapClass* bitmap, FILE* stream, const uint8_t* tables, size_t tablesSize,
                         const uint8_t* image, size_t imageSize, int keepNative, int wantAlpha)
{
    struct jpeg_decompress_struct info;
    JpegErrorTrap trap;
    JpegMemorySource source;
    JpegScanLimit limit;
    std::memset(&info, 0, sizeof info);
    info.err = JpegErrorTrapInit(&trap);
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return MEDIA_READ_BAD_DATA;
    }
    const int result =
        Decode(&info, bitmap, stream, tables, tablesSize, image, imageSize, keepNative, wantAlpha, &source, &limit);
    jpeg_destroy_decompress(&info);
    return result;
}
