// Pixel converters shared by the image readers, the Flash encoders and the
// effects. Each works on n consecutive pixels of one row.
#pragma once

#include <cstddef>
#include <cstdint>

// 3-byte B, G, R to R, G, B in place.
void SwapRedBlue(uint8_t* pixels, size_t n);
// 4-byte B, G, R, x to 3-byte R, G, B.
void BgrxToRgb(const uint8_t* in, uint8_t* out, size_t n);
// Y, Cb, Cr to R, G, B in place (JFIF), clamped to 0..255 and truncated.
void YCbCrToRgb(uint8_t* pixels, size_t n);
// Y, Cb, Cr to Y in all three bytes.
void YToGray(uint8_t* pixels, size_t n);
// R, G, B to the luminance (299 R + 587 G + 114 B) / 1000 in all three
// bytes: a gray pixel keeps its level.
void RgbToGray(uint8_t* pixels, size_t n);
// 255 in all three bytes when Y (or the luminance) is at least t, else 0.
void YThreshold(uint8_t* pixels, size_t n, uint8_t t);
void RgbThreshold(uint8_t* pixels, size_t n, uint8_t t);
// 16-bit 0RRRRRGGGGGBBBBB (big- or little-endian) to R, G, B, each field
// shifted left by 3.
void Rgb555BEToRgb(const uint8_t* in, uint8_t* out, size_t n);
void Rgb555LEToRgb(const uint8_t* in, uint8_t* out, size_t n);
// 4-byte A, R, G, B to R, G, B; the split form also writes A to alpha.
void ArgbToRgb(const uint8_t* in, uint8_t* out, size_t n);
void ArgbSplit(const uint8_t* in, uint8_t* out, uint8_t* alpha, size_t n);

// The luminance of one pixel as RgbToGray computes it.
inline uint8_t RgbLuminance(uint32_t r, uint32_t g, uint32_t b)
{
    return uint8_t((299u * r + 587u * g + 114u * b) / 1000u);
}
