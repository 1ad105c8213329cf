// libjpeg compression. Between setjmp and the library calls only plain data
// lives on these frames (see jpeg_glue.h).
#include "media/jpeg_encode.h"

#include <cstring>

#include "foundation/mfile.h"
#include "media/bitmap.h"
#include "media/jpeg_decode.h"
#include "media/jpeg_glue.h"
#include "media/pixel_time_check.h"

namespace {

// Sets up the compressor and writes the tables stream (when asked for);
// with an image output, starts the image stream. 1, or 0 when an output
// could not grow.
int Begin(j_compress_ptr info, JpegDestination* destination, uint32_t w, uint32_t h, int ycbcr, int quality,
          MFileClass* tablesOut, MFileClass* imageOut)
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
    return 1;
}

int Encode(j_compress_ptr info, JpegDestination* destination, const uint8_t* firstRow, uint32_t rowStride, uint32_t w,
           uint32_t h, int ycbcr, int quality, MFileClass* tablesOut, MFileClass* imageOut)
{
    if (!Begin(info, destination, w, h, ycbcr, quality, tablesOut, imageOut)) return 0;
    if (!imageOut) return 1;
    PixelTimeCheck time;
    for (uint32_t row = 0; row < h; ++row) {
        if (time.TimeUp(w)) return 0;
        JSAMPROW line = const_cast<JSAMPROW>(firstRow + size_t(rowStride) * row);
        if (jpeg_write_scanlines(info, &line, 1) != 1) return 0;
    }
    jpeg_finish_compress(info);
    return destination->failed ? 0 : 1;
}

// The re-encode's state: plain data only, since the decoder's trap may
// jump over the frames that use it.
struct Reencode {
    struct jpeg_compress_struct info;
    JpegDestination destination;
    uint8_t* row;  // one decoded row, in the compressor's pool
    int started;
    int ycbcr;
    int quality;
    MFileClass* tablesOut;
    MFileClass* imageOut;
};

uint8_t* ReencodeRow(void* context, j_decompress_ptr decoder, uint32_t y, uint32_t w, uint32_t h)
{
    Reencode* job = static_cast<Reencode*>(context);
    if (y == 0 && !job->started) {
        // Errors of the compressor end the decode through the decoder's trap.
        job->info.err = decoder->err;
        job->started = 1;
        if (!Begin(&job->info, &job->destination, w, h, job->ycbcr, job->quality, job->tablesOut, job->imageOut))
            return nullptr;
        JSAMPARRAY rows = (*job->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&job->info), JPOOL_IMAGE,
                                                         JDIMENSION(w) * 3, 1);
        job->row = rows[0];
    }
    return job->row;
}

int ReencodeDone(void* context, uint32_t /*y*/)
{
    Reencode* job = static_cast<Reencode*>(context);
    JSAMPROW line = job->row;
    return jpeg_write_scanlines(&job->info, &line, 1) == 1 && !job->destination.failed ? 1 : 0;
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

int JpegReencodeRows(const BitmapClass* limits, const uint8_t* tables, size_t tablesSize, const uint8_t* image,
                     size_t imageSize, int ycbcr, int quality, MFileClass* tablesOut, MFileClass* imageOut)
{
    if (!imageOut || !image || !imageSize) return 0;
    Reencode job;
    std::memset(&job, 0, sizeof job);
    job.ycbcr = ycbcr;
    job.quality = quality;
    job.tablesOut = tablesOut;
    job.imageOut = imageOut;
    JpegRowSink sink{ReencodeRow, ReencodeDone, &job};
    int result = JpegDecodeRows(limits, tables, tablesSize, image, imageSize, &sink) == MEDIA_READ_OK ? 1 : 0;
    if (!job.started) return 0;
    // The decoder's trap is gone with it: the last step and the cleanup
    // get one of their own.
    JpegErrorTrap trap;
    job.info.err = JpegErrorTrapInit(&trap);
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&job.info);
        return 0;
    }
    if (result) {
        jpeg_finish_compress(&job.info);
        result = job.destination.failed ? 0 : 1;
    }
    jpeg_destroy_compress(&job.info);
    return result;
}
