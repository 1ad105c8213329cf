// The Flash output driver: lifecycle, settings, root frames, header and
// compression.
#include "swf/flash_output.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "foundation/formatter.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/native_object.h"
#include "movie/variable_numbers.h"

// --- MediaOutputClass ---------------------------------------------------------------

MediaOutputClass::MediaOutputClass() = default;
MediaOutputClass::~MediaOutputClass() = default;

// Bit 0 of flags deletes the object; without it nothing happens.
void MediaOutputClass::Delete(int flags)
{
    if (flags & 1) delete this;
}

// Stores root even when null and reports whether one was given.
int MediaOutputClass::SetEnvironment(DictionaryEntry* root)
{
    rootEntry = root;
    return root ? 1 : 0;
}

// Restores the stage defaults (600 by 400, 12 frames a second, background 0xEEEEEE). It returns 1
// only when both a dictionary and a root entry are set, which Begin requires.
int MediaOutputClass::Reset()
{
    width = 600;
    height = 400;
    frameRate = 12.0f;
    backgroundColor = 0xEEEEEE;
    return dictionary && rootEntry ? 1 : 0;
}

// --- FlashOutputClass ---------------------------------------------------------------

namespace {

// The frame rate a header can carry: 12 for a rate that is not a positive
// number, and below 256 (the 8.8 field).
float SaneFrameRate(float rate)
{
    // Example: 300 becomes 65535/256, the largest 8.8 value. NaN, infinity, 0 or -1 become 12.
    if (!std::isfinite(rate) || rate <= 0.0f) return 12.0f;
    if (rate >= 256.0f) return 65535.0f / 256.0f;
    return rate;
}

}  // namespace

FlashOutputClass::FlashOutputClass() : pendingInit(512, 1024, 1.5f), dependencies(200, 200, 2.0f) {}

FlashOutputClass::~FlashOutputClass() = default;

// Bit 0 of flags deletes the object. Otherwise only the writer's output buffer is freed and the
// object stays usable.
void FlashOutputClass::Delete(int flags)
{
    if (flags & 1) {
        delete this;
        return;
    }
    writer.output.mfree();
}

// Returns 0 when there is no root or it has no object. It returns 1 for any object, but rootClip
// is set only for a movie clip.
int FlashOutputClass::SetEnvironment(DictionaryEntry* root)
{
    if (!MediaOutputClass::SetEnvironment(root)) return 0;
    rootClip = nullptr;
    if (!root->object) return 0;
    if (root->object->kind == OBJECT_MOVIECLIP) rootClip = static_cast<MovieClipClass*>(root->object);
    return 1;
}

// Resets all per-movie state before writing. It fails when Reset fails, when the root is not a
// movie clip, or when the writer's buffer cannot be set up (then outOfMemory is set). Defaults:
// version 5, compression 9, zlib 6, image quality 255, no sound streams, root stream current.
int FlashOutputClass::Begin()
{
    if (!MediaOutputClass::Reset()) return 0;
    if (!rootEntry->object || rootEntry->object->kind != OBJECT_MOVIECLIP) return 0;
    rootClip = static_cast<MovieClipClass*>(rootEntry->object);
    frameCounter = 0;
    std::memset(writtenBits, 0, sizeof writtenBits);
    std::memset(leafKnownBits, 0, sizeof leafKnownBits);
    std::memset(leafBits, 0, sizeof leafBits);
    pendingInit.mclear();
    pendingCount = 0;
    fileAttributes = nullptr;
    outOfMemory = 0;
    definitionFailed = 0;
    if (!writer.Init(32768, 32768, 2.0f)) {
        outOfMemory = 1;
        return 0;
    }
    writer.version = 5;
    compressionLevel = 9;
    imageQuality = 255;
    zlibLevel = 6;
    protect = 0;
    rootStream.soundId = -1;
    spriteStream.soundId = -1;
    currentStream = &rootStream;
    return 1;
}

