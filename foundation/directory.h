// Directory listing. Entries come sorted by name (byte order of their UTF-8
// names) so that results are the same on every run; "." and ".." are listed
// like any other entry.
#pragma once

#include <cstdint>

constexpr int kDirNameChars = 260;  // wide name buffers of llDirNext

// The state of one listing, kept by the caller (usually on its stack).
// Initialise with {} before llDirFirst; llDirClose releases it.
struct lldirectory {
    int32_t first = 0;       // first entry pending
    void* handle = nullptr;  // the sorted entry list of the search
    uint32_t next = 0;       // index of the next entry to return
};

// Starts listing the directory (wide path, no trailing separator needed).
// 1 with the first entry pending, 0 when the directory cannot be listed or
// the path is longer than 259 characters.
int llDirFirst(lldirectory* dir, const char16_t* path);
// Copies the next entry's name into name (260 characters, terminated) and
// sets *isdirectory (when not null) to 1 for a directory, else 0. 0 when
// there are no more entries (name untouched). Names longer than 259
// characters are skipped rather than cut.
int llDirNext(lldirectory* dir, char16_t* name, int* isdirectory);
// Ends the search (safe to call twice).
void llDirClose(lldirectory* dir);
// 1 when the path can be listed as a directory, else 0.
int llDirExists(const char16_t* path);
