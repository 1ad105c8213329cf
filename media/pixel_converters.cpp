// Pixel converters: one row's worth of pixels at a time.
#include "media/pixel_converters.h"

namespace {

uint8_t Clamp255(double v)
{
    // Written as !(v > 0.0), so that negatives, zero and NaN all give 0; values in range are
    // truncated, not rounded.
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return uint8_t(v);
}

}  // namespace

void SwapRedBlue(uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i, p += 3) {
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

void BgrxToRgb(const uint8_t* in, uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

void YCbCrToRgb(uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i, p += 3) {
        const double y = p[0], cb = double(p[1]) - 128.0, cr = double(p[2]) - 128.0;
        // Example: Y 100 and Cr 255 give 100 + 1.402 * 127 = 278, clamped to 255.
        p[0] = Clamp255(y + 1.402 * cr);
        p[1] = Clamp255(y - 0.34414 * cb - 0.71414 * cr);
        p[2] = Clamp255(y + 1.772 * cb);
    }
}

void YToGray(uint8_t* p, size_t n)
{
    // Y is copied over the Cb and Cr bytes.
    for (size_t i = 0; i < n; ++i, p += 3) p[1] = p[2] = p[0];
}

void RgbToGray(uint8_t* p, size_t n)
{
    // Example: pure red (255, 0, 0) gives 76245 / 1000 = 76 in all three bytes.
    for (size_t i = 0; i < n; ++i, p += 3) p[0] = p[1] = p[2] = RgbLuminance(p[0], p[1], p[2]);
}

void YThreshold(uint8_t* p, size_t n, uint8_t t)
{
    // Only the Y byte is compared; the chroma bytes are overwritten.
    for (size_t i = 0; i < n; ++i, p += 3) p[0] = p[1] = p[2] = p[0] >= t ? 255 : 0;
}

void RgbThreshold(uint8_t* p, size_t n, uint8_t t)
{
    for (size_t i = 0; i < n; ++i, p += 3) p[0] = p[1] = p[2] = RgbLuminance(p[0], p[1], p[2]) >= t ? 255 : 0;
}

namespace {

void Rgb555ToRgb(uint32_t v, uint8_t* out)
{
    // Each 5-bit field is shifted left by 3, so the largest value 31 gives 248, not 255.
    out[0] = uint8_t(((v >> 10) & 0x1f) << 3);
    out[1] = uint8_t(((v >> 5) & 0x1f) << 3);
    out[2] = uint8_t((v & 0x1f) << 3);
}

}  // namespace

void Rgb555BEToRgb(const uint8_t* in, uint8_t* out, size_t n)
{
    // The big-endian form takes the first byte as the high byte; the little-endian one below takes
    // the second.
    for (size_t i = 0; i < n; ++i, in += 2, out += 3) Rgb555ToRgb((uint32_t(in[0]) << 8) | in[1], out);
}

void Rgb555LEToRgb(const uint8_t* in, uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i, in += 2, out += 3) Rgb555ToRgb((uint32_t(in[1]) << 8) | in[0], out);
}

void ArgbToRgb(const uint8_t* in, uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i, in += 4, out += 3) {
        out[0] = in[1];
        out[1] = in[2];
        out[2] = in[3];
    }
}

void ArgbSplit(const uint8_t* in, uint8_t* out, uint8_t* alpha, size_t n)
{
    for (size_t i = 0; i < n; ++i, in += 4, out += 3) {
        // alpha gets one byte for each pixel, indexed by i, while out advances three bytes for
        // each pixel.
        alpha[i] = in[0];
        out[0] = in[1];
        out[1] = in[2];
        out[2] = in[3];
    }
}