int FlashOutputClass::ReadSettings(EnvStoreClass* environment)
{
    env = environment;
    writer.SetEnvironment(environment);
    // Begin runs first so the settings below override its defaults. With no environment the
    // defaults stand and 1 is returned.
    if (!Begin()) return 0;
    if (!environment) return 1;
    DataStoreClass& data = environment->data;

    // Version: the larger of the two variables; a value outside 1..255
    // cannot be written in the header's byte and is ignored.
    int a = 0, b = 0;
    const bool hasA = ReadFlashVersion(data, u"media.flashversion", &a);
    const bool hasB = ReadFlashVersion(data, u"media.flash.version", &b);
    // Example: versions 6 and 8 in the two variables give 8.
    if (hasA && hasB)
        writer.version = a > b ? a : b;
    else if (hasA)
        writer.version = a;
    else if (hasB)
        writer.version = b;

    // Script strings below version 6 follow the code page that texts follow.
    const char16_t* codePage = data.GetVarString(u"media.flash.codepage");
    // Any code page containing "jis" in any case turns on Shift-JIS script strings.
    writer.scriptShiftJis = codePage && llStrStrInsensitiveW(codePage, u"jis") ? 1 : 0;

    if (const char16_t* text = data.GetVarString(u"media.compress")) {
        unsigned int level = 0;
        // A numeric level above 8 becomes 9. Non-numeric text is read as a boolean: true gives 6,
        // false gives 0.
        if (llStrToUIntW(text, &level))
            compressionLevel = level > 8 ? 9 : static_cast<int>(level);
        else
            compressionLevel = llStrBoolW(text, 1) ? 6 : 0;
    }

    double v = 0.0;
    width = StageSide(data, u"media.width", width);
    height = StageSide(data, u"media.height", height);
    if (const char16_t* text = data.GetVarString(u"media.color")) {
        unsigned int color = 0;
        if (llStrToColorW(text, &color)) backgroundColor = color;
    }
    if (const char16_t* text = data.GetVarString(u"media.framerate")) {
        float rate = 0.0f;
        const bool number = llStrToFloatW(text, &rate);
        if (number) frameRate = rate;
        const float played = SaneFrameRate(frameRate);
        // The warning names the cause. A sane rate above the parsed one means it was not above 0
        // and 12 was used; a lower one means it was clamped from 256 or more.
        if (!number || played != frameRate)
            environment->Log(kLogWarning, -1, kStageSizeCode,
                             u"The frame rate media.framerate '%ls' is %ls: taken as %.3f frames a second", text,
                             !number              ? u"no number"
                             : played > frameRate ? u"not above 0"
                                                  : u"more than a movie plays",
                             double(played));
    }
    // Applied even when the variable is absent, so the header never sees an unusable rate.
    frameRate = SaneFrameRate(frameRate);
    if (ReadFlooredNumber(data, setting::kZlibCompression.name, &v)) zlibLevel = ZlibLevel(v);
    if (ReadFlooredNumber(data, setting::kImageEncodeQuality.name, &v)) imageQuality = llTruncToInt32(v);
    // Runs after the setting: when any bitmap has a quality in 0..100, the most common one
    // replaces imageQuality.
    PickJpegQuality();
    // The default 255 is outside 0..100 and leaves jpegTablesQuality untouched.
    if (imageQuality >= 0 && imageQuality <= 100) writer.jpegTablesQuality = imageQuality;
    if (const char16_t* text = data.GetVarString(u"media.protect")) protect = llStrBoolW(text, 0);
    return 1;
}

// Returns the current value when the variable is absent, unparsable or negative, kSwfFieldMax when
// too large, else the floored value. The warning shows pixels at 20 twips each: 600 gives "30" and
// 610 gives "30.50".
int32_t FlashOutputClass::StageSide(DataStoreClass& data, const char16_t* name, int32_t current)
{
    const char16_t* text = data.GetVarString(name);
    if (!text) return current;
    double value = 0.0;
    const char16_t* what = nullptr;
    int32_t used = current;
    if (!ReadFlooredNumber(data, name, &value)) {
        what = u"no number of twips";
    } else if (value < 0) {
        what = u"negative";
    } else if (value > double(kSwfFieldMax)) {
        what = u"more than a movie's stage holds";
        used = kSwfFieldMax;
    } else {
        return llTruncToInt32(value);
    }
    if (env) {
        char16_t pixels[32];
        if (used % 20 == 0)
            llStrFormatW(pixels, sizeof(pixels), u"%i", int(used / 20));
        else
            llStrFormatW(pixels, sizeof(pixels), u"%.2f", double(used) / 20.0);
        env->Log(kLogWarning, -1, kStageSizeCode, u"The stage side %ls '%ls' is %ls: taken as %i twips (%ls pixels)",
                 name, text, what, int(used), pixels);
    }
    return used;
}

