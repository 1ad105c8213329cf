// <Audio src id export type encoding fx event> (also written <Sound>): a
// sound read from a file, or one defined before, played as an event sound
// on the current frame, stopped, streamed over as many frames as it lasts,
// or, inside a <Button>, played on the button's transitions.
#include <cmath>
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "script/publishing.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "media/audio.h"
#include "movie/button.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "script/script.h"

namespace {

// A movie's frame count is 16-bit: a stream never reaches past this frame.
constexpr uint32_t kMaxMovieFrames = 65535;
// A loop count of 0 in markup: as often as a count can say.
constexpr int32_t kEndlessLoops = 65535;
// Stop, then the end of the actions: what the last frame of an endless
// stream runs, so that the timeline ends with the sound.
constexpr uint8_t kStopActions[2] = {0x07, 0x00};

// Reports a failed load of the file.
void ReportLoadFailure(MMLMediaInputClass& input, int result, const char16_t* path)
{
    static const struct {
        int result;
        int code;
        const char16_t* format;
    } kFailures[] = {
        {AUDIO_LOAD_UNSUPPORTED, kAudioUnknownFormatCode, u"Unknown audio format in '%ls'"},
        {AUDIO_LOAD_BAD_DATA, kAudioBrokenCode, u"Broken audio format in '%ls'"},
        {AUDIO_LOAD_UNREADABLE, kSourceNotAccessibleCode, u"Could not access '%ls'"},
        {AUDIO_LOAD_NO_AUDIO, kAudioEmptyCode, u"No audio in '%ls'"},
    };
    if (result == AUDIO_LOAD_UNREADABLE && input.ReportFileNotRead(kSourceNotAccessibleCode, u"Sound", path)) return;
    if (result == AUDIO_LOAD_TIME_UP) {
        input.ReportError(MML_ERROR, EnvStoreClass::kTimeLimitCode,
                          u"Sound '%ls' was not read: the page ran past its time limit", path);
        return;
    }
    for (const auto& f : kFailures)
        if (f.result == result) {
            input.ReportError(MML_ERROR, f.code, f.format, path);
            return;
        }
    input.ReportOutOfMemory(u"ParseAudio1");
}

// The output encoding the "encoding" attribute asks for, with the warning
// when the sound cannot give it (it keeps its own then).
void ChooseEncoding(MMLMediaInputClass& input, AudioClass* sound, const char* text)
{
    sound->SetOutputEncoding(AUDIO_ENCODING_SOURCE);
    if (!text) {
        sound->SetDefaultOutputEncoding();
        return;
    }
    if (llStrStrInsensitiveA(text, "raw")) {
        if (!sound->SetOutputEncoding(AUDIO_ENCODING_RAW))
            input.ReportError(MML_WARNING, kAudioRawCode,
                              u"RAW encoding not supported in '%ls' - using native encoding", sound->sourceName);
    } else if (const char* adpcm = llStrStrInsensitiveA(text, "adpcm")) {
        int bits = 5;
        if (adpcm[5] == '(') {
            const char* quality = adpcm + 6;
            if (llStrCmpPrefixInsensitiveA(quality, "verylow"))
                bits = 2;
            else if (llStrCmpPrefixInsensitiveA(quality, "low"))
                bits = 3;
            else if (llStrCmpPrefixInsensitiveA(quality, "med"))
                bits = 4;
        }
        if (sound->SetOutputEncoding(AUDIO_ENCODING_ADPCM))
            sound->adpcmBits = bits;
        else
            input.ReportError(MML_WARNING, kAudioAdpcmCode,
                              u"ADPCM encoding not supported in '%ls' - using native encoding", sound->sourceName);
    } else if (llStrStrInsensitiveA(text, "mp3")) {
        if (!sound->SetOutputEncoding(AUDIO_ENCODING_MP3)) {
            input.ReportError(MML_WARNING, kAudioMp3Code,
                              u"MP3 encoding not supported in '%ls' - using native encoding", sound->sourceName);
            // PCM that cannot become MP3 (no encoder, a 5512 Hz sound) is
            // written as by default.
            sound->SetDefaultOutputEncoding();
        }
    }
}

// "loop(" and a signed number; -1 when there is none.
int32_t LoopCount(const char* fx)
{
    const char* loop = fx ? llStrStrInsensitiveA(fx, "loop") : nullptr;
    if (!loop || loop[4] != '(') return -1;
    const char* cursor = loop + 5;
    const char* digits = cursor + ((*cursor == '-' || *cursor == '+') ? 1 : 0);
    if (*digits < '0' || *digits > '9') return -1;
    const int32_t count = llParseIntA(&cursor);
    return count == 0 ? kEndlessLoops : count;
}

}  // namespace

