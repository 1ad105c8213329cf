// libjpeg compression. Between setjmp and the library calls only plain data
// lives on these frames (see jpeg_glue.h).
#include "media/jpeg_encode.h"

#include <cstring>

#include "foundation/mfile.h"
#include "media/jpeg_glue.h"
#include "media/pixel_time_check.h"

namespace {

int Encode(j_compress_ptr info, JpegDestination* destination, const uint8_t* firstRow, uint32_t rowStride,
           uint32_t w, uint32_t h, int ycbcr, int quality, MFileClass* tablesOut, MFileClass* imageOut)
{
    jpeg_create_compress(info);
    info->image_width = w;
    info->image_height = h;
    info->input_components = 3;
    info->in_color_space = ycbcr ? JCS_YCbCr : JCS_RGB;
    jpeg_set_defaults(info);
    info->smoothing_factor = 0;
    jpeg_set_quality(info, quality, TRUE);
    if (tablesOut) {
        tablesOut->mclear();
        JpegDestinationSetup(info, destination, tablesOut);
        jpeg_write_tables(info);
        if (destination->failed) return 0;
    } else {
        jpeg_suppress_tables(info, TRUE);
    }
    if (!imageOut) return 1;
    imageOut->mclear();
    JpegDestinationSetup(info, destination, imageOut);
    jpeg_start_compress(info, FALSE);
    PixelTimeCheck time;
    for (uint32_t row = 0; row < h; ++row) {
        if (time.TimeUp(w)) return 0;
        JSAMPROW line = const_cast<JSAMPROW>(firstRow + size_t(rowStride) * row);
        if (jpeg_write_scanlines(info, &line, 1) != 1) return 0;
    }
    jpeg_finish_compress(info);
    return destination->failed ? 0 : 1;
}

}  // namespace

int JpegEncodeRows(const uint8_t* firstRow, uint32_t rowStride, uint32_t w, uint32_t h, int ycbcr, int quality,
                   MFileClass* tablesOut, MFileClass* imageOut)
{
    if (!firstRow || !w || !h) return 0;
    struct jpeg_compress_struct info;
    JpegErrorTrap trap;
    JpegDestination destination;
    std::memset(&info, 0, sizeof info);
    std::memset(&destination, 0, sizeof destination);
    info.err = JpegErrorTrapInit(&trap);
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&info);
        return 0;
    }
    const int result = Encode(&info, &destination, firstRow, rowStride, w, h, ycbcr, quality, tablesOut, imageOut);
    jpeg_destroy_compress(&info);
    return result;
}
