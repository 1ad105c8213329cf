// Generation: the stage defaults, the debug overlay, the output driver over
// the root clip, and the finished movie kept per output family.
#include "engine/data_store.h"
#include "korvane/korvane.h"
#include "movie/session_defaults.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"

int KorvaneClass::RunOutput(int family)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    int result = output(dictionary, rootentry, &env, &data, &size);
    if (result == KORVANE_OUTPUT_OK && data) {
        korvaneoutputslot& slot = slots[family];
        llMemFree(slot.movie);
        slot.movie = data;
        slot.moviesize = size;
        return 1;
    }
    llMemFree(data);
    lasterror = result == KORVANE_OUTPUT_REFUSED ? KORVANE_ERROR_MEMORY : KORVANE_ERROR_PROCESSING;
    return 0;
}

int KorvaneClass::Generate(int family, const uint8_t** movie, uint32_t* size)
{
    if (movie) *movie = nullptr;
    if (size) *size = 0;
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    if (!IsFamilyType(family)) {
        lasterror = KORVANE_ERROR_ARGUMENT;
        return 0;
    }
    korvaneoutputslot& slot = slots[family];
    if (!modified && slot.movie) {
        if (movie) *movie = slot.movie;
        if (size) *size = slot.moviesize;
        return 1;
    }
    if (modified) FreeSlots();
    if (!SetMediaDefaults(store)) {
        lasterror = KORVANE_ERROR_MEMORY;
        return 0;
    }
    AddDebugWindow(family);
    // The version the template, its tags or the page asked for stays; the
    // writer takes the larger of it and media.flashversion.
    if (!SetWriterDefaults(store)) {
        lasterror = KORVANE_ERROR_MEMORY;
        return 0;
    }
    if (!RunOutput(family)) return 0;
    if (slot.expiry[0]) WriteCacheFile(slot.cachekey, slot.expiry, family, slot.movie, slot.moviesize);
    modified = 0;
    if (movie) *movie = slot.movie;
    if (size) *size = slot.moviesize;
    return 1;
}

int KorvaneClass::GenerateToFile(const char16_t* path, int family)
{
    char16_t resolved[kPathChars];
    if (!StartFileOperation(path, resolved)) return 0;
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    if (!Generate(family, &movie, &size)) return 0;
    if (!llFileSaveW(resolved, movie, size)) {
        env.Log(kLogError, -1, 1, u"Cannot write the movie to %ls", resolved);
        lasterror = KORVANE_ERROR_PATH;
        return 0;
    }
    return 1;
}
