// Walks over JPEG data without decoding it: the frame header, an estimate of
// the quality the quantisation tables were made with, and the split of one
// stream into a tables stream and an image stream (as Flash files carry
// JPEG data).
#pragma once

#include <cstdint>

class MFileClass;

// The frame header (SOF0-SOF2 and DHP are read), the coding process (the
// highest SOFn seen, n = marker - 0xC0) and the quality estimate from the
// DQT tables: 100 for tables of ones, IJG scaling of the standard tables
// otherwise, and 100 more when the tables follow no standard scaling
// (-1 without DQT). The walk ends at the first end-of-image after a scan,
// so trailing data or a second image does not count. Every output is
// optional and written when given; the result is 0 when a requested value
// is 0 or the quality is negative, else 1. scans, when given, is 1 when the
// walk reached a scan header (SOS), else 0: data without one holds no
// picture.
int ParseJpegStream(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height, uint32_t* components,
                    uint32_t* precision, int32_t* quality, uint32_t* process, uint32_t* scans = nullptr);

// Appends the DQT and DHT segments to tablesOut and everything else (frame
// and scan headers, other segments, entropy-coded data) to imageOut, each
// between SOI and EOI; stops at the first end-of-image after a scan. Either
// output may be null. 1, or 0 when an output cannot grow.
int SplitJpegStream(const uint8_t* data, uint32_t size, MFileClass* tablesOut, MFileClass* imageOut);
