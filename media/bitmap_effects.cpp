// BitmapClass effects other than resizing: colour key, grayscale, black and
// white, smoothing.
#include <cmath>

#include "foundation/memory.h"
#include "media/bitmap.h"
#include "media/pixel_time_check.h"
#include "media/pixel_converters.h"

int BitmapClass::ApplyColorKey(uint8_t defaultAlpha, uint32_t keyCount, const uint32_t* keys, const uint8_t* values)
{
    if (EnsurePixels() != MEDIA_READ_OK) return 0;
    if (keyCount && (!keys || !values)) return 0;
    uint8_t* plane = static_cast<uint8_t*>(llMemAlloc(size_t(width) * height));
    if (!plane) return 0;
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* p = pixels + size_t(pitch) * row;
        uint8_t* a = plane + size_t(width) * row;
        for (uint32_t i = 0; i < width; ++i, p += 3) {
            const uint32_t color = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            uint8_t value = defaultAlpha;
            for (uint32_t k = 0; k < keyCount; ++k) {
                if ((keys[k] & 0xffffff) == color) {
                    value = values[k];
                    break;
                }
            }
            a[i] = value;
        }
    }
    llMemFree(alphaPlane);
    alphaPlane = plane;
    hasAlphaPlane = 1;
    return 1;
}

int BitmapClass::Grayscale()
{
    if (!pixels || !pixelRegion.start) return 0;
    uint8_t* row = pixelRegion.start;
    for (uint32_t j = 0; j < pixelRegion.h; ++j) {
        if (colorSpace == BITMAP_COLOR_YCBCR)
            YToGray(row, pixelRegion.w);
        else
            RgbToGray(row, pixelRegion.w);
        row += 3u * pixelRegion.w + pixelRegion.skip;
    }
    return 1;
}

int BitmapClass::BlackWhite(uint32_t threshold)
{
    if (!pixels || !pixelRegion.start) return 0;
    const uint8_t t = uint8_t(threshold & 0xff);
    uint8_t* row = pixelRegion.start;
    for (uint32_t j = 0; j < pixelRegion.h; ++j) {
        if (colorSpace == BITMAP_COLOR_YCBCR)
            YThreshold(row, pixelRegion.w, t);
        else
            RgbThreshold(row, pixelRegion.w, t);
        row += 3u * pixelRegion.w + pixelRegion.skip;
    }
    return 1;
}

namespace {

constexpr double kMaxSmoothPasses = 100;

// One smoothing pass over the rows: each channel of each pixel becomes
// floor((own + w * (n1 + n2 + n3)) / (1 + c)) with the three neighbours at
// the given offsets (bytes).
void SmoothPixel(uint8_t* p, ptrdiff_t n1, ptrdiff_t n2, ptrdiff_t n3, double weight, double divisor)
{
    for (int c = 0; c < 3; ++c) {
        const double sum = double(p[c]) + weight * (double(p[c + n1]) + double(p[c + n2]) + double(p[c + n3]));
        double v = std::floor(sum / divisor);
        if (v < 0) v = 0;
        if (v > 255) v = 255;
        p[c] = uint8_t(v);
    }
}

}  // namespace

int BitmapClass::SmoothForward(double strength)
{
    if (EnsurePixels() != MEDIA_READ_OK) return 0;
    const double c = strength * 0.01;
    const double weight = c / 3.0, divisor = 1.0 + c;
    const ptrdiff_t down = pitch;
    PixelTimeCheck time;
    for (uint32_t row = 0; row + 1 < height; ++row) {
        if (time.TimeUp(width)) return 0;
        uint8_t* p = pixels + size_t(pitch) * row;
        for (uint32_t i = 0; i + 1 < width; ++i, p += 3) SmoothPixel(p, 3, down, down + 3, weight, divisor);
    }
    return 1;
}

int BitmapClass::SmoothBackward(double strength)
{
    if (EnsurePixels() != MEDIA_READ_OK) return 0;
    const double c = strength * 0.01;
    const double weight = c / 3.0, divisor = 1.0 + c;
    const ptrdiff_t up = -ptrdiff_t(pitch);
    PixelTimeCheck time;
    for (uint32_t row = height - 1; row >= 1; --row) {
        if (time.TimeUp(width)) return 0;
        for (uint32_t i = width - 1; i >= 1; --i) {
            uint8_t* p = pixels + size_t(pitch) * row + 3u * size_t(i);
            SmoothPixel(p, -3, up, up - 3, weight, divisor);
        }
    }
    return 1;
}

int BitmapClass::Smooth(double strength)
{
    if (!(strength > 0)) return 1;
    if (EnsurePixels() != MEDIA_READ_OK) return 0;
    double passCount = 2.0 * std::floor(strength * 0.1);
    if (passCount < 1) passCount = 1;
    // Every pass from strength 100 on has the same weights and the picture
    // stops changing long before; a bounded count keeps a huge strength
    // from running for hours.
    if (passCount > kMaxSmoothPasses) passCount = kMaxSmoothPasses;
    const uint32_t passes = uint32_t(passCount);
    const double t = strength < 100 ? strength : 100;
    // Passes alternate; an even count starts forward, a single pass is
    // backward.
    bool forward = passes % 2 == 0;
    // A pass the page's time stopped ends the smoothing.
    for (uint32_t k = 0; k < passes; ++k, forward = !forward) {
        if (!(forward ? SmoothForward(t) : SmoothBackward(t))) return 0;
    }
    return 1;
}
