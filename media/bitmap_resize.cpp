// BitmapClass resizing: nearest, box, quadratic and cubic B-spline, and the
// region averages the block methods use.
#include <cmath>
#include <new>

#include "media/bitmap.h"
#include "media/pixel_time_check.h"

namespace {

// The curve is nonzero on (-1.5, 1.5) and peaks at 0.75 at 0; at ±1 it gives 0.125.
double QuadraticBSpline(double x)
{
    if (x < -1.5) return 0;
    if (x < -0.5) return (x + 1.5) * (x + 1.5) / 2;
    if (x < 0.5) return 0.75 - x * x;
    if (x < 1.5) return (x - 1.5) * (x - 1.5) / 2;
    return 0;
}

// The curve is nonzero on (-2, 2), giving 4/6 at 0 and 1/6 at ±1.
double CubicBSpline(double x)
{
    if (x < -2) return 0;
    if (x < -1) return (x + 2) * (x + 2) * (x + 2) / 6;
    if (x < 0) return (4 - 6 * x * x - 3 * x * x * x) / 6;
    if (x < 1) return (4 - 6 * x * x + 3 * x * x * x) / 6;
    if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6;
    return 0;
}

double Cube(double t) { return t > 0 ? t * t * t : 0; }

// Over the arguments ResizeCubic passes, which lie in (-2, 2], this matches CubicBSpline. At 0, 8
// - 4 gives 4/6; at 1, 27 - 32 + 6 gives 1/6.
double CubicBSplineWeight(double x) { return (Cube(x + 2) - 4 * Cube(x + 1) + 6 * Cube(x) - 4 * Cube(x - 1)) / 6; }

// NaN and values of 0 or below give 0; the rest is truncated, so 254.9 gives 254.
uint8_t ClampByte(double v)
{
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v);
}

// The source block a target cell covers with the box method's steps: the
// first index and the count (at least 1), the first index kept inside the
// source.
struct Span {
    uint32_t first;
    uint32_t count;
};

// Spans of every target index along one axis: positions accumulated in
// single precision from 0 by the step source / target.
void BoxSpans(uint32_t source, uint32_t target, Span* out)
{
    // Example: a source of 10 and a target of 4 give a step of 2.5, positions 0, 2.5, 5 and 7.5,
    // firsts 0, 2, 5 and 7, and counts 2, 3, 2 and 3. When enlarging, a step below 1 gives counts
    // of 1.
    const float step = float(source) / float(target);
    float position = 0;
    for (uint32_t i = 0; i < target; ++i, position += step) {
        uint32_t first = uint32_t(position);
        const uint32_t end = uint32_t(position + step);
        uint32_t count = end > first ? end - first : 1;
        // These clamps catch the last spans when single-precision rounding pushes them past the
        // source.
        if (first >= source) first = source - 1;
        if (first + count > source) count = source - first;
        out[i] = Span{first, count};
    }
}

uint8_t* PixelAt(const BitmapClass& b, uint32_t x, uint32_t y)
{
    return b.pixels + size_t(y) * uint32_t(b.pitch) + 3u * size_t(x);
}

// NaN and negative values give 0, and anything from size - 1 up gives size - 1; the rest is
// truncated.
uint32_t ClampIndex(double v, uint32_t size)
{
    if (!(v > 0)) return 0;
    if (v >= double(size - 1)) return size - 1;
    return uint32_t(v);
}

using BlockAverage = void (BitmapClass::*)(uint8_t*) const;

// Every target pixel the average of its box block (the given average), the
// alpha plane the box average of the same block.
int ResizeByBlocks(BitmapClass& source, BitmapClass* target, uint32_t tw, uint32_t th, BlockAverage average)
{
    // Each target cell points the source's region cursors at its block and calls the average
    // through the member pointer. As a result, the source's pixelRegion and alphaRegion are left
    // on the last block. On 0, the target is partly written.
    Span* columns = new (std::nothrow) Span[tw];
    Span* rows = new (std::nothrow) Span[th];
    if (!columns || !rows) {
        delete[] columns;
        delete[] rows;
        return 0;
    }
    BoxSpans(source.width, tw, columns);
    BoxSpans(source.height, th, rows);
    int ok = 1;
    PixelTimeCheck time;
    for (uint32_t i = 0; i < th && ok; ++i) {
        // Each target row reads its rows of the source.
        if (time.TimeUp(uint64_t(rows[i].count) * source.width)) {
            ok = 0;
            break;
        }
        for (uint32_t j = 0; j < tw; ++j) {
            const int32_t x = int32_t(columns[j].first), y = int32_t(rows[i].first);
            const int32_t w = int32_t(columns[j].count), h = int32_t(rows[i].count);
            if (!source.SetRegion(x, y, w, h)) {
                ok = 0;
                break;
            }
            (source.*average)(PixelAt(*target, j, i));
            // The target's alpha rows are tw bytes long, matching the plane Resize creates for the
            // new width.
            if (source.alphaPlane && target->alphaPlane && source.SetAlphaRegion(x, y, w, h))
                source.AverageAlpha(target->alphaPlane + size_t(i) * tw + j);
        }
    }
    delete[] columns;
    delete[] rows;
    return ok;
}

