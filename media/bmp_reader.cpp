// BMP files: OS/2 (1.x and 2.x) and Windows headers; 1, 4 and 8 bits (plain and RLE) as
// 8-bit palette images; 16 and 32 bits (with or without bit-field masks)
// and 24 bits as pixels. Bit fields may carry alpha: the alpha mask of a
// header of 56 bytes or more (V3, V4, V5) gives an alpha plane unless it
// is 0.
#include <cstring>

#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "media/bitmap.h"
#include "media/image_readers.h"
#include "media/pixel_time_check.h"

namespace {

struct BmpHeader {
    uint32_t headerSize = 0;
    uint32_t pixelOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;
    bool core = false;  // the OS/2 1.x header: 3-byte palette entries
    uint32_t bits = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    // Bit-field masks (16 and 32 bits): the file's own with bit fields,
    // else 5-5-5 or 8-8-8; alpha 0 is opaque.
    uint32_t masks[4] = {0, 0, 0, 0};
};

enum : uint32_t { BMP_RGB = 0, BMP_RLE8 = 1, BMP_RLE4 = 2, BMP_BITFIELDS = 3 };

// Headers below this size are the OS/2 1.x core header (16-bit sides,
// 3-byte palette entries); from it on the fields are 32-bit as in the
// Windows header: an OS/2 2.x header of 16 to 64 bytes, or a Windows one.
constexpr uint32_t kOs2InfoMinSize = 16;

uint32_t U16(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

bool ReadExactly(FILE* file, void* out, size_t n) { return llFileReadAll(file, out, n) == int64_t(n); }

// The masks of 16 and 32 bits: with bit fields the three after the
// 40 bytes of the Windows header (inside the larger headers, which put
// them there too), and the alpha mask of a header that has one.
int ReadMasks(FILE* file, BmpHeader* h)
{
    if (h->bits == 16) {
        h->masks[0] = 0x7C00;
        h->masks[1] = 0x03E0;
        h->masks[2] = 0x001F;
    } else if (h->bits == 32) {
        h->masks[0] = 0xFF0000;
        h->masks[1] = 0xFF00;
        h->masks[2] = 0xFF;
    }
    if (h->compression != BMP_BITFIELDS || (h->bits != 16 && h->bits != 32)) return MEDIA_READ_OK;
    const bool withAlpha = h->headerSize >= 56;
    uint8_t bytes[16];
    const size_t n = withAlpha ? 16 : 12;
    if (!llFileSeek(file, 14 + 40, 0) || !ReadExactly(file, bytes, n)) return MEDIA_READ_BAD_DATA;
    for (size_t k = 0; k < n / 4; ++k) h->masks[k] = U32(bytes + 4 * k);
    return MEDIA_READ_OK;
}

int ReadHeader(FILE* file, BmpHeader* h)
{
    uint8_t bytes[18];
    if (!ReadExactly(file, bytes, 18)) return MEDIA_READ_BAD_DATA;
    if (bytes[0] != 'B' || bytes[1] != 'M') return MEDIA_READ_UNSUPPORTED;
    h->pixelOffset = U32(bytes + 10);
    h->headerSize = U32(bytes + 14);
    if (h->headerSize < 12) return MEDIA_READ_BAD_DATA;
    uint32_t planes;
    if (h->headerSize < kOs2InfoMinSize) {
        uint8_t core[8];
        if (!ReadExactly(file, core, 8)) return MEDIA_READ_BAD_DATA;
        h->core = true;
        h->width = U16(core);
        h->height = U16(core + 2);
        planes = U16(core + 4);
        h->bits = U16(core + 6) & 0xff;
    } else {
        // The Windows header, or the OS/2 2.x one, which begins like it and
        // may stop after any of its fields: those it lacks are 0.
        uint8_t info[36] = {};
        const uint32_t have = h->headerSize - 4 < 36 ? h->headerSize - 4 : 36;
        if (!ReadExactly(file, info, have)) return MEDIA_READ_BAD_DATA;
        h->width = U32(info);
        const int64_t height = int32_t(U32(info + 4));
        planes = U16(info + 8);
        h->bits = U16(info + 10) & 0xff;
        h->compression = U32(info + 12);
        h->colorsUsed = U32(info + 28);
        h->topDown = height < 0;
        const int64_t magnitude = height < 0 ? -height : height;
        h->height = magnitude > int64_t(kBitmapMaxSide) ? kBitmapMaxSide + 1 : uint32_t(magnitude);
    }
    if (planes > 1) return MEDIA_READ_UNSUPPORTED;
    // Below the Windows header's 40 bytes only an OS/2 2.x header holds a
    // compression, where 3 is Huffman coding (not bit fields): refused.
    if (h->headerSize < 40 && h->compression == BMP_BITFIELDS) return MEDIA_READ_UNSUPPORTED;
    if (h->width == 0 || h->width > kBitmapMaxSide || h->height == 0 || h->height > kBitmapMaxSide)
        return MEDIA_READ_BAD_DATA;
    const uint32_t c = h->compression;
    switch (h->bits) {
    case 1:
    case 24:
        if (c != BMP_RGB) return MEDIA_READ_BAD_DATA;
        break;
    case 4:
        if (c != BMP_RGB && c != BMP_RLE4) return MEDIA_READ_BAD_DATA;
        break;
    case 8:
        if (c != BMP_RGB && c != BMP_RLE8) return MEDIA_READ_BAD_DATA;
        break;
    case 16:
    case 32:
        if (c != BMP_RGB && c != BMP_BITFIELDS) return MEDIA_READ_BAD_DATA;
        break;
    default: return MEDIA_READ_BAD_DATA;
    }
    return ReadMasks(file, h);
}

// One channel of a bit-field mask: the pixel's bits under the mask (the
// lowest run of set bits), widened to 8 bits by repeating them (5 bits of
// 31 give 255) or narrowed to their 8 highest.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit MaskChannel(uint32_t m) : mask(m)
    {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
        this->mask = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1) << shift;
    }
    uint8_t Of(uint32_t pixel) const
    {
        if (!bits) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return uint8_t(v >> (bits - 8));
        uint32_t wide = 0;
        int filled = 0;
        for (; filled < 8; filled += bits) wide = (wide << bits) | v;
        return uint8_t(wide >> (filled - 8));
    }
};

