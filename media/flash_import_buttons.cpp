// The Flash input's button readers: DefineButton, DefineButton2 with their
// records and condition actions, DefineButtonCxform and DefineButtonSound.
#include <new>

#include "foundation/memory.h"
#include "media/flash_media_input.h"
#include "movie/button.h"
#include "movie/button_conditions.h"
#include "movie/dictionary.h"
#include "movie/native_object.h"
#include "movie/sound_info.h"
#include "movie/swf_flags.h"
#include "script/script.h"

namespace {

// An entry's event is set when the condition word has any of that entry's push-button or menu
// bits.
int32_t EventsOfConditions(uint32_t conditions)
{
    int32_t events = 0;
    for (const ButtonEventConditions& c : kButtonEventConditions)
        if (conditions & (c.pushButton | c.menu)) events |= c.event;
    return events;
}

// Clamps in and out points to the largest int32_t so they never turn negative.
int32_t SaturatedPoint(uint32_t value) { return value > 0x7fffffffu ? 0x7fffffff : int32_t(value); }

}  // namespace

// Returns 1 at the zero states byte, and 0 on overrun, an unmapped id or a refused record. Version
// 2 records also carry a colour transform; filters and blend modes are not read here, so
// HasFilteredRecords must have ruled them out first.
int FlashMediaInputClass::ReadButtonRecords(ButtonClass* button, int buttonVersion)
{
    for (;;) {
        const uint32_t states = file.ReadU8();
        if (file.Overrun()) return 0;
        if (states == 0) return 1;
        const uint32_t oldId = file.ReadU16();
        const int32_t id = MapId(oldId);
        const int32_t depth = int32_t(file.ReadU16());
        Matrix matrix;
        file.ReadMatrix(&matrix);
        ColorTransform cxform;
        if (buttonVersion == 2) file.ReadCxform(&cxform, 1);
        // One overrun check covers every read of the record.
        if (file.Overrun() || id < 0) return 0;
        NotePlaced(id);
        MovieObjectClass* object = nullptr;
        // Only up-state records widen the button's bounds, using the placed object's box
        // transformed by the record's matrix.
        if (states & BUTTON_STATE_UP) {
            object = dictionary->GetObject(id, 0);
            if (object && object->bounded) {
                BoundedObjectClass* bounded = static_cast<BoundedObjectClass*>(object);
                Rect* box = bounded->GetBounds();
                if (box && !bounded->IsEmpty() && !bounded->IsDegenerate()) {
                    Rect r = *box;
                    if (!llMatrixIsIdentity(&matrix)) {
                        FloatMatrix m;
                        llMatrixToFloatMatrix(&matrix, &m);
                        llFloatMatrixTransformRect(&m, &r);
                    }
                    // While the button is empty the first usable box replaces the bounds; later
                    // boxes are unioned in.
                    if (button->IsEmpty())
                        button->bounds = r;
                    else
                        llRectUnion(&button->bounds, &r);
                }
            }
        }
        // Only the state bits of the states byte are stored with the record.
        if (!button->AddRecord(int32_t(states & BUTTON_RECORD_STATES), id, object, depth, &matrix,
                               buttonVersion == 2 ? &cxform : nullptr))
            return 0;
    }
}

int FlashMediaInputClass::ImportButton(int buttonVersion)
{
    const uint32_t oldId = file.ReadU16();
    int32_t id = DefinitionId(oldId);
    // A negative id returns 1, so the tag is passed over without ending the import.
    if (id < 0) return 1;
    ButtonClass* button = new (std::nothrow) ButtonClass();
    if (!button) return 0;
    if (buttonVersion == 1) {
        button->trackAsMenu = 0;
        if (!ReadButtonRecords(button, 1)) {
            delete button;
            return 0;
        }
        const uint32_t length = file.ActionListLength();
        // Lengths of 1 or less get a null script.
        ScriptClass* script = length > 1 ? MakeScript(length) : nullptr;
        // A script the button refuses is deleted, so ownership passes only on success.
        if (!button->AddEventAction(BUTTON_EVENT_RELEASE, 0, script)) delete script;
    } else {
        button->trackAsMenu = (file.ReadU8() & kButton2TrackAsMenu) ? 1 : 0;
        const uint32_t actionOffset = file.ReadU16();
        // Scans the records and rewinds the cursor, so either the raw copy or ReadButtonRecords
        // starts at the first record.
        if (HasFilteredRecords()) {
            // Filters and blend modes have no model here: the file's tag.
            delete button;
            return ImportRawButton(id);
        }
        if (!ReadButtonRecords(button, 2)) {
            delete button;
            return 0;
        }
        if (actionOffset != 0) {
            for (;;) {
                const uint32_t entryStart = file.Tell();
                const uint32_t size = file.ReadU16();
                const uint32_t conditions = file.ReadU16();
                if (file.Overrun()) break;
                // An entry's actions end before the next entry.
                const uint32_t length = file.ActionListLength();
                ScriptClass* script = length > 1 ? MakeScript(length) : nullptr;
                // The condition bits choose the events; the bits from kButtonConditionKeyShift up
                // are passed as the second argument.
                if (!button->AddEventAction(EventsOfConditions(conditions),
                                            int32_t(conditions >> kButtonConditionKeyShift), script))
                    delete script;
                // A size of 0 marks the last entry.
                if (size == 0) break;
                // A size below 4 or one reaching past the tag's end stops the walk rather than
                // seeking out of the tag.
                if (size < 4 || size > file.tagEnd - entryStart) break;
                // The next entry is found by its size, not by where the action list ended.
                file.Seek(entryStart + size);
            }
        }
    }
    // On any result but DICT_ADDED the button is deleted and the import ends with 0.
    if (dictionary->Add(button, 0, &id, nullptr, nullptr, 0, nullptr) != DICT_ADDED) {
        delete button;
        return 0;
    }
    return KeepPlace(id);
}