// Only the alpha plane by box blocks (the interpolating methods).
void ResizeAlphaByBlocks(BitmapClass& source, BitmapClass* target, uint32_t tw, uint32_t th)
{
    // Neither a failed allocation nor a time-out is reported; alpha rows not reached keep whatever
    // the target held before.
    if (!source.alphaPlane || !target->alphaPlane) return;
    Span* columns = new (std::nothrow) Span[tw];
    Span* rows = new (std::nothrow) Span[th];
    if (columns && rows) {
        BoxSpans(source.width, tw, columns);
        BoxSpans(source.height, th, rows);
        PixelTimeCheck time;
        for (uint32_t i = 0; i < th && !time.TimeUp(uint64_t(rows[i].count) * source.width); ++i)
            for (uint32_t j = 0; j < tw; ++j)
                if (source.SetAlphaRegion(int32_t(columns[j].first), int32_t(rows[i].first), int32_t(columns[j].count),
                                          int32_t(rows[i].count)))
                    source.AverageAlpha(target->alphaPlane + size_t(i) * tw + j);
    }
    delete[] columns;
    delete[] rows;
}

}  // namespace

int BitmapClass::Resize(uint32_t newWidth, uint32_t newHeight, uint32_t method)
{
    // Decoding comes first; an unchanged size returns 1 without touching the pixels or the stored
    // data.
    if (EnsurePixels() != MEDIA_READ_OK) return 0;
    if (newWidth == width && newHeight == height) return 1;
    if (!SizeAllowed(newWidth, newHeight)) return 0;
    BitmapClass temporary;
    temporary.SetPixelLimit(pixelLimit);
    // The temporary gets an alpha plane only when this bitmap has one, so the methods below write
    // alpha only in that case.
    const int made = alphaPlane ? temporary.CreateFilledAlpha(newWidth, newHeight, nullptr, 255)
                                : temporary.CreateFilled(newWidth, newHeight, nullptr);
    if (!made) return 0;
    int done;
    // Only the low byte selects the method, and any unknown value falls back to nearest. On
    // failure this bitmap is left as it was.
    switch (method & 0xff) {
    case RESIZE_BOX: done = ResizeBox(&temporary, newWidth, newHeight); break;
    case RESIZE_QUADRATIC: done = ResizeQuadratic(&temporary, newWidth, newHeight); break;
    case RESIZE_CUBIC: done = ResizeCubic(&temporary, newWidth, newHeight); break;
    default: done = ResizeNearest(&temporary, newWidth, newHeight); break;
    }
    if (!done) return 0;
    // The bitmap becomes the new picture; the stored bytes no longer match.
    FreeNative();
    AdoptPixels(temporary.pixels, temporary.alphaPlane, newWidth, newHeight);
    // These are cleared because the bitmap now holds the buffers, and the temporary must no longer
    // refer to them.
    temporary.pixels = nullptr;
    temporary.alphaPlane = nullptr;
    Reset();
    AddPoint(0, 0);
    AddPoint(int32_t(newWidth), int32_t(newHeight));
    return 1;
}

int BitmapClass::ResizeNearest(BitmapClass* target, uint32_t tw, uint32_t th)
{
    if (!target || !target->pixels || EnsurePixels() != MEDIA_READ_OK) return 0;
    // Example: a width of 4 down to 2 gives a step of 2, so columns 0 and 2 are sampled. The steps
    // accumulate in float, and the clamps below keep drift inside the source.
    const float stepX = float(width) / float(tw), stepY = float(height) / float(th);
    float y = 0;
    PixelTimeCheck time;
    for (uint32_t i = 0; i < th; ++i, y += stepY) {
        // Each row is charged tw pixels, one source read per target pixel.
        if (time.TimeUp(tw)) return 0;
        uint32_t row = uint32_t(y);
        if (row >= height) row = height - 1;
        float x = 0;
        for (uint32_t j = 0; j < tw; ++j, x += stepX) {
            uint32_t column = uint32_t(x);
            if (column >= width) column = width - 1;
            const uint8_t* from = PixelAt(*this, column, row);
            uint8_t* to = PixelAt(*target, j, i);
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            if (alphaPlane && target->alphaPlane)
                target->alphaPlane[size_t(i) * tw + j] = alphaPlane[size_t(row) * width + column];
        }
    }
    return 1;
}

