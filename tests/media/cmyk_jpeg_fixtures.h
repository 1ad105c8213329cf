// Four-component JPEG files written with libjpeg: CMYK or YCCK (the library
// turns the inks into YCCK), with Adobe's marker (inks stored inverted, as
// Adobe's programs write them) or without it (inks as they are).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <jpeglib.h>

#include "image_fixtures.h"

namespace fixtures {

struct Inks {
    uint8_t c, m, y, k;  // 0: no ink, 255: full
};

inline Bytes CmykJpeg(uint32_t w, uint32_t h, bool ycck, bool adobe,
                      const std::function<Inks(uint32_t, uint32_t)>& paint)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    Bytes row(size_t(w) * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const Inks ink = paint(x, y);
            const uint8_t v[4] = {ink.c, ink.m, ink.y, ink.k};
            for (int c = 0; c < 4; ++c) row[size_t(x) * 4 + c] = adobe ? uint8_t(255 - v[c]) : v[c];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

}  // namespace fixtures
