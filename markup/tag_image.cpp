// <Image src ...> (also <Img>): a bitmap character made or reused for the
// file with the requested encoding, resampling and effects, shown by a
// shape with a clipped bitmap fill that is placed like <Place>. The bitmap
// part (LoadImage) also serves <FillBitmap>.
#include <cmath>
#include <cstdio>
#include <new>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/formatter.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "media/bitmap.h"
#include "media/image_readers.h"
#include "movie/dictionary.h"
#include "movie/shape.h"

namespace {

// Export names of bitmaps with an "id", for <FillBitmap id=...>.
constexpr char kBitmapExportPrefix[] = "__BiTmAp__";

// Floors before truncating so that negative values round down: -0.5 gives -1, not 0.
int32_t FloorTwips(double value) { return llTruncToInt32(llFloor(value)); }

// The image part reads <FillBitmap>'s and <Video>'s attributes by <Image>'s
// keys (element_attributes.h).
using Key = MMLImageKey;

// The mask ReadImageSettings returns holds one bit per settings field, so the shift that marks a
// field stays inside 64 bits only while there are at most 64 fields.
static_assert(kBitmapSettingsFieldCount <= 64, "a bit for each field");

// The whole numbers of the bitmap settings that the tag gives
// (MMLImageSettings), each into its field; the fields given, bit i for
// field i.
uint64_t ReadImageSettings(XMLReaderClass* reader, BitmapSettings* settings)
{
    // Bit i is set only for fields whose attribute parsed as a whole number, so the caller can
    // tell a given value from a default.
    uint64_t given = 0;
    // Walks the table until the entry with a null name.
    for (const MMLImageSetting* s = MMLImageSettings(); s->name; ++s) {
        const char16_t* text = reader->GetAttributeTrim(s->name);
        if (!text) continue;
        unsigned int value = 0;
        // A value that is not a whole number is logged and skipped: neither its field nor its bit
        // is set.
        if (!llStrToUIntW(text, &value)) {
            char16_t expected[64];
            llStrFormatW(expected, sizeof expected, u"no whole number (%u to %u)", unsigned(s->least),
                         unsigned(s->most));
            MMLWarnBadValue(reader, s->name, text, expected, u"taken as not given");
            continue;
        }
        // Clamps to the table's range. With least 1 and most 100, a value of 250 is stored as 100
        // and 0 as 1.
        SetBitmapSetting(settings, s->field, value < s->least ? s->least : value > s->most ? s->most : value);
        given |= uint64_t(1) << unsigned(s->field);
    }
    return given;
}

bool Given(uint64_t given, BitmapSettingsField field) { return (given >> unsigned(field)) & 1u; }

}  // namespace

// Starts with the pixel size, so a missing or unreadable "resample" leaves both outputs unchanged
// and returns 0. One given side sets the other by the aspect ratio: for 400 x 300 pixels, a width
// of 200 gives a height of 200 * 300 / 400 = 150.
int MMLMediaInputClass::ParseImageResample(uint32_t pixelWidth, uint32_t pixelHeight, uint32_t* width, uint32_t* height)
{
    *width = pixelWidth;
    *height = pixelHeight;
    float w = 0, h = 0;
    const MMLTableAttributes attributes(reader, MMLImageAttributes());
    const int read = attributes.Size(Key::resample, &w, &h, float(pixelWidth), float(pixelHeight), MML_BAD_AS_READ);
    if (read <= 0) return 0;
    double rw = w, rh = h;
    if (read == 1)
        rh = rw * double(pixelHeight) / double(pixelWidth);
    else if (read == 2)
        rw = rh * double(pixelWidth) / double(pixelHeight);
    // Floors each side and caps it at the file's pixel count, so resampling only shrinks. Anything
    // not above 1 (also NaN) becomes 1. For example, 150.9 gives 150, and 500 against 400 pixels
    // gives 400.
    auto settle = [](double value, uint32_t most) {
        if (!(value > 1)) return 1u;
        const double floored = llFloor(value);
        return floored >= double(most) ? most : uint32_t(floored);
    };
    *width = settle(rw, pixelWidth);
    *height = settle(rh, pixelHeight);
    return 1;
}

// Returns 1 when the "size" attribute set the result. Otherwise it returns 0 with the own size
// times the factor, floored to twips.
int MMLMediaInputClass::ParseImageSize(float ownWidth, float ownHeight, int32_t* width, int32_t* height, double factor)
{
    if (ReadSizeAttribute(reader, factor, double(ownWidth), double(ownHeight), width, height)) return 1;
    *width = FloorTwips(double(ownWidth) * factor);
    *height = FloorTwips(double(ownHeight) * factor);
    return 0;
}

