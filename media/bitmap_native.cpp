// BitmapClass: stored JPEG and Flash lossless data, checked, kept and
// decoded on demand.
#include <cstring>

#include "foundation/compression.h"
#include "foundation/file_stream.h"
#include "foundation/media_type.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "media/bitmap.h"
#include "media/jpeg_decode.h"
#include "media/jpeg_stream.h"

namespace {

// Returns null for null data or a zero size as well as when the copy fails, so callers test their
// inputs again to tell the two cases apart.
uint8_t* CopyBlock(const uint8_t* data, uint32_t size)
{
    if (!data || !size) return nullptr;
    return static_cast<uint8_t*>(llMemDup(data, size));
}

// A stored alpha of 1..254 is one above the true one, and the colours were
// multiplied by it: undone here. A stored 1 (true alpha 0) keeps its
// colours; the division is clamped to a byte.
void Unpremultiply(uint8_t* a, uint8_t* colors)
{
    // Example: a stored 129 is a true alpha of 128, and a colour of 64 becomes 256*64/128 = 128. A
    // colour of 200 gives 400, which is clamped to 255.
    if (*a == 0 || *a == 255) return;
    const uint32_t alpha = uint32_t(*a) - 1u;
    *a = uint8_t(alpha);
    if (alpha == 0) return;
    for (int c = 0; c < 3; ++c) {
        const uint32_t v = (256u * colors[c]) / alpha;
        colors[c] = uint8_t(v > 255 ? 255 : v);
    }
}

// Inflates exactly n bytes from the stream; 0 when it ends or fails first.
int InflateExactly(z_stream* stream, uint8_t* out, uint32_t n)
{
    // space counts the room left in out; each llInflate call lowers it by what it produced.
    uint32_t space = n;
    while (space) {
        const uint32_t before = space;
        const uInt inputBefore = stream->avail_in;
        if (!llInflate(stream, out + (n - space), &space)) return 0;
        // A call that neither consumes input nor produces output means the stream has ended, and
        // without this check the loop would spin forever.
        if (space == before && stream->avail_in == inputBefore) return 0;
    }
    return 1;
}

}  // namespace

