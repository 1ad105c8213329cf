// PNG files through libpng: gray and palette images as 8-bit palette
// images (tRNS as palette alpha), RGB as pixels, RGBA, gray with alpha and
// the transparent colours of RGB and 16-bit gray as pixels and an alpha
// plane. Between setjmp and the library calls only
// plain data lives on the frame; what cleanup needs is in PngJob.
//
// What a chunk's length claims is never trusted: the library is told that no
// chunk holds more than the file does (it refuses a longer one before it
// allocates for it), that the sides are within the pixel limit, and to skip
// every ancillary chunk but tRNS unread, so text and profile chunks (and
// what their compressed data would expand to) cost nothing.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "media/bitmap.h"
#include "media/image_readers.h"
#include "media/pixel_time_check.h"

namespace {

struct PngJob {
    FILE* file = nullptr;  // the caller's
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* scratch = nullptr;
    png_bytep* rows = nullptr;
};

}  // namespace

// Reads exactly the bytes asked for, or ends the read.
void PngReadCallback(png_structp png, png_bytep data, png_size_t length)
{
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (llFileReadAll(file, data, length) != int64_t(length)) png_error(png, "short read");
}

void PngErrorLongJump(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

namespace {

void PngWarningNothing(png_structp /*png*/, png_const_charp /*message*/) {}

void FinishJob(PngJob* job)
{
    if (job->png) png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
    llMemFree(job->scratch);
    llMemFree(job->rows);
    *job = PngJob();
}

// The image's rows, pass after pass (interlaced files have seven), as
// png_read_image reads them, the page's time checked as they come: 1, or
// 0 when the time ran out.
int ReadRows(png_structp png, png_bytep* rows, uint32_t width, uint32_t height, int passes)
{
    PixelTimeCheck time;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            if (time.TimeUp(width)) return 0;
            png_read_row(png, rows[y], nullptr);
        }
    }
    return 1;
}

// Row pointers into a block of height rows, stride bytes apart.
int PointRows(PngJob* job, uint8_t* block, uint32_t height, size_t stride)
{
    job->rows = static_cast<png_bytep*>(llMemAlloc(sizeof(png_bytep) * height));
    if (!job->rows) return 0;
    for (uint32_t y = 0; y < height; ++y) job->rows[y] = block + stride * y;
    return 1;
}

