// Bitmap tags: the choice among DefineBits (shared JPEGTables),
// DefineBitsJPEG2/3 and DefineBitsLossless(2), the smaller of two encodings,
// the padding of thin bitmaps, and the tag layouts. The bytes come from the
// bitmap's encoders (media/bitmap_encoders.cpp).
#include <cstring>
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/mfile.h"
#include "media/bitmap.h"
#include "media/jpeg_encode.h"
#include "swf/flash_output.h"
#include "swf/flash_writer.h"

namespace {

// Scratch buffers of one bitmap's encodings.
struct JpegParts {
    // tables and image are filled by EncodeJpegImage; alpha is used only when an alpha plane is
    // encoded.
    MFileClass tables{1024, 4096, 2.0f};
    MFileClass image{32768, 32768, 2.0f};
    MFileClass alpha{4096, 16384, 2.0f};
};

// format and paletteSize are set by the lossless encoder; paletteSize reaches the tag only when
// format is 3.
struct LosslessPart {
    MFileClass data{32768, 32768, 2.0f};
    uint32_t format = 0;
    uint32_t paletteSize = 0;
};

// The bitmap itself, or a padded copy the caller deletes.
class Padded {
public:
    // copy is the source itself for bitmaps that need no padding, a new bitmap, or null when
    // padding failed; only a distinct copy is deleted, so the caller's bitmap is never freed here.
    explicit Padded(BitmapClass* bitmap) : source(bitmap), copy(PadBitmapForFlash(bitmap)) {}
    ~Padded()
    {
        if (copy != source) delete copy;
    }
    Padded(const Padded&) = delete;
    Padded& operator=(const Padded&) = delete;
    BitmapClass* get() const { return copy; }
    bool padded() const { return copy != source; }

private:
    BitmapClass* source;
    BitmapClass* copy;
};

// Native data may pass only through the original bitmap: a padded copy has
// none.
int PassJpeg(const Padded& b, int withAlpha)
{
    return !b.padded() && b.get()->CanPassNative(BITMAP_NATIVE_JPEG, withAlpha) ? 1 : 0;
}

int PassLossless(const Padded& b, int withAlpha)
{
    // Lossless data passes natively when either zlib or 8-bit stored data can pass for the
    // requested alpha mode.
    if (b.padded()) return 0;
    return b.get()->CanPassNative(BITMAP_NATIVE_ZLIB, withAlpha) ||
                   b.get()->CanPassNative(BITMAP_NATIVE_BITMAP8, withAlpha)
               ? 1
               : 0;
}

int EncodeJpegParts(const Padded& b, uint32_t quality, int level, int withAlpha, JpegParts* parts)
{
    // The encoder is told whether stored JPEG data may pass; level matters only for the alpha
    // plane, whose buffer is cleared before encoding.
    if (!b.get()->EncodeJpegImage(&parts->tables, &parts->image, quality, PassJpeg(b, withAlpha))) return 0;
    if (!withAlpha) return 1;
    parts->alpha.mclear();
    return b.get()->EncodeJpegAlphaImage(&parts->alpha, level, PassJpeg(b, 1));
}

// 1, 0 on failure; kLosslessPassedLimit when the data passed stopAbove
// bytes before it was whole.
int EncodeLosslessPart(const Padded& b, int level, int withAlpha, LosslessPart* part, uint64_t stopAbove = UINT64_MAX)
{
    // The default stopAbove of UINT64_MAX sets no byte limit the data could pass.
    if (withAlpha)
        return b.get()->EncodeLosslessAlphaImage(&part->data, level, &part->format, &part->paletteSize,
                                                 PassLossless(b, 1), stopAbove);
    return b.get()->EncodeLosslessImage(&part->data, level, &part->format, &part->paletteSize, PassLossless(b, 0),
                                        stopAbove);
}

}  // namespace

