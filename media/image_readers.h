// The image file readers: a probe per format (what the <Image> tag needs
// before a bitmap exists) beside the loaders, which are BitmapClass members
// (bitmap.h). Probes answer the reader results of MediaReadResult.
#pragma once

#include <cstdint>
#include <cstdio>

// The formats a template may name, as messages list them (the system's own
// bitmap container is not told to users).
inline constexpr const char16_t* kReadableImageFormats = u"BMP, PNG, JPEG, GIF, TIFF";

// What a probe reads of a file's header.
struct ImageProbe {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;           // 8 for palette and gray images, else 24 (JPEG: components x precision)
    int32_t alpha = 0;           // the file carries transparency
    uint32_t nativeType = 0;     // BitmapNativeType the loader keeps (0: none known)
    uint32_t jpegQuality = 255;  // 255: unknown
};

// Each probe reads the file through the stream that ProbeImageFile opened
// and sniffed (so a probed file is opened once); the stream stays the
// caller's, at any position afterwards. The path names the file only for
// a library that wants a name beside the stream.
int ProbeBmp(FILE* file, ImageProbe* probe);
int ProbePng(FILE* file, ImageProbe* probe);
int ProbeJpeg(FILE* file, ImageProbe* probe);
int ProbeGif(FILE* file, ImageProbe* probe);
int ProbeTiff(FILE* file, const char16_t* path, ImageProbe* probe);
int ProbeBag(FILE* file, ImageProbe* probe);
