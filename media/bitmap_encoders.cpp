// BitmapClass encoders for Flash: JPEG tables and image, the deflated alpha
// plane, and Flash lossless data in format 5 (32-bit) and format 3
// (colour-mapped), each passing the stored bytes through when the bitmap
// still holds them in the wanted form.
#include <zlib.h>

#include <cstring>

#include "foundation/compression.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "media/bitmap.h"
#include "media/jpeg_decode.h"
#include "media/jpeg_encode.h"
#include "media/jpeg_stream.h"
#include "media/pixel_converters.h"
#include "media/pixel_time_check.h"

namespace {

// One colour of the histogram: R, G, B, a pad byte and its count.
struct HistogramEntry {
    uint8_t r, g, b, pad;
    uint32_t count;
};
static_assert(sizeof(HistogramEntry) == 8, "histogram entries are 8 bytes");

// The alpha byte and colours as Flash lossless data with alpha carries
// them: alpha 1..254 stored one higher, colours premultiplied.
void Premultiply(uint32_t a, const uint8_t* rgb, uint8_t* out)
{
    for (int c = 0; c < 3; ++c) out[c] = a == 255 ? rgb[c] : uint8_t((uint32_t(rgb[c]) * a) >> 8);
    out[3] = uint8_t(a >= 1 && a <= 254 ? a + 1 : a);
}

// The bytes deflate takes at a time from a large block, the page's time
// checked between them: about a megapixel of format 5.
constexpr size_t kDeflatePiece = size_t(4) << 20;
// The same while the output is compared with a limit, so that the attempt
// stops soon after passing it (the stream is the same however the bytes
// are handed over).
constexpr size_t kDeflateLimitedPiece = size_t(256) << 10;

// Deflates n bytes handed over in pieces into out (emptied first) at the
// level (as compress2 takes it), into room for n + n / 100 + 12 bytes: the
// bytes one compress2 call over all of them makes (a deflate stream does not
// depend on how its input is handed over, apart from stored blocks, which
// level 0 makes in one call, as it does for a block of one piece). The
// page's time is checked before each piece. Given a limit, a stream that
// has written more than that many bytes stops after the piece that passed it
// (the whole stream would be larger still).
class PieceDeflater {
public:
    PieceDeflater(MFileClass* out, size_t n, int level, uint64_t stopAbove = UINT64_MAX)
        : out(out), total(n), level(level), limit(stopAbove)
    {
        uint64_t bound = uint64_t(n) + n / 100 + 12;
        if (compressBound(uLong(n)) > bound) bound = compressBound(uLong(n));
        if (!out || bound > 0xFFFFFFF0u) return;
        room = uint32_t(bound);
        out->mclear();
        target = out->mgrow(room);
    }
    ~PieceDeflater()
    {
        if (streaming) deflateEnd(&stream);
    }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // The bytes must come as one piece of all n.
    bool WholeOnly() const { return total <= kDeflatePiece || level == 0; }
    // The next piece; the last one ends the stream. 1, 0 on any failure,
    // kLosslessPassedLimit when the output passed the limit (nothing more is
    // taken).
    int Add(const uint8_t* bytes, size_t count)
    {
        if (!target || failed || added + count > total || time.TimeUp(count / 4)) return Fail();
        added += count;
        if (WholeOnly()) {
            static const Bytef kNothing = 0;
            uLongf size = room;
            if (added != total || compress2(target, &size, count ? bytes : &kNothing, uLong(count), level) != Z_OK)
                return Fail();
            out->position = out->size = uint32_t(size);
            return 1;
        }
        if (!streaming) {
            if (deflateInit(&stream, level) != Z_OK) return Fail();
            streaming = true;
            stream.next_out = target;
            stream.avail_out = room;
        }
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = uInt(count);
        const int flush = added == total ? Z_FINISH : Z_NO_FLUSH;
        const int status = deflate(&stream, flush);
        if (flush == Z_NO_FLUSH) {
            if (status != Z_OK || stream.avail_in != 0) return Fail();
            if (stream.total_out > limit) {
                failed = true;
                return kLosslessPassedLimit;
            }
            return 1;
        }
        if (status != Z_STREAM_END) return Fail();
        out->position = out->size = uint32_t(stream.total_out);
        return 1;
    }

private:
    int Fail()
    {
        failed = true;
        return 0;
    }

