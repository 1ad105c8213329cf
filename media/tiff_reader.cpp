// TIFF files through libtiff's RGBA interface. The library's error and
// warning handlers are silenced once per process: its calls report
// failure through their results, which the reader checks.
#include <tiffio.h>

#include <mutex>

#include "foundation/memory.h"
#include "foundation/platform_path.h"
#include "media/bitmap.h"
#include "media/image_readers.h"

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
    uint32_t width = 0;
    uint32_t height = 0;
    int alpha = 0;
};

// Opens the file (through its UTF-8 path) and reads what the RGBA
// interface needs; the handle is the caller's to close.
int OpenTiff(const char16_t* path, TIFF** tiff, TiffHeader* header)
{
    SilenceLibtiff();
    char name[kPlatformPathMax];
    if (!llPlatformPathU8(path, name, sizeof name)) return MEDIA_READ_CANNOT_OPEN;
    *tiff = TIFFOpen(name, "r");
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
    header->alpha = (extraCount == 1 && extraTypes && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA) ||
                    (photometric == PHOTOMETRIC_SEPARATED ? samples >= 5 : samples >= 4);
    return MEDIA_READ_OK;
}

}  // namespace

int ProbeTiff(const char16_t* path, ImageProbe* probe)
{
    TIFF* tiff = nullptr;
    TiffHeader header;
    const int result = OpenTiff(path, &tiff, &header);
    if (tiff) TIFFClose(tiff);
    if (result != MEDIA_READ_OK) return result;
    probe->width = header.width;
    probe->height = header.height;
    probe->bits = 24;
    probe->alpha = header.alpha;
    probe->nativeType = BITMAP_NATIVE_NONE;
    return MEDIA_READ_OK;
}

int BitmapClass::LoadTiff(const char16_t* path)
{
    TIFF* tiff = nullptr;
    TiffHeader header;
    int result = OpenTiff(path, &tiff, &header);
    if (result == MEDIA_READ_OK && !SizeAllowed(header.width, header.height)) result = MEDIA_READ_BAD_DATA;
    uint32_t* raster = nullptr;
    if (result == MEDIA_READ_OK) {
        raster = static_cast<uint32_t*>(llMemAlloc(size_t(header.width) * header.height * 4));
        if (!raster) result = MEDIA_READ_NO_MEMORY;
    }
    if (result == MEDIA_READ_OK && !TIFFReadRGBAImage(tiff, header.width, header.height, raster, 0))
        result = MEDIA_READ_BAD_DATA;
    if (result == MEDIA_READ_OK && !Allocate(header.width, header.height, header.alpha)) result = MEDIA_READ_NO_MEMORY;
    // The library's raster starts with the bottom row; each pixel's bytes
    // are R, G, B, A in memory.
    if (result == MEDIA_READ_OK) CopyFromRGBA(reinterpret_cast<const uint8_t*>(raster), header.width * 4, header.alpha, 1);
    llMemFree(raster);
    if (tiff) TIFFClose(tiff);
    return result;
}
