// Generation: the stage defaults, the debug overlay, the output driver over
// the root clip, and the finished movie kept per output family, stored in
// the cache folder when the page asked for it.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "engine/data_store.h"
#include "engine/log_codes.h"
#include "engine/write_notices.h"
#include "korvane/korvane.h"
#include "movie/session_defaults.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/platform_path.h"

namespace {

// Writes the movie to the path. A file that cannot be written whole (no
// room, a size limit) is removed again, so that no cut movie stays under the
// name as if it were one (through a symbolic link, the file it names); a
// FIFO or a device is left as it is.
int SaveWholeMovie(const char16_t* path, const uint8_t* movie, uint32_t size)
{
    char name[kPlatformPathMax];
    if (!llPlatformPathU8(path, name, sizeof name)) return 0;
    FILE* stream = llFileOpenA(name, "wb");
    if (!stream) return 0;
    struct stat info;
    const bool regular = fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
    char written[PATH_MAX];
    const bool known = regular && realpath(name, written);
    bool ok = size > 0 && llFileWriteAll(stream, movie, size) == int64_t(size);
    // The last bytes may only be written while the stream is closed.
    if (llFileClose(stream) != 0) ok = false;
    if (!ok && known) unlink(written);
    return ok ? 1 : 0;
}

}  // namespace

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

void KorvaneClass::StoreGenerated(int family)
{
    korvaneoutputslot& slot = slots[family];
    int failure = 0;
    const int stored = WriteCacheFile(slot.cachekey, slot.expiry, family, slot.movie, slot.moviesize, &failure);
    if (!stored && !failure) return;
    char16_t directory[kPathChars];
    if (!CacheDirectory(directory)) directory[0] = 0;
    char place[kPathChars * 3 + 1];
    if (!llPlatformPathU8(directory, place, sizeof place)) place[0] = 0;
    const uint64_t failedBefore = KeptWriteFailures(KeptWrite::kCacheStore);
    // The session that meets a change logs it too.
    switch (NoteKeptWrite(KeptWrite::kCacheStore, stored != 0, place, failure)) {
    case KeptWriteChange::kFailing: {
        char reason[256] = "";
        env.Log(kLogWarning, -1, kCacheStoreFailedCode, u"The movie could not be stored in the cache folder: %hs",
                strerror_r(failure, reason, sizeof reason));
        break;
    }
    case KeptWriteChange::kWorksAgain:
        env.Log(kLogWarning, -1, kCacheStoreAgainCode,
                u"The movie was stored in the cache folder again, after %u failed stores",
                unsigned(failedBefore < UINT32_MAX ? failedBefore : UINT32_MAX));
        break;
    case KeptWriteChange::kNone: break;
    }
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
    if (slot.expiry[0]) StoreGenerated(family);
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
    if (!SaveWholeMovie(resolved, movie, size)) {
        env.Log(kLogError, -1, kFileNotAccessibleCode, u"Cannot write the movie to %ls", resolved);
        lasterror = KORVANE_ERROR_PATH;
        return 0;
    }
    return 1;
}