// tables == image marks a whole JPEG stream, which is split here into tables and image data. With
// separate buffers, the image is copied and the tables are copied only when they are not external.
// Everything is parsed, checked and allocated before FreePixels, so a failed call leaves the
// bitmap as it was.
int BitmapClass::SetNativeJpeg(const uint8_t* tables, uint32_t tablesSize, uint32_t quality, uint32_t tablesExternal,
                               const uint8_t* image, uint32_t imageSize, const uint8_t* alphaZlib,
                               uint32_t alphaZlibSize)
{
    uint32_t w = 0, h = 0, components = 0, precision = 0, process = 0;
    int32_t q = int32_t(quality);
    const bool combined = tables == image;
    uint8_t* ownTables = nullptr;
    uint8_t* ownImage = nullptr;
    if (!combined) {
        // A quality above 100 (LoadJpegCompressed passes 255) means the caller has none, so it is
        // read from the tables. A failure to parse the tables is then bad data.
        if (quality > 100 && !ParseJpegStream(tables, tablesSize, nullptr, nullptr, nullptr, nullptr, &q, nullptr))
            return MEDIA_READ_BAD_DATA;
        if (!ParseJpegStream(image, imageSize, &w, &h, &components, &precision, nullptr, &process))
            return MEDIA_READ_BAD_DATA;
    } else {
        // A whole stream gives its dimensions and its quality from a single parse.
        if (!ParseJpegStream(image, imageSize, &w, &h, &components, &precision, &q, &process))
            return MEDIA_READ_BAD_DATA;
    }
    // Only 24-bit colour is kept: 3 components of 8 bits give 24, while a greyscale component
    // gives 8. The process must be 0 or 1, and a negative quality is rejected too.
    if (components * precision != 24 || process > 1 || q < 0) return MEDIA_READ_JPEG_NOT_STORABLE;
    if (!SizeAllowed(w, h) || components == 0) return MEDIA_READ_BAD_DATA;

    uint32_t ownTablesSize = tablesSize;
    uint32_t ownImageSize = imageSize;
    if (combined) {
        // The tables are some hundred bytes; the image is nearly all of it.
        MFileClass tablesOut(1024, 1024, 2.0f), imageOut(imageSize + 4, imageSize + 4, 1.0f);
        if (!SplitJpegStream(image, imageSize, &tablesOut, &imageOut)) return MEDIA_READ_NO_MEMORY;
        ownTablesSize = tablesOut.size;
        ownImageSize = imageOut.size;
        // The detached buffers belong to this method from here on: they are freed below if another
        // allocation fails, and otherwise they are handed to the bitmap.
        ownTables = tablesOut.mdetach();
        ownImage = imageOut.mdetach();
    } else {
        // External tables are not copied; the caller's pointer is stored in jpegTables, so that
        // buffer has to outlive the bitmap's use of it.
        if (!tablesExternal && tables && tablesSize) {
            ownTables = CopyBlock(tables, tablesSize);
            if (!ownTables) return MEDIA_READ_NO_MEMORY;
        }
        ownImage = CopyBlock(image, imageSize);
    }
    uint8_t* ownAlpha = alphaZlib && alphaZlibSize ? CopyBlock(alphaZlib, alphaZlibSize) : nullptr;
    // ownTables can rightly be null for separate tables that are external or absent; only the
    // split stream must have produced some.
    if (!ownImage || (alphaZlib && alphaZlibSize && !ownAlpha) || (combined && !ownTables)) {
        llMemFree(ownTables);
        llMemFree(ownImage);
        llMemFree(ownAlpha);
        return MEDIA_READ_NO_MEMORY;
    }

    // The stored data replaces whatever the bitmap held.
    FreePixels();
    width = w;
    height = h;
    pitch = int32_t(BitmapPitch(w));
    // Tables split out of a whole stream are always owned, never external.
    jpegTablesExternal = combined ? 0 : (tablesExternal ? 1 : 0);
    jpegTables = jpegTablesExternal ? const_cast<uint8_t*>(tables) : ownTables;
    // The size is 0 whenever no tables are held, external or owned.
    jpegTablesSize = jpegTables ? ownTablesSize : 0;
    jpegBits = ownImage;
    jpegBitsSize = ownImageSize;
    jpegTablesQuality = uint8_t(q);
    zlibAlphaBin = ownAlpha;
    zlibAlphaBinSize = ownAlpha ? alphaZlibSize : 0;
    hasAlphaPlane = ownAlpha ? 1 : 0;
    nativeType = BITMAP_NATIVE_JPEG;
    return MEDIA_READ_OK;
}

int BitmapClass::SetNativeZlib(uint32_t w, uint32_t h, uint32_t withAlpha, uint32_t formatIn, uint32_t colors,
                               const uint8_t* data, uint32_t size)
{
    // Every check runs before FreePixels, so rejected input leaves the bitmap unchanged.
    if (!SizeAllowed(w, h)) return MEDIA_READ_BAD_DATA;
    if (formatIn < 3 || formatIn > 5) return MEDIA_READ_BAD_DATA;
    // Format 3 is the palette form and needs 1 to 256 colours.
    if (formatIn == 3 && (colors == 0 || colors > 256)) return MEDIA_READ_BAD_DATA;
    uint8_t* copy = CopyBlock(data, size);
    // Null or empty data is bad data; only a copy that fails on real data counts as running out of
    // memory.
    if (!copy) return data && size ? MEDIA_READ_NO_MEMORY : MEDIA_READ_BAD_DATA;
    FreePixels();
    width = w;
    height = h;
    pitch = int32_t(BitmapPitch(w));
    format = uint8_t(formatIn);
    palSize = uint16_t(formatIn == 3 ? colors : 0);
    hasAlpha = withAlpha ? 1 : 0;
    zlibBits = copy;
    zlibBitsSize = size;
    hasAlphaPlane = int32_t(hasAlpha);
    nativeType = BITMAP_NATIVE_ZLIB;
    return MEDIA_READ_OK;
}

