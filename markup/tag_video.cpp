// <Video src encoding framerate ...>: the frames of an animated GIF, AVI or
// QuickTime file as bitmaps replaced frame by frame at one depth
// (media/video_import.h), and the file's sound track, unless refused, as a
// streaming sound over the same frames.
#include <cmath>
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/file_stream.h"
#include "foundation/media_type.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "media/audio.h"
#include "media/video_import.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"

namespace {

// The <Video> element's host for the frame import: the markup input's
// reader, image attributes, messages and placement.
class VideoElementHost : public MarkupElementHost {
public:
    explicit VideoElementHost(MMLMediaInputClass& inputIn)
        : input(inputIn), attributes(inputIn.reader, MMLVideoAttributes())
    {
    }
    MediaInputClass& Input() override { return input; }
    // A rate of no form the import reads (a finite number) is warned of as
    // a bad number is, and not given.
    const char16_t* FrameRate() override
    {
        const char16_t* text = attributes.Text(MMLVideoKey::framerate);
        double rate = 0;
        if (!text || (llStrToDoubleW(text, &rate) && std::isfinite(rate))) return text;
        MMLWarnBadValue(input.reader, attributes.Name(MMLVideoKey::framerate), text, u"no number",
                        u"taken as not given");
        return nullptr;
    }
    const char* Encoding() override { return attributes.TrimmedA(MMLVideoKey::encoding); }
    const char16_t* Source() override { return attributes.Text(MMLVideoKey::src); }
    int ReadResample(uint32_t pixelWidth, uint32_t pixelHeight, uint32_t* width, uint32_t* height) override
    {
        return input.ParseImageResample(pixelWidth, pixelHeight, width, height);
    }
    int ReadShownSize(float ownWidth, float ownHeight, int32_t* width, int32_t* height, double factor) override
    {
        return input.ParseImageSize(ownWidth, ownHeight, width, height, factor);
    }
    int32_t AddMaskedShape(int32_t bitmapId, int32_t width, int32_t height, int32_t storedWidth, int32_t storedHeight,
                           DictionaryEntry** outEntry) override
    {
        if (!checkedCanvas) input.WarnImageBeyondCanvas(width, height);
        checkedCanvas = true;
        return input.ParseImageMaskRects(bitmapId, width, height, storedWidth, storedHeight, outEntry);
    }
    void PlaceBare(int32_t id) override
    {
        ParsePlace(input, PlacePreset{id, -1, -1, PLACE_PRESET_NO_SIZE | PLACE_PRESET_NO_WRAP});
    }
    int VWarn(int code, const char16_t* format, va_list args) override
    {
        return input.VReportError(MML_WARNING, code, format, args);
    }

private:
    MMLMediaInputClass& input;
    const MMLTableAttributes attributes;
    bool checkedCanvas = false;  // the frames share one size: warned once
};

// The sound options of the "encoding" attribute.
struct VideoSoundChoice {
    int on;
    uint32_t encoding;  // AudioEncoding; AUDIO_ENCODING_SOURCE: the source's own
    int adpcmBits;
};

VideoSoundChoice ReadSoundChoice(const char* text)
{
    VideoSoundChoice c = {1, AUDIO_ENCODING_SOURCE, 5};
    if (!text) return c;
    if (llStrStrInsensitiveA(text, "noaudio")) {
        c.on = 0;
    } else if (llStrStrInsensitiveA(text, "raw")) {
        c.encoding = AUDIO_ENCODING_RAW;
    } else if (const char* adpcm = llStrStrInsensitiveA(text, "adpcm")) {
        c.encoding = AUDIO_ENCODING_ADPCM;
        if (adpcm[5] == '(') {
            const char* quality = adpcm + 6;
            if (llStrCmpPrefixInsensitiveA(quality, "verylow"))
                c.adpcmBits = 2;
            else if (llStrCmpPrefixInsensitiveA(quality, "low"))
                c.adpcmBits = 3;
            else if (llStrCmpPrefixInsensitiveA(quality, "med"))
                c.adpcmBits = 4;
        }
    } else if (llStrStrInsensitiveA(text, "mp3")) {
        c.encoding = AUDIO_ENCODING_MP3;
    }
    return c;
}

// The sound track as a stream over the video's frames, from the target
// clip's current frame. 1, or 0 when memory runs out.
int AddSoundTrack(MMLMediaInputClass& input, const char16_t* path, const VideoSoundChoice& choice, int64_t lastFrame)
{
    AudioClass* sound = new (std::nothrow) AudioClass();
    if (!sound) {
        input.ReportOutOfMemory(u"ParseVideo-Audio1");
        return 1;
    }
    const int loaded = sound->LoadSource(path);
    if (loaded < 0) {
        delete sound;
        if (loaded == AUDIO_LOAD_UNREADABLE || loaded == AUDIO_LOAD_NO_AUDIO)
            input.ReportError(MML_WARNING, kVideoNoAudioCode, u"Audio track not available in '%ls'", path);
        else if (loaded == AUDIO_LOAD_UNSUPPORTED)
            input.ReportError(MML_ERROR, kAudioUnknownFormatCode, u"Unknown audio format in format in '%ls'", path);
        else if (loaded == AUDIO_LOAD_BAD_DATA)
            input.ReportError(MML_ERROR, kAudioBrokenCode, u"Broken audio format in '%ls'", path);
        else if (loaded == AUDIO_LOAD_TIME_UP)
            input.ReportError(MML_ERROR, EnvStoreClass::kTimeLimitCode,
                              u"Sound '%ls' was not read: the page ran past its time limit", path);
        else
            input.ReportOutOfMemory(u"ParseVideo-Audio2");
        return 1;
    }

    // The output encoding: a PCM source is compressed to 5-bit ADPCM unless
    // something else is asked for; one the sound cannot give falls back to
    // that default.
    uint32_t wanted = choice.encoding;
    int bits = choice.adpcmBits;
    if (wanted == AUDIO_ENCODING_SOURCE && sound->sourceEncoding == AUDIO_ENCODING_RAW) {
        wanted = AUDIO_ENCODING_ADPCM;
        bits = 5;
    }
    if (!sound->SetOutputEncoding(wanted)) {
        if (wanted == AUDIO_ENCODING_RAW)
            input.ReportError(MML_WARNING, kVideoRawAudioCode, u"RAW encoding not supported in '%ls'", path);
        else if (wanted == AUDIO_ENCODING_ADPCM)
            input.ReportError(MML_WARNING, kVideoAdpcmAudioCode, u"ADPCM encoding not supported in '%ls'", path);
        else if (wanted == AUDIO_ENCODING_MP3)
            input.ReportError(MML_WARNING, kVideoMp3AudioCode, u"MP3 encoding not supported in '%ls'", path);
        sound->SetDefaultOutputEncoding();
    } else if (wanted == AUDIO_ENCODING_ADPCM) {
        sound->adpcmBits = bits;
    }

    int32_t id = -2;
    if (input.dictionary->Add(sound, 0, &id, nullptr, nullptr, 0, nullptr) != DICT_ADDED) {
        delete sound;
        input.ReportOutOfMemory(u"ParseVideo-Audio2");
        return 1;
    }

    // A head, then one block in every frame the sound lasts, at most as many
    // frames as the video fills.
    MovieClipClass* clip = input.targetclip;
    const uint32_t start = clip->currentFrame;
    const double frameMs = MovieFrameDuration(input.env);
    double blocks = std::floor(double(sound->PlayedDuration()) / frameMs);
    if (blocks > double(lastFrame)) blocks = double(lastFrame);
    const uint32_t n = uint32_t(blocks);
    int ok = clip->GotoFrameAdding(start, 1) >= 0 && clip->AddAudio(uint32_t(id), AUDIO_TYPE_STREAM, nullptr);
    for (uint32_t i = 0; ok && i <= n; ++i)
        ok = clip->GotoFrameAdding(start + i, 1) >= 0 && clip->AddAudio(uint32_t(id), AUDIO_TYPE_STREAM_FRAME, nullptr);
    clip->GotoFrame(start, 1);
    if (!ok) {
        input.ReportOutOfMemory(u"ParseVideo-Audio2");
        return 0;
    }
    return 1;
}

}  // namespace

