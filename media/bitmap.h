// BitmapClass: the bitmap character. A rectangle of 3-byte pixels (RGB, or
// YCbCr by colorSpace) with an optional 8-bit alpha plane, plus the source's
// still-encoded ("native") data: a file not loaded yet (REMOTE), 8-bit
// indices with an RGBA palette (BITMAP8), JPEG streams (JPEG) or Flash
// lossless data (ZLIB). Pixels are made the first time something needs them
// (EnsurePixels); the writer may copy native data into the movie without
// decoding it at all. Effects asked for by the template are settings,
// applied once by Prepare (bitmap_effects.cpp, bitmap_resize.cpp).
//
// Sizes: sides are 1..65535 and width x height is at most the bitmap's
// pixel limit (a generous default; the <Image> tag takes it from
// system.imagemaxpixels). Every block size is computed in size_t; nothing is
// allocated for a size that is not allowed.
//
// Results: operations that make or change content return 1 / 0; decoders
// and readers return the reader results of MediaReadResult.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/system_settings.h"
#include "media/bitmap_settings.h"
#include "movie/movie_object.h"

class MFileClass;

// Reader results shared by the image readers, the stored-data decoders and
// the GIF reader's users.
enum MediaReadResult : int {
    MEDIA_READ_OK = 1,
    MEDIA_READ_CANNOT_OPEN = -1,  // the file cannot be opened or read
    MEDIA_READ_BAD_DATA = -2,     // bad or truncated data, a side 0 or above 65535, too many pixels
    MEDIA_READ_UNSUPPORTED = -3,  // not this reader's type or variant
    MEDIA_READ_NO_MEMORY = -4,
    MEDIA_READ_JPEG_PROCESS = -5,       // a JPEG coding process beyond progressive
    MEDIA_READ_JPEG_NOT_STORABLE = -6,  // not 8-bit three-component baseline or extended
    MEDIA_READ_TIME_UP = -7,            // the page's time ran out while reading (media/pixel_time_check.h)
};

enum BitmapNativeType : uint32_t {
    BITMAP_NATIVE_NONE = 0,
    BITMAP_NATIVE_REMOTE = 1,
    BITMAP_NATIVE_BITMAP8 = 2,
    BITMAP_NATIVE_JPEG = 3,
    BITMAP_NATIVE_ZLIB = 4,
};

enum ImageEncodeFlags : uint32_t {
    IMAGE_ENCODE_JPEG = 1,
    IMAGE_ENCODE_ZLIB = 2,
    IMAGE_ENCODE_NATIVE = 4,
};

enum BitmapColorSpace : uint32_t {
    BITMAP_COLOR_RGB = 1,
    BITMAP_COLOR_YCBCR = 2,
};

// Resize methods (low byte of BitmapSettings::fxResizeMethod).
enum BitmapResizeMethod : uint32_t {
    RESIZE_NEAREST = 0,
    RESIZE_BOX = 1,
    RESIZE_QUADRATIC = 2,
    RESIZE_CUBIC = 3,
};
static_assert(setting::kImageResampleMethod.number == RESIZE_QUADRATIC, "the default resize method");

// What a lossless encoder given a limit answers when its output passed it.
constexpr int kLosslessPassedLimit = 2;

// Largest side of a bitmap.
constexpr uint32_t kBitmapMaxSide = 65535;
// Default and hard upper bound of the pixel limit. The bound keeps a
// 4-byte-per-pixel block (lossless encoding) within 32-bit sizes.
constexpr uint32_t kDefaultImagePixelLimit = uint32_t(setting::kImageMaxPixels.number);
constexpr uint32_t kMaxImagePixelLimit = 0x3fffffffu;

class EnvStoreClass;
// The pixels a picture may have: system.imagemaxpixels within 1 and the
// hard bound.
uint32_t ImagePixelLimit(EnvStoreClass* env);

// One pixel: red, green, blue (or Y, Cb, Cr).
struct apixel {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};
static_assert(sizeof(apixel) == 3, "pixels are 3 bytes");

// A rectangle cursor over the pixel store or the alpha plane.
struct BitmapRegion {
    uint32_t x;
    uint32_t y;
    uint32_t w;
    uint32_t h;
    uint8_t* start;  // first pixel (or alpha byte) of the rectangle
    uint32_t skip;   // bytes from the end of one rectangle row to the next row's start
    uint32_t count;  // w x h
};

