// The file a host looked at before the engine reads it by path (see
// EnvStoreClass::ExpectFile), and the refusal of any other.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "foundation/string_functions.h"

void EnvStoreClass::ExpectFile(const char16_t* path, uint64_t device, uint64_t inode)
{
    expectedrefused = 0;
    expectedpath[0] = 0;
    if (expectedfile.descriptor >= 0) close(expectedfile.descriptor);
    expectedfile.descriptor = -1;
    if (!path || llStrLenW(path) >= kPathChars) return;
    llStrCopyW(expectedpath, path);
    expectedfile.device = device;
    expectedfile.inode = inode;
}

void EnvStoreClass::ExpectFile(const char16_t* path, int descriptor)
{
    struct stat info;
    const int own = descriptor >= 0 ? fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0 || fstat(own, &info) != 0) {
        if (own >= 0) close(own);
        // No file to read it from: a load of the path is refused.
        ExpectFile(path, ~uint64_t(0), ~uint64_t(0));
        return;
    }
    ExpectFile(path, uint64_t(info.st_dev), uint64_t(info.st_ino));
    if (expectedpath[0])
        expectedfile.descriptor = own;
    else
        close(own);
}

const FileIdentity* EnvStoreClass::ExpectedFile(const char16_t* path) const
{
    return expectedpath[0] && path && llStrCmpW(path, expectedpath) ? &expectedfile : nullptr;
}

void EnvStoreClass::RefuseChangedFile(const char16_t* path)
{
    expectedrefused = 1;
    Log(kLogError, -1, kFileChangedCode, u"'%ls' is no longer the file that was checked and is not read", path);
}