int FlashMediaInputClass::SkipFilterList()
{
    // Skips each filter by its type's size, returning 0 on an unknown type or an overrun.
    const uint32_t count = file.ReadU8();
    for (uint32_t i = 0; i < count && !file.Overrun(); ++i) {
        switch (file.ReadU8()) {
        case 0:  // drop shadow
            file.Skip(23);
            break;
        case 1:  // blur
            file.Skip(9);
            break;
        case 2:  // glow
            file.Skip(15);
            break;
        case 3:  // bevel
            file.Skip(27);
            break;
        case 4:  // gradient glow
        case 7:  // gradient bevel
            // Gradient filters read their colour count first: 5 bytes per colour plus 19 more.
            file.Skip(5 * file.ReadU8() + 19);
            break;
        case 5: {  // convolution
            const uint32_t columns = file.ReadU8();
            // The matrix has columns times rows entries of 4 bytes, e.g. 3 by 3 gives 13 + 36 = 49
            // bytes.
            file.Skip(13 + 4 * columns * file.ReadU8());
            break;
        }
        case 6:  // colour matrix
            file.Skip(80);
            break;
        default: return 0;
        }
    }
    return file.Overrun() ? 0 : 1;
}

// Reads one DefineButton2 record at the cursor, its filters and blend mode
// skipped: the states (0 at the end), the old character id and where it is.
int FlashMediaInputClass::ReadButton2Record(uint32_t* states, uint32_t* oldId, uint32_t* at)
{
    *states = file.ReadU8();
    if (file.Overrun()) return 0;
    if (*states == 0) return 1;
    *at = file.Tell() - file.tagStart;
    *oldId = file.ReadU16();
    file.ReadU16();  // depth
    Matrix matrix;
    file.ReadMatrix(&matrix);
    ColorTransform cxform;
    file.ReadCxform(&cxform, 1);
    // Flagged records carry a filter list, then a blend mode byte; both are skipped so the cursor
    // lands on the next record.
    if ((*states & BUTTON_RECORD_FILTERS) && !SkipFilterList()) return 0;
    if (*states & BUTTON_RECORD_BLEND_MODE) file.ReadU8();
    return file.Overrun() ? 0 : 1;
}

int FlashMediaInputClass::HasFilteredRecords()
{
    // The cursor at the first record, to come back to.
    const uint32_t records = file.Tell();
    int filtered = 0;
    uint32_t states = 0, oldId = 0, at = 0;
    while (ReadButton2Record(&states, &oldId, &at) && states)
        if (states & (BUTTON_RECORD_FILTERS | BUTTON_RECORD_BLEND_MODE)) filtered = 1;
    // An overrun from a bad record is cleared so the later read starts fresh from the saved place
    // and reports its own errors.
    file.ClearOverrun();
    file.Seek(records);
    return filtered;
}

// Keeps the DefineButton2 tag as raw data and rewrites each record's character id in place with
// its mapped id. Ids that do not map keep the file's value.
int FlashMediaInputClass::ImportRawButton(int32_t id)
{
    NativeObjectClass* raw = RawCopyOfTag();
    if (!raw) return 0;
    for (;;) {
        uint32_t states = 0, oldId = 0, at = 0;
        if (!ReadButton2Record(&states, &oldId, &at)) {
            delete raw;
            return 0;  // records that cannot be read end the import, as for other buttons
        }
        if (states == 0) break;
        const int32_t shown = MapId(oldId);
        if (shown < 0) continue;
        // at is the id's offset from the tag's start, as ReadButton2Record recorded it.
        PatchId(raw, at, uint32_t(shown));
        NotePlaced(shown);
        // Each rewritten id is noted on the raw copy; a failure ends the import.
        if (!raw->EnsureIdReference(uint32_t(shown))) {
            delete raw;
            return 0;
        }
    }
    return AddRawDefinition(raw, id);
}

