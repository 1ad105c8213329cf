// BitmapClass: lifetime, settings, content, 8-bit native data and the lazy
// decode rule.
#include "media/bitmap.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "movie/variable_numbers.h"

namespace {

// A new block of n bytes, zeroed unless it is about to be overwritten
// whole. Null for n = 0 or when memory runs out.
uint8_t* NewBlock(size_t n, bool zeroed)
{
    // Null doubles as the failure signal for callers, which check the pointer before freeing both
    // blocks; a zero-byte request is treated like a failed allocation.
    if (n == 0) return nullptr;
    return static_cast<uint8_t*>(zeroed ? llMemAllocZero(n) : llMemAlloc(n));
}

}  // namespace

// Starts with no pixels, no native data and no remembered failure; probedMediaType -1 means the
// type of the probed file is not known.
BitmapClass::BitmapClass()
    : width(0),
      height(0),
      pitch(0),
      hasAlphaPlane(0),
      pixels(nullptr),
      alphaPlane(nullptr),
      nativeType(BITMAP_NATIVE_NONE),
      location(nullptr),
      indices(nullptr),
      palette(nullptr),
      paletteCount(0),
      paletteHasAlpha(0),
      jpegTablesExternal(0),
      jpegTablesQuality(0),
      jpegTables(nullptr),
      jpegTablesSize(0),
      jpegBits(nullptr),
      jpegBitsSize(0),
      zlibAlphaBin(nullptr),
      zlibAlphaBinSize(0),
      format(0),
      palSize(0),
      hasAlpha(0),
      zlibBits(nullptr),
      zlibBitsSize(0),
      pixelRegion{},
      alphaRegion{},
      colorSpace(BITMAP_COLOR_RGB),
      sourceName(nullptr),
      effectsApplied(0),
      pixelLimit(0),
      loadFailure(0),
      probedPath(nullptr),
      probedWidth(0),
      probedHeight(0),
      probedAlpha(0),
      probedMediaType(-1)
{
    kind = OBJECT_BITMAP;
    bounded = 1;
    // Leaves the bitmap with no source name and default settings, the same state a new record
    // gets.
    ResetSettings();
}

BitmapClass::~BitmapClass()
{
    // Clear drops content only, so the source name and probed path it leaves behind are freed
    // here.
    BitmapClass::Clear();
    llMemFree(sourceName);
    sourceName = nullptr;
    llMemFree(probedPath);
    probedPath = nullptr;
}

void BitmapClass::Clear()
{
    // Base reset first (empty bounds), then pixels, alpha and native data; settings and source
    // name survive.
    Reset();
    FreePixels();
}

void BitmapClass::FreeAlpha()
{
    llMemFree(alphaPlane);
    alphaPlane = nullptr;
    hasAlphaPlane = 0;
}

void BitmapClass::FreePixels()
{
    llMemFree(pixels);
    pixels = nullptr;
    // Dropping the content also forgets a remembered load failure, so new content or a return to
    // the probe answers afresh.
    loadFailure = 0;
    FreeAlpha();
    // This also frees location, so ReleaseAfterWriting takes its own copy of the probed path
    // before calling FreePixels.
    FreeNative();
}

void BitmapClass::FreeNative()
{
    llMemFree(location);
    location = nullptr;
    llMemFree(indices);
    indices = nullptr;
    llMemFree(palette);
    palette = nullptr;
    paletteCount = 0;
    paletteHasAlpha = 0;
    // A combined JPEG stream is stored as both jpegTables and jpegBits, so the tables are freed
    // only when they are a separate block this bitmap owns; jpegBits is freed below either way.
    if (!jpegTablesExternal && jpegTables != jpegBits) llMemFree(jpegTables);
    jpegTables = nullptr;
    jpegTablesSize = 0;
    // The next SetNativeJpeg starts from owned tables unless it says otherwise.
    jpegTablesExternal = 0;
    jpegTablesQuality = 0;
    llMemFree(jpegBits);
    jpegBits = nullptr;
    jpegBitsSize = 0;
    llMemFree(zlibAlphaBin);
    zlibAlphaBin = nullptr;
    zlibAlphaBinSize = 0;
    llMemFree(zlibBits);
    zlibBits = nullptr;
    zlibBitsSize = 0;
    format = 0;
    palSize = 0;
    hasAlpha = 0;
    nativeType = BITMAP_NATIVE_NONE;
}