int BitmapClass::DecodeNativeJpeg()
{
    // Decodes the kept JPEG into pixels and keeps the stored bytes, so the decode can run again
    // later.
    if (nativeType != BITMAP_NATIVE_JPEG || !jpegBits) return MEDIA_READ_BAD_DATA;
    const int wantAlpha = zlibAlphaBin ? 1 : 0;
    const int decoded =
        JpegDecodeIntoBitmap(this, nullptr, jpegTables, jpegTablesSize, jpegBits, jpegBitsSize, 1, wantAlpha);
    // On failure the pixels and alpha are freed, but the stored data stays. hasAlphaPlane is set
    // back to whether alpha data is stored, since FreeAlpha may have changed it.
    if (decoded != MEDIA_READ_OK) {
        llMemFree(pixels);
        pixels = nullptr;
        FreeAlpha();
        hasAlphaPlane = wantAlpha;
        return decoded;
    }
    if (wantAlpha) {
        uint32_t input = zlibAlphaBinSize;
        uint32_t output = width * height;
        // output must end at 0, meaning the inflated alpha fills the plane exactly: a 10x10 image
        // needs exactly 100 bytes, no fewer and no more.
        if (!llInflateBuffer(zlibAlphaBin, &input, alphaPlane, &output) || output != 0) {
            llMemFree(pixels);
            pixels = nullptr;
            FreeAlpha();
            hasAlphaPlane = 1;
            return MEDIA_READ_BAD_DATA;
        }
    }
    return MEDIA_READ_OK;
}