    MFileClass* out;
    size_t total;
    int level;
    uint64_t limit;
    uint32_t room = 0;
    uint8_t* target = nullptr;
    size_t added = 0;
    bool failed = false;
    bool streaming = false;
    z_stream stream{};
    PixelTimeCheck time;
};

// Deflates the block into out (emptied first) as PieceDeflater does. 1, 0
// (also when the page's time ran out).
int DeflateBlock(MFileClass* out, const uint8_t* block, size_t n, int level)
{
    PieceDeflater deflater(out, n, level);
    if (deflater.WholeOnly()) return deflater.Add(block, n);
    for (size_t at = 0; at < n; at += kDeflatePiece)
        if (!deflater.Add(block + at, n - at < kDeflatePiece ? n - at : kDeflatePiece)) return 0;
    return 1;
}

// DeflateBlock at the level, any level outside 0..9 taken as 6.
int DeflateInto(MFileClass* out, const uint8_t* block, size_t n, int level)
{
    return DeflateBlock(out, block, n, level < 0 || level > 9 ? 6 : level);
}

int WriteAll(MFileClass* out, const uint8_t* bytes, uint32_t n)
{
    if (!out) return 1;
    out->mclear();
    return !n || out->mwrite(bytes, n) == n ? 1 : 0;
}

bool IsWhole(const BitmapClass& b, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return x == 0 && y == 0 && uint32_t(w) == b.width && uint32_t(h) == b.height;
}

}  // namespace

// --- JPEG --------------------------------------------------------------------------------

int BitmapClass::EncodeJpeg(MFileClass* tablesOut, MFileClass* imageOut, int32_t x, int32_t y, int32_t w, int32_t h,
                            uint32_t quality, int passNative)
{
    const uint32_t q = quality & 0xff;
    if (passNative && EnsureLoaded() == MEDIA_READ_OK && IsWhole(*this, x, y, w, h) &&
        nativeType == BITMAP_NATIVE_JPEG && jpegTablesQuality == q) {
        if (jpegTables == jpegBits) {
            if (tablesOut) tablesOut->mclear();
            if (imageOut) imageOut->mclear();
            return SplitJpegStream(jpegBits, jpegBitsSize, tablesOut, imageOut);
        }
        return WriteAll(tablesOut, jpegTables, jpegTablesSize) && WriteAll(imageOut, jpegBits, jpegBitsSize) ? 1 : 0;
    }
    const int scaled = int(q > 100 ? q - 100 : q);
    // Stored JPEG data nothing has decoded (no effect needed the picture)
    // is decoded and encoded again row by row, never held whole.
    if (!pixels && !hasAlphaPlane && EnsureLoaded() == MEDIA_READ_OK && nativeType == BITMAP_NATIVE_JPEG && jpegBits &&
        IsWhole(*this, x, y, w, h))
        return JpegReencodeRows(this, jpegTables, jpegTablesSize, jpegBits, jpegBitsSize,
                                colorSpace == BITMAP_COLOR_YCBCR, scaled, tablesOut, imageOut);
    if (EnsurePixels() != MEDIA_READ_OK || !ClipRect(&x, &y, &w, &h)) return 0;
    const uint8_t* first = pixels + size_t(y) * uint32_t(pitch) + 3u * size_t(x);
    return JpegEncodeRows(first, uint32_t(pitch), uint32_t(w), uint32_t(h), colorSpace == BITMAP_COLOR_YCBCR, scaled,
                          tablesOut, imageOut);
}

int BitmapClass::EncodeJpegImage(MFileClass* tablesOut, MFileClass* imageOut, uint32_t quality, int passNative)
{
    return EncodeJpeg(tablesOut, imageOut, 0, 0, int32_t(width), int32_t(height), quality, passNative);
}