void BitmapClass::ReleaseAfterWriting()
{
    // The copy is made before anything is freed: if it fails, the bitmap keeps its current content
    // unchanged.
    if (probedPath) {
        char16_t* path = llStrDupW(probedPath);
        if (path) {
            FreePixels();
            location = path;
            nativeType = BITMAP_NATIVE_REMOTE;
            width = probedWidth;
            height = probedHeight;
            // Pitch is derived from the probed width, e.g. width 5 gives (15 + 3) & ~3 = 16 bytes
            // per row.
            pitch = int32_t(BitmapPitch(width));
            hasAlphaPlane = probedAlpha;
            colorSpace = BITMAP_COLOR_RGB;
            // Effects are marked as not applied because the file will be read again in its
            // original form.
            effectsApplied = 0;
        }
        return;
    }
    // A bitmap made only of pixels keeps them, since nothing else could remake them.
    if (nativeType == BITMAP_NATIVE_NONE || !pixels) return;
    // Stored data stays; EnsurePixels decodes it again when pixels are next needed.
    llMemFree(pixels);
    pixels = nullptr;
    FreeAlpha();
    // FreeAlpha zeroed hasAlphaPlane, so it is set again from what the stored data carries, e.g. a
    // JPEG with a deflated alpha plane gives 1.
    switch (nativeType) {
    case BITMAP_NATIVE_BITMAP8: hasAlphaPlane = paletteHasAlpha ? 1 : 0; break;
    case BITMAP_NATIVE_JPEG: hasAlphaPlane = zlibAlphaBin ? 1 : 0; break;
    case BITMAP_NATIVE_ZLIB: hasAlphaPlane = hasAlpha ? 1 : 0; break;
    default: break;
    }
}

// --- settings -------------------------------------------------------------------------

int BitmapClass::SetSourceName(const char16_t* name)
{
    llMemFree(sourceName);
    sourceName = nullptr;
    // A null name is a success that leaves no name.
    if (!name) return 1;
    sourceName = llStrDupW(name);
    return sourceName ? 1 : 0;
}

int BitmapClass::SetSettings(const char16_t* name, const BitmapSettings& newSettings)
{
    // The settings are taken even when copying the name fails and 0 is returned.
    settings = newSettings;
    return SetSourceName(name);
}

void BitmapClass::ResetSettings()
{
    llMemFree(sourceName);
    sourceName = nullptr;
    settings = BitmapSettings{};
}

void BitmapClass::SetPixelLimit(uint32_t limit)
{
    // For example 0x50000000 becomes 0x3fffffff; 0 stays 0 and means the default limit.
    pixelLimit = limit > kMaxImagePixelLimit ? kMaxImagePixelLimit : limit;
}

int BitmapClass::SizeAllowed(uint32_t w, uint32_t h) const
{
    if (w == 0 || h == 0 || w > kBitmapMaxSide || h > kBitmapMaxSide) return 0;
    const uint64_t limit = pixelLimit ? pixelLimit : kDefaultImagePixelLimit;
    // The product is taken in 64 bits; 65535 x 65535 = 4294836225, which exceeds the hard bound
    // and is refused.
    return uint64_t(w) * uint64_t(h) <= limit ? 1 : 0;
}

// --- content ---------------------------------------------------------------------------

void BitmapClass::AdoptPixels(uint8_t* newPixels, uint8_t* newAlpha, uint32_t w, uint32_t h)
{
    // Only the pixel store and alpha plane are replaced; native data is untouched, which Allocate
    // relies on.
    llMemFree(pixels);
    llMemFree(alphaPlane);
    pixels = newPixels;
    alphaPlane = newAlpha;
    hasAlphaPlane = newAlpha ? 1 : 0;
    loadFailure = 0;
    width = w;
    height = h;
    pitch = static_cast<int32_t>(BitmapPitch(w));
}