// Picks the most frequent quality among bitmaps. The strict comparison gives ties to the lower
// quality: 80, 80, 50, 50 picks 50.
void FlashOutputClass::PickJpegQuality()
{
    if (!dictionary) return;
    uint32_t histogram[101] = {};
    bool counted = false;
    for (uint32_t i = 0; i < dictionary->EntryCount(); ++i) {
        DictionaryEntry* entry = dictionary->EntryAt(static_cast<int32_t>(i));
        if (!entry || !entry->object || entry->object->kind != OBJECT_BITMAP) continue;
        const int quality = JpegQualityOf(entry->object);
        if (quality < 0 || quality > 100) continue;
        ++histogram[quality];
        counted = true;
    }
    if (!counted) return;
    int best = 0;
    for (int q = 1; q <= 100; ++q)
        if (histogram[q] > histogram[best]) best = q;
    imageQuality = best;
}

// Returns 1 after one frame, 0 once every frame is written, and -1 on failure. Writer failures set
// outOfMemory; time limits and failed records set definitionFailed, which FailureCode reports.
int FlashOutputClass::WriteFrame()
{
    if (!rootClip) return -1;
    if (frameCounter >= rootClip->GetNumFrames()) return 0;
    currentStream = &rootStream;
    pendingInit.mclear();
    pendingCount = 0;
    uint32_t first = 0, count = 0;
    if (!rootClip->GetFrameRange(frameCounter, &first, &count)) return -1;
    // The characters' work (reading, preparing and encoding a bitmap)
    // answers to the page's time too.
    EnvTimeLimitScope timeLimit(env);
    // Stops at a show-frame record, a missing record or a writer failure. Each frame still ends
    // with init actions and ShowFrame.
    for (uint32_t i = first; i < first + count; ++i) {
        ControlRecord* record = rootClip->RecordAt(i);
        if (!record) break;
        // A page past its time limit writes no further.
        if (env && env->PastTimeLimit()) {
            definitionFailed = 1;
            return -1;
        }
        int frameDone = 0;
        if (!WriteRootRecord(record, &frameDone)) {
            definitionFailed = 1;
            return -1;
        }
        if (frameDone) break;
        if (writer.Failed()) break;
    }
    if (writer.Failed()) {
        outOfMemory = 1;
        return -1;
    }
    // Init actions collected while defining this frame's characters go out before ShowFrame ends
    // it.
    if (!FlushInitActions()) {
        definitionFailed = 1;
        return -1;
    }
    writer.ShowFrame();
    ++frameCounter;
    if (writer.Failed()) {
        outOfMemory = 1;
        return -1;
    }
    return 1;
}

// Only a failed Define for a placement with an id, or a failed sound, returns 0. Define results
// for references and exports are ignored. Exports are written only when the id writes something.
int FlashOutputClass::WriteRootRecord(ControlRecord* record, int* frameDone)
{
    switch (record->type) {
    case CONTROL_PLACE:
        if (record->place.flags & PLACE_ID) {
            if (!Define(record->place.id)) return 0;
        }
        writer.Place(record->place);
        return 1;
    case CONTROL_REMOVE: writer.Remove(record->remove); return 1;
    case CONTROL_REF: Define(record->ref.id); return 1;
    case CONTROL_SHOW_FRAME: *frameDone = 1; return 1;
    case CONTROL_LABEL: writer.FrameLabel(record->label.label, record->label.anchor); return 1;
    case CONTROL_AUDIO: return WriteSound(record->audio, 0);
    case CONTROL_EXPORT:
        Define(record->exportAsset.id);
        if (record->exportAsset.exportName && !WritesNothing(static_cast<int32_t>(record->exportAsset.id)))
            writer.ExportAssets(record->exportAsset.id, record->exportAsset.exportName);
        return 1;
    default: return 1;
    }
}

// Runs GetNumFrames calls. Once frameCounter reaches the end, extra calls return 0 and are
// harmless, and the first -1 stops with 0.
int FlashOutputClass::WriteAllFrames()
{
    if (!rootClip) return 0;
    // The timeline is complete: the room its record list grew by goes back
    // before the movie's bytes take memory beside it.
    rootClip->FitRecords();
    const uint32_t frames = rootClip->GetNumFrames();
    for (uint32_t i = 0; i < frames; ++i)
        if (WriteFrame() < 0) return 0;
    return 1;
}

