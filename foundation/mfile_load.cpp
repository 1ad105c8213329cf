// MFileClass: appending a whole file.
#include "foundation/file_stream.h"
#include "foundation/mfile.h"

int32_t MFileClass::mloadfile(const char16_t* path, int textflag)
{
    FILE* stream = llFileOpenW(path, textflag ? u"r" : u"rb");
    if (!stream) return -1;
    int64_t length = -1;
    if (llFileSeek(stream, 0, 2) == 1) length = llFileTell(stream);
    if (length < 0 || length > INT32_MAX || llFileSeek(stream, 0, 0) != 1) {
        llFileClose(stream);
        return -1;
    }
    uint8_t chunk[4096];
    int64_t appended = 0;
    int64_t left = length;
    while (left > 0) {
        size_t want = left < int64_t(sizeof chunk) ? size_t(left) : sizeof chunk;
        int64_t got = llFileReadAll(stream, chunk, want);
        if (got < 0) {
            llFileClose(stream);
            return -1;
        }
        if (got == 0) break;  // end of file (text mode delivers fewer bytes)
        // When memory runs out part-way, the result counts only what was
        // stored, so callers never take unwritten bytes for file content.
        if (mwrite(chunk, uint32_t(got)) != uint32_t(got)) break;
        appended += got;
        left -= got;
    }
    llFileClose(stream);
    return int32_t(appended);
}