int BitmapClass::Create(uint32_t w, uint32_t h, const uint8_t* pixelData, const uint8_t* fillColor, int wantAlpha,
                        const uint8_t* alphaData, const uint8_t* alphaFill)
{
    // Checked before allocating, so a refused size changes nothing.
    if (!SizeAllowed(w, h)) return 0;
    const size_t rowBytes = BitmapPitch(w);
    const size_t pixelBytes = rowBytes * h;
    const size_t alphaBytes = size_t(w) * h;
    // Always zeroed, even when a fill follows: the fill writes only 3 x w bytes per row, so the
    // row padding stays zero.
    uint8_t* newPixels = NewBlock(pixelBytes, true);
    uint8_t* newAlpha = nullptr;
    // Left unzeroed only when alphaData or alphaFill will overwrite all w x h bytes.
    if (wantAlpha) newAlpha = NewBlock(alphaBytes, !alphaData && !alphaFill);
    if (!newPixels || (wantAlpha && !newAlpha)) {
        llMemFree(newPixels);
        llMemFree(newAlpha);
        return 0;
    }
    // Old content is cleared only after both blocks exist, so a failed allocation leaves the
    // previous bitmap intact.
    Clear();
    AdoptPixels(newPixels, newAlpha, w, h);
    nativeType = BITMAP_NATIVE_NONE;
    if (fillColor) {
        for (uint32_t row = 0; row < h; ++row) {
            uint8_t* p = pixels + rowBytes * row;
            for (uint32_t i = 0; i < w; ++i, p += 3) {
                p[0] = fillColor[0];
                p[1] = fillColor[1];
                p[2] = fillColor[2];
            }
        }
    } else if (pixelData) {
        // pixelData must hold padded rows: pitch x h bytes, not 3 x w x h.
        llMemCopy(pixels, pixelData, pixelBytes);
    }
    if (alphaPlane) {
        if (alphaFill)
            llMemSet(alphaPlane, *alphaFill, alphaBytes);
        else if (alphaData)
            llMemCopy(alphaPlane, alphaData, alphaBytes);
    }
    // The two corner points grow the empty bounds to (0, 0) - (w, h).
    AddPoint(0, 0);
    AddPoint(static_cast<int32_t>(w), static_cast<int32_t>(h));
    return 1;
}

int BitmapClass::CreateFilled(uint32_t w, uint32_t h, const uint8_t* fillColor)
{
    return Create(w, h, nullptr, fillColor, 0, nullptr, nullptr);
}

int BitmapClass::CreateFilledAlpha(uint32_t w, uint32_t h, const uint8_t* fillColor, uint8_t alphaValue)
{
    // alphaValue lives until Create returns, which is as long as the pointer is read.
    return Create(w, h, nullptr, fillColor, 1, nullptr, &alphaValue);
}

int BitmapClass::Allocate(uint32_t w, uint32_t h, int wantAlpha)
{
    if (!SizeAllowed(w, h)) return 0;
    // Unlike Create, nothing is cleared, so the indices, palette or streams being decoded stay
    // available.
    uint8_t* newPixels = NewBlock(size_t(BitmapPitch(w)) * h, true);
    uint8_t* newAlpha = wantAlpha ? NewBlock(size_t(w) * h, true) : nullptr;
    if (!newPixels || (wantAlpha && !newAlpha)) {
        llMemFree(newPixels);
        llMemFree(newAlpha);
        return 0;
    }
    AdoptPixels(newPixels, newAlpha, w, h);
    return 1;
}

