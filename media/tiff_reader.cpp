// TIFF files through libtiff's RGBA interface. The library's error and
// warning handlers are silenced once per process: its calls report
// failure through their results, which the reader checks.
//
// Alpha: an extra sample of associated alpha holds colours premultiplied
// by it, which the reader divides out again (the bitmap's colours are
// never premultiplied); unassociated alpha holds the colours as they are,
// and the library is told to take it as associated so that it passes
// them through instead of premultiplying them. An extra sample of
// unspecified meaning counts as alpha in an image of 4 or more samples
// (5 for CMYK), taken as it is.
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/memory.h"
#include "foundation/platform_path.h"
#include "media/bitmap.h"
#include "media/image_readers.h"
#include "media/pixel_time_check.h"

namespace {

void Quiet(const char* /*module*/, const char* /*format*/, va_list /*arguments*/) {}

void SilenceLibtiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(Quiet);
        TIFFSetWarningHandler(Quiet);
    });
}

struct TiffHeader {
    uint32_t width = 0;  // as stored
    uint32_t height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;  // 1..8; another value counts as 1
    int alpha = 0;
    int premultiplied = 0;  // associated alpha: the colours are multiplied by it
    // Orientations 5 to 8 store the picture's columns as rows: shown, its
    // sides are the stored ones swapped.
    bool Turned() const { return orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT; }
    uint32_t ShownWidth() const { return Turned() ? height : width; }
    uint32_t ShownHeight() const { return Turned() ? width : height; }
};
// The colour of a premultiplied pixel without its alpha: the smallest one
// that the lossless encoders (c x a >> 8) premultiply back to the file's
// value, so that the movie stores the file's own colours.
uint8_t Unpremultiply(uint8_t c, uint8_t a)
{
    if (a == 255) return c;
    if (a == 0) return 0;
    const uint32_t v = (uint32_t(c) * 256u + a - 1u) / a;
    return uint8_t(v > 255 ? 255 : v);
}

// Opens the file (through its UTF-8 path, or through a descriptor of it
// when descriptor >= 0, which is then the handle's or, should the open
// fail, closed here) and reads what the RGBA interface needs; the handle
// is the caller's to close.
int OpenTiff(const char16_t* path, int descriptor, TIFF** tiff, TiffHeader* header)
{
    SilenceLibtiff();
    char name[kPlatformPathMax];
    const bool named = llPlatformPathU8(path, name, sizeof name);
    if (descriptor >= 0) {
        *tiff = TIFFFdOpen(descriptor, named ? name : "image", "r");
        if (!*tiff) close(descriptor);
    } else {
        *tiff = named ? TIFFOpen(name, "r") : nullptr;
    }
    if (!*tiff) return MEDIA_READ_CANNOT_OPEN;
    char message[1024];
    if (!TIFFRGBAImageOK(*tiff, message)) return MEDIA_READ_UNSUPPORTED;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(*tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(*tiff, TIFFTAG_IMAGELENGTH, &height))
        return MEDIA_READ_BAD_DATA;
    if (width == 0 || height == 0 || width > kBitmapMaxSide || height > kBitmapMaxSide) return MEDIA_READ_BAD_DATA;
    uint16_t samples = 0;
    if (!TIFFGetFieldDefaulted(*tiff, TIFFTAG_SAMPLESPERPIXEL, &samples)) return MEDIA_READ_BAD_DATA;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (!TIFFGetField(*tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes)) extraCount = 0;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (!TIFFGetField(*tiff, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
    header->width = width;
    header->height = height;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetFieldDefaulted(*tiff, TIFFTAG_ORIENTATION, &orientation) && orientation >= ORIENTATION_TOPLEFT &&
        orientation <= ORIENTATION_LEFTBOT)
        header->orientation = orientation;
    const uint16_t kind = extraCount && extraTypes ? extraTypes[0] : EXTRASAMPLE_UNSPECIFIED;
    if (kind == EXTRASAMPLE_ASSOCALPHA || kind == EXTRASAMPLE_UNASSALPHA) {
        header->alpha = 1;
        header->premultiplied = 1;
        if (kind == EXTRASAMPLE_UNASSALPHA) {
            // Only this handle's copy of the directory changes; nothing is
            // written to the file. Should the library refuse, it
            // premultiplies the colours itself, and they are divided out.
            std::vector<uint16_t> types(extraTypes, extraTypes + extraCount);
            types[0] = EXTRASAMPLE_ASSOCALPHA;
            if (TIFFSetField(*tiff, TIFFTAG_EXTRASAMPLES, extraCount, types.data())) header->premultiplied = 0;
        }
    } else {
        header->alpha = photometric == PHOTOMETRIC_SEPARATED ? samples >= 5 : samples >= 4;
    }
    return MEDIA_READ_OK;
}

// The picture into the raster as TIFFReadRGBAImage puts it (the bottom row
// first), in bands of whole strips (or rows of tiles) of about a megapixel
// or more, the page's time checked before each: each band is placed where
// the whole read would put its rows (libtiff turns a band upright in
// itself when the file's rows run from the top).
int ReadRaster(TIFF* tiff, uint32_t width, uint32_t height, uint32_t* raster)
{
    char message[1024];
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tiff, 0, message)) return MEDIA_READ_BAD_DATA;
    uint32_t unit = 0;
    if (TIFFIsTiled(tiff)) {
        if (!TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit)) unit = 0;
    } else if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit)) {
        unit = 0;
    }
    if (unit == 0 || unit > height) unit = height;
    const uint64_t wanted = PixelTimeCheck::kPixelsPerLook / width + 1;
    const uint64_t units = (wanted + unit - 1) / unit;
    const uint32_t band = units * unit >= height ? height : uint32_t(units * unit);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation)) orientation = ORIENTATION_TOPLEFT;
    const bool fromTop = orientation == ORIENTATION_TOPLEFT || orientation == ORIENTATION_TOPRIGHT ||
                         orientation == ORIENTATION_LEFTTOP || orientation == ORIENTATION_RIGHTTOP;
    PixelTimeCheck time;
    int result = MEDIA_READ_OK;
    for (uint32_t y = 0; y < height; y += band) {
        const uint32_t rows = height - y < band ? height - y : band;
        if (time.TimeUp(uint64_t(width) * rows)) {
            result = MEDIA_READ_TIME_UP;
            break;
        }
        image.row_offset = int(y);
        image.col_offset = 0;
        uint32_t* at = raster + size_t(fromTop ? height - y - rows : y) * width;
        if (!TIFFRGBAImageGet(&image, at, width, rows)) {
            result = MEDIA_READ_BAD_DATA;
            break;
        }
    }
    TIFFRGBAImageEnd(&image);
    return result;
}

