// The frame import of the <Video> tag: the source by media type, the frame
// loop over the video's time, the bitmaps, shapes and placements, and the
// FreeCharacter tags of the root clip.
#include "media/video_import.h"

#include <cmath>
#include <memory>
#include <new>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/media_type.h"
#include "foundation/mfile.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/held_text.h"
#include "media/bitmap.h"
#include "media/gif_video_source.h"
#include "media/jpeg_encode.h"
#include "media/platform_video_sources.h"
#include "movie/dictionary.h"
#include "movie/markup_element_host.h"
#include "movie/media_input.h"
#include "movie/movie_clip.h"
#include "movie/native_object.h"
#include "movie/variable_numbers.h"

namespace {

// FreeCharacter (tag code 3, 2 bytes long) with the bitmap id after it.
constexpr uint32_t kFreeCharacterCode = 3;
constexpr uint8_t kFreeCharacterHeader[2] = {0xC2, 0x00};

int32_t FloorTwips(double value) { return llTruncToInt32(llFloor(value)); }

// The movie frame of a time: floor(t / m + 0.01), where a sum that is a
// whole number must not come out just below it (33 / 33.33 + 0.01 is 1).
int64_t MovieFrameOf(double t, double frameMs) { return int64_t(std::floor(t / frameMs + 0.01 + 1e-9)); }

// Encodes the bitmap the way the writer will (effects first) and keeps only
// the encoded data, marked to be written as it is. A bitmap whose encoding
// the writer chooses at writing time, or one that cannot be encoded now,
// keeps its pixels. A picture too wide or high for a JPEG stream is encoded
// lossless instead; 1 when that happened.
int StoreEncoded(BitmapClass* bitmap, int zlibLevel)
{
    if (bitmap->Prepare() < 0) return 0;
    int madeLossless = 0;
    if ((bitmap->settings.encodeFlags & IMAGE_ENCODE_JPEG) && !JpegHoldsSize(bitmap->width, bitmap->height)) {
        bitmap->settings.encodeFlags =
            (bitmap->settings.encodeFlags & ~uint32_t(IMAGE_ENCODE_JPEG)) | IMAGE_ENCODE_ZLIB;
        madeLossless = 1;
    }
    const uint32_t flags = bitmap->settings.encodeFlags & (IMAGE_ENCODE_JPEG | IMAGE_ENCODE_ZLIB);
    const int alpha = bitmap->hasAlphaPlane ? 1 : 0;
    if (flags == IMAGE_ENCODE_ZLIB) {
        MFileClass data(32768, 32768, 2.0f);
        uint32_t format = 0, paletteSize = 0;
        const int encoded = alpha ? bitmap->EncodeLosslessAlphaImage(&data, zlibLevel, &format, &paletteSize, 0)
                                  : bitmap->EncodeLosslessImage(&data, zlibLevel, &format, &paletteSize, 0);
        if (!encoded || bitmap->SetNativeZlib(bitmap->width, bitmap->height, uint32_t(alpha), format, paletteSize,
                                              data.mgetstartpointer(), data.size) != MEDIA_READ_OK)
            return madeLossless;
    } else if (flags == IMAGE_ENCODE_JPEG && bitmap->settings.encodeQuality <= 100) {
        MFileClass tables(1024, 4096, 2.0f), image(32768, 32768, 2.0f), alphaData(4096, 16384, 2.0f);
        if (!bitmap->EncodeJpegImage(&tables, &image, bitmap->settings.encodeQuality, 0)) return 0;
        if (alpha && !bitmap->EncodeJpegAlphaImage(&alphaData, zlibLevel, 0)) return 0;
        if (bitmap->SetNativeJpeg(tables.mgetstartpointer(), tables.size, bitmap->settings.encodeQuality, 0,
                                  image.mgetstartpointer(), image.size, alpha ? alphaData.mgetstartpointer() : nullptr,
                                  alpha ? alphaData.size : 0) != MEDIA_READ_OK)
            return 0;
    } else {
        return madeLossless;
    }
    bitmap->settings.encodeFlags |= IMAGE_ENCODE_NATIVE;
    return madeLossless;
}

// The cursor goes back to the end of the video's first frame on every way
// out of the import.
class CursorBack {
public:
    CursorBack(MovieClipClass* clipIn, uint32_t frameIn) : clip(clipIn), frame(frameIn) {}
    ~CursorBack() { clip->GotoFrame(frame, 1); }
    CursorBack(const CursorBack&) = delete;
    CursorBack& operator=(const CursorBack&) = delete;

private:
    MovieClipClass* clip;
    uint32_t frame;
};

// Encode settings of the frames.
struct FrameSettings {
    BitmapSettings bitmap;
    int zlibLevel;
};

FrameSettings ReadFrameSettings(EnvStoreClass* env, const char* encoding)
{
    FrameSettings s;
    s.bitmap = SystemBitmapSettings(env);
    s.zlibLevel = ZlibLevel(FlooredSystemNumber(env, setting::kZlibCompression));
    if (const char* video = encoding ? llStrStrInsensitiveA(encoding, "video(") : nullptr) {
        const char* word = video + 6;
        if (llStrCmpPrefixInsensitiveA(word, "verylow"))
            s.bitmap.encodeQuality = 20;
        else if (llStrCmpPrefixInsensitiveA(word, "low"))
            s.bitmap.encodeQuality = 45;
        else if (llStrCmpPrefixInsensitiveA(word, "med"))
            s.bitmap.encodeQuality = 65;
        else if (llStrCmpPrefixInsensitiveA(word, "lossless")) {
            s.bitmap.encodeQuality = 100;
            s.bitmap.encodeFlags = IMAGE_ENCODE_ZLIB;
        } else
            s.bitmap.encodeQuality = 85;
    }
    return s;
}

}  // namespace