int BitmapClass::EncodeJpegAlpha(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level, int passNative)
{
    if (!out) return 0;
    if (passNative && EnsureLoaded() == MEDIA_READ_OK && IsWhole(*this, x, y, w, h) &&
        nativeType == BITMAP_NATIVE_JPEG && zlibAlphaBin)
        return out->mwrite(zlibAlphaBin, zlibAlphaBinSize) == zlibAlphaBinSize ? 1 : 0;
    if (EnsurePixels() != MEDIA_READ_OK || !alphaPlane || !ClipRect(&x, &y, &w, &h)) return 0;
    const size_t n = size_t(w) * uint32_t(h);
    uint8_t* block = static_cast<uint8_t*>(llMemAlloc(n));
    if (!block) return 0;
    for (int32_t row = 0; row < h; ++row)
        llMemCopy(block + size_t(row) * uint32_t(w), alphaPlane + size_t(y + row) * width + size_t(x), size_t(w));
    MFileClass deflated;
    const int made = n <= 0xFFFFFFF0u ? DeflateBlock(&deflated, block, n, level) : 0;
    llMemFree(block);
    if (!made || !deflated.size) return 0;
    return out->mwrite(deflated.mgetstartpointer(), deflated.size) == deflated.size ? 1 : 0;
}

int BitmapClass::EncodeJpegAlphaImage(MFileClass* out, int level, int passNative)
{
    return EncodeJpegAlpha(out, 0, 0, int32_t(width), int32_t(height), level, passNative);
}

// --- lossless, choosing the form ------------------------------------------------------------

namespace {

// Stored lossless data or native indices as they are when the bitmap may
// pass them and the rectangle is the whole picture; else format 5.
int EncodeLosslessForm(BitmapClass& b, MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                       uint32_t* formatOut, uint32_t* paletteSize, int passNative, bool alpha, uint64_t stopAbove)
{
    if (passNative && b.EnsureLoaded() == MEDIA_READ_OK && IsWhole(b, x, y, w, h)) {
        if (b.nativeType == BITMAP_NATIVE_ZLIB) {
            *formatOut = b.format;
            *paletteSize = b.palSize;
            return WriteAll(out, b.zlibBits, b.zlibBitsSize);
        }
        if (b.nativeType == BITMAP_NATIVE_BITMAP8) {
            *formatOut = 3;
            *paletteSize = 256;
            return alpha ? b.EncodePaletteAlpha(out, x, y, w, h, level, 0, paletteSize, 0, 1)
                         : b.EncodePalette(out, x, y, w, h, level, 0, paletteSize, 0, 1);
        }
    }
    *formatOut = 5;
    *paletteSize = 0;
    return alpha ? b.EncodeLosslessAlpha(out, x, y, w, h, level, stopAbove)
                 : b.EncodeLossless(out, x, y, w, h, level, stopAbove);
}

}  // namespace

int BitmapClass::EncodeLosslessRegion(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                                      uint32_t* formatOut, uint32_t* paletteSize, int passNative, uint64_t stopAbove)
{
    return EncodeLosslessForm(*this, out, x, y, w, h, level, formatOut, paletteSize, passNative, false, stopAbove);
}

int BitmapClass::EncodeLosslessImage(MFileClass* out, int level, uint32_t* formatOut, uint32_t* paletteSize,
                                     int passNative, uint64_t stopAbove)
{
    return EncodeLosslessRegion(out, 0, 0, int32_t(width), int32_t(height), level, formatOut, paletteSize, passNative,
                                stopAbove);
}

int BitmapClass::EncodeLosslessAlphaRegion(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                                           uint32_t* formatOut, uint32_t* paletteSize, int passNative,
                                           uint64_t stopAbove)
{
    if (!hasAlphaPlane) return 0;
    return EncodeLosslessForm(*this, out, x, y, w, h, level, formatOut, paletteSize, passNative, true, stopAbove);
}

int BitmapClass::EncodeLosslessAlphaImage(MFileClass* out, int level, uint32_t* formatOut, uint32_t* paletteSize,
                                          int passNative, uint64_t stopAbove)
{
    return EncodeLosslessAlphaRegion(out, 0, 0, int32_t(width), int32_t(height), level, formatOut, paletteSize,
                                     passNative, stopAbove);
}

// --- format 5 --------------------------------------------------------------------------------