// Converts the probe's pixel sizes to twips with the factor: 123 pixels at factor 20 give 2460.
int MMLMediaInputClass::LoadImage(int32_t* id, int32_t* width, int32_t* height, int32_t* storedWidth,
                                  int32_t* storedHeight, double factor)
{
    uint32_t pw = 0, ph = 0, sw = 0, sh = 0;
    if (!ProbeImageBitmap(id, &pw, &ph, &sw, &sh)) return 0;
    *width = FloorTwips(double(pw) * factor);
    *height = FloorTwips(double(ph) * factor);
    *storedWidth = FloorTwips(double(sw) * factor);
    *storedHeight = FloorTwips(double(sh) * factor);
    return 1;
}

void MMLMediaInputClass::ReportNoImage(const char16_t* path)
{
    // The generic message, listing the readable formats, is logged only when ReportFileNotRead
    // returns 0.
    if (!ReportFileNotRead(kImageCode, u"Image", path))
        ReportError(MML_ERROR, kImageCode, u"<Image> file '%ls' is no image that can be read (%ls)", path,
                    kReadableImageFormats);
}

// Resolves "src", gathers effects, encoding, quality and resampling into the bitmap settings, then
// reuses the dictionary's bitmap with the same key or adds a new one. It answers the file's pixel
// size and the stored (resampled) size. 0 after a logged error.
int MMLMediaInputClass::ProbeImageBitmap(int32_t* id, uint32_t* width, uint32_t* height, uint32_t* storedWidth,
                                         uint32_t* storedHeight)
{
    const MMLTableAttributes attributes(reader, MMLImageAttributes());
    const char16_t* src = attributes.Path(Key::src);
    if (!src || !*src) {
        ReportError(MML_ERROR, kNoSrcCode, u"Parameter src is required");
        return 0;
    }
    // The copy is what gets resolved; the error message falls back to the attribute text when the
    // copy could not be made.
    HeldTextW name(llStrDupW(src));
    char16_t path[EnvStoreClass::kPathChars];
    if (!name.get() || !env->ResolvePath(name.get(), path, nullptr)) {
        ReportError(MML_ERROR, kSourceNotAccessibleCode, u"Could not access '%ls'", name.get() ? name.get() : src);
        return 0;
    }

    // Effects: the system's smoothing, or what "fx" asks for; a key colour
    // switches the others off.
    BitmapSettings settings = SystemBitmapSettings(env);
    uint32_t smooth = settings.fxSmooth;
    // 0xFFFFFFFF marks "no key colour", as the tests below check.
    uint32_t keyColor = 0xFFFFFFFFu, tolerance = 0, gray = 0;
    int grayFlag = 0;
    uint8_t threshold = 0;
    // Fx answers a negative value when "fx" gives nothing; the system's smoothing then stays in
    // force.
    if (attributes.Fx(Key::fx, &keyColor, &tolerance, &threshold, &grayFlag, &smooth) >= 0) {
        gray = grayFlag ? 1 : 0;
        if (keyColor != 0xFFFFFFFFu) {
            threshold = 0;
            gray = 0;
            smooth = 0;
        }
    }
    // With a key colour the tolerance is kept to 31 bits so it stays non-negative; -1 means no key
    // colour.
    settings.fxHasAlphaColor = keyColor != 0xFFFFFFFFu ? int32_t(tolerance & 0x7FFFFFFFu) : -1;
    settings.fxAlphaColor = keyColor != 0xFFFFFFFFu ? keyColor : 0;
    settings.fxBlackWhite = threshold;
    settings.fxGrayScale = gray;
    settings.fxSmooth = smooth;

    uint32_t flags;
    // The words are matched as case-insensitive substrings and combine: "jpeg zlib" sets both
    // flags. A given encoding with no known word leaves the flags at 0 rather than using the
    // system's.
    if (const char* encoding = attributes.TrimmedA(Key::encoding)) {
        flags = 0;
        if (llStrStrInsensitiveA(encoding, "jpeg")) flags |= IMAGE_ENCODE_JPEG;
        if (llStrStrInsensitiveA(encoding, "zlib")) flags |= IMAGE_ENCODE_ZLIB;
        if (llStrStrInsensitiveA(encoding, "nat")) flags |= IMAGE_ENCODE_NATIVE;
    } else {
        flags = NumberToU32(FlooredSystemNumber(env, setting::kImageEncodeFlags));
    }

    uint32_t w = 0, h = 0, space = BITMAP_COLOR_RGB, nativeType = 0, fileQuality = 255;
    int32_t alpha = 0, mediaType = -1;
    if (ProbeImageFile(path, &w, &h, nullptr, &space, &alpha, &mediaType, &nativeType, &fileQuality, nullptr) !=
        MEDIA_READ_OK) {
        ReportNoImage(path);
        return 0;
    }
    const uint32_t pixelLimit = ImagePixelLimit(env);
    // The product is taken in double so that sizes such as 70000 x 70000 cannot wrap around in 32
    // bits.
    if (double(w) * double(h) > double(pixelLimit)) {
        ReportError(MML_ERROR, kImageCode, u"Error reading image '%ls': more than %u pixels (system.imagemaxpixels)",
                    path, unsigned(pixelLimit));
        return 0;
    }

    // The whole numbers (encodingQuality and the like); the system's
    // quality is taken as the variable holds it.
    const uint64_t given = ReadImageSettings(reader, &settings);
    const bool qualityAsked = Given(given, BitmapSettingsField::encodeQuality);
    uint32_t quality = qualityAsked ? settings.encodeQuality : SystemImageQuality(env);

    uint32_t sw = w, sh = h;
    // Its return is not needed: without "resample" the outputs stay the pixel size, and a resize
    // of 0 means "kept".
    ParseImageResample(w, h, &sw, &sh);
    settings.fxResizeWidth = sw == w ? 0 : sw;
    settings.fxResizeHeight = sh == h ? 0 : sh;

    // The file's own data keeps its own quality; where the tag asked for
    // it and it cannot pass, the log says why.
    const bool own = attributes.TrimmedA(Key::encoding) && (flags & IMAGE_ENCODE_NATIVE);
    char16_t why[192];
    // May change the flags and quality; a true answer means the request was changed, and the
    // reason is logged as information.
    if (SettleOwnImageData(&flags, &quality, nativeType, fileQuality, own, qualityAsked, settings.HasEffect(), why,
                           sizeof why))
        ReportError(MML_INFO, kImageCode, u"Image '%ls': %ls", path, why);
    uint32_t finalFlags = flags, finalQuality = quality;
    ResolveImageEncodeFlags(path, mediaType, flags, quality, nativeType, fileQuality, &finalFlags, &finalQuality);

    settings.encodeFlags = finalFlags;
    settings.encodeQuality = uint8_t(finalQuality);
    // The key covers the path, every setting, the size, alpha and colour space, so the same file
    // with other settings makes a separate bitmap.
    ObjectKey content{0, 0, 0};
    BitmapClass::MakeKey(&content, path, settings, w, h, alpha ? 1 : 0, space);
    DictionaryEntry* entry = dictionary->FindByKey(&content);
    BitmapClass* bitmap = nullptr;
    if (entry && entry->object && entry->object->kind == OBJECT_BITMAP) {
        bitmap = static_cast<BitmapClass*>(entry->object);
    } else {
        bitmap = new (std::nothrow) BitmapClass();
        if (!bitmap) {
            ReportOutOfMemory(u"Bitmap1");
            return 0;
        }
        // The probe already made is handed over, so the file is not read again here.
        bitmap->SetPixelLimit(pixelLimit);
        // The probe above is the bitmap's: the file is read again only to
        // be loaded.
        if (bitmap->SetProbe(path, w, h, alpha ? 1 : 0, space, mediaType) != MEDIA_READ_OK) {
            delete bitmap;
            ReportNoImage(path);
            return 0;
        }
        if (!bitmap->SetSettings(path, settings)) {
            delete bitmap;
            ReportOutOfMemory(u"Bitmap1");
            return 0;
        }
        int32_t newId = -1;
        entry = nullptr;
        // When the dictionary already holds an equal bitmap, the new one is freed and the held one
        // is used. Any other failure counts as out of memory.
        const int added = dictionary->Add(bitmap, 1, &newId, &entry, nullptr, 1, nullptr);
        if (added == DICT_EXISTS) {
            delete bitmap;
            bitmap = entry && entry->object ? static_cast<BitmapClass*>(entry->object) : nullptr;
        } else if (added != DICT_ADDED) {
            delete bitmap;
            ReportOutOfMemory(u"Bitmap2");
            return 0;
        }
        if (!bitmap) return 0;
    }

    // The prefixed export name lets <FillBitmap id=...> find this bitmap by the tag's "id".
    if (const HeldTextA idText(attributes.NameA(Key::id)); idText.get()) {
        char exportName[sizeof kBitmapExportPrefix + 256];
        std::snprintf(exportName, sizeof exportName, "%s%s", kBitmapExportPrefix, idText.get());
        dictionary->SetExportName(entry, exportName);
    }
    *id = bitmap->id;
    *width = w;
    *height = h;
    *storedWidth = bitmap->settings.fxResizeWidth ? bitmap->settings.fxResizeWidth : w;
    *storedHeight = bitmap->settings.fxResizeHeight ? bitmap->settings.fxResizeHeight : h;
    return 1;
}