int FlashMediaInputClass::ImportButtonCxform()
{
    const int32_t id = MapId(file.ReadU16());
    ButtonClass* button = static_cast<ButtonClass*>(dictionary->GetObject(id, OBJECT_BUTTON));
    if (!button) return 1;
    // One colour transform per record, in record order, until the tag runs out. An overrun or a
    // refused index stops early, and the tag never ends the import.
    for (uint32_t index = 0; file.Remaining() > 0; ++index) {
        ColorTransform cxform;
        file.ReadCxform(&cxform, 0);
        if (file.Overrun() || !button->SetRecordCxform(index, &cxform)) break;
    }
    return 1;
}

int FlashMediaInputClass::ReadSoundInfo(SoundInfo* info)
{
    SoundInfoInit(info);
    const uint32_t flags = file.ReadU8();
    // The stop flag wins over the no-multiple flag.
    info->style = (flags & SOUND_INFO_STOP)          ? AUDIO_INFO_STOP
                  : (flags & SOUND_INFO_NO_MULTIPLE) ? AUDIO_INFO_START_NO_MULTIPLE
                                                     : AUDIO_INFO_START;
    if (flags & SOUND_INFO_HAS_IN_POINT) info->inPoint = SaturatedPoint(file.ReadU32());
    if (flags & SOUND_INFO_HAS_OUT_POINT) info->outPoint = SaturatedPoint(file.ReadU32());
    if (flags & SOUND_INFO_HAS_LOOPS) info->loopCount = int32_t(file.ReadU16());
    // Each envelope point takes 8 bytes: a 32-bit position and two 16-bit levels.
    if (flags & SOUND_INFO_HAS_ENVELOPE) {
        const uint32_t count = file.ReadU8();
        if (count) {
            // The envelope belongs to info and is released with SoundInfoFree.
            info->envelope = static_cast<EnvelopePoint*>(llMemAlloc(sizeof(EnvelopePoint) * count));
            if (!info->envelope) return 0;
            info->envelopeCount = int32_t(count);
            for (uint32_t i = 0; i < count; ++i) {
                info->envelope[i].position = file.ReadU32();
                info->envelope[i].left = uint16_t(file.ReadU16());
                info->envelope[i].right = uint16_t(file.ReadU16());
            }
        }
    }
    return 1;
}

int FlashMediaInputClass::ImportButtonSound()
{
    const int32_t id = MapId(file.ReadU16());
    ButtonClass* button = static_cast<ButtonClass*>(dictionary->GetObject(id, OBJECT_BUTTON));
    // A button kept as raw data is a native object, so its sounds stay raw too; any other id skips
    // the tag.
    if (!button) return dictionary->GetObject(id, OBJECT_NATIVE) ? ImportRawButtonSound(id) : 1;
    // The file's order: OverUpToIdle, IdleToOverUp, OverUpToOverDown,
    // OverDownToOverUp.
    static const int kSlots[4] = {BUTTON_SOUND_ROLL_OUT, BUTTON_SOUND_ROLL_OVER, BUTTON_SOUND_PRESS,
                                  BUTTON_SOUND_RELEASE};
    for (int slot : kSlots) {
        const uint32_t oldSound = file.ReadU16();
        if (file.Overrun()) break;
        // A sound id of 0 has no sound info after it, so that slot is left unchanged.
        if (oldSound == 0) continue;
        const int32_t sound = MapId(oldSound);
        SoundInfo info;
        // The info is read even when the sound does not map, to keep the cursor in step with the
        // tag.
        if (!ReadSoundInfo(&info)) break;
        const int stored = !file.Overrun() && sound >= 0 && button->SetSound(slot, sound, &info);
        SoundInfoFree(&info);
        // The first failure skips the remaining slots, yet the tag still returns 1.
        if (!stored) break;
    }
    return 1;
}

int FlashMediaInputClass::ImportRawButtonSound(int32_t buttonId)
{
    // The sounds of a button kept as the file's tag: a tag of its own after
    // the button, its ids renumbered.
    NativeObjectClass* raw = nullptr;
    if (!CopyRawTag(&raw, 0, 1, nullptr, 1)) return 0;
    // The button id is the body's first field, so it is patched at the body's offset within the
    // tag.
    PatchId(raw, file.bodyStart - file.tagStart, uint32_t(buttonId));
    if (!raw->EnsureIdReference(uint32_t(buttonId))) return 0;
    for (int i = 0; i < 4; ++i) {
        // Offset of this slot's sound id within the tag, for patching.
        const uint32_t at = file.Tell() - file.tagStart;
        const uint32_t oldSound = file.ReadU16();
        if (file.Overrun()) break;
        if (oldSound == 0) continue;
        const int32_t sound = MapId(oldSound);
        SoundInfo info;
        const int read = ReadSoundInfo(&info);
        // Read only to step over it; the parsed info is dropped.
        SoundInfoFree(&info);
        if (!read || file.Overrun()) break;
        // A sound that does not map keeps the file's id.
        if (sound < 0) continue;
        PatchId(raw, at, uint32_t(sound));
        if (!raw->EnsureIdReference(uint32_t(sound))) return 0;
    }
    return AddRawRef(raw);
}