int BitmapClass::ResizeBox(BitmapClass* target, uint32_t tw, uint32_t th)
{
    if (!target || !target->pixels || EnsurePixels() != MEDIA_READ_OK) return 0;
    return ResizeByBlocks(*this, target, tw, th, &BitmapClass::AverageColor);
}

int BitmapClass::ResizeQuadratic(BitmapClass* target, uint32_t tw, uint32_t th)
{
    if (!target || !target->pixels || EnsurePixels() != MEDIA_READ_OK) return 0;
    // Shrinking along either axis sends the whole image to quadratic-weighted block averages.
    // Otherwise each target pixel blends its four neighbours by fx and fy: fx 0.25 and fy 0 give
    // 0.75 times p00 plus 0.25 times p10.
    if (tw < width || th < height) return ResizeByBlocks(*this, target, tw, th, &BitmapClass::WeightedAverageQuadratic);
    const double stepX = double(float(width) / float(tw)), stepY = double(float(height) / float(th));
    PixelTimeCheck time;
    for (uint32_t i = 0; i < th; ++i) {
        if (time.TimeUp(uint64_t(tw) * 4)) return 0;
        // Positions are i times the step, so target row 0 and column 0 sample the source at (0,
        // 0).
        const double y = double(i) * stepY;
        const double y0 = std::floor(y), fy = y - y0;
        // At the bottom and right edges, r1 and c1 clamp to the last row and column, so the blend
        // repeats the border pixel.
        const uint32_t r0 = ClampIndex(y0, height), r1 = ClampIndex(y0 + 1, height);
        for (uint32_t j = 0; j < tw; ++j) {
            const double x = double(j) * stepX;
            const double x0 = std::floor(x), fx = x - x0;
            const uint32_t c0 = ClampIndex(x0, width), c1 = ClampIndex(x0 + 1, width);
            const uint8_t* p00 = PixelAt(*this, c0, r0);
            const uint8_t* p10 = PixelAt(*this, c1, r0);
            const uint8_t* p01 = PixelAt(*this, c0, r1);
            const uint8_t* p11 = PixelAt(*this, c1, r1);
            uint8_t* to = PixelAt(*target, j, i);
            for (int c = 0; c < 3; ++c)
                to[c] =
                    ClampByte(((1 - fx) * p00[c] + fx * p10[c]) * (1 - fy) + ((1 - fx) * p01[c] + fx * p11[c]) * fy);
        }
    }
    // The alpha plane always goes by box blocks, whichever colour method was used.
    ResizeAlphaByBlocks(*this, target, tw, th);
    return 1;
}

int BitmapClass::ResizeCubic(BitmapClass* target, uint32_t tw, uint32_t th)
{
    if (!target || !target->pixels || EnsurePixels() != MEDIA_READ_OK) return 0;
    // Shrinking along either axis uses cubic-weighted block averages instead of interpolation.
    if (tw < width || th < height) return ResizeByBlocks(*this, target, tw, th, &BitmapClass::WeightedAverageCubic);
    const double stepX = double(float(width) / float(tw)), stepY = double(float(height) / float(th));
    PixelTimeCheck time;
    for (uint32_t i = 0; i < th; ++i) {
        // Each target pixel reads 4 x 4 source pixels, hence 16 per pixel.
        if (time.TimeUp(uint64_t(tw) * 16)) return 0;
        const double y = double(i) * stepY;
        const double y0 = std::floor(y), fy = y - y0;
        double wy[4];
        uint32_t rows[4];
        for (int d = 0; d < 4; ++d) {
            // The row weights are computed once per target row. For fy = 0 they are 1/6, 4/6, 1/6
            // and 0, summing to 1. Because the curve is a B-spline, even a pixel at an exact
            // source position is smoothed with its neighbours.
            wy[d] = CubicBSplineWeight(double(d - 1) - fy);
            rows[d] = ClampIndex(y0 + d - 1, height);
        }
        for (uint32_t j = 0; j < tw; ++j) {
            const double x = double(j) * stepX;
            const double x0 = std::floor(x), fx = x - x0;
            double sum[3] = {0, 0, 0};
            for (int dx = 0; dx < 4; ++dx) {
                const double wx = CubicBSplineWeight(fx - double(dx - 1));
                // Neighbours outside the source clamp to the border column, as the rows do above.
                const uint32_t column = ClampIndex(x0 + dx - 1, width);
                for (int dy = 0; dy < 4; ++dy) {
                    const uint8_t* p = PixelAt(*this, column, rows[dy]);
                    const double w = wx * wy[dy];
                    sum[0] += w * p[0];
                    sum[1] += w * p[1];
                    sum[2] += w * p[2];
                }
            }
            uint8_t* to = PixelAt(*target, j, i);
            for (int c = 0; c < 3; ++c) to[c] = ClampByte(sum[c]);
        }
    }
    ResizeAlphaByBlocks(*this, target, tw, th);
    return 1;
}