struct Masks {
    MaskChannel r, g, b, a;
    explicit Masks(const uint32_t* m) : r(m[0]), g(m[1]), b(m[2]), a(m[3]) {}
};

// Reads the file's rows of rowBytes each, in file order, and hands each to
// take(row, the bitmap row it fills); stops at the page's time limit or a
// short read.
template <typename TakeRow>
int ReadFileRows(FILE* file, const BmpHeader& h, size_t rowBytes, TakeRow take)
{
    uint8_t* row = static_cast<uint8_t*>(llMemAlloc(rowBytes));
    if (!row) return MEDIA_READ_NO_MEMORY;
    int result = MEDIA_READ_OK;
    PixelTimeCheck time;
    for (uint32_t y = 0; y < h.height; ++y) {
        if (time.TimeUp(h.width)) {
            result = MEDIA_READ_TIME_UP;
            break;
        }
        if (!ReadExactly(file, row, rowBytes)) {
            result = MEDIA_READ_BAD_DATA;
            break;
        }
        take(row, h.topDown ? y : h.height - 1 - y);
    }
    llMemFree(row);
    return result;
}

// Rows of 16 or 32 bits through masks (5-5-5 and B, G, R, x when the file
// has none), and the alpha plane when the bitmap has one.
int ReadMaskedRows(BitmapClass& bitmap, FILE* file, const BmpHeader& h, const Masks& masks)
{
    const uint32_t bytesPerPixel = h.bits / 8;
    const size_t rowBytes = (size_t(bytesPerPixel) * h.width + 3) & ~size_t(3);
    return ReadFileRows(file, h, rowBytes, [&](const uint8_t* row, uint32_t target) {
        uint8_t* p = bitmap.pixels + size_t(bitmap.pitch) * target;
        const uint8_t* q = row;
        for (uint32_t x = 0; x < h.width; ++x, p += 3, q += bytesPerPixel) {
            const uint32_t v = bytesPerPixel == 2 ? U16(q) : U32(q);
            p[0] = masks.r.Of(v);
            p[1] = masks.g.Of(v);
            p[2] = masks.b.Of(v);
            if (bitmap.alphaPlane) bitmap.alphaPlane[size_t(bitmap.width) * target + x] = masks.a.Of(v);
        }
    });
}