int BitmapClass::CreateFromRows(uint32_t w, uint32_t h, uint32_t sourceStride, const uint8_t* rows, int bottomUp,
                                int swapRedBlue)
{
    // Each source row must hold a full 3 x w bytes, e.g. w = 10 needs a stride of at least 30.
    if (!rows || size_t(sourceStride) < size_t(w) * 3) return 0;
    if (!CreateFilled(w, h, nullptr)) return 0;
    for (uint32_t row = 0; row < h; ++row) {
        // With bottomUp and h = 4, target row 0 reads source row 3.
        const uint32_t from = bottomUp ? h - 1 - row : row;
        const uint8_t* source = rows + size_t(sourceStride) * from;
        // Target rows are pitch bytes apart; the padding past 3 x w stays zero from CreateFilled.
        uint8_t* target = pixels + size_t(pitch) * row;
        if (!swapRedBlue) {
            llMemCopy(target, source, size_t(w) * 3);
            continue;
        }
        for (uint32_t i = 0; i < w; ++i, source += 3, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
    }
    return 1;
}

int BitmapClass::SetAlphaPlane(uint32_t fillValue, const uint8_t* alphaData)
{
    // Decoding first makes width and height those of real pixels, so the plane matches them.
    if (EnsurePixels() != 1) return 0;
    const size_t n = size_t(width) * height;
    if (!alphaPlane) {
        // Not zeroed because the copy or fill below writes all n bytes.
        alphaPlane = NewBlock(n, false);
        if (!alphaPlane) return 0;
    }
    if (alphaData)
        llMemCopy(alphaPlane, alphaData, n);
    else
        llMemSet(alphaPlane, static_cast<int>(fillValue & 0xff), n);
    hasAlphaPlane = 1;
    return 1;
}

int BitmapClass::CopyTo(BitmapClass* target)
{
    // Copying into itself is refused: target->Create would clear the source pixels first.
    if (!target || target == this || EnsurePixels() != 1) return 0;
    // The target takes this bitmap's limit so a size this bitmap was allowed is allowed there too.
    target->SetPixelLimit(pixelLimit);
    const int made = alphaPlane ? target->CreateFilledAlpha(width, height, nullptr, 0)
                                : target->CreateFilled(width, height, nullptr);
    if (!made) return 0;
    // Both bitmaps have the same width and hence the same pitch, so the whole padded store copies
    // in one step.
    llMemCopy(target->pixels, pixels, size_t(pitch) * height);
    if (alphaPlane) llMemCopy(target->alphaPlane, alphaPlane, size_t(width) * height);
    return 1;
}

// --- 8-bit native data ---------------------------------------------------------------------

int BitmapClass::SetNativeBitmap8(uint32_t w, uint32_t h, const uint8_t* indexRows, int sourcePadded, int bottomUp,
                                  const uint8_t* paletteIn, uint32_t count, uint32_t withAlpha)
{
    // A palette needs at least one entry (indices are clamped to the last).
    if (!SizeAllowed(w, h) || count == 0 || count > 256) return 0;
    // Index rows are padded to 4 bytes, e.g. width 5 gives 8.
    const size_t rowBytes = BitmapIndexPitch(w);
    uint8_t* newIndices = NewBlock(rowBytes * h, true);
    // The palette is zeroed only when no palette will be copied into it.
    uint8_t* newPalette = NewBlock(size_t(count) * 4, !paletteIn);
    if (!newIndices || !newPalette) {
        llMemFree(newIndices);
        llMemFree(newPalette);
        return 0;
    }
    // Cleared only after both allocations succeed; on failure the old content survives.
    Clear();
    indices = newIndices;
    palette = newPalette;
    if (paletteIn) llMemCopy(palette, paletteIn, size_t(count) * 4);
    if (indexRows) {
        const size_t stride = sourcePadded ? rowBytes : w;
        for (uint32_t row = 0; row < h; ++row) {
            const uint32_t from = bottomUp ? h - 1 - row : row;
            // Only w bytes per row are copied, so the index padding stays zero; the source stride
            // is the padded width or w.
            llMemCopy(indices + rowBytes * row, indexRows + stride * from, w);
        }
    }
    paletteCount = static_cast<uint16_t>(count);
    paletteHasAlpha = withAlpha ? 1 : 0;
    // Set before any alpha plane exists; DecodeBitmap8 makes the plane from the palette's fourth
    // bytes.
    hasAlphaPlane = static_cast<int32_t>(paletteHasAlpha);
    width = w;
    height = h;
    pitch = static_cast<int32_t>(BitmapPitch(w));
    nativeType = BITMAP_NATIVE_BITMAP8;
    return 1;
}

int BitmapClass::DecodeBitmap8()
{
    if (nativeType != BITMAP_NATIVE_BITMAP8 || !indices || !palette || paletteCount == 0) return MEDIA_READ_BAD_DATA;
    // Allocate keeps indices and palette, which the loop below reads.
    if (!Allocate(width, height, paletteHasAlpha ? 1 : 0)) return MEDIA_READ_NO_MEMORY;
    const uint32_t last = paletteCount - 1u;
    const size_t rowBytes = BitmapIndexPitch(width);
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* index = indices + rowBytes * row;
        uint8_t* p = pixels + size_t(pitch) * row;
        uint8_t* a = alphaPlane ? alphaPlane + size_t(width) * row : nullptr;
        for (uint32_t i = 0; i < width; ++i, p += 3) {
            // Out-of-range indices take the last entry, e.g. with 3 entries index 7 reads entry 2.
            const uint32_t k = index[i] > last ? last : index[i];
            const uint8_t* entry = palette + 4u * k;
            p[0] = entry[0];
            p[1] = entry[1];
            p[2] = entry[2];
            if (a) a[i] = entry[3];
        }
    }
    return MEDIA_READ_OK;
}