int MMLMediaInputClass::ParseVideo()
{
    if (RefusedInButton(MML_ERROR, kVideoInButtonCode, u"Video")) return 0;
    // An included document contributes definitions only; the frames of a
    // video are placements.
    if (flags & MEDIA_INCLUDE) return 1;

    const MMLTableAttributes attributes(reader, MMLVideoAttributes());
    const char16_t* src = attributes.Path(MMLVideoKey::src);
    if (!src) {
        ReportError(MML_ERROR, kVideoNoSrcCode, u"Parameter src is required in tag <Video>");
        return 1;
    }
    HeldTextW name(llStrDupW(src));
    if (!name.get()) {
        ReportOutOfMemory(u"ParseVideo");
        return 0;
    }
    char16_t path[EnvStoreClass::kPathChars];
    if (!env->ResolvePath(name.get(), path, nullptr)) {
        ReportError(MML_ERROR, kSourceNotAccessibleCode, u"Could not access '%ls'", name.get());
        return 1;
    }
    FILE* file = llFileOpenW(path, u"rb");
    if (!file) {
        if (!ReportFileNotRead(kSourceNotOpenedCode, u"Video", path))
            ReportError(MML_ERROR, kSourceNotOpenedCode, u"Could not open '%ls'", name.get());
        return 1;
    }
    const int32_t type = llMediaTypeFromFile(file, MediaGroupImage | MediaGroupVideo);
    llFileClose(file);

    VideoSoundChoice sound = ReadSoundChoice(attributes.TrimmedA(MMLVideoKey::encoding));
    if (type == MediaTypeUnreadable) {
        ReportError(MML_ERROR, kUnknownMediaTypeCode, u"Unknown media type in '%ls'", path);
        return 1;
    }
    if (type == MediaTypeFLV) {
        ReportError(MML_ERROR, kFlashVideoRefusedCode, u"FLV video not possible in Flash Lite");
        return 1;
    }
    if (llMediaTypeGroup(type) == MediaGroupImage) sound.on = 0;

    VideoElementHost host(*this);
    VideoImportClass import(host);
    if (!import.OpenSource(type, path)) {
        ReportError(MML_ERROR, kUnknownMediaTypeCode, u"Unknown media type in '%ls'", path);
        return 1;
    }
    // No sound where no frame shows.
    if (!sound.on || import.LastFrame() < 0) return 1;
    if (!import.SoundTrack()) {
        ReportError(MML_WARNING, kVideoNoAudioCode, u"Audio track not available in '%ls'", path);
        return 1;
    }
    return AddSoundTrack(*this, path, sound, import.LastFrame());
}
