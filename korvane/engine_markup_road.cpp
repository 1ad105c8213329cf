// Adapters from the engine's markup road to the media factories.
#include "korvane/engine_markup_road.h"

#include "korvane/korvane.h"
#include "markup/media_factories.h"

namespace {

// The flags are widened to uint32_t and null is passed after them, so ParseFileMedia gets no
// default text format.
int ParseFile(const char16_t* path, int flags, double scale, uint32_t frame, DictionaryEntry* target,
              DictionaryClass* dictionary, EnvStoreClass* env)
{
    return ParseFileMedia(path, uint32_t(flags), nullptr, scale, frame, target, dictionary, env);
}

// The same forwarding for an in-memory buffer, with data, size and sourceName passed through as
// given.
int ParseMemory(const void* data, uint32_t size, const char16_t* sourceName, int flags, double scale, uint32_t frame,
                DictionaryEntry* target, DictionaryClass* dictionary, EnvStoreClass* env)
{
    return ParseMemoryMedia(data, size, sourceName, uint32_t(flags), nullptr, scale, frame, target, dictionary, env);
}

// A static table, so the pointer MarkupRoadForEngine returns stays valid for the life of the
// process.
const KorvaneMarkupRoad kRoad = {&ParseFile, &ParseMemory};

}  // namespace

const KorvaneMarkupRoad* MarkupRoadForEngine() { return &kRoad; }