VideoImportClass::VideoImportClass(MarkupElementHost& hostIn) : host(hostIn), added(0), lastFrame(-1), soundTrack(0) {}

int VideoImportClass::OpenSource(int32_t mediaType, const char16_t* path)
{
    try {
        std::unique_ptr<VideoSourceClass> source;
        if (mediaType == MediaTypeGIF)
            source.reset(new (std::nothrow) GifVideoSourceClass());
        else if (mediaType == MediaTypeAVI)
            source.reset(new (std::nothrow) AVIVideoSourceClass());
        else
            source.reset(new (std::nothrow) QTVideoSourceClass());
        int result = source ? Attempt(source.get(), path) : 0;
        source.reset();
        // An AVI file the AVI role cannot read may still be a movie FFmpeg
        // reads otherwise; never when frames of the first try are in the
        // movie already.
        if (!result && mediaType == MediaTypeAVI && added == 0) {
            source.reset(new (std::nothrow) QTVideoSourceClass());
            result = source ? Attempt(source.get(), path) : 0;
        }
        return result;
    } catch (...) {
        return 0;
    }
}

int VideoImportClass::Attempt(VideoSourceClass* source, const char16_t* path)
{
    source->SetPixelLimit(ImagePixelLimit(host.Input().env));
    if (!source->Open(path)) return 0;
    soundTrack = source->HasSoundTrack();
    const int result = EncodeFrames(source);
    source->Close();
    return result;
}

