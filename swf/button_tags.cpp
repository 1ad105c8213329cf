// Buttons: DefineButton, DefineButton2 with its condition actions, and
// DefineButtonSound.
#include "movie/button.h"
#include "movie/button_conditions.h"
#include "movie/swf_flags.h"
#include "swf/flash_writer.h"
#include "swf/script_bytes.h"

namespace {

// Builds the condition word written after each CondActionSize: the key code is masked and moved to
// its shift, then each table entry whose event bit is set in event.conditions ORs in its menu flag
// when trackAsMenu is nonzero, else its push-button flag.
uint32_t ConditionWord(const ButtonEventAction& event, int trackAsMenu)
{
    uint32_t word = (static_cast<uint32_t>(event.keyCode) & kButtonConditionKeyMask) << kButtonConditionKeyShift;
    for (const ButtonEventConditions& c : kButtonEventConditions)
        if (event.conditions & c.event) word |= trackAsMenu ? c.menu : c.pushButton;
    return word;
}

// An action counts as code only when SwfScriptBytes returns bytes and a nonzero size, so a null or
// empty script is treated like no action.
bool HasCode(ScriptClass* script)
{
    uint32_t size = 0;
    return SwfScriptBytes(script, &size) != nullptr && size > 0;
}

// DefineButtonSound order: out, over, press, release.
constexpr int kSoundOrder[4] = {BUTTON_SOUND_ROLL_OUT, BUTTON_SOUND_ROLL_OVER, BUTTON_SOUND_PRESS,
                                BUTTON_SOUND_RELEASE};

}  // namespace

// Returns 1 when anything needs DefineButton2: a color transform, menu tracking, or any event with
// code. The DefineButton path writes records without transforms, no flags byte and no condition
// actions.
int FlashWriterClass::ButtonNeedsVersion2(ButtonClass* button)
{
    if (button->hasCXForm || button->trackAsMenu) return 1;
    for (uint32_t i = 0; i < button->events.count; ++i)
        if (HasCode(button->events[i].action)) return 1;
    return 0;
}

// Each record is written as a states byte, character id, depth and matrix, plus a color transform
// when withTransform is nonzero; a single 0 byte after the last record ends the list.
void FlashWriterClass::WriteButtonRecords(const ButtonClass* button, int withTransform)
{
    for (uint32_t i = 0; i < button->records.count; ++i) {
        const ButtonRecord& r = button->records[i];
        FlushByte(static_cast<uint32_t>(r.states) & BUTTON_RECORD_STATES);
        WriteU16(SwfCapId(static_cast<uint32_t>(r.id)));
        WriteU16(SwfCapId(static_cast<uint32_t>(r.depth)));
        WriteMatrix(&r.matrix);
        if (withTransform) WriteCxform(&r.cxform, 1);
    }
    FlushByte(0);
}

// Returns 1 when the button (and its sound tag, if any) was written. Returns 0 with the output
// truncated back to where it started when the DefineButton2 action offsets overflow.
int FlashWriterClass::DefineButton(uint32_t id, ButtonClass* button)
{
    const uint32_t start = Position();
    if (!ButtonNeedsVersion2(button)) {
        BeginTag(SWF_DEFINE_BUTTON);
        WriteU16(SwfCapId(id));
        WriteButtonRecords(button, 0);
        // DefineButton carries no actions here, so one 0 byte is its empty action list.
        FlushByte(0);
        EndTag();
    } else {
        BeginTag(SWF_DEFINE_BUTTON2);
        WriteU16(SwfCapId(id));
        FlushByte(button->trackAsMenu ? kButton2TrackAsMenu : 0);
        // ActionOffset is written as 0 and patched once the first condition record starts; it
        // stays 0 when no event has code.
        const uint32_t offsetField = Position();
        WriteU16(0);
        WriteButtonRecords(button, 1);
        bool anyCode = false;
        for (uint32_t i = 0; i < button->events.count; ++i)
            if (HasCode(button->events[i].action)) anyCode = true;
        if (anyCode) {
            // previous holds the position of the 2-byte field still to patch. Each record's
            // CondActionSize is filled when the next record begins, measured from the field
            // itself: a field at 100 and a next record at 142 gives 42.
            uint32_t previous = offsetField;
            for (uint32_t i = 0; i < button->events.count; ++i) {
                const ButtonEventAction& event = button->events[i];
                const uint32_t here = Position();
                // The field before this record points here: ActionOffset for
                // the first record, CondActionSize of the one before for the
                // others.
                const uint32_t distance = here - previous;
                // Offsets are 16-bit fields. On overflow the tag is dropped by clearing tagOpen
                // and truncating to start, and no sound tag follows.
                if (distance > 0xffff) {
                    Warn(u"Button %u: actions too large for DefineButton2", static_cast<unsigned>(id));
                    tagOpen = 0;
                    Truncate(start);
                    return 0;
                }
                // Patched little-endian in place, only when the buffer exists and both bytes lie
                // inside it.
                uint8_t* data = output.mgetstartpointer();
                if (data && previous + 2 <= output.size) {
                    data[previous] = static_cast<uint8_t>(distance);
                    data[previous + 1] = static_cast<uint8_t>(distance >> 8);
                }
                previous = here;
                WriteU16(0);  // CondActionSize: 0 for the last record
                WriteU16(ConditionWord(event, button->trackAsMenu));
                uint32_t size = 0;
                const uint8_t* code = ScriptBytes(event.action, &size);
                // Each action list must end in a 0 byte: one is added when the script's last byte
                // is not 0, and an empty script writes just that byte.
                if (code && size > 0) {
                    WriteBytes(code, size);
                    if (code[size - 1] != 0) FlushByte(0);
                } else {
                    FlushByte(0);
                }
            }
        }
        EndTag();
    }
    if (button->hasSounds) {
        BeginTag(SWF_DEFINE_BUTTON_SOUND);
        WriteU16(SwfCapId(id));
        // Slots follow kSoundOrder. A negative sound id writes a 0 id with no sound info, leaving
        // that state silent.
        for (int slot : kSoundOrder) {
            const ButtonSound& sound = button->sounds[slot];
            if (sound.id < 0) {
                WriteU16(0);
                continue;
            }
            WriteU16(SwfCapId(static_cast<uint32_t>(sound.id)));
            WriteSoundInfo(sound.info);
        }
        EndTag();
    }
    return 1;
}