// The raster of a file whose rows are the picture's columns (orientations
// 5 to 8) into the bitmap, turned. libtiff's RGBA reader flips only: it
// reads 5 to 8 as 1 to 4 (LEFTTOP as TOPLEFT, RIGHTTOP as TOPRIGHT and so
// on), so the raster, read from its bottom row up, holds the picture
// mirrored across a diagonal: across the main one for 5 and 7, across the
// other for 6 and 8. Shown row y is then the raster's column y, taken from
// one end or the other.
int CopyTurned(BitmapClass* bitmap, const uint8_t* raster, const TiffHeader& header)
{
    const uint32_t w = header.width, h = header.height;  // the raster's sides
    uint8_t* row = static_cast<uint8_t*>(llMemAlloc(size_t(h) * 4));
    if (!row) return MEDIA_READ_NO_MEMORY;
    const bool mainDiagonal = header.orientation == ORIENTATION_LEFTTOP || header.orientation == ORIENTATION_RIGHTBOT;
    // Raster row k (from the start of the block) is picture row h - 1 - k
    // as libtiff turned it upright.
    for (uint32_t y = 0; y < w; ++y) {
        for (uint32_t x = 0; x < h; ++x) {
            // Main diagonal: shown (x, y) is upright (row x, column y);
            // other: upright (row h - 1 - x, column w - 1 - y).
            const uint32_t uprightRow = mainDiagonal ? x : h - 1 - x;
            const uint32_t column = mainDiagonal ? y : w - 1 - y;
            const uint8_t* from = raster + (size_t(h - 1 - uprightRow) * w + column) * 4;
            std::memcpy(row + size_t(x) * 4, from, 4);
        }
        bitmap->CopyRowFromRGBA(y, row, header.alpha);
    }
    llMemFree(row);
    return MEDIA_READ_OK;
}

}  // namespace

int ProbeTiff(FILE* file, const char16_t* path, ImageProbe* probe)
{
    TIFF* tiff = nullptr;
    TiffHeader header;
    // The library reads its own descriptor, a copy of the stream's, from
    // the file's start (it reads the header where the descriptor stands).
    const int descriptor = file ? dup(fileno(file)) : -1;
    if (descriptor < 0) return MEDIA_READ_CANNOT_OPEN;
    if (lseek(descriptor, 0, SEEK_SET) != 0) {
        close(descriptor);
        return MEDIA_READ_CANNOT_OPEN;
    }
    const int result = OpenTiff(path, descriptor, &tiff, &header);
    if (tiff) TIFFClose(tiff);
    if (result != MEDIA_READ_OK) return result;
    probe->width = header.ShownWidth();
    probe->height = header.ShownHeight();
    probe->bits = 24;
    probe->alpha = header.alpha;
    probe->nativeType = BITMAP_NATIVE_NONE;
    return MEDIA_READ_OK;
}

int BitmapClass::LoadTiff(const char16_t* path)
{
    TIFF* tiff = nullptr;
    TiffHeader header;
    int result = OpenTiff(path, -1, &tiff, &header);
    if (result == MEDIA_READ_OK && !SizeAllowed(header.width, header.height)) result = MEDIA_READ_BAD_DATA;
    uint32_t* raster = nullptr;
    if (result == MEDIA_READ_OK) {
        raster = static_cast<uint32_t*>(llMemAlloc(size_t(header.width) * header.height * 4));
        if (!raster) result = MEDIA_READ_NO_MEMORY;
    }
    if (result == MEDIA_READ_OK) result = ReadRaster(tiff, header.width, header.height, raster);
    if (result == MEDIA_READ_OK && !Allocate(header.ShownWidth(), header.ShownHeight(), header.alpha))
        result = MEDIA_READ_NO_MEMORY;
    // The library's raster starts with the bottom row; each pixel's bytes
    // are R, G, B, A in memory.
    if (result == MEDIA_READ_OK) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(raster);
        if (header.premultiplied) {
            for (size_t i = 0, n = size_t(header.width) * header.height; i < n; ++i) {
                uint8_t* p = bytes + 4 * i;
                for (int c = 0; c < 3; ++c) p[c] = Unpremultiply(p[c], p[3]);
            }
        }
        if (header.Turned())
            result = CopyTurned(this, bytes, header);
        else
            CopyFromRGBA(bytes, header.width * 4, header.alpha, 1);
    }
    llMemFree(raster);
    if (tiff) TIFFClose(tiff);
    return result;
}
