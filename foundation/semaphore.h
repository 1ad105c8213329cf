// Semaphores. Unnamed ones are counting semaphores usable from any thread of
// the process (a count may be released by a thread other than the taker).
// Named ones are the system's cross-process mutexes: every process of the
// same account that uses the same nonzero 32-bit id shares one lock, held
// through flock on a lock file in a private directory (0700, files 0600), so
// a crashed holder never blocks the others and no other account can take it.
#pragma once

#include <cstdint>

struct SemaphoreObject;
typedef SemaphoreObject* SemaphoreHandle;

// Creates a semaphore into *out. id 0: an unnamed counting semaphore with the
// given initial count (0 to 0x7FFFFFFF). Nonzero id: the named mutex of that
// id, named by its lowercase hexadecimal text; the initial count must be 1
// (named semaphores are only ever mutexes, free when opened). 1 on success,
// 0 on failure (*out set to null).
int llSemCreate(SemaphoreHandle* out, uint32_t id, int32_t initialCount);

// wait set: waits without a time limit; clear: takes the semaphore only if it
// is free now. 1 taken, 0 not free (polling only), -1 on failure.
int llSemWait(SemaphoreHandle sem, int wait);

// Releases one count. 1, or 0 on failure (a named mutex that this handle
// does not hold, an unnamed count at its maximum, a null handle).
int llSemRelease(SemaphoreHandle sem);

// Closes the handle (a named mutex still held through it is released).
// A null handle is ignored.
void llSemClose(SemaphoreHandle sem);

// The directory holding the lock files of named semaphores. By default
// $XDG_RUNTIME_DIR/korvanix-locks when that variable names an absolute path,
// else $TMPDIR/korvanix-locks-<uid> (/tmp without TMPDIR), or
// $HOME/.korvanix-locks when that one is not this account's own. It is created with mode 0700 and must be a
// directory of this account without access for others, or creation fails.
// Set before the first named semaphore is created (tests use their own).
// 1 on success, 0 when the path is empty or too long. Null restores the
// default.
int llSemSetLockDirectory(const char* path);
