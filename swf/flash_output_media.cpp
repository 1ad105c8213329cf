// The Flash output driver's slot for the kinds whose encoders come with their
// characters: bitmaps, fonts, static texts, text fields, sounds and raw tags
// (whose bytes are copied as they are).
// A kind without an encoder here fails the movie (engine error 3) with the
// kind named in the log.
#include "swf/flash_output.h"

#include "media/audio.h"
#include "media/bitmap.h"
#include "movie/button.h"
#include "movie/control_record.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/movie_object.h"
#include "movie/native_object.h"
#include "movie/swf_tags.h"
#include "swf/text_tag_encoders.h"
#include "movie/text/text.h"
#include "movie/text/text_field.h"

namespace {

// A payload that is one FileAttributes tag (with its header).
bool IsFileAttributesTag(const uint8_t* bytes, uint32_t size)
{
    if (size < 2) return false;
    const uint32_t header = bytes[0] | uint32_t(bytes[1]) << 8;
    if ((header >> 6) != SWF_FILE_ATTRIBUTES) return false;
    if ((header & 0x3f) != 0x3f) return size == 2 + (header & 0x3f);
    if (size < 6) return false;
    const uint32_t length = bytes[2] | uint32_t(bytes[3]) << 8 | uint32_t(bytes[4]) << 16 | uint32_t(bytes[5]) << 24;
    return size - 6 == length;
}

// Stream heads and MP3 blocks count their samples in 16 bits.
uint32_t CapU16(uint32_t value) { return value > 0xffffu ? 0xffffu : value; }

// The whole sound as the data of a DefineSound; nothing for a sound without
// samples. 0 when the sound cannot give its output encoding.
int DefineSoundOf(FlashWriterClass* writer, uint32_t id, AudioClass* sound)
{
    AudioStreamState whole;
    sound->BeginStream(&whole, -1.0, 0);
    const uint8_t* data = nullptr;
    uint32_t size = 0, samples = 0;
    int32_t seek = 0;
    const int block = sound->NextStreamBlock(&whole, &data, &size, &samples, &seek);
    if (block <= 0) return block == 0;
    writer->DefineSound(id, static_cast<int>(sound->outputEncoding), static_cast<int>(sound->sampleRate),
                        whole.outputBits, static_cast<int>(sound->channels), samples, seek, data, size);
    return 1;
}

}  // namespace

int FlashOutputClass::WritesNothing(int32_t id)
{
    MovieObjectClass* object = dictionary ? dictionary->GetObject(id, 0) : nullptr;
    return object && object->kind == OBJECT_AUDIO && static_cast<AudioClass*>(object)->IsEmpty() ? 1 : 0;
}

int FlashOutputClass::DefineButtonOf(uint32_t id, ButtonClass* button)
{
    // The slots are cleared for this write only: the dictionary may be
    // written again.
    int32_t kept[4];
    for (int slot = 0; slot < 4; ++slot) {
        kept[slot] = button->sounds[slot].id;
        if (kept[slot] >= 0 && WritesNothing(kept[slot])) {
            LogError(u"Sound %d has no samples: button %u plays nothing there", static_cast<int>(kept[slot]),
                     static_cast<unsigned>(id));
            button->sounds[slot].id = -1;
        }
    }
    const int ok = writer.DefineButton(id, button);
    for (int slot = 0; slot < 4; ++slot) button->sounds[slot].id = kept[slot];
    return ok;
}

int FlashOutputClass::DefineMediaKind(MovieObjectClass* object, uint32_t id)
{
    switch (object->kind) {
    case OBJECT_FONT: {
        // Its code page was set before it was prepared (DefineObject).
        return DefineFont2(&writer, id, static_cast<FontClass*>(object));
    }
    case OBJECT_TEXT: return DefineText(&writer, id, static_cast<TextClass*>(object));
    case OBJECT_TEXTFIELD: {
        // Below version 6 a field names its font's code page through the font.
        TextFieldClass* field = static_cast<TextFieldClass*>(object);
        FontClass* font = nullptr;
        if (writer.version < 6 && (field->flags & TEXTFIELD_HAS_FONT) && field->FontCount() && dictionary) {
            font = static_cast<FontClass*>(dictionary->GetObject(static_cast<int32_t>(field->FontAt(0)), OBJECT_FONT));
        }
        return DefineEditText(&writer, id, field, font);
    }
    case OBJECT_NATIVE: return WriteNative(static_cast<NativeObjectClass*>(object));
    case OBJECT_BITMAP: return DefineBitmap(id, static_cast<BitmapClass*>(object));
    case OBJECT_AUDIO: return DefineSoundOf(&writer, id, static_cast<AudioClass*>(object));
    default:
        LogError(u"Character %u: %hs characters cannot be written", static_cast<unsigned>(id),
                 ObjectKindName(object->kind));
        return 0;
    }
}

int FlashOutputClass::WriteNative(NativeObjectClass* native)
{
    if (native->family != kNativeFamilyFlash) return 1;
    uint32_t size = 0;
    const uint8_t* bytes = native->GetData(&size);
    if (!bytes || size == 0) return 0;
    if (IsFileAttributesTag(bytes, size)) {
        if (!fileAttributes) fileAttributes = native;
        return 1;
    }
    writer.WriteBytes(bytes, size);
    return writer.Failed() ? 0 : 1;
}

int FlashOutputClass::BeginSoundStream(const AudioRecord& record)
{
    MovieObjectClass* object = dictionary->GetObject(static_cast<int32_t>(record.id), OBJECT_AUDIO);
    if (!object) {
        LogError(u"Character %u is not a sound", static_cast<unsigned>(record.id));
        return 0;
    }
    AudioClass* sound = static_cast<AudioClass*>(object);
    AudioStreamState& state = currentStream->audio;
    sound->BeginStream(&state, 1000.0 / frameRate, 1);
    currentStream->soundId = static_cast<int32_t>(record.id);
    writer.SoundStreamHead(static_cast<int>(sound->outputEncoding), static_cast<int>(sound->sampleRate),
                           state.outputBits, static_cast<int>(sound->channels), CapU16(state.samplesPerBlock),
                           sound->LatencySeek());
    return 1;
}

int FlashOutputClass::WriteSoundStreamFrame(const AudioRecord& record)
{
    MovieObjectClass* object = dictionary->GetObject(static_cast<int32_t>(record.id), OBJECT_AUDIO);
    if (!object) return 0;
    AudioClass* sound = static_cast<AudioClass*>(object);
    const uint8_t* data = nullptr;
    uint32_t size = 0, samples = 0;
    int32_t seek = 0;
    const int block = sound->NextStreamBlock(&currentStream->audio, &data, &size, &samples, &seek);
    if (block == 0) return 1;
    if (block < 0) {
        LogError(u"Sound %u: its stream cannot be written", static_cast<unsigned>(record.id));
        return 0;
    }
    if (sound->outputEncoding == AUDIO_ENCODING_MP3)
        writer.SoundStreamBlock(static_cast<int32_t>(CapU16(samples)), seek, data, size);
    else
        writer.SoundStreamBlock(-1, -1, data, size);
    return 1;
}

int FlashOutputClass::JpegQualityOf(MovieObjectClass* object)
{
    const BitmapClass* bitmap = static_cast<const BitmapClass*>(object);
    return (bitmap->settings.encodeFlags & IMAGE_ENCODE_JPEG) ? int(bitmap->settings.encodeQuality) : -1;
}