namespace {

// Format 5 rows handed over one at a time, deflated in whole rows of about
// a piece (all of them when the deflater takes one piece) as they are made.
class Format5Rows {
public:
    Format5Rows(MFileClass* out, int32_t w, int32_t h, int level, uint64_t stopAbove, bool ycbcr)
        : deflater(out, 4u * size_t(w) * uint32_t(h), level < 0 || level > 9 ? 6 : level, stopAbove),
          rowBytes(4u * size_t(w)),
          width(w),
          height(h),
          ycbcr(ycbcr)
    {
        const size_t piece = stopAbove == UINT64_MAX ? kDeflatePiece : kDeflateLimitedPiece;
        pieceRows = deflater.WholeOnly() ? size_t(h) : piece / rowBytes;
        if (pieceRows < 1) pieceRows = 1;
        if (pieceRows > size_t(h)) pieceRows = size_t(h);
        block = static_cast<uint8_t*>(llMemAlloc(rowBytes * pieceRows));
        row = static_cast<uint8_t*>(llMemAlloc(3u * size_t(w)));
        to = block;
        result = block && row ? 1 : 0;
    }
    ~Format5Rows()
    {
        llMemFree(row);
        llMemFree(block);
    }
    Format5Rows(const Format5Rows&) = delete;
    Format5Rows& operator=(const Format5Rows&) = delete;

