// Clip actions of a placement: scripts run on clip events.
#pragma once

#include <cstdint>

class ScriptClass;

// Bits of the Flash clip event flags.
enum ClipEventFlags : uint32_t {
    CLIP_EVENT_LOAD = 0x1,
    CLIP_EVENT_ENTER_FRAME = 0x2,
    CLIP_EVENT_UNLOAD = 0x4,
    CLIP_EVENT_MOUSE_MOVE = 0x8,
    CLIP_EVENT_MOUSE_DOWN = 0x10,
    CLIP_EVENT_MOUSE_UP = 0x20,
    CLIP_EVENT_KEY_DOWN = 0x40,
    CLIP_EVENT_KEY_UP = 0x80,
    CLIP_EVENT_DATA = 0x100,
    CLIP_EVENT_INITIALIZE = 0x200,
    CLIP_EVENT_PRESS = 0x400,
    CLIP_EVENT_RELEASE = 0x800,
    CLIP_EVENT_RELEASE_OUTSIDE = 0x1000,
    CLIP_EVENT_ROLL_OVER = 0x2000,
    CLIP_EVENT_ROLL_OUT = 0x4000,
    CLIP_EVENT_DRAG_OVER = 0x8000,
    CLIP_EVENT_DRAG_OUT = 0x10000,
    CLIP_EVENT_KEY_PRESS = 0x20000,
};

struct ClipAction {
    uint32_t eventFlags;  // ClipEventFlags
    uint32_t keyCode;     // 8-bit key of a keyPress event
    ScriptClass* action;  // owned unless the list is borrowed
};

// A list of clip actions. When borrowed is set the items belong to another
// list and freeing this one releases nothing of them. Players take the
// all-events field of the placement as a mask over its items' events: it
// is written as the OR of the items' flags, unless the list keeps one of
// its own (as an imported placement has it).
struct ClipActionList {
    uint32_t borrowed;
    ClipAction* items;
    uint32_t count;
    uint32_t capacity;
    uint32_t allEventsKept;  // 1: allEvents is written as it is
    uint32_t allEvents;      // ClipEventFlags
};

// Empty, not borrowed, no all-events field of its own.
void ClipActionListInit(ClipActionList* list);

// Appends an item; the list takes the script. Returns 1, or 0 when memory
// runs out (the script then stays with the caller). Refused (0) on a
// borrowed list.
int ClipActionListAdd(ClipActionList* list, uint32_t eventFlags, uint32_t keyCode, ScriptClass* action);

// Unless the list is borrowed, deletes the action of each item (last item
// first) and frees the item array. The list is left empty either way; the
// header itself is not freed.
void FreeClipActions(ClipActionList* list);

// The event words of a clip script type text ("load", "enterFrame",
// "keyPress", ...) as ClipEventFlags; 0 when none is found.
uint32_t ParseClipEventFlags(const char16_t* text);