int BitmapClass::DecodeNativeZlib()
{
    if (nativeType != BITMAP_NATIVE_ZLIB || !zlibBits) return MEDIA_READ_BAD_DATA;
    // The format is checked again here because these fields can change after SetNativeZlib has
    // checked them.
    if (format < 3 || format > 5 || (format == 3 && (palSize == 0 || palSize > 256))) return MEDIA_READ_BAD_DATA;
    const int withAlpha = hasAlpha ? 1 : 0;
    if (!Allocate(width, height, withAlpha)) return MEDIA_READ_NO_MEMORY;
    z_stream stream;
    if (!llInflateInit(&stream, zlibBits, zlibBitsSize)) {
        llMemFree(pixels);
        pixels = nullptr;
        FreeAlpha();
        hasAlphaPlane = withAlpha;
        return MEDIA_READ_NO_MEMORY;
    }
    int result = MEDIA_READ_OK;
    // Entries sit 4 bytes apart whether the stream gives 3 or 4 bytes each, so entry[3] always
    // holds the alpha.
    uint8_t paletteEntries[256 * 4];
    // Each format has its own row size. Format 3 stores one index per pixel, padded by
    // BitmapIndexPitch. Format 4 stores 2 bytes per pixel, padded to 4, so a width of 5 gives
    // (10+3)&~3 = 12. Format 5 stores 4 bytes per pixel.
    const uint32_t rowBytes = format == 3   ? BitmapIndexPitch(width)
                              : format == 4 ? (2u * width + 3u) & ~3u
                                            : 4u * width;
    uint8_t* row = static_cast<uint8_t*>(llMemAlloc(rowBytes));
    if (!row) result = MEDIA_READ_NO_MEMORY;
    if (result == MEDIA_READ_OK && format == 3) {
        // With alpha, each entry is RGBA with premultiplied colours; without it, RGB and an opaque
        // 255.
        const uint32_t entryBytes = withAlpha ? 4 : 3;
        for (uint32_t k = 0; k < palSize && result == MEDIA_READ_OK; ++k) {
            uint8_t* entry = paletteEntries + 4 * k;
            if (!InflateExactly(&stream, entry, entryBytes)) {
                result = MEDIA_READ_BAD_DATA;
                break;
            }
            if (withAlpha)
                Unpremultiply(entry + 3, entry);
            else
                entry[3] = 255;
        }
    }
    for (uint32_t y = 0; y < height && result == MEDIA_READ_OK; ++y) {
        if (!InflateExactly(&stream, row, rowBytes)) {
            result = MEDIA_READ_BAD_DATA;
            break;
        }
        uint8_t* p = pixels + size_t(pitch) * y;
        uint8_t* a = alphaPlane ? alphaPlane + size_t(width) * y : nullptr;
        for (uint32_t x = 0; x < width; ++x, p += 3) {
            if (format == 3) {
                // An index past the palette takes the last entry: with palSize 16, an index of 200
                // reads entry 15.
                const uint32_t k = row[x] >= palSize ? palSize - 1u : row[x];
                const uint8_t* entry = paletteEntries + 4 * k;
                p[0] = entry[0];
                p[1] = entry[1];
                p[2] = entry[2];
                if (a) a[x] = entry[3];
            } else if (format == 4) {
                // The 16-bit value is big-endian with 5 bits each for red (bits 10-14), green
                // (5-9) and blue (0-4). Each is shifted up by 3, so 31 becomes 248; bit 15 is not
                // read.
                const uint32_t v = (uint32_t(row[2 * x]) << 8) | row[2 * x + 1];
                p[0] = uint8_t(((v >> 10) & 0x1f) << 3);
                p[1] = uint8_t(((v >> 5) & 0x1f) << 3);
                p[2] = uint8_t((v & 0x1f) << 3);
            } else {
                uint8_t argb[4];
                // The byte order is alpha first, then red, green and blue. Colours are
                // unpremultiplied only when an alpha plane exists.
                std::memcpy(argb, row + 4 * x, 4);
                if (a) Unpremultiply(argb, argb + 1);
                p[0] = argb[1];
                p[1] = argb[2];
                p[2] = argb[3];
                if (a) a[x] = argb[0];
            }
        }
    }
    // The stream and the row buffer are released on every path, before the failure cleanup below.
    llInflateEnd(&stream);
    llMemFree(row);
    // As in DecodeNativeJpeg, the stored zlibBits survive a failed decode.
    if (result != MEDIA_READ_OK) {
        llMemFree(pixels);
        pixels = nullptr;
        FreeAlpha();
        hasAlphaPlane = withAlpha;
    }
    return result;
}

int BitmapClass::LoadJpegCompressed(const char16_t* path, int32_t mediaType)
{
    // A mediaType of -1 asks for the type to be read from the file itself.
    if (mediaType == -1) {
        mediaType = llMediaTypeFromFileW(path, MediaGroupImage);
        if (mediaType == MediaTypeUnreadable) return MEDIA_READ_CANNOT_OPEN;
    }
    if (mediaType != MediaTypeJPEG) return MEDIA_READ_UNSUPPORTED;
    uint32_t size = 0;
    uint8_t* data = llFileLoadW(path, &size);
    if (!data) return MEDIA_READ_CANNOT_OPEN;
    // A file cut before its first scan holds no picture: kept as it is, it
    // would be written to the movie and show nothing there. The library's
    // read reports it as damaged instead.
    uint32_t scans = 0;
    // The parse's result is not checked; the scan count alone decides, and a stream with no scan
    // is reported as bad data.
    ParseJpegStream(data, size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &scans);
    // The same buffer is passed as tables and image, which makes SetNativeJpeg split it and keep
    // its own copies. Quality 255 makes it read the quality from the stream, and freeing data
    // afterwards is therefore fine.
    const int result = scans ? SetNativeJpeg(data, size, 255, 0, data, size, nullptr, 0) : MEDIA_READ_BAD_DATA;
    llMemFree(data);
    return result;
}
