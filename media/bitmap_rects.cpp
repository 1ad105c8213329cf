// BitmapClass: clipping, region cursors and the rectangle operations the GIF
// composition and the writer's padded copies use.
#include <cstdint>

#include "foundation/memory.h"
#include "media/bitmap.h"

// The work is done in 64 bits so that x + w cannot overflow. Example: x = -3, w = 10 on a width of
// 5 gives x 0 and w 7, then w 5. When 0 comes back, nothing is written to the outputs.
int BitmapClass::ClipRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const
{
    int64_t cx = *x, cy = *y, cw = *w, ch = *h;
    if (cx < 0) {
        cw += cx;
        cx = 0;
    }
    if (cy < 0) {
        ch += cy;
        cy = 0;
    }
    if (cx >= int64_t(width) || cy >= int64_t(height) || cw <= 0 || ch <= 0) return 0;
    if (cw > int64_t(width)) cw = width;
    if (ch > int64_t(height)) ch = height;
    if (cx + cw > int64_t(width)) cw = int64_t(width) - cx;
    if (cy + ch > int64_t(height)) ch = int64_t(height) - cy;
    *x = int32_t(cx);
    *y = int32_t(cy);
    *w = int32_t(cw);
    *h = int32_t(ch);
    return 1;
}

// Sets the cursor that AverageColor walks; EnsurePixels runs first, so a stored image is decoded
// here. Example: with a pitch of 12 and w = 2, skip is 12 - 6 = 6 bytes after each row. A failed
// call leaves the previous region in place.
int BitmapClass::SetRegion(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (EnsurePixels() != MEDIA_READ_OK) return 0;
    if (!ClipRect(&x, &y, &w, &h)) return 0;
    pixelRegion.x = uint32_t(x);
    pixelRegion.y = uint32_t(y);
    pixelRegion.w = uint32_t(w);
    pixelRegion.h = uint32_t(h);
    pixelRegion.start = pixels + size_t(y) * uint32_t(pitch) + 3u * size_t(x);
    pixelRegion.skip = uint32_t(pitch) - 3u * uint32_t(w);
    pixelRegion.count = uint32_t(w) * uint32_t(h);
    return 1;
}

int BitmapClass::SetRegionAll() { return SetRegion(0, 0, int32_t(width), int32_t(height)); }

// Alpha rows are exactly width bytes with no padding, so skip is width - w. No decode is forced
// here: without an alpha plane, 0 comes back.
int BitmapClass::SetAlphaRegion(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!alphaPlane || !ClipRect(&x, &y, &w, &h)) return 0;
    alphaRegion.x = uint32_t(x);
    alphaRegion.y = uint32_t(y);
    alphaRegion.w = uint32_t(w);
    alphaRegion.h = uint32_t(h);
    alphaRegion.start = alphaPlane + size_t(y) * width + size_t(x);
    alphaRegion.skip = width - uint32_t(w);
    alphaRegion.count = uint32_t(w) * uint32_t(h);
    return 1;
}

// color holds 4 bytes: 3 colour bytes, and color[3] as the alpha, which is used only when the
// bitmap has an alpha plane.
int BitmapClass::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* color)
{
    if (!color || EnsurePixels() != MEDIA_READ_OK) return 0;
    if (!ClipRect(&x, &y, &w, &h)) return 0;
    for (int32_t row = 0; row < h; ++row) {
        uint8_t* p = pixels + size_t(y + row) * uint32_t(pitch) + 3u * size_t(x);
        for (int32_t i = 0; i < w; ++i, p += 3) {
            p[0] = color[0];
            p[1] = color[1];
            p[2] = color[2];
        }
        if (alphaPlane) llMemSet(alphaPlane + size_t(y + row) * width + size_t(x), color[3], size_t(w));
    }
    return 1;
}