// Builds a shape filled with the clipped bitmap, cut to "maskrectex" or to the whole image.
// Answers the shape's id, kImageShapeEmpty or kImageShapeNoMemory.
int MMLMediaInputClass::ParseImageMaskRects(int32_t bitmapId, int32_t width, int32_t height, int32_t storedWidth,
                                            int32_t storedHeight, DictionaryEntry** outEntry)
{
    if (outEntry) *outEntry = nullptr;
    ShapeClass* shape = new (std::nothrow) ShapeClass();
    if (!shape) return kImageShapeNoMemory;
    Matrix fill = {};
    // The fill scale is display twips per stored pixel in 16.16. For a display of 2000 twips, 100
    // stored pixels at scale 20 (stored 2000) give a = 2000 * 20 * 65536 / 2000 = 20.0. A stored
    // size not above 0 is taken as 1.
    fill.a = llTruncToInt32(double(width) * scale * 65536.0 / double(storedWidth > 0 ? storedWidth : 1));
    fill.d = llTruncToInt32(double(height) * scale * 65536.0 / double(storedHeight > 0 ? storedHeight : 1));
    if (shape->SetBitmapFill(FillStyle::CLIPPED, bitmapId, &fill, SHAPE_SIDE_RIGHT) < 0) {
        delete shape;
        return kImageShapeNoMemory;
    }
    const MMLTableAttributes attributes(reader, MMLImageAttributes());
    // Without drawable "maskrectex" rectangles, the whole width x height from the origin is drawn.
    if (!attributes.DrawRects(Key::maskrectex, shape, 1, 0, 0, 1, 1, scale)) {
        shape->MoveTo(0, 0);
        shape->RectangleRelative(width, height, 1);
    }
    // Empty shapes are told apart from memory failures so that the caller only warns.
    if (shape->IsEmpty() || shape->IsDegenerate()) {
        delete shape;
        return kImageShapeEmpty;
    }
    int32_t id = -1;
    DictionaryEntry* entry = nullptr;
    // MMLAddShape frees the shape itself when it fails.
    if (!MMLAddShape(dictionary, shape, &id, &entry)) return kImageShapeNoMemory;
    if (outEntry) *outEntry = entry;
    return id;
}

