// Image file readers: the dispatch by media type, the probe every <Image>
// starts with, and the row helpers the loaders share.
#include "media/image_readers.h"

#include "foundation/compression.h"
#include "foundation/file_stream.h"
#include "foundation/media_type.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "media/bitmap.h"

int ProbeImageFile(const char16_t* path, uint32_t* width, uint32_t* height, uint32_t* bits, uint32_t* colorSpace,
                   int32_t* alpha, int32_t* mediaType, uint32_t* nativeType, uint32_t* jpegQuality,
                   uint32_t* defaultFlags)
{
    // A null path fails as an unopenable file before any stream exists.
    if (!path) return MEDIA_READ_CANNOT_OPEN;
    // One open for the sniff and the probe: a regular file only, never
    // waited on (a FIFO or device in a file's place cannot be opened).
    int problem = 0;
    FILE* file = llFileOpenInputW(path, ~uint64_t(0), &problem);
    if (!file) return MEDIA_READ_CANNOT_OPEN;
    const int32_t type = llMediaTypeFromFile(file, MediaGroupImage);
    ImageProbe probe;
    int result = MEDIA_READ_CANNOT_OPEN;
    // The sniff reads header bytes, so the stream is rewound before the probe reads from byte 0.
    // An unreadable type or a failed rewind leaves the result at MEDIA_READ_CANNOT_OPEN, and a
    // type with no probe here gives MEDIA_READ_UNSUPPORTED.
    if (type != MediaTypeUnreadable && llFileSeek(file, 0, 0)) {
        switch (type) {
        case MediaTypeBMP: result = ProbeBmp(file, &probe); break;
        case MediaTypePNG: result = ProbePng(file, &probe); break;
        case MediaTypeJPEG: result = ProbeJpeg(file, &probe); break;
        case MediaTypeGIF: result = ProbeGif(file, &probe); break;
        case MediaTypeTIFF: result = ProbeTiff(file, path, &probe); break;
        case MediaTypeBAG: result = ProbeBag(file, &probe); break;
        default: result = MEDIA_READ_UNSUPPORTED; break;
        }
    }
    // The stream is closed on every path, failed probes included.
    llFileClose(file);
    // On failure no output is written, so the caller's variables keep their earlier values.
    if (result != MEDIA_READ_OK) return result;
    // A probe that names no native type for a palette or gray image (8 bits or fewer) gets the
    // 8-bit bitmap type.
    if (probe.nativeType == BITMAP_NATIVE_NONE && probe.bits <= 8) probe.nativeType = BITMAP_NATIVE_BITMAP8;
    if (width) *width = probe.width;
    if (height) *height = probe.height;
    if (bits) *bits = probe.bits;
    // The colour space is reported as RGB for every format, whatever the file stores.
    if (colorSpace) *colorSpace = BITMAP_COLOR_RGB;
    if (alpha) *alpha = probe.alpha;
    if (mediaType) *mediaType = type;
    if (nativeType) *nativeType = probe.nativeType;
    if (jpegQuality) *jpegQuality = probe.jpegQuality;
    // The default encode flags come from the path alone, not from the probed header.
    if (defaultFlags) *defaultFlags = DefaultImageEncodeFlags(path);
    return MEDIA_READ_OK;
}

int BitmapClass::SetProbe(const char16_t* path, uint32_t w, uint32_t h, int32_t alpha, uint32_t space,
                          int32_t mediaType)
{
    if (!path) return MEDIA_READ_CANNOT_OPEN;
    // Both copies are made before anything changes, so running out of memory leaves the bitmap as
    // it was; probedPath and location each own a separate copy.
    char16_t* kept = llStrDupW(path);
    char16_t* place = llStrDupW(path);
    if (!kept || !place) {
        llMemFree(kept);
        llMemFree(place);
        return MEDIA_READ_NO_MEMORY;
    }
    // Pixels of something else would hide the file.
    FreePixels();
    llMemFree(probedPath);
    probedPath = kept;
    location = place;
    // From here the bitmap holds no pixels, only the probe's size and the path to load from; the
    // probed fields keep the header values apart from width and height.
    nativeType = BITMAP_NATIVE_REMOTE;
    width = probedWidth = w;
    height = probedHeight = h;
    // The pitch follows the probed width even though no pixel store exists yet.
    pitch = int32_t(BitmapPitch(w));
    // Any nonzero alpha is stored as 1.
    hasAlphaPlane = probedAlpha = alpha ? 1 : 0;
    colorSpace = space;
    probedMediaType = mediaType;
    return MEDIA_READ_OK;
}

