// The file a host looked at before the engine reads it by path (see
// EnvStoreClass::ExpectFile), and the refusal of any other.
#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "foundation/string_functions.h"

void EnvStoreClass::ExpectFile(const char16_t* path, uint64_t device, uint64_t inode)
{
    expectedrefused = 0;
    expectedpath[0] = 0;
    if (!path || llStrLenW(path) >= kPathChars) return;
    llStrCopyW(expectedpath, path);
    expectedfile.device = device;
    expectedfile.inode = inode;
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