BitmapClass* PadBitmapForFlash(BitmapClass* bitmap)
{
    // Only bitmaps one pixel wide or one pixel high are padded; null and all others return
    // unchanged. Pixels are loaded first, and any failure returns null.
    if (!bitmap || (bitmap->width != 1 && bitmap->height != 1)) return bitmap;
    if (bitmap->EnsurePixels() != MEDIA_READ_OK) return nullptr;
    BitmapClass* copy = new (std::nothrow) BitmapClass();
    if (!copy) return nullptr;
    // Each thin side grows to 2: 1 x 5 becomes 2 x 5, and 1 x 1 becomes 2 x 2.
    const uint32_t w = bitmap->width < 2 ? 2 : bitmap->width, h = bitmap->height < 2 ? 2 : bitmap->height;
    // The fill gives the copy an alpha plane, opaque at 255, only when the source has one.
    const int made =
        bitmap->alphaPlane ? copy->CreateFilledAlpha(w, h, nullptr, 255) : copy->CreateFilled(w, h, nullptr);
    const int32_t sw = int32_t(bitmap->width), sh = int32_t(bitmap->height);
    // ok chains every copy, so the first failure skips the rest and deletes the copy.
    int ok = made && copy->CopyRect(0, 0, sw, sh, bitmap, 0, 0);
    // Copying the source again one row or column over duplicates its single line; a 1 x 1 source
    // lands in all four pixels of the 2 x 2 copy.
    if (ok && bitmap->height == 1) ok = copy->CopyRect(0, 1, sw, sh, bitmap, 0, 0);
    if (ok && bitmap->width == 1) ok = copy->CopyRect(1, 0, sw, sh, bitmap, 0, 0);
    if (ok && bitmap->width == 1 && bitmap->height == 1) ok = copy->CopyRect(1, 1, sw, sh, bitmap, 0, 0);
    if (!ok) {
        delete copy;
        return nullptr;
    }
    copy->colorSpace = bitmap->colorSpace;
    return copy;
}

// --- writer: tags -------------------------------------------------------------------------

void FlashWriterClass::JpegTables(const uint8_t* tables, uint32_t size)
{
    BeginTag(SWF_JPEG_TABLES);
    WriteBytes(tables, size);
    EndTag();
}

void FlashWriterClass::DefineBits(uint32_t id, const uint8_t* image, uint32_t size)
{
    BeginTag(SWF_DEFINE_BITS);
    WriteU16(SwfCapId(id));
    WriteBytes(image, size);
    EndTag();
}

void FlashWriterClass::DefineBitsJpeg2(uint32_t id, const uint8_t* tables, uint32_t tablesSize, const uint8_t* image,
                                       uint32_t imageSize)
{
    BeginTag(SWF_DEFINE_BITS_JPEG2);
    WriteU16(SwfCapId(id));
    WriteBytes(tables, tablesSize);
    WriteBytes(image, imageSize);
    EndTag();
}

void FlashWriterClass::DefineBitsJpeg3(uint32_t id, const uint8_t* tables, uint32_t tablesSize, const uint8_t* image,
                                       uint32_t imageSize, const uint8_t* alpha, uint32_t alphaSize)
{
    BeginTag(SWF_DEFINE_BITS_JPEG3);
    WriteU16(SwfCapId(id));
    // This 32-bit value is the byte count of tables plus image, so a reader can find where the
    // alpha data begins.
    WriteU32(tablesSize + imageSize);
    WriteBytes(tables, tablesSize);
    WriteBytes(image, imageSize);
    WriteBytes(alpha, alphaSize);
    EndTag();
}

void FlashWriterClass::DefineBitsLossless(uint32_t id, int withAlpha, uint32_t formatIn, uint32_t width,
                                          uint32_t height, uint32_t paletteSize, const uint8_t* data, uint32_t size)
{
    BeginTag(withAlpha ? SWF_DEFINE_BITS_LOSSLESS2 : SWF_DEFINE_BITS_LOSSLESS);
    WriteU16(SwfCapId(id));
    FlushByte(formatIn);
    WriteU16(width);
    WriteU16(height);
    // Only format 3 carries a palette count, written as size minus one: a palette of 256 colours
    // is written as 255.
    if (formatIn == 3) FlushByte(paletteSize - 1);
    WriteBytes(data, size);
    EndTag();
}

// --- writer: JPEG with shared tables ---------------------------------------------------------------