int Read24BitRows(BitmapClass& bitmap, FILE* file, const BmpHeader& h)
{
    PixelTimeCheck time;
    for (uint32_t y = 0; y < h.height; ++y) {
        if (time.TimeUp(h.width)) return MEDIA_READ_TIME_UP;
        uint8_t* p = bitmap.pixels + size_t(bitmap.pitch) * (h.topDown ? y : h.height - 1 - y);
        if (!ReadExactly(file, p, size_t(bitmap.pitch))) return MEDIA_READ_BAD_DATA;
        for (uint32_t x = 0; x < h.width; ++x, p += 3) {
            const uint8_t t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
    }
    return MEDIA_READ_OK;
}

// 1, 4 and 8 bits without compression into the index rows.
int ReadIndexRows(BitmapClass& bitmap, FILE* file, const BmpHeader& h)
{
    const size_t fileRow = ((size_t(h.bits) * h.width + 31) / 32) * 4;
    const size_t indexPitch = BitmapIndexPitch(h.width);
    return ReadFileRows(file, h, fileRow, [&](const uint8_t* row, uint32_t target) {
        uint8_t* out = bitmap.indices + indexPitch * target;
        for (uint32_t x = 0; x < h.width; ++x) {
            if (h.bits == 8)
                out[x] = row[x];
            else if (h.bits == 4)
                out[x] = (x & 1) ? row[x / 2] & 0x0f : row[x / 2] >> 4;
            else
                out[x] = (row[x / 8] >> (7 - (x & 7))) & 1;
        }
    });
}

// RLE8 and RLE4 into the index rows.
int ReadRleRows(BitmapClass& bitmap, FILE* file, const BmpHeader& h)
{
    const bool four = h.compression == BMP_RLE4;
    const size_t indexPitch = BitmapIndexPitch(h.width);
    uint32_t x = 0, y = 0;
    PixelTimeCheck time;
    auto put = [&](uint8_t index) {
        if (x < h.width && y < h.height) bitmap.indices[indexPitch * (h.topDown ? y : h.height - 1 - y) + x] = index;
        ++x;
    };
    for (;;) {
        uint8_t pair[2];
        if (!ReadExactly(file, pair, 2)) return MEDIA_READ_BAD_DATA;
        if (pair[0]) {
            for (uint32_t i = 0; i < pair[0] && x < h.width; ++i)
                put(four ? ((i & 1) ? pair[1] & 0x0f : pair[1] >> 4) : pair[1]);
            continue;
        }
        switch (pair[1]) {
        case 0:  // end of line
            x = 0;
            if (++y >= h.height) return MEDIA_READ_OK;
            if (time.TimeUp(h.width)) return MEDIA_READ_TIME_UP;
            break;
        case 1:  // end of bitmap
            return MEDIA_READ_OK;
        case 2: {  // delta
            uint8_t delta[2];
            if (!ReadExactly(file, delta, 2)) return MEDIA_READ_BAD_DATA;
            x += delta[0];
            y += delta[1];
            if (x > h.width - 1) x = h.width - 1;
            if (y > h.height - 1) y = h.height - 1;
            break;
        }
        default: {  // literal run of n pixels, padded to an even byte count
            const uint32_t n = pair[1];
            const uint32_t bytes = four ? (n + 1) / 2 : n;
            uint8_t run[256];
            if (!ReadExactly(file, run, bytes + (bytes & 1))) return MEDIA_READ_BAD_DATA;
            for (uint32_t i = 0; i < n && x < h.width; ++i)
                put(four ? ((i & 1) ? run[i / 2] & 0x0f : run[i / 2] >> 4) : run[i]);
            break;
        }
        }
    }
}

// Uncompressed rows are stored whole: a file too short to hold them all is
// refused before the picture is allocated. Run lengths may hold any number
// of rows, bounded by the pixel limit alone.
bool RowsFit(FILE* file, const BmpHeader& h)
{
    if (h.compression != BMP_RGB && h.compression != BMP_BITFIELDS) return true;
    const uint64_t fileRow = ((uint64_t(h.bits) * h.width + 31) / 32) * 4;
    const int64_t length = llFileLength(file);
    return length < 0 || uint64_t(h.pixelOffset) + fileRow * h.height <= uint64_t(length);
}

int OpenBmp(const char16_t* path, FILE** file, BmpHeader* header)
{
    *file = llFileOpenW(path, u"rb");
    if (!*file) return MEDIA_READ_CANNOT_OPEN;
    const int result = ReadHeader(*file, header);
    if (result != MEDIA_READ_OK) {
        llFileClose(*file);
        *file = nullptr;
    }
    return result;
}

}  // namespace

