// The Flash input's bitmap readers: JPEGTables, DefineBits, DefineBitsJPEG2,
// DefineBitsJPEG3, DefineBitsLossless and DefineBitsLossless2.
//
// The bitmap character that keeps a file's encoded data is not part of this
// build yet: an embedded bitmap is reported (naming the tag) and left out,
// so that shapes filled with it show no fill; the rest of the movie is
// imported.
#include "engine/env_store.h"
#include "media/flash_media_input.h"
#include "movie/native_object.h"
#include "movie/swf/swf_tags.h"

namespace {

constexpr const char16_t* kBitmapLeftOut =
    u"Embedded bitmap %u (%hs) cannot be imported: bitmaps are not supported yet";

}  // namespace

int FlashMediaInputClass::ImportJpegTables()
{
    NativeObjectClass* raw = nullptr;
    if (!CopyRawTag(&raw, 0, 0, nullptr, 1)) {
        Log(kLogError, 5, u"Error parsing embedded JPEG tables");
        jpegTables = nullptr;
        jpegTablesLength = 0;
        return 1;
    }
    jpegTables = raw->GetData(&jpegTablesLength);
    jpegTablesQuality = 255;
    return 1;
}

int FlashMediaInputClass::ImportJpeg(int jpegVersion)
{
    const uint32_t oldId = file.ReadU16();
    MapId(oldId);
    if (jpegVersion == 1 && !jpegTables) {
        Log(kLogError, 7, u"Error reading embedded JPEG");
        return 1;
    }
    if (jpegVersion == 3) {
        // The image's length must leave the alpha data inside the tag.
        const uint32_t imageLength = file.ReadU32();
        if (file.Overrun() || imageLength > file.Remaining()) {
            Log(kLogError, 7, u"Error reading embedded JPEG");
            return 1;
        }
    }
    const char* name = SwfTagName(file.tagCode);
    Log(kLogError, 8, kBitmapLeftOut, unsigned(oldId), name ? name : "DefineBits");
    return 1;
}

int FlashMediaInputClass::ImportLossless(int losslessVersion)
{
    const uint32_t oldId = file.ReadU16();
    MapId(oldId);
    Log(kLogError, 9, kBitmapLeftOut, unsigned(oldId),
        losslessVersion == 2 ? "DefineBitsLossless2" : "DefineBitsLossless");
    return 1;
}
