// Decoding one JPEG image into a bitmap's pixel rows with libjpeg: from an
// open file, or from memory (a tables stream first when given, then the
// image stream), always as RGB (CMYK and YCCK files converted from
// their inks, inverted as Adobe stores them when the file has its marker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

class BitmapClass;

// keepNative: the pixel store is made with BitmapClass::Allocate, so the
// native data stays; otherwise the bitmap is recreated. wantAlpha: an alpha
// plane (zeroed) is made too. A size the bitmap does not allow is refused
// after the header, before the library allocates anything for the image.
// Reader result: 1, -2 bad data (any library error), -4 out of memory, -7
// the page's time ran out.
int JpegDecodeIntoBitmap(BitmapClass* bitmap, FILE* stream, const uint8_t* tables, size_t tablesSize,
                         const uint8_t* image, size_t imageSize, int keepNative, int wantAlpha);

// Where JpegDecodeRows hands the rows, one at a time, top first. row gives
// the buffer for row y (w x 3 bytes of R, G, B) of the w x h picture, null
// when it cannot; done hears that the row is in it, 0 to stop. Both are
// called inside the decoder's error trap: a libjpeg object they use whose
// err is the decoder's (info->err) jumps to that trap on an error, and the
// decode then fails; they keep only plain data (jpeg_glue.h).
struct JpegRowSink {
    uint8_t* (*row)(void* context, j_decompress_ptr info, uint32_t y, uint32_t w, uint32_t h);
    int (*done)(void* context, uint32_t y);
    void* context;
};
// Decodes the image in memory (tables first when given) as
// JpegDecodeIntoBitmap does, row by row into the sink, within the limits'
// pixel limit; no picture is held. The same results.
int JpegDecodeRows(const BitmapClass* limits, const uint8_t* tables, size_t tablesSize, const uint8_t* image,
                   size_t imageSize, JpegRowSink* sink);