int VideoImportClass::EncodeFrames(VideoSourceClass* source)
{
    MediaInputClass& input = host.Input();
    MovieClipClass* clip = input.targetclip;
    DictionaryClass* dictionary = input.dictionary;
    EnvStoreClass* env = input.env;
    const double scale = input.scale;
    const uint32_t s0 = clip->currentFrame;
    CursorBack back(clip, s0);

    // 1-2. Sizes: the picture's, the stored (resampled) one and the shown one.
    uint32_t w = 0, h = 0;
    if (!source->GetSize(&w, &h)) return 0;
    uint32_t rw = w, rh = h;
    host.ReadResample(w, h, &rw, &rh);
    const int32_t storedWidth = FloorTwips(double(rw) * scale), storedHeight = FloorTwips(double(rh) * scale);
    int32_t shownWidth = 0, shownHeight = 0;
    host.ReadShownSize(float(w), float(h), &shownWidth, &shownHeight, scale);

    // 3-5. The sampling rate and the movie's frame duration.
    uint32_t durationMs = 0;
    double rate = 0;
    source->GetInfo(nullptr, &durationMs, &rate);
    double asked = 0;
    const char16_t* rateText = host.FrameRate();
    if (rateText && llStrToDoubleW(rateText, &asked) && std::isfinite(asked)) {
        rate = asked;
        double movieRate = 0;
        const char16_t* movieText = env->data.GetVarString(u"media.framerate");
        if (movieText && llStrToDoubleW(movieText, &movieRate) && std::isfinite(movieRate)) {
            if (rate > movieRate) rate = movieRate;
        } else {
            char16_t text[40] = u"0";
            if (std::fabs(rate) >= 0.0001) DataStoreClass::PrintDouble(rate, text);
            env->data.SetVarString(u"media.framerate", text);
        }
    }
    if (!(rate > 0)) return 0;
    const double frameMs = MovieFrameDuration(env);

    // 6. The frame cap.
    double end = durationMs;
    if (end / frameMs >= double(kMaxVideoMovieFrames)) {
        host.Warn(kVideoFrameLimitCode, u"Can only encode up to 16000 frames of video");
        end = std::floor(frameMs * kMaxVideoMovieFrames);
    }

    // 7-8. Bitmap settings and the memory mode.
    HeldTextA encoding(llStrDupA(host.Encoding()));
    FrameSettings settings = ReadFrameSettings(env, encoding.get());
    settings.bitmap.fxResizeWidth = rw != w ? rw : 0;
    settings.bitmap.fxResizeHeight = rh != h ? rh : 0;
    const bool atRoot = clip == dictionary->Root();
    if (!atRoot && encoding.get() && llStrStrInsensitiveA(encoding.get(), "memory"))
        host.Warn(kVideoMemoryModeCode, u"Memory optimized encoding not possible inside MovieClips");
    const bool memoryMode = atRoot;

    // 9. Every video frame that falls on a movie frame.
    const double step = 1000.0 / rate;
    int64_t lastK = -1, lastIndex = 0;
    int64_t lastShownK = -1;  // the movie frame of the last picture placed
    bool haveIndex = false, haveTemplate = false, warnedLossless = false;
    ControlRecord pattern = {};
    int32_t previousBitmap = -1;
    uint32_t shown = 0;  // movie frames that got a picture
    for (int64_t i = 0; double(i) * step < end;) {
        const double t = double(i) * step;
        const int64_t k = MovieFrameOf(t, frameMs);
        // The next step that reaches another movie frame (the steps between
        // would change nothing).
        int64_t next = int64_t(std::ceil((double(k + 1) - 0.01) * frameMs / step));
        if (next <= i) next = i + 1;
        while (next - 1 > i && MovieFrameOf(double(next - 1) * step, frameMs) > k) --next;
        while (MovieFrameOf(double(next) * step, frameMs) <= k) ++next;
        i = next;
        if (k == lastK) continue;
        lastK = k;
        if (env->PastTimeLimit()) return 0;

        // The whole millisecond of t; a step that is a whole number of ms
        // must not fall a millisecond short by rounding (33 as 32.999...).
        const int64_t ms = int64_t(std::floor(t + 1e-6));
        const int64_t index = source->TimeToFrameChecked(ms);
        if (haveIndex && index == lastIndex) continue;
        haveIndex = true;
        lastIndex = index;

        BitmapClass* bitmap = source->GetBitmapAtTime(ms);
        if (!bitmap) return 0;
        bitmap->SetSettings(nullptr, settings.bitmap);
        int32_t bitmapId = -1;
        const int addedBitmap = dictionary->Add(bitmap, 0, &bitmapId, nullptr, nullptr, 0, nullptr);
        if (addedBitmap != DICT_ADDED) {
            delete bitmap;
            if (addedBitmap != DICT_IDS_EXHAUSTED) return 0;
            host.Warn(kDictionaryIdsExhaustedCode, u"No character id left: the video stops after %u frame(s)",
                      unsigned(shown));
            lastFrame = k;
            return 1;
        }
        ++added;
        if (StoreEncoded(bitmap, settings.zlibLevel) && !warnedLossless) {
            const char16_t* name = host.Source();
            host.Warn(kImageCode,
                      u"Video '%ls' is %u x %u pixels, more than a JPEG holds: its frames are written lossless",
                      name ? name : u"", unsigned(bitmap->width), unsigned(bitmap->height));
            warnedLossless = true;
        }

        DictionaryEntry* shapeEntry = nullptr;
        const int32_t shape =
            host.AddMaskedShape(bitmapId, shownWidth, shownHeight, storedWidth, storedHeight, &shapeEntry);
        if (shape == kImageShapeEmpty) {
            host.Warn(kImageCode, u"No part of the video is shown: maskrectex holds no rectangle with an area");
            return 1;
        }
        if (shape < 0 || !shapeEntry) {
            if (dictionary->nextId <= kLastOrdinaryId) return 0;
            host.Warn(kDictionaryIdsExhaustedCode, u"No character id left: the video stops after %u frame(s)",
                      unsigned(shown));
            lastFrame = k;
            return 1;
        }

        if (!haveTemplate) {
            // The first frame is placed like <Place> places a character;
            // its record is the pattern of the later ones.
            const uint32_t before = clip->records.count;
            host.PlaceBare(shape);
            const ControlRecord* placed = clip->records.count > before ? clip->LastRecord() : nullptr;
            if (!placed || placed->type != CONTROL_PLACE || placed->place.id != uint32_t(shape)) {
                // The placement attributes placed nothing: nothing to replace.
                lastFrame = k;
                return 1;
            }
            pattern = *placed;
            pattern.place.flags |= PLACE_MOVE;
            haveTemplate = true;
        } else {
            // Later frames replace the picture at the same depth.
            if (clip->GotoFrameAdding(uint32_t(s0 + k), 1) < 0) return 0;
            ControlRecord copy = pattern;
            copy.place.id = uint32_t(shape);
            copy.place.object = shapeEntry->object;
            if (!clip->AddRecordCopy(&copy)) return 0;
            if (memoryMode && previousBitmap >= 0) {
                NativeObjectClass* release = new (std::nothrow) NativeObjectClass();
                const uint8_t bytes[4] = {kFreeCharacterHeader[0], kFreeCharacterHeader[1],
                                          uint8_t(previousBitmap & 0xff), uint8_t((previousBitmap >> 8) & 0xff)};
                if (!release || !release->SetData(bytes, sizeof bytes)) {
                    delete release;
                    return 0;
                }
                release->family = kNativeFamilyFlash;
                release->tagCode = kFreeCharacterCode;
                int32_t releaseId = -2;
                DictionaryEntry* releaseEntry = nullptr;
                if (dictionary->Add(release, 0, &releaseId, &releaseEntry, nullptr, 0, nullptr) != DICT_ADDED) {
                    delete release;
                    return 0;
                }
                releaseEntry->families = 1;
                if (!clip->AddRef(uint32_t(releaseId))) return 0;
            }
        }
        previousBitmap = bitmapId;
        lastShownK = k;
        ++shown;
    }

    // 10. The clip reaches the movie frame of the video's end: the last
    // picture lasts until then, also when the movie frames sampled after it
    // brought no new picture.
    const int64_t endFrame = MovieFrameOf(end, frameMs);
    if (endFrame > lastShownK && clip->GotoFrameAdding(uint32_t(s0 + endFrame), 1) < 0) return 0;
    lastFrame = endFrame > lastK ? endFrame : lastK;
    return 1;
}