int MMLMediaInputClass::ParseAudio()
{
    AudioClass* sound = nullptr;
    DictionaryEntry* entry = nullptr;
    int created = 0;
    const MMLTableAttributes attributes(reader, MMLAudioAttributes());
    using Key = MMLAudioKey;

    // 1. The sound: read from "src", or named by "id".
    if (const char16_t* src = attributes.Path(Key::src)) {
        HeldTextW name(llStrDupW(src));
        char16_t path[EnvStoreClass::kPathChars];
        if (!name.get() || !env->ResolvePath(name.get(), path, nullptr)) {
            ReportError(MML_ERROR, kSourceNotAccessibleCode, u"Could not access '%ls'", name.get() ? name.get() : u"");
            return 1;
        }
        ObjectKey key;
        AudioClass::MakeKey(&key, path);
        DictionaryEntry* known = dictionary->FindByKey(&key);
        if (known && known->object && known->object->kind == OBJECT_AUDIO &&
            static_cast<AudioClass*>(known->object)->SameSource(path)) {
            entry = known;
            sound = static_cast<AudioClass*>(known->object);
        } else {
            sound = new (std::nothrow) AudioClass();
            if (!sound) {
                ReportOutOfMemory(u"ParseAudio1");
                return 0;
            }
            const int loaded = sound->LoadSource(path);
            if (loaded < 0) {
                delete sound;
                ReportLoadFailure(*this, loaded, path);
                return 1;
            }
            int32_t id = -1;
            // A different file under the same key (a hash collision) is not
            // registered: the first one keeps the key.
            const int added = dictionary->Add(sound, 0, &id, &entry, nullptr, known ? 0 : 1, nullptr);
            if (added != DICT_ADDED) {
                delete sound;
                if (added != DICT_IDS_EXHAUSTED) ReportOutOfMemory(u"ParseAudio2");
                return 1;
            }
            created = 1;
            if (const HeldTextA exported(attributes.NameA(Key::id)); exported.get()) {
                if (!dictionary->SetExportName(entry, exported.get())) {
                    ReportOutOfMemory(u"ParseAudio2");
                    return 0;
                }
            }
        }
    } else {
        const HeldTextA name(attributes.NameA(Key::id));
        if (!name.get()) {
            ReportError(MML_ERROR, kNoIdCode, u"Must specify an id");
            return 1;
        }
        entry = FindNamedCharacter(dictionary, name.get());
        if (!entry || entry->object->kind != OBJECT_AUDIO) {
            ReportError(MML_ERROR, kUnknownIdCode, u"Unknown id '%ls'", attributes.Untrimmed(Key::id));
            return 1;
        }
        sound = static_cast<AudioClass*>(entry->object);
    }
    const uint32_t id = static_cast<uint32_t>(sound->id);

    // 2. An export under another name, at the root.
    if (const HeldTextA exported(attributes.NameA(Key::exportName)); exported.get()) {
        if (!rootclip->AddExport(id, exported.get())) {
            ReportOutOfMemory(u"ParseAudio2");
            return 0;
        }
    }
    // 3. An included document only defines it.
    if (flags & MEDIA_INCLUDE) return 1;

    // 4. How it plays.
    int stream = 0;
    SoundInfo info;
    SoundInfoInit(&info);
    {
        HeldTextA type(llStrDupA(attributes.TrimmedA(Key::type)));
        if (type.get()) {
            if (llStrStrInsensitiveA(type.get(), "stream")) {
                if (sound->sourceEncoding == AUDIO_ENCODING_FLASHLITE)
                    ReportError(MML_WARNING, kAudioStreamLiteCode,
                                u"Stream type is not possible in Flash Lite audio - using event");
                else
                    stream = 1;
            } else if (llStrStrInsensitiveA(type.get(), "event")) {
                info.style = AUDIO_INFO_START_NO_MULTIPLE;
            } else if (llStrStrInsensitiveA(type.get(), "stop")) {
                info.style = AUDIO_INFO_STOP;
            }
        }
    }
    // 5. The output encoding; 6. the loop count.
    {
        HeldTextA encoding(llStrDupA(attributes.TrimmedA(Key::encoding)));
        ChooseEncoding(*this, sound, encoding.get());
    }
    info.loopCount = LoopCount(attributes.TrimmedA(Key::fx));

    // 7. A stream: a head, then one block in every frame the sound lasts.
    if (stream) {
        if (currentbutton) {
            ReportError(MML_WARNING, kAudioStreamInButtonCode, u"Streaming audio is not possible inside a button");
            if (created) dictionary->ReleaseEntry(entry);
            return 1;
        }
        const double frameMs = MovieFrameDuration(env);
        const uint32_t start = targetclip->currentFrame;
        double blocks = std::floor(double(sound->PlayedDuration()) / frameMs);
        if (start + blocks >= kMaxMovieFrames) {
            const uint32_t last = start < kMaxMovieFrames ? kMaxMovieFrames - 1 - start : 0;
            ReportError(MML_WARNING, kAudioStreamCutCode, u"The stream of '%ls' is cut to %u frames", sound->sourceName,
                        unsigned(kMaxMovieFrames));
            blocks = last;
        }
        if (start >= kMaxMovieFrames) return 1;
        const uint32_t n = static_cast<uint32_t>(blocks);
        if (!targetclip->AddAudio(id, AUDIO_TYPE_STREAM, nullptr)) {
            ReportOutOfMemory(u"ParseAudio3");
            return 0;
        }
        for (uint32_t i = 0; i <= n; ++i) {
            if (targetclip->GotoFrameAdding(start + i, 1) < 0 ||
                !targetclip->AddAudio(id, AUDIO_TYPE_STREAM_FRAME, nullptr)) {
                ReportOutOfMemory(u"ParseAudio3");
                return 0;
            }
        }
        if (info.loopCount == kEndlessLoops) {
            ScriptClass* stop = new (std::nothrow) ScriptClass();
            if (!stop || !stop->SetByteCode(kStopActions, sizeof kStopActions)) {
                delete stop;
                ReportOutOfMemory(u"ParseAudio3");
                return 0;
            }
            stop->attachment = 0;
            // Taken by the dictionary, or deleted.
            if (!AttachFrameScript(dictionary, targetclip, stop)) {
                ReportOutOfMemory(u"ParseAudio3");
                return 0;
            }
        }
        targetclip->GotoFrame(start, 1);
        return 1;
    }

    // 8. An event sound (or a stop): on the button's transitions, or now.
    if (currentbutton) {
        static const struct {
            const char* word;
            int slot;
        } kSlots[] = {{"press", BUTTON_SOUND_PRESS},
                      {"release", BUTTON_SOUND_RELEASE},
                      {"over", BUTTON_SOUND_ROLL_OVER},
                      {"out", BUTTON_SOUND_ROLL_OUT}};
        HeldTextA event(llStrDupA(attributes.TrimmedA(Key::event)));
        if (!event.get()) {
            if (!currentbutton->SetSound(BUTTON_SOUND_ROLL_OVER, static_cast<int32_t>(id), &info) &&
                currentbutton->sounds[BUTTON_SOUND_ROLL_OVER].id < 0) {
                ReportOutOfMemory(u"ParseAudio4");
                return 0;
            }
            return 1;
        }
        for (const auto& s : kSlots) {
            if (!llStrStrInsensitiveA(event.get(), s.word)) continue;
            if (!currentbutton->SetSound(s.slot, static_cast<int32_t>(id), &info) &&
                currentbutton->sounds[s.slot].id < 0) {
                ReportOutOfMemory(u"ParseAudio4");
                return 0;
            }
        }
        return 1;
    }
    if (!targetclip->AddAudio(id, AUDIO_TYPE_EVENT, &info)) {
        ReportOutOfMemory(u"ParseAudio4");
        return 0;
    }
    return 1;
}