bool BitmapClass::CanPassNative(uint32_t type, int wantAlpha)
{
    // Native data is passed only when the settings ask for it.
    if (!(settings.encodeFlags & IMAGE_ENCODE_NATIVE)) return false;
    // Loading a REMOTE bitmap can turn it into a JPEG kept compressed, so the type is compared
    // after the load.
    if (nativeType == BITMAP_NATIVE_REMOTE && EnsureLoaded() != MEDIA_READ_OK) return false;
    if (nativeType != type) return false;
    switch (type) {
    case BITMAP_NATIVE_BITMAP8: return (wantAlpha != 0) == (paletteHasAlpha != 0);
    // A JPEG passes whenever no alpha is wanted; with alpha it also needs the deflated alpha
    // plane.
    case BITMAP_NATIVE_JPEG: return !wantAlpha || zlibAlphaBin != nullptr;
    case BITMAP_NATIVE_ZLIB: return (wantAlpha != 0) == (hasAlpha != 0);
    default: return false;
    }
}

// --- decoding on demand -----------------------------------------------------------------------

int BitmapClass::EnsureLoaded()
{
    // A remembered failure is answered without reading the file again.
    if (loadFailure) return loadFailure;
    if (nativeType != BITMAP_NATIVE_REMOTE) return MEDIA_READ_OK;
    const int result = Load(location, 1);
    // Any non-negative load result counts as success.
    return result < 0 ? result : MEDIA_READ_OK;
}

int BitmapClass::EnsurePixels()
{
    if (loadFailure) return loadFailure;
    if (pixels) return MEDIA_READ_OK;
    if (nativeType == BITMAP_NATIVE_REMOTE) {
        const int loaded = Load(location, 1);
        if (loaded < 0) return loaded;
        // A load can leave stored data rather than pixels (a JPEG kept compressed); the switch
        // below then decodes it by its new type.
        if (pixels) return MEDIA_READ_OK;
    }
    switch (nativeType) {
    case BITMAP_NATIVE_BITMAP8: return DecodeBitmap8();
    case BITMAP_NATIVE_JPEG: return DecodeNativeJpeg();
    case BITMAP_NATIVE_ZLIB: return DecodeNativeZlib();
    // NONE without pixels, or any type without a decoder, ends here.
    default: return MEDIA_READ_UNSUPPORTED;
    }
}

uint32_t ImagePixelLimit(EnvStoreClass* env)
{
    const double limit = FlooredSystemNumber(env, setting::kImageMaxPixels);
    // The floored setting is clamped: 0 gives 1, and 5e9 gives 0x3fffffff.
    return limit < 1 ? 1 : limit > kMaxImagePixelLimit ? kMaxImagePixelLimit : uint32_t(limit);
}
