// KorvaneClass::HTTPGet: the bytes of an "http://" URL for the page.
#include "engine/log_codes.h"
#include "korvane/korvane.h"
#include "foundation/file_stream.h"
#include "foundation/string_functions.h"

int KorvaneClass::HTTPGet(const char16_t* url, const uint8_t** bytes, uint32_t* size)
{
    if (bytes) *bytes = nullptr;
    if (size) *size = 0;
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    // Only the lower-case prefix, although paths take it in any case.
    if (!url || !llStrCmpPrefixW(url, u"http://")) {
        env.Log(kLogError, -1, kBadArgumentCode, u"HTTPGet needs a URL that starts with http://");
        lasterror = KORVANE_ERROR_ARGUMENT;
        return 0;
    }
    char16_t path[kPathChars];
    if (!ResolvePath(url, path)) {
        lasterror = KORVANE_ERROR_PATH;
        return 0;
    }
    // The whole downloaded file, or nothing.
    FILE* stream = llFileOpenW(path, u"rb");
    int64_t length = -1;
    // The size is measured by seeking to the end and reading the position. A failed open or seek
    // leaves -1.
    if (stream && llFileSeek(stream, 0, 2) == 1) length = llFileTell(stream);
    if (stream) llFileClose(stream);
    // A file of zero length and one over INT32_MAX bytes are both refused under the same message.
    // The limit matches the int32_t comparison with mloadfile below.
    if (length <= 0 || length > int64_t(INT32_MAX)) {
        env.Log(kLogError, -1, kFileNotAccessibleCode, u"The answer to '%ls' is empty", url);
        lasterror = KORVANE_ERROR_PATH;
        return 0;
    }
    scratch.mclear();
    // If the load returns more or fewer bytes than were measured, the call fails as memory.
    if (scratch.mloadfile(path, 0) != int32_t(length) || !scratch.mgetstartpointer()) {
        scratch.mclear();
        lasterror = KORVANE_ERROR_MEMORY;
        return 0;
    }
    // The bytes point into scratch, so they are valid only until the next operation that clears or
    // rewrites scratch.
    if (bytes) *bytes = scratch.mgetstartpointer();
    if (size) *size = uint32_t(length);
    return 1;
}
