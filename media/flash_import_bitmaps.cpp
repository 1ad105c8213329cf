// The Flash input's bitmap readers: JPEGTables, DefineBits, DefineBitsJPEG2,
// DefineBitsJPEG3, DefineBitsLossless and DefineBitsLossless2. The bitmaps
// keep the file's encoded data, so that the writer passes it through.
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/formatter.h"
#include "media/bitmap.h"
#include "media/flash_media_input.h"
#include "media/jpeg_stream.h"
#include "movie/native_object.h"

namespace {

// Image encode flags of imported bitmaps: the stored data written as it is.
constexpr uint32_t kImportedJpegFlags = 1 | 4;
constexpr uint32_t kImportedZlibFlags = 2 | 4;
constexpr uint32_t kSourceNameChars = 300;

}  // namespace

int FlashMediaInputClass::ImportJpegTables()
{
    jpegTables = nullptr;
    jpegTablesLength = 0;
    jpegTablesQuality = 255;
    NativeObjectClass* raw = nullptr;
    if (!CopyRawTag(&raw, 0, 0, nullptr, 1)) {
        Log(kLogError, kFlashJpegTablesUnreadCode, u"Error parsing embedded JPEG tables");
        return 1;
    }
    uint32_t length = 0;
    const uint8_t* tables = raw->GetData(&length);
    int32_t quality = -1;
    if (!tables || !ParseJpegStream(tables, length, nullptr, nullptr, nullptr, nullptr, &quality, nullptr)) {
        if (quality < 0 && tables)
            Log(kLogError, kFlashJpegTablesUnsupportedCode, u"Unsupported embedded JPEG tables");
        else
            Log(kLogError, kFlashJpegTablesUnreadCode, u"Error scaning embedded JPEG tables");
        return 1;
    }
    jpegTables = tables;
    jpegTablesLength = length;
    jpegTablesQuality = uint8_t(quality > 100 ? quality - 100 : quality);
    return 1;
}

int FlashMediaInputClass::ImportJpeg(int jpegVersion)
{
    const uint32_t oldId = file.ReadU16();
    uint32_t imageLength = file.Remaining();
    if (jpegVersion == 3) {
        // The image's length must leave the alpha data inside the tag.
        imageLength = file.ReadU32();
        if (file.Overrun() || imageLength > file.Remaining()) {
            Log(kLogError, kFlashJpegUnreadCode, u"Error reading embedded JPEG");
            return 1;
        }
    }
    if (jpegVersion == 1 && !jpegTables) {
        Log(kLogError, kFlashJpegUnreadCode, u"Error reading embedded JPEG");
        return 1;
    }
    const uint8_t* image = file.Pointer();
    const uint8_t* alpha = jpegVersion == 3 ? image + imageLength : nullptr;
    const uint32_t alphaLength = jpegVersion == 3 ? file.Remaining() - imageLength : 0;
    BitmapClass* bitmap = new (std::nothrow) BitmapClass();
    if (!bitmap) return 0;
    const int stored =
        jpegVersion == 1
            ? bitmap->SetNativeJpeg(jpegTables, jpegTablesLength, jpegTablesQuality, 1, image, imageLength, nullptr, 0)
            : bitmap->SetNativeJpeg(image, imageLength, 255, 0, image, imageLength, alpha, alphaLength);
    if (stored != 1) {
        Log(kLogError, kFlashJpegUnsupportedCode, u"Unsupported embedded JPEG");
        delete bitmap;
        return 1;
    }
    char16_t name[kSourceNameChars];
    llStrFormatW(name, sizeof name, u"jpeg://%ls#%u", sourcename, unsigned(file.tagStart));
    // A JPEG that carried its own tables keeps them: a quality above 100
    // marks tables the writer never shares, so it is written as the tag it
    // came from whatever quality the movie's other JPEGs share.
    if (jpegVersion != 1 && bitmap->jpegTablesQuality <= 100) bitmap->jpegTablesQuality += 100;
    bitmap->settings.encodeQuality = bitmap->jpegTablesQuality;
    bitmap->settings.encodeFlags = kImportedJpegFlags;
    if (!bitmap->SetSourceName(name)) {
        delete bitmap;
        return 0;
    }
    return AddShared(bitmap, oldId);
}

int FlashMediaInputClass::ImportLossless(int losslessVersion)
{
    const uint32_t oldId = file.ReadU16();
    const uint32_t format = file.ReadU8();
    const uint32_t width = file.ReadU16();
    const uint32_t height = file.ReadU16();
    const uint32_t palette = format == 3 ? file.ReadU8() + 1 : 0;
    BitmapClass* bitmap = new (std::nothrow) BitmapClass();
    if (!bitmap) return 0;
    if (file.Overrun() || bitmap->SetNativeZlib(width, height, losslessVersion == 2, format, palette, file.Pointer(),
                                                file.Remaining()) != 1) {
        Log(kLogError, kFlashZlibUnsupportedCode, u"Unsupported embedded ZLIB");
        delete bitmap;
        return 1;
    }
    char16_t name[kSourceNameChars];
    llStrFormatW(name, sizeof name, u"zlib://%ls#%u", sourcename, unsigned(file.tagStart));
    bitmap->settings.encodeQuality = 0;
    bitmap->settings.encodeFlags = kImportedZlibFlags;
    if (!bitmap->SetSourceName(name)) {
        delete bitmap;
        return 0;
    }
    return AddShared(bitmap, oldId);
}