// Bytes per row of 3-byte pixels: (3 x width + 3) rounded down to 4.
inline uint32_t BitmapPitch(uint32_t width) { return (3u * width + 3u) & ~3u; }
// Bytes per row of 8-bit indices: (width + 3) rounded down to 4.
inline uint32_t BitmapIndexPitch(uint32_t width) { return (width + 3u) & ~3u; }

class BitmapClass : public BoundedObjectClass {
public:
    BitmapClass();
    ~BitmapClass() override;

    // --- lifetime -----------------------------------------------------------
    // Base reset (empty bounds), then FreePixels; settings and source stay.
    void Clear() override;
    // Frees pixels and alpha plane (hasAlphaPlane 0), then FreeNative.
    void FreePixels();
    // Frees what the native type owns (external JPEG tables are not
    // freed); nativeType 0.
    void FreeNative();
    // After the writer wrote the bitmap: releases what can be made again. A
    // bitmap probed from a file goes back to that probe (REMOTE, effects not
    // applied), so a later movie of the same dictionary reads it again;
    // one holding stored data keeps only that; one made of pixels keeps
    // them.
    void ReleaseAfterWriting();

    // --- settings -------------------------------------------------------------
    // A copy of the name, or none. 1, 0 when the copy cannot be made.
    int SetSourceName(const char16_t* name);
    int SetSettings(const char16_t* name, const BitmapSettings& newSettings);
    // No source name, and the settings of a new record.
    void ResetSettings();
    // Pixels allowed in this bitmap (0: the default); values above the hard
    // bound are cut to it.
    void SetPixelLimit(uint32_t limit);
    // 1 when a width x height bitmap may be made: sides 1..65535 and the
    // pixel count within the limit.
    int SizeAllowed(uint32_t w, uint32_t h) const;
    // The pixel limit in force (the default when none was set).
    uint32_t PixelLimit() const { return pixelLimit ? pixelLimit : kDefaultImagePixelLimit; }

    // --- content ----------------------------------------------------------------
    // A new pixel store (and alpha plane when wantAlpha), allocated before
    // anything is cleared; then the old content is dropped. Pixels: every one
    // fillColor (3 bytes) when given, else a copy of pitch x height bytes of
    // pixelData, else zero. Alpha: alphaFill (1 byte) when given, else a
    // copy of width x height bytes of alphaData, else zero. Bounds grow to
    // (0, 0) - (width, height). 1, 0 (nothing changed) on failure.
    int Create(uint32_t w, uint32_t h, const uint8_t* pixelData, const uint8_t* fillColor, int wantAlpha,
               const uint8_t* alphaData, const uint8_t* alphaFill);
    int CreateFilled(uint32_t w, uint32_t h, const uint8_t* fillColor);
    int CreateFilledAlpha(uint32_t w, uint32_t h, const uint8_t* fillColor, uint8_t alphaValue);
    // Pixel store (and alpha plane) of the size, zeroed, without clearing
    // anything else: native data survives (the native decoders use it).
    int Allocate(uint32_t w, uint32_t h, int wantAlpha);
    // A pixel bitmap from 3 x width bytes of each source row (stride bytes
    // apart); bottomUp takes the last source row first; swapRedBlue reads
    // B, G, R. The video sources make frames with it.
    int CreateFromRows(uint32_t w, uint32_t h, uint32_t sourceStride, const uint8_t* rows, int bottomUp,
                       int swapRedBlue);
    // Decodes, then gives the bitmap an alpha plane: a copy of alphaData
    // (width x height) or the low byte of fillValue everywhere.
    int SetAlphaPlane(uint32_t fillValue, const uint8_t* alphaData);
    // Decodes this bitmap and makes the target an exact copy of its pixels
    // and alpha plane.
    int CopyTo(BitmapClass* target);