// The read after the jump point; bitmap null probes.
int ReadPng(PngJob* job, BitmapClass* bitmap, ImageProbe* probe)
{
    png_structp png = job->png;
    png_infop info = job->info;
    png_set_read_fn(png, job->file, PngReadCallback);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > kBitmapMaxSide || height > kBitmapMaxSide) return MEDIA_READ_BAD_DATA;
    png_bytep transparency = nullptr;
    int transparent = 0;
    png_color_16p transparentColor = nullptr;
    const bool hasTrns = png_get_tRNS(png, info, &transparency, &transparent, &transparentColor) != 0;
    if (probe) {
        probe->width = width;
        probe->height = height;
        probe->bits = (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_PALETTE) ? 8 : 24;
        probe->alpha = (type & PNG_COLOR_MASK_ALPHA) || hasTrns ? 1 : 0;
        return MEDIA_READ_OK;
    }
    if (!bitmap->SizeAllowed(width, height)) return MEDIA_READ_BAD_DATA;
    if (depth > 8) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        type = PNG_COLOR_TYPE_RGB_ALPHA;
    }
    // A transparent colour of RGB, and a transparent gray of 16 bits (which
    // the 256 gray levels left after stripping cannot tell apart from its
    // neighbours), become an alpha channel: libpng compares the samples
    // before it strips them to 8 bits.
    if (hasTrns && type == PNG_COLOR_TYPE_RGB) {
        png_set_expand(png);
        type = PNG_COLOR_TYPE_RGB_ALPHA;
    }
    if (hasTrns && type == PNG_COLOR_TYPE_GRAY && depth > 8) {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        type = PNG_COLOR_TYPE_RGB_ALPHA;
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);

    if (type == PNG_COLOR_TYPE_RGB) {
        if (rowBytes > size_t(BitmapPitch(width))) return MEDIA_READ_BAD_DATA;
        if (!bitmap->Allocate(width, height, 0)) return MEDIA_READ_NO_MEMORY;
        if (!PointRows(job, bitmap->pixels, height, size_t(bitmap->pitch))) return MEDIA_READ_NO_MEMORY;
        return ReadRows(png, job->rows, width, height, passes) ? MEDIA_READ_OK : MEDIA_READ_TIME_UP;
    }
    if (type == PNG_COLOR_TYPE_RGB_ALPHA && passes == 1) {
        // Row by row through one row of R, G, B, A into pixels and alpha.
        if (rowBytes != size_t(width) * 4) return MEDIA_READ_BAD_DATA;
        if (!bitmap->Allocate(width, height, 1)) return MEDIA_READ_NO_MEMORY;
        job->scratch = static_cast<uint8_t*>(llMemAlloc(rowBytes));
        if (!job->scratch) return MEDIA_READ_NO_MEMORY;
        PixelTimeCheck time;
        for (uint32_t y = 0; y < height; ++y) {
            if (time.TimeUp(width)) return MEDIA_READ_TIME_UP;
            png_read_row(png, job->scratch, nullptr);
            bitmap->CopyRowFromRGBA(y, job->scratch, 1);
        }
        return MEDIA_READ_OK;
    }
    if (type == PNG_COLOR_TYPE_RGB_ALPHA) {
        // Interlaced: every pass adds to the rows read before.
        if (rowBytes != size_t(width) * 4) return MEDIA_READ_BAD_DATA;
        job->scratch = static_cast<uint8_t*>(llMemAlloc(rowBytes * height));
        if (!job->scratch || !PointRows(job, job->scratch, height, rowBytes)) return MEDIA_READ_NO_MEMORY;
        if (!ReadRows(png, job->rows, width, height, passes)) return MEDIA_READ_TIME_UP;
        if (!bitmap->Allocate(width, height, 1)) return MEDIA_READ_NO_MEMORY;
        bitmap->CopyFromRGBA(job->scratch, uint32_t(rowBytes), 1, 0);
        return MEDIA_READ_OK;
    }
    uint8_t entries[256 * 4];
    uint32_t count = 0;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colors = nullptr;
        int n = 0;
        if (!png_get_PLTE(png, info, &colors, &n) || n < 1) return MEDIA_READ_BAD_DATA;
        count = uint32_t(n > 256 ? 256 : n);
        for (uint32_t k = 0; k < count; ++k) {
            entries[4 * k] = colors[k].red;
            entries[4 * k + 1] = colors[k].green;
            entries[4 * k + 2] = colors[k].blue;
            entries[4 * k + 3] = hasTrns && int(k) < transparent && transparency ? transparency[k] : 255;
        }
    } else if (type == PNG_COLOR_TYPE_GRAY) {
        // A ramp of the gray levels the bit depth has (256 after stripping).
        count = depth >= 8 ? 256u : 1u << depth;
        const uint32_t step = 255u / (count - 1);
        for (uint32_t k = 0; k < count; ++k) {
            entries[4 * k] = entries[4 * k + 1] = entries[4 * k + 2] = uint8_t(k * step);
            entries[4 * k + 3] = hasTrns && transparentColor && transparentColor->gray == k ? 0 : 255;
        }
    } else {
        return MEDIA_READ_BAD_DATA;
    }
    if (rowBytes > BitmapIndexPitch(width)) return MEDIA_READ_BAD_DATA;
    if (!bitmap->SetNativeBitmap8(width, height, nullptr, 0, 0, entries, count, hasTrns ? 1 : 0))
        return MEDIA_READ_NO_MEMORY;
    if (!PointRows(job, bitmap->indices, height, BitmapIndexPitch(width))) return MEDIA_READ_NO_MEMORY;
    return ReadRows(png, job->rows, width, height, passes) ? MEDIA_READ_OK : MEDIA_READ_TIME_UP;
}

// The library's limits for this file: chunks no longer than the file, sides
// within the pixel limit, few kept chunks, ancillary chunks but tRNS skipped.
void LimitPng(png_structp png, int64_t fileLength, uint32_t pixelLimit)
{
    const uint32_t side = pixelLimit < kBitmapMaxSide ? pixelLimit : kBitmapMaxSide;
    png_set_user_limits(png, side, side);
    png_set_chunk_malloc_max(png, png_alloc_size_t(fileLength > 0 ? fileLength : 1));
    png_set_chunk_cache_max(png, 16);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// Reads the file through the stream, which stays the caller's.
int RunPng(FILE* file, BitmapClass* bitmap, ImageProbe* probe)
{
    PngJob job;
    job.file = file;
    const int64_t fileLength = llFileLength(job.file);
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorLongJump, PngWarningNothing);
    if (job.png) job.info = png_create_info_struct(job.png);
    if (!job.png || !job.info) {
        FinishJob(&job);
        return MEDIA_READ_NO_MEMORY;
    }
    PngJob* volatile held = &job;
    if (setjmp(png_jmpbuf(job.png))) {
        FinishJob(held);
        return MEDIA_READ_BAD_DATA;
    }
    LimitPng(job.png, fileLength, bitmap ? bitmap->PixelLimit() : kMaxImagePixelLimit);
    const int result = ReadPng(&job, bitmap, probe);
    FinishJob(&job);
    return result;
}

}  // namespace

int ProbePng(FILE* file, ImageProbe* probe) { return RunPng(file, nullptr, probe); }

int BitmapClass::LoadPng(const char16_t* path)
{
    FILE* file = llFileOpenW(path, u"rb");
    const int result = file ? RunPng(file, this, nullptr) : MEDIA_READ_CANNOT_OPEN;
    if (file) llFileClose(file);
    if (result != MEDIA_READ_OK) Clear();
    return result;
}