int BitmapClass::Load(const char16_t* pathIn, int mode)
{
    if (!pathIn) return MEDIA_READ_CANNOT_OPEN;
    // The path may be this bitmap's own location, which loading frees.
    char16_t* path = llStrDupW(pathIn);
    if (!path) return MEDIA_READ_NO_MEMORY;
    // Taken before any reader runs, since a successful load replaces the remote state.
    const bool wasRemote = nativeType == BITMAP_NATIVE_REMOTE;
    // The file of the probe is not sniffed again: its readers check their
    // own signatures, so a file changed since reads as damaged.
    const bool probed = wasRemote && mode != 0 && probedMediaType > 0 && probedPath && llStrCmpW(probedPath, path);
    const int32_t type = probed ? probedMediaType : llMediaTypeFromFileW(path, MediaGroupImage);
    int result;
    if (type == MediaTypeUnreadable) {
        result = MEDIA_READ_CANNOT_OPEN;
    } else if (mode == 0) {
        uint32_t w = 0, h = 0, space = BITMAP_COLOR_RGB;
        int32_t alpha = 0, probedType = -1;
        result = ProbeImageFile(path, &w, &h, nullptr, &space, &alpha, &probedType, nullptr, nullptr, nullptr);
        if (result == MEDIA_READ_OK) result = SetProbe(path, w, h, alpha, space, probedType);
    } else {
        // Mode 1 first tries keeping the JPEG compressed; any result other than MEDIA_READ_OK, and
        // every other mode, falls back to a full decode chosen by type.
        result = mode == 1 ? LoadJpegCompressed(path, type) : MEDIA_READ_UNSUPPORTED;
        if (result != MEDIA_READ_OK) {
            switch (type) {
            case MediaTypeBMP: result = LoadBmp(path); break;
            case MediaTypePNG: result = LoadPng(path); break;
            case MediaTypeJPEG: result = LoadJpeg(path); break;
            case MediaTypeGIF: result = LoadGif(path); break;
            case MediaTypeTIFF: result = LoadTiff(path); break;
            case MediaTypeBAG: result = LoadBag(path); break;
            default: result = MEDIA_READ_UNSUPPORTED; break;
            }
        }
        // A bitmap that was remote and that no reader turned into another native type drops its
        // remote data here.
        if (wasRemote && nativeType == BITMAP_NATIVE_REMOTE) FreeNative();
        // Reader failures are negative; the failing code is kept in loadFailure.
        if (result < 0) {
            // What a reader made before it failed is not the picture.
            FreePixels();
            loadFailure = result;
        }
    }
    llMemFree(path);
    return result;
}

void BitmapClass::CopyFromRGBA(const uint8_t* rows, uint32_t rowBytes, int withAlpha, int bottomUp)
{
    if (!pixels || !rows) return;
    // With bottomUp, bitmap row y takes source row height-1-y: with height 4, row 0 reads source
    // row 3. The offset is computed in size_t so rowBytes times the row does not wrap at 32 bits.
    for (uint32_t row = 0; row < height; ++row)
        CopyRowFromRGBA(row, rows + size_t(rowBytes) * (bottomUp ? height - 1 - row : row), withAlpha);
}

void BitmapClass::CopyRowFromRGBA(uint32_t row, const uint8_t* from, int withAlpha)
{
    // A row past the height is ignored rather than written.
    if (!pixels || !from || row >= height) return;
    uint8_t* to = pixels + size_t(pitch) * row;
    // The alpha plane is width bytes per row with no padding, while colour rows are pitch bytes
    // apart; alpha is copied only when asked for and a plane exists.
    uint8_t* a = withAlpha && alphaPlane ? alphaPlane + size_t(width) * row : nullptr;
    // Each source pixel is 4 bytes R, G, B, A and each stored pixel 3 bytes, so from advances by 4
    // and to by 3.
    for (uint32_t i = 0; i < width; ++i, from += 4, to += 3) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        if (a) a[i] = from[3];
    }
}

int BitmapClass::InflateRows(const uint8_t* data, uint32_t size, uint32_t firstRow, uint32_t rowCount)
{
    // Comparing rowCount with height - firstRow instead of adding them keeps the bound check from
    // wrapping; an empty band is refused.
    if (!pixels || firstRow >= height || rowCount == 0 || rowCount > height - firstRow) return 0;
    uint32_t input = size;
    const uint64_t bytes = uint64_t(rowCount) * uint32_t(pitch);
    // A band larger than a 32-bit count can describe is refused before the inflate.
    if (bytes > 0xFFFFFFFFu) return 0;
    uint32_t output = uint32_t(bytes);
    // The band must inflate to exactly its rows.
    if (!llInflateBuffer(data, &input, pixels + size_t(firstRow) * uint32_t(pitch), &output)) return 0;
    // Success needs output to come back as 0, the band's room used up: 2 rows of pitch 12 must
    // fill all 24 bytes.
    return output == 0 ? 1 : 0;
}