    // --- native data ------------------------------------------------------------------
    // Clears, then an 8-bit palette image: paletteCount (1..256) entries of
    // R, G, B, A (copied when palette is given) and padded index rows
    // (copied from indexRows when given: width bytes per row from a source
    // whose stride is the padded width when sourcePadded, else the width;
    // bottomUp reverses the rows). 1, 0 on failure.
    int SetNativeBitmap8(uint32_t w, uint32_t h, const uint8_t* indexRows, int sourcePadded, int bottomUp,
                         const uint8_t* palette, uint32_t paletteCount, uint32_t paletteHasAlpha);
    // Stored JPEG data (bitmap_native.cpp): tables and image as two streams,
    // or one combined stream passed as both. 1, -2 or -6.
    int SetNativeJpeg(const uint8_t* tables, uint32_t tablesSize, uint32_t quality, uint32_t tablesExternal,
                      const uint8_t* image, uint32_t imageSize, const uint8_t* alphaZlib, uint32_t alphaZlibSize);
    // Stored Flash lossless data (format 3, 4 or 5; palSize colours for
    // format 3). 1, -2 or -4.
    int SetNativeZlib(uint32_t w, uint32_t h, uint32_t hasAlpha, uint32_t format, uint32_t palSize, const uint8_t* data,
                      uint32_t size);
    // A JPEG file kept compressed (mediaType -1: sniffed). Reader result.
    int LoadJpegCompressed(const char16_t* path, int32_t mediaType);
    int DecodeNativeJpeg();
    int DecodeNativeZlib();
    // Pixels (and alpha) from the palette; indices clamped to the palette.
    // 1 or -4.
    int DecodeBitmap8();
    // Whether the native data of this type may be written as it is (see
    // bitmap.cpp). A REMOTE bitmap is loaded first, keeping JPEG compressed.
    bool CanPassNative(uint32_t type, int wantAlpha);

    // --- decoding on demand ---------------------------------------------------------
    // REMOTE: Load(location, 1). 1 or a negative reader result (the one of
    // the failed load, when one failed before).
    int EnsureLoaded();
    // Pixels made: 1; else a negative reader result (-3 for a native type
    // without decoder, the failed load's result when one failed before).
    int EnsurePixels();

    // --- regions and rectangles (pixels) ---------------------------------------------
    // Clips the rectangle to the bitmap; 1 when something is left.
    int ClipRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
    int SetRegion(int32_t x, int32_t y, int32_t w, int32_t h);
    int SetRegionAll();
    int SetAlphaRegion(int32_t x, int32_t y, int32_t w, int32_t h);
    // color: R, G, B, A.
    int FillRect(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* color);
    int CopyRect(int32_t x, int32_t y, int32_t w, int32_t h, BitmapClass* source, int32_t sx, int32_t sy);
    int BlendRect(int32_t x, int32_t y, int32_t w, int32_t h, BitmapClass* source, int32_t sx, int32_t sy);

    // --- key, preparation, dump -----------------------------------------------------
    // The content key of a bitmap with these settings (the <Image> tag asks
    // before a bitmap exists). The source name is hashed exactly as given:
    // paths differing in case are different files.
    static int MakeKey(ObjectKey* key, const char16_t* sourceName, const BitmapSettings& settings, uint32_t width,
                       uint32_t height, int32_t hasAlphaPlane, uint32_t colorSpace);
    int ComputeKey() override;
    // Applies the effects once: 1 changed, 0 nothing to do (or done before),
    // -1 the colour key failed.
    int Prepare() override;
    void Dump(FILE* stream, int level) override;

    // --- effects (bitmap_effects.cpp, bitmap_resize.cpp) -------------------------------
    int ApplyColorKey(uint8_t defaultAlpha, uint32_t keyCount, const uint32_t* keys, const uint8_t* values);
    int Resize(uint32_t newWidth, uint32_t newHeight, uint32_t method);
    int ResizeNearest(BitmapClass* target, uint32_t newWidth, uint32_t newHeight);
    int ResizeBox(BitmapClass* target, uint32_t newWidth, uint32_t newHeight);
    int ResizeQuadratic(BitmapClass* target, uint32_t newWidth, uint32_t newHeight);
    int ResizeCubic(BitmapClass* target, uint32_t newWidth, uint32_t newHeight);
    int Grayscale();
    int BlackWhite(uint32_t threshold);
    int Smooth(double strength);
    int SmoothForward(double strength);
    int SmoothBackward(double strength);
    // Averages over the current pixel region (out: 3 bytes) or alpha region
    // (out: 1 byte).
    void AverageColor(uint8_t* out) const;
    void AverageAlpha(uint8_t* out) const;
    void WeightedAverageQuadratic(uint8_t* out) const;
    void WeightedAverageCubic(uint8_t* out) const;