void MMLMediaInputClass::WarnImageBeyondCanvas(int32_t width, int32_t height)
{
    // Either side reaching kCanvasMax triggers the warning. Any "maskrectex", even an untrimmed
    // one, suppresses it.
    if (width < kCanvasMax && height < kCanvasMax) return;
    const MMLTableAttributes attributes(reader, MMLImageAttributes());
    if (attributes.Untrimmed(Key::maskrectex)) return;
    const char16_t* name = attributes.Text(Key::src);
    ReportError(MML_WARNING, kImageCode,
                u"Image '%ls' is larger than the canvas: shown %i x %i twips, the canvas holds %i x %i from the "
                u"image's corner; only the part within the canvas is shown",
                name ? name : u"", int(width), int(height), int(kCanvasMax - 1), int(kCanvasMax - 1));
}

// The tag's own errors skip it with 1; only a memory failure answers 0.
int MMLMediaInputClass::ParseImage()
{
    int32_t id = -1, width = 0, height = 0, storedWidth = 0, storedHeight = 0;
    if (!LoadImage(&id, &width, &height, &storedWidth, &storedHeight, scale)) return 1;
    int32_t displayWidth = 0, displayHeight = 0;
    // The size is passed in document units (twips / scale), so "size" is read in the same units as
    // the rest of the markup.
    ParseImageSize(float(double(width) / scale), float(double(height) / scale), &displayWidth, &displayHeight, scale);
    const int32_t shape = ParseImageMaskRects(id, displayWidth, displayHeight, storedWidth, storedHeight, nullptr);
    if (shape == kImageShapeEmpty) {
        // Only empty rectangles: nothing of the picture would show.
        ReportError(MML_WARNING, kImageCode,
                    u"No part of the image is shown: maskrectex holds no rectangle with an area");
        return 1;
    }
    if (shape < 0) return 0;
    WarnImageBeyondCanvas(displayWidth, displayHeight);
    // PLACE_PRESET_NO_SIZE, because the shape already has the display size.
    ParsePlace(*this, PlacePresetId(shape, PLACE_PRESET_NO_SIZE));
    return 1;
}