    // A row of w pixels of 3 bytes (RGB, or YCbCr when so made) and its
    // alpha (null: opaque); 1 while rows are wanted, else the result.
    int Add(const uint8_t* from, const uint8_t* a)
    {
        if (result != 1) return result;
        if (ycbcr) {
            if (from != row) llMemCopy(row, from, 3u * size_t(width));
            YCbCrToRgb(row, size_t(width));
            from = row;
        }
        for (int32_t i = 0; i < width; ++i, from += 3, to += 4) {
            if (!a) {
                to[0] = 255;
                to[1] = from[0];
                to[2] = from[1];
                to[3] = from[2];
                continue;
            }
            uint8_t premultiplied[4];
            Premultiply(a[i], from, premultiplied);
            to[0] = premultiplied[3];
            to[1] = premultiplied[0];
            to[2] = premultiplied[1];
            to[3] = premultiplied[2];
        }
        ++rows;
        const size_t filled = size_t(to - block);
        if (filled == rowBytes * pieceRows || rows == uint32_t(height)) {
            result = deflater.Add(block, filled);
            to = block;
        }
        return result;
    }
    // 1 when every row came and was deflated, 0 or kLosslessPassedLimit.
    int Result() const { return result == 1 && rows != uint32_t(height) ? 0 : result; }
    // The row buffer of a decoder that hands its rows over.
    uint8_t* Row() const { return row; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

private:
    PieceDeflater deflater;
    size_t rowBytes;
    int32_t width;
    int32_t height;
    bool ycbcr;
    size_t pieceRows = 1;
    uint8_t* block = nullptr;
    uint8_t* row = nullptr;
    uint8_t* to = nullptr;
    uint32_t rows = 0;
    int result = 0;
};

uint8_t* Format5DecodedRow(void* context, j_decompress_ptr /*decoder*/, uint32_t /*y*/, uint32_t w, uint32_t h)
{
    Format5Rows* rows = static_cast<Format5Rows*>(context);
    return w == uint32_t(rows->Width()) && h == uint32_t(rows->Height()) ? rows->Row() : nullptr;
}

int Format5DecodedRowDone(void* context, uint32_t /*y*/)
{
    Format5Rows* rows = static_cast<Format5Rows*>(context);
    return rows->Add(rows->Row(), nullptr) == 1 ? 1 : 0;
}

// Format 5 rows of the rectangle, with or without the alpha plane. Stored
// JPEG data nothing has decoded is decoded row by row into them, the
// picture never held.
int EncodeFormat5(BitmapClass& b, MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level, bool alpha,
                  uint64_t stopAbove)
{
    if (!b.pixels && !alpha && !b.hasAlphaPlane && b.EnsureLoaded() == MEDIA_READ_OK &&
        b.nativeType == BITMAP_NATIVE_JPEG && b.jpegBits && IsWhole(b, x, y, w, h)) {
        Format5Rows rows(out, w, h, level, stopAbove, b.colorSpace == BITMAP_COLOR_YCBCR);
        JpegRowSink sink{Format5DecodedRow, Format5DecodedRowDone, &rows};
        JpegDecodeRows(&b, b.jpegTables, b.jpegTablesSize, b.jpegBits, b.jpegBitsSize, &sink);
        return rows.Result();
    }
    if (b.EnsurePixels() != MEDIA_READ_OK || (alpha && !b.alphaPlane) || !b.ClipRect(&x, &y, &w, &h)) return 0;
    Format5Rows rows(out, w, h, level, stopAbove, b.colorSpace == BITMAP_COLOR_YCBCR);
    for (int32_t j = 0; j < h && rows.Add(b.pixels + size_t(y + j) * uint32_t(b.pitch) + 3u * size_t(x),
                                          alpha ? b.alphaPlane + size_t(y + j) * b.width + size_t(x) : nullptr) == 1;
         ++j) {
    }
    return rows.Result();
}

}  // namespace

int BitmapClass::EncodeLossless(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                                uint64_t stopAbove)
{
    return EncodeFormat5(*this, out, x, y, w, h, level, false, stopAbove);
}

int BitmapClass::EncodeLosslessAlpha(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                                     uint64_t stopAbove)
{
    return EncodeFormat5(*this, out, x, y, w, h, level, true, stopAbove);
}

// --- format 3 --------------------------------------------------------------------------------

uint32_t BitmapClass::CountColors(int32_t x, int32_t y, int32_t w, int32_t h, MFileClass* histogram)
{
    return CountColorsUpTo(x, y, w, h, histogram, 0xFFFFFFFFu);
}

uint32_t BitmapClass::CountColorsUpTo(int32_t x, int32_t y, int32_t w, int32_t h, MFileClass* histogram, uint32_t most)
{
    if (!histogram || EnsurePixels() != MEDIA_READ_OK || !ClipRect(&x, &y, &w, &h)) return 0;
    histogram->mclear();
    uint32_t count = 0;
    PixelTimeCheck time;
    for (int32_t j = 0; j < h; ++j) {
        // Past the page's time: more colours than anyone may have.
        if (time.TimeUp(uint64_t(w) * (count + 1))) return most == 0xFFFFFFFFu ? count : most + 1;
        const uint8_t* p = pixels + size_t(y + j) * uint32_t(pitch) + 3u * size_t(x);
        for (int32_t i = 0; i < w; ++i, p += 3) {
            HistogramEntry* entries = reinterpret_cast<HistogramEntry*>(histogram->mgetstartpointer());
            uint32_t k = 0;
            while (k < count && !(entries[k].r == p[0] && entries[k].g == p[1] && entries[k].b == p[2])) ++k;
            if (k < count) {
                ++entries[k].count;
                continue;
            }
            if (count >= most) return count + 1;
            const HistogramEntry entry{p[0], p[1], p[2], 0, 1};
            if (histogram->mwrite(&entry, sizeof entry) != sizeof entry) return count;
            ++count;
        }
    }
    return count;
}

uint32_t BitmapClass::BuildPopularPalette(MFileClass* histogram, uint32_t entries, uint8_t* paletteOut, uint32_t most)
{
    HistogramEntry* list = reinterpret_cast<HistogramEntry*>(histogram->mgetstartpointer());
    if (most > 256) most = 256;
    uint32_t size = 0;
    while (size < most) {
        uint32_t best = entries;
        for (uint32_t k = 0; k < entries; ++k)
            if (list[k].count && (best == entries || list[k].count > list[best].count)) best = k;
        if (best == entries) break;
        paletteOut[3 * size] = list[best].r;
        paletteOut[3 * size + 1] = list[best].g;
        paletteOut[3 * size + 2] = list[best].b;
        list[best].count = 0;
        ++size;
    }
    return size;
}

uint32_t NearestPaletteEntry(const uint8_t* pixel, const uint8_t* palette, uint32_t size, uint32_t* distance)
{
    uint32_t best = 0, bestDistance = 0xFFFFFFFFu;
    for (uint32_t k = 0; k < size; ++k) {
        const int dr = int(pixel[0]) - palette[3 * k], dg = int(pixel[1]) - palette[3 * k + 1],
                  db = int(pixel[2]) - palette[3 * k + 2];
        const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
            if (d == 0) break;
        }
    }
    if (distance) *distance = bestDistance;
    return best;
}

