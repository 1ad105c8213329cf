// Button character: the characters shown in the up, over, down and hit
// states, the actions run on mouse and key events, and up to four
// transition sounds.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/color.h"
#include "foundation/geometry.h"
#include "foundation/mvector.h"
#include "movie/movie_object.h"
#include "movie/sound_info.h"

class ScriptClass;

enum ButtonStateFlags : int32_t {
    BUTTON_STATE_UP = 1,
    BUTTON_STATE_OVER = 2,
    BUTTON_STATE_DOWN = 4,
    BUTTON_STATE_HIT = 8,
};

enum ButtonConditionFlags : int32_t {
    BUTTON_EVENT_PRESS = 0x1,
    BUTTON_EVENT_RELEASE = 0x2,
    BUTTON_EVENT_RELEASE_OUTSIDE = 0x4,
    BUTTON_EVENT_ROLL_OVER = 0x8,
    BUTTON_EVENT_ROLL_OUT = 0x10,
    BUTTON_EVENT_DRAG_OVER = 0x20,
    BUTTON_EVENT_DRAG_OUT = 0x40,
};

// Sound slots: played on press, release, roll over, roll out.
enum ButtonSoundSlot : int {
    BUTTON_SOUND_PRESS = 0,
    BUTTON_SOUND_RELEASE = 1,
    BUTTON_SOUND_ROLL_OVER = 2,
    BUTTON_SOUND_ROLL_OUT = 3,
    BUTTON_SOUND_SLOTS = 4,
};

struct ButtonRecord {
    int32_t states;  // ButtonStateFlags
    int32_t id;
    MovieObjectClass* object;  // not owned
    int32_t depth;
    Matrix matrix;
    ColorTransform cxform;
};

struct ButtonEventAction {
    int32_t conditions;   // ButtonConditionFlags
    int32_t keyCode;      // 0 none
    ScriptClass* action;  // owned, may be null
};

struct ButtonSound {
    int32_t id;      // sound character id, -1 = empty
    SoundInfo info;  // the envelope is owned by the button
};

class ButtonClass : public BoundedObjectClass {
public:
    ButtonClass();
    ~ButtonClass() override;

    // Slot 1: empty bounds, no records, no events (scripts deleted), sound
    // slots emptied, flags cleared, depth counter 1, base depth 0.
    void Reset();
    // Frees the export name, then Reset.
    void Clear() override
    {
        BoundedObjectClass::Clear();
        Reset();
    }

    int32_t NextDepth();
    int32_t LastDepth() const;

    // 0 when the states are 0; no matrix means identity; a colour transform
    // that changes nothing (or none) is stored as the identity.
    int AddRecord(int32_t states, int32_t id, MovieObjectClass* object, int32_t depth, const Matrix* matrix,
                  const ColorTransform* cxform);
    int SetRecordCxform(uint32_t index, const ColorTransform* cxform);
    // 0 when both the conditions and the key are 0; the button takes the
    // script on success (on failure it stays the caller's).
    int AddEventAction(int32_t conditions, int32_t keyCode, ScriptClass* action);
    // 0 for a slot of 4 or more or one already set; the info is copied with
    // an envelope of the button's own (the caller keeps its info).
    int SetSound(int slot, int32_t id, const SoundInfo* info);

    int CollectIds(MFileClass* idList) override;
    void Dump(FILE* stream, int level) override;

    // --- fields --------------------------------------------------------------
    MVector<ButtonRecord> records;
    MVector<ButtonEventAction> events;
    ButtonSound sounds[BUTTON_SOUND_SLOTS];
    int32_t hasCXForm;
    int32_t scriptCount;
    int32_t hasSounds;
    int32_t depthCounter;
    int32_t baseDepth;
    int32_t trackAsMenu;
};

// "up", "over", "down", "hit" anywhere in the text (case-insensitive) as
// ButtonStateFlags.
int32_t ParseButtonStates(const char16_t* text);
// Mouse event names as ButtonConditionFlags.
int32_t ParseButtonEvents(const char16_t* text);
// The key of "keypress <key>": a character (32..126) or one of the named
// keys; 0 when none.
int32_t ParseKeyPress(const char16_t* text);