// --- region averages ------------------------------------------------------------------

void BitmapClass::AverageColor(uint8_t* out) const
{
    // The caller must set the region first with SetRegion. An unset or empty region leaves out
    // untouched, and the integer division truncates: 1 and 2 average to 1.
    const BitmapRegion& r = pixelRegion;
    if (!r.start || !r.count) return;
    // 64-bit sums: a block of a large picture exceeds 32 bits.
    uint64_t sum[3] = {0, 0, 0};
    const uint8_t* p = r.start;
    for (uint32_t j = 0; j < r.h; ++j, p += r.skip)
        for (uint32_t i = 0; i < r.w; ++i, p += 3) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    for (int c = 0; c < 3; ++c) out[c] = uint8_t(sum[c] / r.count);
}

void BitmapClass::AverageAlpha(uint8_t* out) const
{
    // Uses the alphaRegion that SetAlphaRegion set; an unset region leaves out untouched.
    const BitmapRegion& r = alphaRegion;
    if (!r.start || !r.count) return;
    uint64_t sum = 0;
    const uint8_t* p = r.start;
    for (uint32_t j = 0; j < r.h; ++j, p += r.skip)
        for (uint32_t i = 0; i < r.w; ++i) sum += *p++;
    *out = uint8_t(sum / r.count);
}

namespace {

// The weighted block average: row k weighted by kernel(centre(k, n)),
// column l by kernel(centre(l, m)), with the cells' centres spread over
// [-half, half].
void WeightedAverage(const BitmapRegion& r, double (*kernel)(double), double half, uint8_t* out)
{
    // Cell l of n sits at -half + span(l + 0.5)/n. Example: quadratic with w = 3 gives centres -1,
    // 0 and 1, weights 0.125, 0.75 and 0.125. A single cell sits at 0, and after normalising it
    // counts in full.
    if (!r.start || !r.count) return;
    const double span = 2 * half;
    double sumWx = 0;
    // The column weights depend only on the width, so their sum is computed once and divides every
    // row.
    for (uint32_t l = 0; l < r.w; ++l) sumWx += kernel(span / (2.0 * r.w) - half + span * l / r.w);
    double total[3] = {0, 0, 0}, sumWy = 0;
    const uint8_t* p = r.start;
    for (uint32_t k = 0; k < r.h; ++k, p += r.skip) {
        const double wy = kernel(span / (2.0 * r.h) - half + span * k / r.h);
        double row[3] = {0, 0, 0};
        for (uint32_t l = 0; l < r.w; ++l, p += 3) {
            const double wx = kernel(span / (2.0 * r.w) - half + span * l / r.w);
            row[0] += wx * p[0];
            row[1] += wx * p[1];
            row[2] += wx * p[2];
        }
        sumWy += wy;
        // Each row is normalised by the column weights before the row weights combine the rows, so
        // the result is a true weighted mean.
        for (int c = 0; c < 3; ++c) total[c] += wy * (sumWx > 0 ? row[c] / sumWx : 0);
    }
    // If the weights sum to 0, the result is 0 rather than a division by zero.
    for (int c = 0; c < 3; ++c) out[c] = ClampByte(sumWy > 0 ? total[c] / sumWy : 0);
}

}  // namespace

void BitmapClass::WeightedAverageQuadratic(uint8_t* out) const
{
    // A half-width of 1.5 spreads the cells over the quadratic curve's whole nonzero range.
    WeightedAverage(pixelRegion, QuadraticBSpline, 1.5, out);
}

// A half-width of 2 spreads the cells over the cubic curve's whole nonzero range.
void BitmapClass::WeightedAverageCubic(uint8_t* out) const { WeightedAverage(pixelRegion, CubicBSpline, 2.0, out); }
