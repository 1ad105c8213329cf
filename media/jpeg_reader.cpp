// JPEG files: the probe walks the markers (size, process, quality); the
// loader decodes through libjpeg (files that are kept compressed never get
// here: BitmapClass::LoadJpegCompressed).
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "media/bitmap.h"
#include "media/image_readers.h"
#include "media/jpeg_decode.h"
#include "media/jpeg_stream.h"

int ProbeJpeg(FILE* file, ImageProbe* probe)
{
    uint32_t size = 0;
    uint8_t* data = llFileLoad(file, &size);
    if (!data) return MEDIA_READ_CANNOT_OPEN;
    uint32_t w = 0, h = 0, components = 0, precision = 0, process = 0;
    int32_t quality = -1;
    const int parsed = ParseJpegStream(data, size, &w, &h, &components, &precision, &quality, &process);
    llMemFree(data);
    // Lossless, hierarchical and arithmetic coding are refused as such even
    // when their frame header is not one the walk reads.
    if (process >= 3) return MEDIA_READ_JPEG_PROCESS;
    if (!parsed || quality < 0 || w == 0 || h == 0 || w > kBitmapMaxSide || h > kBitmapMaxSide)
        return MEDIA_READ_BAD_DATA;
    probe->width = w;
    probe->height = h;
    probe->bits = components * precision;
    probe->alpha = 0;
    probe->nativeType = process <= 1 && components == 3 && precision == 8 ? BITMAP_NATIVE_JPEG : BITMAP_NATIVE_NONE;
    probe->jpegQuality = uint32_t(quality);
    return MEDIA_READ_OK;
}

int BitmapClass::LoadJpeg(const char16_t* path)
{
    FILE* file = llFileOpenW(path, u"rb");
    if (!file) {
        Clear();
        return MEDIA_READ_CANNOT_OPEN;
    }
    const int result = JpegDecodeIntoBitmap(this, file, nullptr, 0, nullptr, 0, 0, 0);
    llFileClose(file);
    if (result != MEDIA_READ_OK) Clear();
    return result;
}
