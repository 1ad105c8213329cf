// The Flash version a compiled script needs. Its actions need the highest
// version of the action table (movie/swf_actions.h); a script that assigns
// to an event-handler member (onEnterFrame, onPress, ...) needs version 6,
// since only players from 6 on call such members. A compiled script raises
// the movie's media.flash.version to what it needs; the version never
// falls, so a template's higher version stays.
#pragma once

#include <cstdint>

class ScriptClass;

// The first Flash version whose players call event-handler members.
constexpr int32_t kHandlerMemberVersion = 6;

// The members that Flash 6 players call as events of clips, buttons, text
// fields, listeners, sounds and loaded data.
constexpr const char* kHandlerMembers[] = {
    "onChanged",  "onData",      "onDragOut",        "onDragOver",  "onEnterFrame", "onKeyDown",
    "onKeyUp",    "onKillFocus", "onLoad",           "onMouseDown", "onMouseMove",  "onMouseUp",
    "onPress",    "onRelease",   "onReleaseOutside", "onResize",    "onRollOut",    "onRollOver",
    "onScroller", "onSetFocus",  "onSoundComplete",  "onStatus",    "onUnload",
};
constexpr int kHandlerMemberCount = int(sizeof kHandlerMembers / sizeof kHandlerMembers[0]);

// The index in kHandlerMembers of a name (compared without regard to ASCII
// case, as those players compare names), or -1 for any other name.
int FindHandlerMember(const char* name);

// Raises media.flash.version of the script's environment to the script's
// needed version when it holds less (or no version). When an event-handler
// member raised an effective version below 6, an information record names
// the member and its line. 1 when the variable was raised.
int RaiseMovieVersion(ScriptClass& script);
