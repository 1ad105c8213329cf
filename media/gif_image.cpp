// GIF files as images: the first frame as an 8-bit palette image.
#include "media/bitmap.h"
#include "media/gif_reader.h"
#include "media/image_readers.h"

namespace {

// The reader opened on the file with its first frame scanned.
int OpenFirstFrame(GifReaderClass& reader, const char16_t* path, GifFrameRecord** frame)
{
    if (reader.Open(path) != GIF_OK) return MEDIA_READ_CANNOT_OPEN;
    if (reader.ScanFrames(1) != GIF_OK || reader.FrameCount() == 0) return MEDIA_READ_BAD_DATA;
    *frame = reader.Frame(0);
    // A picture needs colours: a file without any colour table has none.
    if ((*frame)->paletteEntries == 0) return MEDIA_READ_BAD_DATA;
    return MEDIA_READ_OK;
}

}  // namespace

int ProbeGif(const char16_t* path, ImageProbe* probe)
{
    GifReaderClass reader;
    GifFrameRecord* frame = nullptr;
    const int result = OpenFirstFrame(reader, path, &frame);
    if (result != MEDIA_READ_OK) return result;
    if (frame->width == 0 || frame->height == 0) return MEDIA_READ_BAD_DATA;
    probe->width = frame->width;
    probe->height = frame->height;
    probe->bits = 8;
    probe->alpha = frame->transparentIndex >= 0 ? 1 : 0;
    probe->nativeType = BITMAP_NATIVE_BITMAP8;
    return MEDIA_READ_OK;
}

int BitmapClass::LoadGif(const char16_t* path)
{
    GifReaderClass reader;
    reader.SetPixelLimit(pixelLimit);
    GifFrameRecord* frame = nullptr;
    int result = OpenFirstFrame(reader, path, &frame);
    if (result == MEDIA_READ_OK && !SizeAllowed(frame->width, frame->height)) result = MEDIA_READ_BAD_DATA;
    if (result == MEDIA_READ_OK &&
        !SetNativeBitmap8(frame->width, frame->height, nullptr, 1, 0, nullptr, frame->paletteEntries,
                          frame->transparentIndex >= 0 ? 1 : 0))
        result = MEDIA_READ_NO_MEMORY;
    if (result == MEDIA_READ_OK) {
        // The frame decodes straight into this bitmap's rows and palette.
        frame->indexRows = indices;
        frame->palette = palette;
        frame->external = 1;
        const int decoded = reader.DecodeFrame(0);
        if (decoded != GIF_OK) result = decoded == GIF_NO_MEMORY ? MEDIA_READ_NO_MEMORY : MEDIA_READ_BAD_DATA;
    }
    if (result != MEDIA_READ_OK) Clear();
    return result;
}
