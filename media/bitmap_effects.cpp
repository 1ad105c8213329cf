// BitmapClass effects other than resizing: colour key, grayscale, black and
// white, smoothing; and the table of the effects a bitmap's settings ask
// for, which Prepare runs.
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

namespace {

// An effect a template may ask for: whether the settings ask for it, and
// what it does to the bitmap: 1 it changed the pixels, 0 it left them as
// they were (nothing to do, or a pass that could not be made), -1 it failed
// (out of memory). Each one reads only its own fields.
struct BitmapEffect {
    bool (*asked)(const BitmapSettings& settings);
    int (*apply)(BitmapClass& bitmap, const BitmapSettings& settings);
};

// fxHasAlphaColor, fxAlphaColor: the key colour gets the alpha, every
// other colour is opaque.
int KeyColour(BitmapClass& bitmap, const BitmapSettings& s)
{
    const uint32_t keyColor = s.fxAlphaColor & 0xffffff;
    const uint8_t value = uint8_t(s.fxHasAlphaColor & 0xff);
    return bitmap.ApplyColorKey(255, 1, &keyColor, &value) ? 1 : -1;
}

// fxResizeWidth, fxResizeHeight (0: that side as it is), fxResizeMethod.
int ResizeTo(BitmapClass& bitmap, const BitmapSettings& s)
{
    const uint32_t w = s.fxResizeWidth ? s.fxResizeWidth : bitmap.width;
    const uint32_t h = s.fxResizeHeight ? s.fxResizeHeight : bitmap.height;
    const uint32_t oldWidth = bitmap.width, oldHeight = bitmap.height;
    return bitmap.Resize(w, h, s.fxResizeMethod) && (bitmap.width != oldWidth || bitmap.height != oldHeight);
}

// fxGrayScale.
int Gray(BitmapClass& bitmap, const BitmapSettings&) { return bitmap.SetRegionAll() && bitmap.Grayscale(); }

// fxBlackWhite: the threshold.
int Threshold(BitmapClass& bitmap, const BitmapSettings& s)
{
    return bitmap.SetRegionAll() && bitmap.BlackWhite(s.fxBlackWhite);
}

// fxSmooth: the strength.
int Smoothing(BitmapClass& bitmap, const BitmapSettings& s) { return bitmap.Smooth(double(s.fxSmooth)); }

// The effects, in the order they run.
constexpr BitmapEffect kEffects[] = {
    {[](const BitmapSettings& s) { return s.HasKey(); }, KeyColour},
    {[](const BitmapSettings& s) { return s.fxResizeWidth || s.fxResizeHeight; }, ResizeTo},
    {[](const BitmapSettings& s) { return s.fxGrayScale != 0; }, Gray},
    {[](const BitmapSettings& s) { return s.fxBlackWhite != 0; }, Threshold},
    {[](const BitmapSettings& s) { return s.fxSmooth != 0; }, Smoothing},
};

}  // namespace

bool BitmapSettings::HasEffect() const
{
    for (const BitmapEffect& effect : kEffects)
        if (effect.asked(*this)) return true;
    return false;
}

int BitmapClass::Prepare()
{
    if (effectsApplied) return 0;
    effectsApplied = 1;
    if (!settings.HasEffect()) return 0;
    // A file that cannot be read any more is the writer's to report (it
    // makes the movie without the picture); only memory fails here.
    const int made = EnsurePixels();
    if (made != MEDIA_READ_OK) return made == MEDIA_READ_NO_MEMORY ? -1 : 0;
    int changed = 0;
    for (const BitmapEffect& effect : kEffects) {
        if (!effect.asked(settings)) continue;
        const int done = effect.apply(*this, settings);
        if (done < 0) return -1;
        if (done) {
            // The stored data no longer matches the pixels.
            FreeNative();
            changed = 1;
        }
    }
    return changed;
}
