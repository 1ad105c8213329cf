// Whether one character holds another on its display lists: a clip, button
// or shape holds every character its timeline, states or fills refer to,
// directly or through the characters they hold. A clip that held itself
// would be drawn inside itself without end, so placements are checked here
// before they are made.
#pragma once

#include <cstdint>

class DictionaryClass;

// 1 when the character `outer` is `inner`, or holds it; the root clip (id 0)
// holds every character, as every display list ends in the root. 0
// otherwise, and when the walk cannot be made (memory).
int CharacterHolds(DictionaryClass* dictionary, int32_t outer, int32_t inner);