namespace {

// The rectangle (x, y, w, h) of the destination and (sx, sy) of the source,
// clipped against both bitmaps together: a part cut away on one side is cut
// on the other too, so that source pixel (sx + i, sy + j) still lands on
// (x + i, y + j). 1 when something is left.
int ClipPair(const BitmapClass& target, const BitmapClass& source, int32_t* x, int32_t* y, int32_t* w, int32_t* h,
             int32_t* sx, int32_t* sy)
{
    // Example: x = -2 and sx = 1 give a cut of 2, so x becomes 0, sx 3 and w shrinks by 2. x = 1
    // and sx = -3 cut 3, giving x 4 and sx 0.
    int64_t dx = *x, dy = *y, sxx = *sx, syy = *sy, cw = *w, ch = *h;
    // Leading cuts: whichever of the two starts further outside.
    const int64_t cutX = dx < 0 || sxx < 0 ? -(dx < sxx ? dx : sxx) : 0;
    const int64_t cutY = dy < 0 || syy < 0 ? -(dy < syy ? dy : syy) : 0;
    dx += cutX;
    sxx += cutX;
    cw -= cutX;
    dy += cutY;
    syy += cutY;
    ch -= cutY;
    if (cw <= 0 || ch <= 0) return 0;
    if (dx >= int64_t(target.width) || dy >= int64_t(target.height)) return 0;
    if (sxx >= int64_t(source.width) || syy >= int64_t(source.height)) return 0;
    // The far edges are clipped against each bitmap in turn; each step can only shrink the width
    // or height further.
    if (dx + cw > int64_t(target.width)) cw = int64_t(target.width) - dx;
    if (sxx + cw > int64_t(source.width)) cw = int64_t(source.width) - sxx;
    if (dy + ch > int64_t(target.height)) ch = int64_t(target.height) - dy;
    if (syy + ch > int64_t(source.height)) ch = int64_t(source.height) - syy;
    *x = int32_t(dx);
    *y = int32_t(dy);
    *sx = int32_t(sxx);
    *sy = int32_t(syy);
    *w = int32_t(cw);
    *h = int32_t(ch);
    return 1;
}

}  // namespace

int BitmapClass::CopyRect(int32_t x, int32_t y, int32_t w, int32_t h, BitmapClass* source, int32_t sx, int32_t sy)
{
    // Both bitmaps are decoded first, so stored images take part here too.
    if (!source || EnsurePixels() != MEDIA_READ_OK || source->EnsurePixels() != MEDIA_READ_OK) return 0;
    if (!ClipPair(*this, *source, &x, &y, &w, &h, &sx, &sy)) return 0;
    for (int32_t row = 0; row < h; ++row) {
        const uint8_t* from = source->pixels + size_t(sy + row) * uint32_t(source->pitch) + 3u * size_t(sx);
        uint8_t* to = pixels + size_t(y + row) * uint32_t(pitch) + 3u * size_t(x);
        llMemMove(to, from, 3u * size_t(w));
        // The destination's alpha is copied from the source's plane, or set to an opaque 255 when
        // the source has none. Without a plane of its own, the destination's alpha is not touched.
        if (!alphaPlane) continue;
        uint8_t* alphaTo = alphaPlane + size_t(y + row) * width + size_t(x);
        if (source->alphaPlane)
            llMemMove(alphaTo, source->alphaPlane + size_t(sy + row) * source->width + size_t(sx), size_t(w));
        else
            llMemSet(alphaTo, 255, size_t(w));
    }
    return 1;
}

int BitmapClass::BlendRect(int32_t x, int32_t y, int32_t w, int32_t h, BitmapClass* source, int32_t sx, int32_t sy)
{
    if (!source || EnsurePixels() != MEDIA_READ_OK || source->EnsurePixels() != MEDIA_READ_OK) return 0;
    // Without alpha on both sides, the source simply replaces the destination through CopyRect.
    if (!alphaPlane || !source->alphaPlane) return CopyRect(x, y, w, h, source, sx, sy);
    if (!ClipPair(*this, *source, &x, &y, &w, &h, &sx, &sy)) return 0;
    for (int32_t row = 0; row < h; ++row) {
        const uint8_t* from = source->pixels + size_t(sy + row) * uint32_t(source->pitch) + 3u * size_t(sx);
        const uint8_t* alphaFrom = source->alphaPlane + size_t(sy + row) * source->width + size_t(sx);
        uint8_t* to = pixels + size_t(y + row) * uint32_t(pitch) + 3u * size_t(x);
        uint8_t* alphaTo = alphaPlane + size_t(y + row) * width + size_t(x);
        for (int32_t i = 0; i < w; ++i) {
            const uint32_t a = alphaFrom[i];
            // from and to advance 3 bytes per pixel across the row. Example: a source of 200 over
            // a destination of 100 at a = 128 gives (25600 + 12700) / 255 = 150.
            for (int c = 0; c < 3; ++c, ++from, ++to)
                *to = uint8_t((uint32_t(*from) * a + uint32_t(*to) * (255u - a)) / 255u);
            // The alphas combine by a bitwise OR, not by a maximum: 128 | 64 gives 192.
            alphaTo[i] = uint8_t(alphaTo[i] | a);
        }
    }
    return 1;
}