int FlashWriterClass::SharesJpegTables(uint32_t quality, const uint8_t* tables, uint32_t tablesSize) const
{
    // Only tables of exactly kSharedJpegTablesSize bytes at quality 100 or less can share. Once
    // tables are written, a later JPEG must match their quality and bytes; before that, its
    // quality must equal jpegTablesQuality, or jpegTablesQuality must hold 255.
    if (tablesSize != kSharedJpegTablesSize || quality > 100) return 0;
    if (jpegTablesWritten)
        return uint32_t(jpegTablesQuality) == quality && std::memcmp(tables, jpegSharedTables, tablesSize) == 0 ? 1 : 0;
    return uint32_t(jpegTablesQuality) == quality || jpegTablesQuality == 255 ? 1 : 0;
}

void FlashWriterClass::WriteJpeg(uint32_t id, uint32_t quality, const uint8_t* tables, uint32_t tablesSize,
                                 const uint8_t* image, uint32_t imageSize)
{
    // Tables that cannot be shared go inside a DefineBitsJPEG2 tag for this image alone.
    if (!SharesJpegTables(quality, tables, tablesSize)) {
        DefineBitsJpeg2(id, tables, tablesSize, image, imageSize);
        return;
    }
    // The first sharable JPEG writes the single JPEGTables tag and records its bytes and quality,
    // which SharesJpegTables then compares for every later DefineBits.
    if (!jpegTablesWritten) {
        JpegTables(tables, tablesSize);
        std::memcpy(jpegSharedTables, tables, kSharedJpegTablesSize);
        jpegTablesWritten = 1;
        jpegTablesQuality = int32_t(quality);
    }
    DefineBits(id, image, imageSize);
}

uint32_t FlashWriterClass::JpegSize(uint32_t quality, const uint8_t* tables, uint32_t tablesSize,
                                    uint32_t imageSize) const
{
    // The tables count unless they are already written and shared: an image of 5000 bytes with 600
    // bytes of tables gives 5600 for the first JPEG and 5000 for a later matching one.
    const bool shared = jpegTablesWritten && SharesJpegTables(quality, tables, tablesSize);
    return imageSize + (shared ? 0 : tablesSize);
}

// --- writer: one bitmap -------------------------------------------------------------------------------

int FlashWriterClass::DefineBitmapJpeg(uint32_t id, uint32_t quality, BitmapClass* bitmap)
{
    const Padded b(bitmap);
    if (!b.get()) return 0;
    JpegParts parts;
    if (!EncodeJpegParts(b, quality, 0, 0, &parts)) return 0;
    // Only the low byte of quality reaches the sharing check and the recorded table quality.
    WriteJpeg(id, quality & 0xff, parts.tables.mgetstartpointer(), parts.tables.size, parts.image.mgetstartpointer(),
              parts.image.size);
    return 1;
}

int FlashWriterClass::DefineBitmapJpegAlpha(uint32_t id, uint32_t quality, int level, BitmapClass* bitmap)
{
    // JPEG with alpha needs the bitmap's alpha plane; without one, nothing is written and 0 is
    // returned.
    if (!bitmap || !bitmap->hasAlphaPlane) return 0;
    const Padded b(bitmap);
    if (!b.get()) return 0;
    JpegParts parts;
    if (!EncodeJpegParts(b, quality, level, 1, &parts)) return 0;
    DefineBitsJpeg3(id, parts.tables.mgetstartpointer(), parts.tables.size, parts.image.mgetstartpointer(),
                    parts.image.size, parts.alpha.mgetstartpointer(), parts.alpha.size);
    return 1;
}

namespace {

// DefineBitsLossless, or DefineBitsLossless2 withAlpha, of the padded bitmap.
int DefineLosslessTag(FlashWriterClass* w, uint32_t id, int level, int withAlpha, BitmapClass* bitmap)
{
    const Padded b(bitmap);
    if (!b.get()) return 0;
    LosslessPart part;
    // The encoding runs without a limit, and a zero result writes no tag.
    if (!EncodeLosslessPart(b, level, withAlpha, &part)) return 0;
    w->DefineBitsLossless(id, withAlpha, part.format, b.get()->width, b.get()->height, part.paletteSize,
                          part.data.mgetstartpointer(), part.data.size);
    return 1;
}

}  // namespace

