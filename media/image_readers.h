// The image file readers: a probe per format (what the <Image> tag needs
// before a bitmap exists) beside the loaders, which are BitmapClass members
// (bitmap.h). Probes answer the reader results of MediaReadResult.
#pragma once

#include <cstdint>

// What a probe reads of a file's header.
struct ImageProbe {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;        // 8 for palette and gray images, else 24 (JPEG: components x precision)
    int32_t alpha = 0;        // the file carries transparency
    uint32_t nativeType = 0;  // BitmapNativeType the loader keeps (0: none known)
    uint32_t jpegQuality = 255;  // 255: unknown
};

int ProbeBmp(const char16_t* path, ImageProbe* probe);
int ProbePng(const char16_t* path, ImageProbe* probe);
int ProbeJpeg(const char16_t* path, ImageProbe* probe);
int ProbeGif(const char16_t* path, ImageProbe* probe);
int ProbeTiff(const char16_t* path, ImageProbe* probe);
int ProbeBag(const char16_t* path, ImageProbe* probe);
