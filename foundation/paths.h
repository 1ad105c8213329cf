// Path clean-up on wide text. '/' and '\' are both separators on input;
// results use '/'. Functions that write into a buffer take its size in bytes
// and fail rather than cut a path (a shortened path names a different file).
#pragma once

#include <cstddef>

// Every '\' becomes '/'.
void llNormalizePathW(char16_t* path);

// Every '\' becomes '/', and any run of separators becomes one '/' (at the
// start as well).
void llCleanSeparatorsW(char16_t* path);

// Removes "." segments and each segment followed by a ".." segment: a/./b/../c
// becomes a/c; ../x stays; a/../../b becomes ../b. Expects '/' separators.
void llCollapsePathW(char16_t* path);

// 1 when the path starts with a separator, or has at least 4 characters and
// starts with a letter, ':' and a separator; else 0.
int llIsAbsolutePathW(const char16_t* path);

// The directory part of the path including its last separator, into `dir`
// of `dirSize` bytes. 1, or 0 with an empty result (when the size allows one)
// when the path has no separator or the directory does not fit.
int llExtractPathW(const char16_t* path, char16_t* dir, size_t dirSize);

// The part after the last separator (the whole path when it has none).
const char16_t* llFileNameW(const char16_t* path);
char16_t* llFileNameW(char16_t* path);

// Appends `ch` unless the path already ends with it; an empty path becomes
// that one character only when `flag` is set. `pathSize` is the buffer's size
// in bytes. 1 on success (also when nothing was needed), 0 when there is no
// room (path unchanged).
int llTerminatePathW(char16_t* path, char16_t ch, int flag, size_t pathSize);
