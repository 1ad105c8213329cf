// Decoding one JPEG image into a bitmap's pixel rows with libjpeg: from an
// open file, or from memory (a tables stream first when given, then the
// image stream), always as RGB (CMYK and YCCK files converted from
// their inks, inverted as Adobe stores them when the file has its marker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class BitmapClass;

// keepNative: the pixel store is made with BitmapClass::Allocate, so the
// native data stays; otherwise the bitmap is recreated. wantAlpha: an alpha
// plane (zeroed) is made too. A size the bitmap does not allow is refused
// after the header, before the library allocates anything for the image.
// Reader result: 1, -2 bad data (any library error), -4 out of memory, -7
// the page's time ran out.
int JpegDecodeIntoBitmap(BitmapClass* bitmap, FILE* stream, const uint8_t* tables, size_t tablesSize,
                         const uint8_t* image, size_t imageSize, int keepNative, int wantAlpha);
