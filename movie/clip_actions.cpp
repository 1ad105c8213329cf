/*
 * Manages clip action lists, which are growable arrays of event flags, key code and owned script,
 * and turns clip event words into flag bits. ClipActionListInit must run on a list before Add or
 * Free. Add refuses borrowed lists and grows the array by half its capacity. FreeClipActions
 * deletes the scripts only when the list owns them, then empties the list. ParseClipEventFlags
 * tests every word of kEventWords against the text through FindEventWord.
 */
#include "movie/clip_actions.h"

#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "movie/event_words.h"
#include "movie/held_script.h"

void ClipActionListInit(ClipActionList* list)
{
    list->borrowed = 0;
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
    list->allEventsKept = 0;
    list->allEvents = 0;
}

int ClipActionListAdd(ClipActionList* list, uint32_t eventFlags, uint32_t keyCode, ScriptClass* action)
{
    if (list->borrowed) return 0;
    if (list->count == list->capacity) {
        // Capacity runs 8, 12, 18, 27 and so on.
        uint32_t capacity = list->capacity ? list->capacity + list->capacity / 2 : 8;
        void* grown = llMemRealloc(list->items, sizeof(ClipAction) * capacity);
        // A failed realloc leaves the old array and count untouched, and the caller keeps the
        // script.
        if (!grown) return 0;
        list->items = static_cast<ClipAction*>(grown);
        list->capacity = capacity;
    }
    ClipAction& item = list->items[list->count++];
    item.eventFlags = eventFlags;
    item.keyCode = keyCode;
    item.action = action;
    return 1;
}

void FreeClipActions(ClipActionList* list)
{
    if (!list) return;
    if (!list->borrowed) {
        // Deletes the scripts from the last item back to the first.
        for (uint32_t i = list->count; i > 0; --i) DeleteHeldScript(list->items[i - 1].action);
        llMemFree(list->items);
    }
    // A borrowed list only drops its pointers. allEventsKept and allEvents are left as they are.
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
}

namespace {

struct EventWord {
    const char16_t* word;
    uint32_t bit;
    EventWordRule rule;
};

// Each word is tested on its own with its rule, so one text may set several bits. "keypress"
// contains "press", and "releaseout" contains "release"; those shorter entries carry their own
// rules.
const EventWord kEventWords[] = {
    {u"unload", CLIP_EVENT_UNLOAD, EVENT_WORD_ANY},
    {u"load", CLIP_EVENT_LOAD, EVENT_WORD_NOT_AFTER_N},
    {u"enter", CLIP_EVENT_ENTER_FRAME, EVENT_WORD_ANY},
    {u"mousemove", CLIP_EVENT_MOUSE_MOVE, EVENT_WORD_ANY},
    {u"mousedown", CLIP_EVENT_MOUSE_DOWN, EVENT_WORD_ANY},
    {u"mouseup", CLIP_EVENT_MOUSE_UP, EVENT_WORD_ANY},
    {u"keydown", CLIP_EVENT_KEY_DOWN, EVENT_WORD_ANY},
    {u"keyup", CLIP_EVENT_KEY_UP, EVENT_WORD_ANY},
    {u"data", CLIP_EVENT_DATA, EVENT_WORD_ANY},
    {u"init", CLIP_EVENT_INITIALIZE, EVENT_WORD_ANY},
    {u"keypress", CLIP_EVENT_KEY_PRESS, EVENT_WORD_ANY},
    {u"press", CLIP_EVENT_PRESS, EVENT_WORD_NOT_AFTER_Y},
    {u"releaseout", CLIP_EVENT_RELEASE_OUTSIDE, EVENT_WORD_ANY},
    {u"release", CLIP_EVENT_RELEASE, EVENT_WORD_NOT_BEFORE_O},
    {u"rollover", CLIP_EVENT_ROLL_OVER, EVENT_WORD_ANY},
    {u"rollout", CLIP_EVENT_ROLL_OUT, EVENT_WORD_ANY},
    {u"dragover", CLIP_EVENT_DRAG_OVER, EVENT_WORD_ANY},
    {u"dragout", CLIP_EVENT_DRAG_OUT, EVENT_WORD_ANY},
};

}  // namespace

uint32_t ParseClipEventFlags(const char16_t* text)
{
    if (!text) return 0;
    uint32_t flags = 0;
    for (const EventWord& w : kEventWords)
        if (FindEventWord(text, w.word, w.rule)) flags |= w.bit;
    return flags;
}