// The header is appended after the tags, then moved to the front. Since from..to is moved, to
// equals the whole file length, which is patched into bytes 4 to 7 little-endian.
void FlashOutputClass::WriteHeader()
{
    const uint32_t from = writer.Position();
    writer.FlushByte('F');
    writer.FlushByte('W');
    writer.FlushByte('S');
    writer.FlushByte(static_cast<uint32_t>(writer.version) & 0xff);
    writer.WriteU32(0);
    Rect frame = {0, width, 0, height};
    writer.WriteRect(frame);
    const float rate = SaneFrameRate(frameRate);
    // An 8.8 fixed rate: 12 becomes 3072. A tiny rate that truncates to 0 is raised to 1.
    int32_t fixed = llTruncToInt32(static_cast<double>(rate) * 256.0);
    if (fixed < 1) fixed = 1;
    if (fixed > 0xffff) fixed = 0xffff;
    writer.WriteU16(static_cast<uint32_t>(fixed));
    // A root that is still an imported movie's own declares the file's
    // frame count; else the frames written.
    const uint32_t frames = rootClip && rootClip->fileForm.kept ? rootClip->fileForm.frames : frameCounter;
    writer.WriteU16(frames > 0xffff ? 0xffffu : frames);
    // Players of version 8 and later read FileAttributes only as the first tag.
    if (fileAttributes) {
        uint32_t size = 0;
        const uint8_t* bytes = fileAttributes->GetData(&size);
        writer.WriteBytes(bytes, size);
    }
    writer.SetBackgroundColor(backgroundColor);
    if (protect) writer.Protect();
    const uint32_t to = writer.Position();
    if (writer.Failed()) return;
    writer.MoveToFront(from, to);
    uint8_t* data = writer.output.mgetstartpointer();
    const uint32_t length = to;
    if (!data || length < 8) return;
    data[4] = static_cast<uint8_t>(length);
    data[5] = static_cast<uint8_t>(length >> 8);
    data[6] = static_cast<uint8_t>(length >> 16);
    data[7] = static_cast<uint8_t>(length >> 24);
    writer.Truncate(length);
}

// Writes End, then the header, then compresses when a level is set and the version allows it. A
// result of 0 means no saving and leaves the movie uncompressed.
int FlashOutputClass::Finish()
{
    if (writer.Failed()) {
        outOfMemory = 1;
        return 0;
    }
    writer.End();
    writer.ReportScriptCharacters();
    WriteHeader();
    if (writer.Failed()) {
        outOfMemory = 1;
        return 0;
    }
    if (compressionLevel == 0) return 1;
    // Players before version 6 read no compressed ("CWS") file.
    if (writer.version < kSwfFirstCompressedVersion) {
        if (env)
            env->Log(kLogInfo, -1, kSwfWriterLogCode,
                     u"Compression needs Flash version %i or later: the movie of version %i is written uncompressed",
                     kSwfFirstCompressedVersion, static_cast<int>(writer.version));
        return 1;
    }
    const int32_t size =
        FlashWriterClass::CompressMovie(writer.output.mgetstartpointer(), writer.output.size, compressionLevel);
    if (size > 0)
        writer.Truncate(static_cast<uint32_t>(size));
    else if (size == 0 && env)
        env->Log(kLogInfo, -1, kSwfWriterLogCode,
                 u"Compression makes the movie no smaller: it is written uncompressed (%u bytes)",
                 static_cast<unsigned>(writer.output.size));
    return 1;
}

const uint8_t* FlashOutputClass::GetData(uint32_t* size)
{
    if (writer.Failed()) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = writer.output.size;
    return writer.output.mgetstartpointer();
}

// The buffer is detached from writer.output and the caller takes it; minit leaves the writer with
// a fresh, empty buffer.
uint8_t* FlashOutputClass::GetDataAndSize(uint32_t* size)
{
    if (writer.Failed()) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = writer.output.size;
    uint8_t* data = writer.output.mdetach();
    writer.output.minit();
    return data;
}

int FlashOutputClass::FailureCode() const
{
    // Memory failure is reported first, ahead of any generation failure.
    if (outOfMemory || writer.Failed()) return kFlashErrorNoMemory;
    if (definitionFailed) return kFlashErrorGenerate;
    return 0;
}

void FlashOutputClass::LogError(const char16_t* format, ...)
{
    if (!env) return;
    va_list args;
    va_start(args, format);
    // Logs with the current frame index so errors point to the frame being written.
    env->VLog(kLogError, static_cast<int>(frameCounter), kSwfWriterLogCode, format, args);
    va_end(args);
}
