// Compressing pixel rows with libjpeg into the two streams Flash files
// carry: a tables-only stream (SOI, DQT, DHT, EOI) and an image stream
// without tables.
#pragma once

#include <cstddef>
#include <cstdint>

class BitmapClass;
class MFileClass;

// The longest side a JPEG stream holds (libjpeg's limit): wider or higher
// pictures cannot be JPEG at all.
constexpr uint32_t kJpegMaxSide = 65500;
inline bool JpegHoldsSize(uint32_t w, uint32_t h) { return w <= kJpegMaxSide && h <= kJpegMaxSide; }

// w x h pixels of 3 bytes, rowStride bytes from one row's start to the
// next; ycbcr tells the rows hold Y, Cb, Cr. The quality is 0..100 (the
// tables are kept baseline-compatible, so the tables stream of the standard
// tables is always 574 bytes). Each output given is emptied and then holds
// its stream; without imageOut only the tables are made. 1, or 0 on any
// library error, when an output cannot grow or when the page's time runs
// out (media/pixel_time_check.h).
int JpegEncodeRows(const uint8_t* firstRow, uint32_t rowStride, uint32_t w, uint32_t h, int ycbcr, int quality,
                   MFileClass* tablesOut, MFileClass* imageOut);

// Stored JPEG data (a tables stream first when given, then the image
// stream) decoded and encoded again row by row, as JpegEncodeRows encodes
// the rows JpegDecodeIntoBitmap decodes (the same bytes), without holding
// the picture: one row and libjpeg's own buffers. The limits' pixel limit
// applies. 1, or 0 on any failure (also when the page's time runs out).
int JpegReencodeRows(const BitmapClass* limits, const uint8_t* tables, size_t tablesSize, const uint8_t* image,
                     size_t imageSize, int ycbcr, int quality, MFileClass* tablesOut, MFileClass* imageOut);
