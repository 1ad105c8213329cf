// CharacterHolds: a walk over the characters one character depends on.
#include "movie/character_nesting.h"

#include <cstring>

#include "foundation/mfile.h"
#include "movie/dictionary.h"

int CharacterHolds(DictionaryClass* dictionary, int32_t outer, int32_t inner)
{
    if (outer == inner || outer == 0) return 1;
    // The root is never placed (above), so nothing else can hold it.
    if (inner == 0 || !dictionary) return 0;
    MFileClass held(256, 512, 2.0f);
    const int count = dictionary->CollectDependencies(outer, &held);
    const uint8_t* ids = held.mgetstartpointer();
    for (int i = 1; ids && i < count; ++i) {
        int32_t id;
        std::memcpy(&id, ids + 4 * size_t(i), 4);
        if (id == inner) return 1;
    }
    return 0;
}