    // --- loading (image_readers.cpp and the reader files) ---------------------------------
    // Mode 0 probes and keeps the path (REMOTE); 1 loads, keeping a JPEG
    // file compressed; any other value loads through the readers. A load
    // that fails leaves no content (no pixels of a half-read file) and is
    // remembered in loadFailure.
    int Load(const char16_t* path, int mode);
    // What Load mode 0 makes, from a probe made before (ProbeImageFile's
    // outputs; mediaType -1: unknown, sniffed when the file is loaded): the
    // file is not read again until it is loaded. Reader result.
    int SetProbe(const char16_t* path, uint32_t width, uint32_t height, int32_t alpha, uint32_t colorSpace,
                 int32_t mediaType);
    int LoadBmp(const char16_t* path);
    int LoadPng(const char16_t* path);
    int LoadJpeg(const char16_t* path);
    int LoadGif(const char16_t* path);
    int LoadTiff(const char16_t* path);
    int LoadBag(const char16_t* path);
    // 4-byte R, G, B, A rows into the pixels (and alpha when withAlpha).
    void CopyFromRGBA(const uint8_t* rows, uint32_t rowBytes, int withAlpha, int bottomUp);
    // One such row into the row of the pixels (and alpha).
    void CopyRowFromRGBA(uint32_t row, const uint8_t* from, int withAlpha);
    // Inflates one band of rows of the own container. 1, 0.
    int InflateRows(const uint8_t* data, uint32_t size, uint32_t firstRow, uint32_t rowCount);

    // --- encoders for Flash (bitmap_encoders.cpp) --------------------------------------------
    int EncodeJpeg(MFileClass* tablesOut, MFileClass* imageOut, int32_t x, int32_t y, int32_t w, int32_t h,
                   uint32_t quality, int passNative);
    int EncodeJpegImage(MFileClass* tablesOut, MFileClass* imageOut, uint32_t quality, int passNative);
    int EncodeJpegAlpha(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level, int passNative);
    int EncodeJpegAlphaImage(MFileClass* out, int level, int passNative);
    // The lossless encoders: 1, 0 on failure. Given stopAbove, format 5 data
    // of more than one piece stops once its output passes that many bytes
    // and answers kLosslessPassedLimit (the whole would be larger still);
    // stored data and palette images are written whole.
    int EncodeLosslessRegion(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level, uint32_t* format,
                             uint32_t* paletteSize, int passNative, uint64_t stopAbove = UINT64_MAX);
    int EncodeLosslessImage(MFileClass* out, int level, uint32_t* format, uint32_t* paletteSize, int passNative,
                            uint64_t stopAbove = UINT64_MAX);
    int EncodeLosslessAlphaRegion(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                                  uint32_t* format, uint32_t* paletteSize, int passNative,
                                  uint64_t stopAbove = UINT64_MAX);
    int EncodeLosslessAlphaImage(MFileClass* out, int level, uint32_t* format, uint32_t* paletteSize, int passNative,
                                 uint64_t stopAbove = UINT64_MAX);
    int EncodeLossless(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                       uint64_t stopAbove = UINT64_MAX);
    int EncodeLosslessAlpha(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level,
                            uint64_t stopAbove = UINT64_MAX);
    // paletteSize: in the most entries allowed, out the entries written.
    int EncodePalette(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level, uint32_t maxError,
                      uint32_t* paletteSize, uint32_t maxColors, int useNative);
    int EncodePaletteAlpha(MFileClass* out, int32_t x, int32_t y, int32_t w, int32_t h, int level, uint32_t maxError,
                           uint32_t* paletteSize, uint32_t maxColors, int useNative);
    // The distinct colours of the rectangle: a histogram of entries
    // {R, G, B, pad, 32-bit count} appended in the order met. The count.
    uint32_t CountColors(int32_t x, int32_t y, int32_t w, int32_t h, MFileClass* histogram);
    // The same, stopping once more than `most` colours are found (it then
    // answers most + 1): a picture of many colours costs no more than it
    // takes to find that it has too many.
    uint32_t CountColorsUpTo(int32_t x, int32_t y, int32_t w, int32_t h, MFileClass* histogram, uint32_t most);
    // Takes the entries with the highest counts (the first on equal counts)
    // as R, G, B palette entries, at most `most` (and 256); the size.
    static uint32_t BuildPopularPalette(MFileClass* histogram, uint32_t entries, uint8_t* palette, uint32_t most);

