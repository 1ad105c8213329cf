// libjpeg decompression into a bitmap. Between setjmp and the library
// calls only plain data lives on this frame (see jpeg_glue.h).
#include "media/jpeg_decode.h"

#include <cstring>

#include "media/bitmap.h"
#include "media/jpeg_glue.h"
#include "media/pixel_time_check.h"

namespace {

// One row of CMYK samples as R, G, B. Adobe's files (those with its
// marker, which every CMYK and YCCK JPEG in practice has) store the inks
// inverted: a sample is 255 minus the ink, so the colour is sample x K / 255;
// a file without the marker stores the inks as they are.
void CmykRowToRgb(const JSAMPLE* cmyk, uint8_t* rgb, uint32_t width, bool inverted)
{
    for (uint32_t i = 0; i < width; ++i, cmyk += 4, rgb += 3) {
        const uint32_t k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = uint8_t((v * k + 127u) / 255u);
        }
    }
}

// Where the decoded rows go: the bitmap's pixel store, made once the size
// is known, or the caller's sink.
struct RowTarget {
    BitmapClass* bitmap;
    int keepNative;
    int wantAlpha;
    JpegRowSink* sink;
};

// The row buffer of row y of a w x h picture; null when it cannot be made.
uint8_t* TargetRow(j_decompress_ptr info, RowTarget* target, uint32_t y, uint32_t w, uint32_t h)
{
    if (target->sink) return target->sink->row(target->sink->context, info, y, w, h);
    BitmapClass* bitmap = target->bitmap;
    if (y == 0) {
        const int made = target->keepNative
                             ? bitmap->Allocate(w, h, target->wantAlpha)
                             : bitmap->Create(w, h, nullptr, nullptr, target->wantAlpha, nullptr, nullptr);
        if (!made) return nullptr;
    }
    return bitmap->pixels + size_t(bitmap->pitch) * y;
}

// The part after the jump point; every failure leaves through the trap or
// through the result.
int Decode(j_decompress_ptr info, const BitmapClass* limits, FILE* stream, const uint8_t* tables, size_t tablesSize,
           const uint8_t* image, size_t imageSize, RowTarget* target, JpegMemorySource* source, JpegScanLimit* limit)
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
    if (!limits->SizeAllowed(info->image_width, info->image_height)) return MEDIA_READ_BAD_DATA;
    // Four-component files (CMYK, or YCCK the library turns into CMYK) come
    // out as CMYK and are converted here; the library makes RGB of the rest.
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    info->quantize_colors = FALSE;
    jpeg_start_decompress(info);
    const uint32_t w = info->output_width, h = info->output_height;
    if (!limits->SizeAllowed(w, h) || info->output_components != (cmyk ? 4 : 3)) return MEDIA_READ_BAD_DATA;
    // The CMYK row lives in the library's pool, freed with the decompressor
    // on every way out.
    JSAMPARRAY inks =
        cmyk ? (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, JDIMENSION(w) * 4, 1)
             : nullptr;
    const bool inverted = info->saw_Adobe_marker != 0;
    PixelTimeCheck time;
    while (info->output_scanline < h) {
        const uint32_t y = info->output_scanline;
        uint8_t* to = TargetRow(info, target, y, w, h);
        if (!to) return MEDIA_READ_NO_MEMORY;
        if (time.TimeUp(w)) return MEDIA_READ_TIME_UP;
        JSAMPROW row = inks ? inks[0] : to;
        if (jpeg_read_scanlines(info, &row, 1) != 1) return MEDIA_READ_BAD_DATA;
        if (inks) CmykRowToRgb(inks[0], to, w, inverted);
        if (target->sink && !target->sink->done(target->sink->context, y)) return MEDIA_READ_BAD_DATA;
    }
    jpeg_finish_decompress(info);
    return MEDIA_READ_OK;
}

int DecodeTo(const BitmapClass* limits, FILE* stream, const uint8_t* tables, size_t tablesSize, const uint8_t* image,
             size_t imageSize, RowTarget* target)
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
    const int result = Decode(&info, limits, stream, tables, tablesSize, image, imageSize, target, &source, &limit);
    jpeg_destroy_decompress(&info);
    return result;
}

}  // namespace

int JpegDecodeIntoBitmap(BitmapClass* bitmap, FILE* stream, const uint8_t* tables, size_t tablesSize,
                         const uint8_t* image, size_t imageSize, int keepNative, int wantAlpha)
{
    RowTarget target{bitmap, keepNative, wantAlpha, nullptr};
    return DecodeTo(bitmap, stream, tables, tablesSize, image, imageSize, &target);
}

int JpegDecodeRows(const BitmapClass* limits, const uint8_t* tables, size_t tablesSize, const uint8_t* image,
                   size_t imageSize, JpegRowSink* sink)
{
    RowTarget target{nullptr, 0, 0, sink};
    return DecodeTo(limits, nullptr, tables, tablesSize, image, imageSize, &target);
}