int FlashWriterClass::DefineBitmapLossless(uint32_t id, int level, BitmapClass* bitmap)
{
    return DefineLosslessTag(this, id, level, 0, bitmap);
}

int FlashWriterClass::DefineBitmapLosslessAlpha(uint32_t id, int level, BitmapClass* bitmap)
{
    if (!bitmap || !bitmap->hasAlphaPlane) return 0;
    return DefineLosslessTag(this, id, level, 1, bitmap);
}

namespace {

int DefineSmaller(FlashWriterClass& writer, uint32_t id, uint32_t quality, int level, BitmapClass* bitmap,
                  int withAlpha)
{
    // Both encodings are made from the same padded bitmap and then compared by size; the alpha
    // variant fails at once without an alpha plane.
    if (!bitmap || (withAlpha && !bitmap->hasAlphaPlane)) return 0;
    const Padded b(bitmap);
    if (!b.get()) return 0;
    JpegParts parts;
    LosslessPart lossless;
    if (!EncodeJpegParts(b, quality, level, withAlpha, &parts)) return 0;
    const uint32_t q = quality & 0xff;
    // The JPEG size is summed in 64 bits and includes the alpha data when there is any.
    uint64_t jpegSize = writer.JpegSize(q, parts.tables.mgetstartpointer(), parts.tables.size, parts.image.size);
    if (withAlpha) jpegSize += parts.alpha.size;
    // The lossless data stops as soon as it is larger than the JPEG: the
    // JPEG is written then, as it would be after the whole.
    const int made = EncodeLosslessPart(b, level, withAlpha, &lossless, jpegSize);
    if (!made) return 0;
    // Equal sizes go to lossless: a JPEG of 5600 bytes against lossless data of 5600 bytes writes
    // DefineBitsLossless. A limit result means the lossless data outgrew the JPEG, so the JPEG is
    // written.
    if (made == kLosslessPassedLimit || jpegSize < lossless.data.size) {
        // With alpha, the tables are always written inside DefineBitsJPEG3; without alpha,
        // WriteJpeg may share them.
        if (withAlpha)
            writer.DefineBitsJpeg3(id, parts.tables.mgetstartpointer(), parts.tables.size,
                                   parts.image.mgetstartpointer(), parts.image.size, parts.alpha.mgetstartpointer(),
                                   parts.alpha.size);
        else
            writer.WriteJpeg(id, q, parts.tables.mgetstartpointer(), parts.tables.size, parts.image.mgetstartpointer(),
                             parts.image.size);
    } else {
        writer.DefineBitsLossless(id, withAlpha, lossless.format, b.get()->width, b.get()->height, lossless.paletteSize,
                                  lossless.data.mgetstartpointer(), lossless.data.size);
    }
    return 1;
}

}  // namespace

int FlashWriterClass::DefineBitmapSmaller(uint32_t id, uint32_t quality, int level, BitmapClass* bitmap)
{
    return DefineSmaller(*this, id, quality, level, bitmap, 0);
}

int FlashWriterClass::DefineBitmapSmallerAlpha(uint32_t id, uint32_t quality, int level, BitmapClass* bitmap)
{
    return DefineSmaller(*this, id, quality, level, bitmap, 1);
}

// --- the driver's choice --------------------------------------------------------------------------------