    // --- fields, in order -------------------------------------------------------------------
    uint32_t width;
    uint32_t height;
    int32_t pitch;
    int32_t hasAlphaPlane;
    uint8_t* pixels;      // height rows of pitch bytes; owned
    uint8_t* alphaPlane;  // width x height bytes, no row padding; owned
    uint32_t nativeType;
    // REMOTE
    char16_t* location;  // owned
    // BITMAP8
    uint8_t* indices;  // height rows of BitmapIndexPitch(width); owned
    uint8_t* palette;  // paletteCount x {R, G, B, A}; owned
    uint16_t paletteCount;
    uint32_t paletteHasAlpha;
    // JPEG
    uint32_t jpegTablesExternal;  // jpegTables belongs to someone else
    uint8_t jpegTablesQuality;
    uint8_t* jpegTables;
    uint32_t jpegTablesSize;
    uint8_t* jpegBits;  // owned
    uint32_t jpegBitsSize;
    uint8_t* zlibAlphaBin;  // owned; the alpha plane deflated
    uint32_t zlibAlphaBinSize;
    // ZLIB
    uint8_t format;  // 3, 4 or 5
    uint16_t palSize;
    uint32_t hasAlpha;
    uint8_t* zlibBits;  // owned
    uint32_t zlibBitsSize;

    BitmapRegion pixelRegion;
    BitmapRegion alphaRegion;
    uint32_t colorSpace;
    // What the template asks of the bitmap.
    char16_t* sourceName;  // owned
    BitmapSettings settings;
    uint32_t effectsApplied;
    uint32_t pixelLimit;  // 0: kDefaultImagePixelLimit
    // The reader result of a file that failed to load (0: none): nothing of
    // it is kept, and every later ask answers it again until the bitmap gets
    // new content or goes back to its probe.
    int32_t loadFailure;
    // The file and the probe a REMOTE bitmap was made from (Load mode 0),
    // kept through loading for ReleaseAfterWriting.
    char16_t* probedPath;  // owned
    uint32_t probedWidth;
    uint32_t probedHeight;
    int32_t probedAlpha;
    int32_t probedMediaType;  // the sniffed type of probedPath (-1: unknown)

private:
    // Frees the alpha plane (hasAlphaPlane 0).
    void FreeAlpha();
    // Replaces the pixel store and alpha plane by the given blocks.
    void AdoptPixels(uint8_t* newPixels, uint8_t* newAlpha, uint32_t w, uint32_t h);
};

// The palette entry (3 bytes each) nearest to the pixel by squared RGB
// distance, the first on ties; the distance goes to *distance when given.
uint32_t NearestPaletteEntry(const uint8_t* pixel, const uint8_t* palette, uint32_t size, uint32_t* distance);

// The flags an <Image> gets: the requested ones without the native bit when
// the file has no native form, ORed with DefaultImageEncodeFlags; the
// quality passed through unless the native bit is set on a JPEG file (or the
// flags are exactly 4), where the file's quality is kept.
void ResolveImageEncodeFlags(const char16_t* path, int32_t mediaType, uint32_t flags, uint32_t quality,
                             uint32_t nativeType, uint32_t jpegQuality, uint32_t* outFlags, uint32_t* outQuality);
// Encode flags every file of this kind gets on top of the requested ones (0).
uint32_t DefaultImageEncodeFlags(const char16_t* path);

// The file's own data ("nat") before ResolveImageEncodeFlags, for a file of
// the probe's native type and JPEG quality (255: none): own says the tag's
// encoding named it, qualityAsked that the tag gave encodingQuality, effects
// that an effect or resampling changes the pixels. Asked for by the tag, the
// file's data is kept at its own quality, whatever the system's quality;
// otherwise a quality other than the file's clears the flag. When the tag
// asked and the file's data cannot pass (no form a movie carries as it is,
// an asked quality that is not the file's, an effect), why goes into the
// buffer and 1 is returned, else 0.
int SettleOwnImageData(uint32_t* flags, uint32_t* quality, uint32_t nativeType, uint32_t fileQuality, bool own,
                       bool qualityAsked, bool effects, char16_t* why, uint32_t whyBytes);

// The probe of an image file (image_readers.cpp); every output optional.
int ProbeImageFile(const char16_t* path, uint32_t* width, uint32_t* height, uint32_t* bits, uint32_t* colorSpace,
                   int32_t* alpha, int32_t* mediaType, uint32_t* nativeType, uint32_t* jpegQuality,
                   uint32_t* defaultFlags);
