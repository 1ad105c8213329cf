// The process's index of its disk-cache folders. A stored movie is found by
// its key and extension without listing the folder: each folder is listed
// once, when it is first used, and from then on the index follows what
// happens in it (the stores and removals of this process, and the files other
// processes add or remove, which the system reports; when it cannot, or its
// report overflows, the folder is listed again, at most every minute).
//
// The index also keeps each folder bounded: a file found expired is removed
// when it is met and, at each store, every file that has expired by then;
// past the cap of files or of bytes the oldest stored files go first. Files
// are named key + "-" + expiry (14 digits) + extension; other names (such
// as the temporary files of a store in progress) are no movies of the index,
// and temporary files left behind for an hour are removed at a listing.
#pragma once

#include <cstdint>

#include "engine/system_settings.h"

struct CacheFolderLimits {
    uint64_t maxFiles = uint64_t(setting::kCacheMaxFiles.number);  // 0: no cap
    uint64_t maxBytes = uint64_t(setting::kCacheMaxBytes.number);  // 0: no cap
};

constexpr int kCacheIndexNameChars = 260;

// The stored movie of key + extension in the folder (a path with a trailing
// '/'): 1 with its file name (kCacheIndexNameChars) and expiry (15
// characters), 0 when there is none, -1 when the folder cannot be listed.
int CacheIndexFind(const char16_t* folder, const char16_t* key, const char16_t* extension, char16_t* name,
                   char16_t* expiry);

// Removes a stored movie (name as found) from the folder and the index;
// false when there was no such file.
bool CacheIndexRemove(const char16_t* folder, const char16_t* name);

// Moves a finished temporary file (a platform path in the folder) into place
// as name (key + "-" + expiry + extension) and takes it into the index; the
// key's older file, every file expired before now (14 digits) and the oldest
// files past the limits are removed. False when the rename failed (the
// temporary file is then left to the caller).
bool CacheIndexStore(const char16_t* folder, const char* temporaryPath, const char16_t* name, uint64_t size,
                     const char16_t* now, const CacheFolderLimits& limits);

// Forgets every folder (tests; the next use lists each folder again).
void CacheIndexDiscard();
