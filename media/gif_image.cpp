// GIF files as images: the first frame as a picture of the logical screen.
// A frame of one block that covers the screen, or any first frame of a file
// whose screen is empty, is the block itself, decoded straight into an 8-bit
// palette image. Any other first frame (smaller than the screen, placed at
// an offset, reaching beyond the screen, of several blocks, or a block
// without pixels or data) is composed onto the screen as the animated-GIF
// source composes it, cut at the screen's edges: still a palette image when
// one palette can show it, else pixels. Where no block drew the screen is
// transparent; a file of no image block at all is the empty screen.
#include <memory>

#include "engine/env_store.h"
#include "media/bitmap.h"
#include "media/gif_reader.h"
#include "media/image_readers.h"

namespace {

// The first frame of the reader opened on the file scanned; the frame is
// null in a file of no image block at all.
int ScanFirstFrame(GifReaderClass& reader, GifFrameRecord** frame)
{
    if (reader.ScanFrames(1) != GIF_OK) return MEDIA_READ_BAD_DATA;
    *frame = reader.FrameCount() ? reader.Frame(0) : nullptr;
    // No block, or a first block that draws nothing (no pixels or no
    // data), leaves the empty screen as the picture; without a screen there
    // is none.
    if ((!*frame || DrawsNothing(**frame)) && (!reader.screenWidth || !reader.screenHeight)) return MEDIA_READ_BAD_DATA;
    return MEDIA_READ_OK;
}

// Whether the first frame is composed onto the logical screen (a block
// beyond the screen is cut there; one wholly outside, one that draws
// nothing, or none at all leaves it empty).
bool ComposedOnScreen(const GifReaderClass& reader, const GifFrameRecord* frame)
{
    if (!reader.screenWidth || !reader.screenHeight) return false;
    if (!frame) return true;
    return frame->extraBlocks || frame->left || frame->top || frame->width != reader.screenWidth ||
           frame->height != reader.screenHeight || DrawsNothing(*frame);
}

}  // namespace

int ProbeGif(FILE* file, ImageProbe* probe)
{
    GifReaderClass reader;
    GifFrameRecord* frame = nullptr;
    if (reader.OpenStream(file) != GIF_OK) return MEDIA_READ_CANNOT_OPEN;
    const int result = ScanFirstFrame(reader, &frame);
    if (result != MEDIA_READ_OK) return result;
    const bool composed = ComposedOnScreen(reader, frame);
    probe->width = composed ? reader.screenWidth : frame->width;
    probe->height = composed ? reader.screenHeight : frame->height;
    probe->bits = 8;
    // The screen around a composed frame is transparent.
    probe->alpha = composed ? 1 : frame->transparentIndex >= 0;
    probe->nativeType = BITMAP_NATIVE_BITMAP8;
    return MEDIA_READ_OK;
}

int BitmapClass::LoadGif(const char16_t* path)
{
    GifReaderClass reader;
    reader.SetPixelLimit(pixelLimit);
    GifFrameRecord* frame = nullptr;
    int result = reader.Open(path) == GIF_OK ? ScanFirstFrame(reader, &frame) : MEDIA_READ_CANNOT_OPEN;
    if (result == MEDIA_READ_OK && ComposedOnScreen(reader, frame)) {
        if (!SizeAllowed(reader.screenWidth, reader.screenHeight)) {
            result = MEDIA_READ_BAD_DATA;
        } else if (!frame) {
            // No image block: the empty screen, one transparent entry.
            const uint8_t clear[4] = {0, 0, 0, 0};
            result = SetNativeBitmap8(reader.screenWidth, reader.screenHeight, nullptr, 1, 0, clear, 1, 1)
                         ? MEDIA_READ_OK
                         : MEDIA_READ_NO_MEMORY;
        } else {
            const std::unique_ptr<BitmapClass> picture(reader.GetFrameBitmap(0, 1));
            if (!picture)
                result = MEDIA_READ_BAD_DATA;
            else if (picture->nativeType == BITMAP_NATIVE_BITMAP8)
                result = SetNativeBitmap8(picture->width, picture->height, picture->indices, 1, 0, picture->palette,
                                          picture->paletteCount, picture->paletteHasAlpha)
                             ? MEDIA_READ_OK
                             : MEDIA_READ_NO_MEMORY;
            else
                result = picture->CopyTo(this) ? MEDIA_READ_OK : MEDIA_READ_NO_MEMORY;
        }
        // A frame the page's time cut short (media/gif_lzw.cpp) is no picture.
        if (result == MEDIA_READ_OK && PastThreadTimeLimit()) result = MEDIA_READ_TIME_UP;
        if (result != MEDIA_READ_OK) Clear();
        return result;
    }
    if (result == MEDIA_READ_OK && !SizeAllowed(frame->width, frame->height)) result = MEDIA_READ_BAD_DATA;
    if (result == MEDIA_READ_OK && !SetNativeBitmap8(frame->width, frame->height, nullptr, 1, 0, nullptr,
                                                     frame->paletteEntries, frame->transparentIndex >= 0 ? 1 : 0))
        result = MEDIA_READ_NO_MEMORY;
    if (result == MEDIA_READ_OK) {
        // The frame decodes straight into this bitmap's rows and palette.
        frame->indexRows = indices;
        frame->palette = palette;
        frame->external = 1;
        const int decoded = reader.DecodeFrame(0);
        if (decoded != GIF_OK) result = decoded == GIF_NO_MEMORY ? MEDIA_READ_NO_MEMORY : MEDIA_READ_BAD_DATA;
    }
    if (result == MEDIA_READ_OK && PastThreadTimeLimit()) result = MEDIA_READ_TIME_UP;
    if (result != MEDIA_READ_OK) Clear();
    return result;
}
