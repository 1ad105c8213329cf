// Directory listing over opendir/readdir: the entries are read at once and
// sorted by name, so that every listing of the same directory comes in the
// same order.
#include "foundation/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "foundation/platform_path.h"

namespace {

struct Entry {
    std::string name;  // UTF-8, as the platform gives it
    int directory;
};

struct Listing {
    std::vector<Entry> entries;
};

bool isDirectory(DIR* d, const dirent* e)
{
    if (e->d_type == DT_DIR) return true;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
    struct stat st;
    return fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

Listing* readListing(const char* path)
{
    DIR* d = opendir(path);
    if (!d) return nullptr;
    Listing* listing = new (std::nothrow) Listing;
    if (listing) {
        try {
            while (const dirent* e = readdir(d))
                listing->entries.push_back(Entry{e->d_name, isDirectory(d, e) ? 1 : 0});
            std::sort(listing->entries.begin(), listing->entries.end(),
                      [](const Entry& a, const Entry& b) { return a.name < b.name; });
        } catch (...) {
            delete listing;
            listing = nullptr;
        }
    }
    closedir(d);
    return listing;
}

}  // namespace

int llDirFirst(lldirectory* dir, const char16_t* path)
{
    if (!dir) return 0;
    dir->first = 0;
    dir->handle = nullptr;
    dir->next = 0;
    // The whole path or nothing: a cut path would list another directory.
    char u8path[kPlatformPathMax];
    if (!path || !path[0] || !llPlatformPathU8(path, u8path, sizeof u8path)) return 0;
    Listing* listing = readListing(u8path);
    if (!listing) return 0;
    dir->handle = listing;
    dir->first = 1;
    return 1;
}

int llDirNext(lldirectory* dir, char16_t* name, int* isdirectory)
{
    if (!dir || !dir->handle || !name) return 0;
    Listing* listing = static_cast<Listing*>(dir->handle);
    while (dir->next < listing->entries.size()) {
        const Entry& e = listing->entries[dir->next++];
        dir->first = 0;
        // A name that is not UTF-8 or would not fit cannot be handed out
        // whole; it is skipped rather than turned into another name.
        char16_t wide[kDirNameChars];
        long units = llPlatformNameU16(e.name.c_str(), wide, kDirNameChars);
        if (units < 0) continue;
        for (long i = 0; i <= units; ++i) name[i] = wide[i];
        if (isdirectory) *isdirectory = e.directory;
        return 1;
    }
    return 0;
}

void llDirClose(lldirectory* dir)
{
    if (!dir) return;
    delete static_cast<Listing*>(dir->handle);
    dir->handle = nullptr;
    dir->first = 0;
    dir->next = 0;
}

int llDirExists(const char16_t* path)
{
    char u8path[kPlatformPathMax];
    if (!path || !path[0] || !llPlatformPathU8(path, u8path, sizeof u8path)) return 0;
    DIR* d = opendir(u8path);
    if (!d) return 0;
    closedir(d);
    return 1;
}
