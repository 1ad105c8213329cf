// The Flash output driver's slot for the kinds whose encoders come with their
// characters: bitmaps, fonts, static texts, text fields, sounds and raw tags.
// Until a kind's encoder is here, a movie that needs it fails (engine
// error 3) with the kind named in the log.
#include "movie/swf/flash_output.h"

#include "media/bitmap.h"
#include "movie/control_record.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"
#include "movie/movie_object.h"
#include "movie/swf/text_tag_encoders.h"
#include "movie/text/text.h"
#include "movie/text/text_field.h"

int FlashOutputClass::DefineMediaKind(MovieObjectClass* object, uint32_t id)
{
    switch (object->kind) {
    case OBJECT_FONT: {
        // Its code page was set before it was prepared (DefineObject).
        return DefineFont2(&writer, id, static_cast<FontClass*>(object));
    }
    case OBJECT_TEXT:
        return DefineText(&writer, id, static_cast<TextClass*>(object));
    case OBJECT_TEXTFIELD: {
        // Below version 6 a field names its font's code page through the font.
        TextFieldClass* field = static_cast<TextFieldClass*>(object);
        FontClass* font = nullptr;
        if (writer.version < 6 && (field->flags & TEXTFIELD_HAS_FONT) && field->FontCount() && dictionary) {
            font = static_cast<FontClass*>(
                dictionary->GetObject(static_cast<int32_t>(field->FontAt(0)), OBJECT_FONT));
        }
        return DefineEditText(&writer, id, field, font);
    }
    case OBJECT_BITMAP:
        return DefineBitmap(id, static_cast<BitmapClass*>(object));
    case OBJECT_AUDIO:       // DefineSound from the sound's encoder
    case OBJECT_NATIVE:      // the raw tag's payload
    default:
        LogError(u"Character %u: %hs characters cannot be written yet", static_cast<unsigned>(id),
                 ObjectKindName(object->kind));
        return 0;
    }
}

int FlashOutputClass::BeginSoundStream(const AudioRecord& record)
{
    LogError(u"Sound %u: streaming sounds cannot be written yet", static_cast<unsigned>(record.id));
    return 0;
}

int FlashOutputClass::WriteSoundStreamFrame(const AudioRecord& record)
{
    (void)record;
    return 1;
}

int FlashOutputClass::JpegQualityOf(MovieObjectClass* object)
{
    const BitmapClass* bitmap = static_cast<const BitmapClass*>(object);
    return (bitmap->encodeFlags & IMAGE_ENCODE_JPEG) ? int(bitmap->encodeQuality) : -1;
}