namespace {

// The palette and padded index rows of the rectangle from native 8-bit
// data: paletteBytes 3 (R, G, B) or 4 (premultiplied with alpha).
int EncodeNativePalette(BitmapClass& b, MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                        uint32_t* paletteSize, uint32_t paletteBytes)
{
    if (!b.ClipRect(&x, &y, &w, &h)) return 0;
    const uint32_t count = b.paletteCount;
    const size_t rowBytes = BitmapIndexPitch(uint32_t(w));
    const size_t n = size_t(count) * paletteBytes + rowBytes * uint32_t(h);
    uint8_t* block = static_cast<uint8_t*>(llMemAllocZero(n));
    if (!block) return 0;
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t rgb[3] = {b.palette[4 * k], b.palette[4 * k + 1], b.palette[4 * k + 2]};
        if (b.colorSpace == BITMAP_COLOR_YCBCR) YCbCrToRgb(rgb, 1);
        uint8_t* entry = block + size_t(k) * paletteBytes;
        if (paletteBytes == 4)
            Premultiply(b.palette[4 * k + 3], rgb, entry);
        else
            llMemCopy(entry, rgb, 3);
    }
    // An index beyond a short palette takes its last entry, as a decoded
    // palette image shows it; the player would read past the table.
    uint8_t* rows = block + size_t(count) * paletteBytes;
    const size_t sourcePitch = BitmapIndexPitch(b.width);
    for (int32_t j = 0; j < h; ++j) {
        const uint8_t* from = b.indices + sourcePitch * size_t(y + j) + size_t(x);
        uint8_t* to = rows + rowBytes * size_t(j);
        for (int32_t i = 0; i < w; ++i) to[i] = from[i] < count ? from[i] : uint8_t(count - 1);
    }
    const int result = DeflateInto(out, block, n, level);
    llMemFree(block);
    if (result) *paletteSize = count;
    return result;
}

bool HasNativePalette(const BitmapClass& b, uint32_t limit)
{
    return b.nativeType == BITMAP_NATIVE_BITMAP8 && b.indices && b.palette && b.paletteCount && b.paletteCount <= limit;
}

}  // namespace

int BitmapClass::EncodePalette(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                               uint32_t maxError, uint32_t* paletteSize, uint32_t maxColors, int useNative)
{
    if (!paletteSize) return 0;
    const uint32_t limit = *paletteSize;
    if (useNative && HasNativePalette(*this, limit))
        return EncodeNativePalette(*this, out, x, y, w, h, level, paletteSize, 3);

    // Search mode: the most popular colours of the rectangle, each pixel
    // mapped to its nearest.
    if (EnsurePixels() != MEDIA_READ_OK || !ClipRect(&x, &y, &w, &h)) return 0;
    MFileClass histogram(1024, 4096, 1.5f);
    const uint32_t distinct = CountColorsUpTo(x, y, w, h, &histogram, maxColors);
    if (!distinct || distinct > maxColors) return 0;
    uint8_t searchPalette[256 * 3];
    const uint32_t size = BuildPopularPalette(&histogram, distinct, searchPalette, limit < 256 ? limit : 256);
    if (!size) return 0;
    if (colorSpace == BITMAP_COLOR_YCBCR) YCbCrToRgb(searchPalette, size);
    const size_t rowBytes = BitmapIndexPitch(uint32_t(w));
    const size_t n = size_t(size) * 3 + rowBytes * uint32_t(h);
    uint8_t* block = static_cast<uint8_t*>(llMemAllocZero(n));
    if (!block) return 0;
    llMemCopy(block, searchPalette, size_t(size) * 3);
    uint8_t* rows = block + size_t(size) * 3;
    PixelTimeCheck time;
    for (int32_t j = 0; j < h; ++j) {
        if (time.TimeUp(uint64_t(w) * size)) {
            llMemFree(block);
            return 0;
        }
        const uint8_t* p = pixels + size_t(y + j) * uint32_t(pitch) + 3u * size_t(x);
        for (int32_t i = 0; i < w; ++i, p += 3) {
            uint8_t rgb[3] = {p[0], p[1], p[2]};
            if (colorSpace == BITMAP_COLOR_YCBCR) YCbCrToRgb(rgb, 1);
            uint32_t distance = 0;
            rows[rowBytes * size_t(j) + size_t(i)] = uint8_t(NearestPaletteEntry(rgb, searchPalette, size, &distance));
            if (distance > maxError) {
                llMemFree(block);
                return 0;
            }
        }
    }
    const int result = DeflateInto(out, block, n, level);
    llMemFree(block);
    if (result) *paletteSize = size;
    return result;
}

int BitmapClass::EncodePaletteAlpha(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                                    uint32_t /*maxError*/, uint32_t* paletteSize, uint32_t /*maxColors*/, int useNative)
{
    if (!paletteSize || !hasAlphaPlane || !useNative || !HasNativePalette(*this, *paletteSize)) return 0;
    return EncodeNativePalette(*this, out, x, y, w, h, level, paletteSize, 4);
}