int ProbeBmp(FILE* file, ImageProbe* probe)
{
    BmpHeader h;
    const int result = ReadHeader(file, &h);
    if (result != MEDIA_READ_OK) return result;
    probe->width = h.width;
    probe->height = h.height;
    probe->bits = h.bits <= 8 ? 8 : 24;
    probe->alpha = h.masks[3] ? 1 : 0;
    probe->nativeType = h.bits <= 8 ? BITMAP_NATIVE_BITMAP8 : BITMAP_NATIVE_NONE;
    return MEDIA_READ_OK;
}

int BitmapClass::LoadBmp(const char16_t* path)
{
    FILE* file = nullptr;
    BmpHeader h;
    int result = OpenBmp(path, &file, &h);
    if (result != MEDIA_READ_OK) {
        Clear();
        return result;
    }
    if (!SizeAllowed(h.width, h.height) || !RowsFit(file, h)) {
        result = MEDIA_READ_BAD_DATA;
    } else if (h.bits > 8) {
        const Masks masks(h.masks);
        const int alpha = h.masks[3] ? 1 : 0;
        if (!(alpha ? CreateFilledAlpha(h.width, h.height, nullptr, 255) : CreateFilled(h.width, h.height, nullptr)))
            result = MEDIA_READ_NO_MEMORY;
        if (result == MEDIA_READ_OK && !llFileSeek(file, h.pixelOffset, 0)) result = MEDIA_READ_BAD_DATA;
        if (result == MEDIA_READ_OK)
            result = h.bits == 24 ? Read24BitRows(*this, file, h) : ReadMaskedRows(*this, file, h, masks);
    } else {
        // The palette: the colours-used count, at most what the bits can
        // index; all of them when the field is 0.
        const uint32_t most = 1u << h.bits;
        const uint32_t entries = h.colorsUsed == 0 || h.colorsUsed > most ? most : h.colorsUsed;
        if (!SetNativeBitmap8(h.width, h.height, nullptr, 0, 0, nullptr, entries, 0)) result = MEDIA_READ_NO_MEMORY;
        const uint32_t entryBytes = h.core ? 3 : 4;
        if (result == MEDIA_READ_OK && !llFileSeek(file, 14 + int64_t(h.headerSize), 0)) result = MEDIA_READ_BAD_DATA;
        for (uint32_t k = 0; result == MEDIA_READ_OK && k < entries; ++k) {
            uint8_t bgr[4];
            if (!ReadExactly(file, bgr, entryBytes)) {
                result = MEDIA_READ_BAD_DATA;
                break;
            }
            palette[4 * k] = bgr[2];
            palette[4 * k + 1] = bgr[1];
            palette[4 * k + 2] = bgr[0];
            palette[4 * k + 3] = 255;
        }
        if (result == MEDIA_READ_OK && !llFileSeek(file, h.pixelOffset, 0)) result = MEDIA_READ_BAD_DATA;
        if (result == MEDIA_READ_OK)
            result = h.compression == BMP_RGB ? ReadIndexRows(*this, file, h) : ReadRleRows(*this, file, h);
    }
    llFileClose(file);
    if (result != MEDIA_READ_OK) Clear();
    return result;
}