namespace {

int WriteChosenTag(FlashWriterClass& writer, uint32_t id, BitmapClass* bitmap, int level, uint32_t flags)
{
    const uint32_t q = bitmap->settings.encodeQuality;
    // The flags are compared exactly: ZLIB alone gives lossless, both bits give the smaller of the
    // two encodings, and anything else gives JPEG; an alpha plane selects the alpha form of each.
    if (!bitmap->hasAlphaPlane) {
        if (flags == IMAGE_ENCODE_ZLIB) return writer.DefineBitmapLossless(id, level, bitmap);
        if (flags == (IMAGE_ENCODE_JPEG | IMAGE_ENCODE_ZLIB)) return writer.DefineBitmapSmaller(id, q, level, bitmap);
        return writer.DefineBitmapJpeg(id, q, bitmap);
    }
    if (flags == IMAGE_ENCODE_ZLIB) return writer.DefineBitmapLosslessAlpha(id, level, bitmap);
    if (flags == (IMAGE_ENCODE_JPEG | IMAGE_ENCODE_ZLIB)) return writer.DefineBitmapSmallerAlpha(id, q, level, bitmap);
    return writer.DefineBitmapJpegAlpha(id, q, level, bitmap);
}

// Negative read results other than out-of-memory count as damaged data; out-of-memory and success
// do not.
bool IsDataFailure(int result) { return result < 0 && result != MEDIA_READ_NO_MEMORY; }

// The encodings the bitmap is written in (neither bit set is JPEG): JPEG
// only where a JPEG stream can hold its size, unless the bitmap's own stored
// JPEG data passes as it is.
uint32_t EncodingsThatHold(BitmapClass* bitmap)
{
    // Only the JPEG and ZLIB bits are kept. A bitmap too large for a JPEG stream falls back to
    // ZLIB, unless ZLIB alone was asked for or its stored JPEG can pass natively.
    const uint32_t flags = bitmap->settings.encodeFlags & (IMAGE_ENCODE_JPEG | IMAGE_ENCODE_ZLIB);
    if (flags == IMAGE_ENCODE_ZLIB || JpegHoldsSize(bitmap->width, bitmap->height) ||
        bitmap->CanPassNative(BITMAP_NATIVE_JPEG, bitmap->hasAlphaPlane))
        return flags;
    return IMAGE_ENCODE_ZLIB;
}

}  // namespace

int FlashOutputClass::DefineBitmap(uint32_t id, BitmapClass* bitmap)
{
    if (!bitmap) return 0;
    // A file is read now at the latest; its alpha plane is known after that.
    int readResult = bitmap->EnsureLoaded();
    int written = 0;
    if (readResult == MEDIA_READ_OK) {
        // Lossless instead of the JPEG asked for is said; where lossless
        // was allowed too it is only the other choice.
        const uint32_t flags = EncodingsThatHold(bitmap);
        if (flags == IMAGE_ENCODE_ZLIB && !(bitmap->settings.encodeFlags & IMAGE_ENCODE_ZLIB) && env) {
            env->Log(kLogWarning, int(frameCounter), kImageCode,
                     u"Image '%ls' is %u x %u pixels, more than a JPEG holds: it is written lossless",
                     bitmap->sourceName ? bitmap->sourceName : u"", unsigned(bitmap->width), unsigned(bitmap->height));
        }
        written = WriteChosenTag(writer, id, bitmap, zlibLevel, flags);
    }
    // After a failed write of a bitmap that was read, and unless the writer itself failed, the
    // pixels are fetched so that their result can decide below whether the data is damaged.
    if (!written && readResult == MEDIA_READ_OK && !writer.Failed()) readResult = bitmap->EnsurePixels();
    // The page's time ran out while the picture was read, prepared or
    // encoded: the movie is not finished, and the picture says why.
    if (!written && env && env->TimeLimitPassed()) {
        // A passed time limit ends here with no placeholder and no LogError; the bitmap is still
        // released.
        env->Log(kLogError, int(frameCounter), EnvStoreClass::kTimeLimitCode,
                 u"Image '%ls' was not written: the page ran past its time limit",
                 bitmap->sourceName ? bitmap->sourceName : u"");
        bitmap->ReleaseAfterWriting();
        return 0;
    }
    if (!written && IsDataFailure(readResult)) {
        // The file changed or is damaged beyond its header: the movie is
        // made without the picture.
        if (env) {
            env->Log(kLogError, int(frameCounter), kImageCode, u"Error reading image '%ls'",
                     bitmap->sourceName ? bitmap->sourceName : u"");
        }
        BitmapClass placeholder;
        // A fully transparent 2 x 2 lossless bitmap is written so that the id is still defined.
        placeholder.CreateFilledAlpha(2, 2, nullptr, 0);
        written = writer.DefineBitmapLosslessAlpha(id, zlibLevel, &placeholder);
    }
    // Every path past the time check releases the bitmap once, whether or not anything was
    // written.
    bitmap->ReleaseAfterWriting();
    if (!written) {
        // Reached when the placeholder also failed, or when the failure was not a data failure.
        LogError(u"Bitmap %u could not be encoded", unsigned(id));
        return 0;
    }
    return 1;
}
