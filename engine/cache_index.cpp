#include "engine/cache_index.h"

#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/family_type.h"
#include "foundation/directory.h"
#include "foundation/platform_path.h"

namespace {

constexpr size_t kStampDigits = 14;
// Without the system's reports a folder is listed again after this time.
constexpr int64_t kRelistSeconds = 60;
// Temporary files older than this are left over from a store that failed.
constexpr int64_t kStaleTemporarySeconds = 3600;

int64_t NowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Utf8(const std::u16string& text)
{
    std::string out(llPlatformU8FromU16(text.data(), text.size(), nullptr), '\0');
    llPlatformU8FromU16(text.data(), text.size(), &out[0]);
    return out;
}

bool IsCacheExtension(const std::u16string& extension)
{
    for (int family = 0; family < kFamilyCount; family++)
        if (extension == GetFamilyInfo(family).cacheExtension) return true;
    return false;
}

// A cache file's name is key + "-" + 14 digits + a family's extension: its
// slot (key and extension, which one file holds at a time) and its expiry
// (the 14 digits as a number, so that their order is the stamps' order).
// False for any other name.
bool SplitName(const std::u16string& name, std::u16string* slot, uint64_t* expiry)
{
    size_t dash = name.find(u'-');
    if (dash == std::u16string::npos || dash == 0 || name.size() < dash + 1 + kStampDigits) return false;
    uint64_t stamp = 0;
    for (size_t i = dash + 1; i < dash + 1 + kStampDigits; i++) {
        if (name[i] < u'0' || name[i] > u'9') return false;
        stamp = stamp * 10 + uint64_t(name[i] - u'0');
    }
    std::u16string extension = name.substr(dash + 1 + kStampDigits);
    if (!IsCacheExtension(extension)) return false;
    *slot = name.substr(0, dash) + u'\0' + extension;
    *expiry = stamp;
    return true;
}

// A stamp's 14 digits as a number; 0 for any other text.
uint64_t StampNumber(const char16_t* text)
{
    uint64_t stamp = 0;
    for (size_t i = 0; i < kStampDigits; i++) {
        if (!text || text[i] < u'0' || text[i] > u'9') return 0;
        stamp = stamp * 10 + uint64_t(text[i] - u'0');
    }
    return text[kStampDigits] ? 0 : stamp;
}

// The 14 digits of a stamp.
std::u16string StampText(uint64_t stamp)
{
    std::u16string text(kStampDigits, u'0');
    for (size_t i = kStampDigits; i-- > 0; stamp /= 10) text[i] = char16_t(u'0' + stamp % 10);
    return text;
}

// The file name of a slot and expiry.
std::u16string FileName(const std::u16string& slot, uint64_t expiry)
{
    size_t zero = slot.find(u'\0');
    return slot.substr(0, zero) + u'-' + StampText(expiry) + slot.substr(zero + 1);
}

// One stored file; its name follows from its slot (the key of the index's
// table) and its expiry, so that an index of many files stays small.
struct StoredFile {
    uint64_t expiry = 0;
    uint64_t size = 0;
    uint64_t age = 0;  // order of storing, oldest lowest
};

class Folder {
public:
    explicit Folder(const std::u16string& path) : path(path), platformPath(Utf8(path)) {}
    ~Folder() { StopWatching(); }

    // Lists the folder when it has not been, or when it must be again; false
    // when it cannot be listed.
    bool Ready();
    const StoredFile* Find(const std::u16string& slot) const;
    // True when the slot holds the file of this name.
    bool Holds(const std::u16string& slot, const std::u16string& name) const;
    // Takes a file of the folder into the index. Its slot's other file is
    // removed from the folder: with replace the other one, else the one of
    // the earlier expiry.
    void Take(const std::u16string& name, uint64_t size, bool replace = false);
    void Drop(const std::u16string& slot, bool removeFile);
    // Removes what expired before now (a stamp's number; 0: nothing) and the
    // oldest files past the limits.
    void Trim(uint64_t now, const CacheFolderLimits& limits, const std::u16string& keep);
    std::string PlatformPath(const std::u16string& name) const { return platformPath + Utf8(name); }

private:
    bool List();
    void FollowReports();
    void StopWatching();

    std::u16string path;
    std::string platformPath;
    // The files by slot; the nodes of the table stay in place, so the other
    // two point at their slots.
    std::unordered_map<std::u16string, StoredFile> files;
    std::map<uint64_t, const std::u16string*> byAge;   // age to slot
    std::set<std::pair<uint64_t, uint64_t>> byExpiry;  // (expiry, age)
    uint64_t bytes = 0;
    uint64_t nextAge = 1;
    bool listed = false;
    int64_t listedAt = 0;
    int watch = -1;  // the system's reports of the folder, or -1
};

bool Folder::Ready()
{
    if (listed && watch < 0 && NowSeconds() - listedAt >= kRelistSeconds) listed = false;
    if (listed) FollowReports();
    return listed || List();
}

const StoredFile* Folder::Find(const std::u16string& slot) const
{
    auto it = files.find(slot);
    return it == files.end() ? nullptr : &it->second;
}

bool Folder::Holds(const std::u16string& slot, const std::u16string& name) const
{
    const StoredFile* file = Find(slot);
    return file && FileName(slot, file->expiry) == name;
}

void Folder::Drop(const std::u16string& slot, bool removeFile)
{
    auto it = files.find(slot);
    if (it == files.end()) return;
    if (removeFile) unlink(PlatformPath(FileName(slot, it->second.expiry)).c_str());
    byAge.erase(it->second.age);
    byExpiry.erase({it->second.expiry, it->second.age});
    bytes -= it->second.size;
    files.erase(it);
}

void Folder::Take(const std::u16string& name, uint64_t size, bool replace)
{
    std::u16string slot;
    uint64_t expiry = 0;
    if (!SplitName(name, &slot, &expiry)) return;
    auto it = files.find(slot);
    if (it != files.end()) {
        if (it->second.expiry == expiry) {
            bytes += size - it->second.size;
            it->second.size = size;
            return;
        }
        // Two files of one key: the later expiry stays.
        if (!replace && it->second.expiry > expiry) {
            unlink(PlatformPath(name).c_str());
            return;
        }
        Drop(slot, true);
    }
    StoredFile file;
    file.expiry = expiry;
    file.size = size;
    file.age = nextAge++;
    auto placed = files.emplace(std::move(slot), file).first;
    byAge[file.age] = &placed->first;
    byExpiry.insert({expiry, file.age});
    bytes += size;
}

void Folder::Trim(uint64_t now, const CacheFolderLimits& limits, const std::u16string& keep)
{
    while (!byExpiry.empty() && now && byExpiry.begin()->first < now) {
        std::u16string slot = *byAge.at(byExpiry.begin()->second);
        Drop(slot, true);
    }
    while (!byAge.empty() &&
           ((limits.maxFiles && files.size() > limits.maxFiles) || (limits.maxBytes && bytes > limits.maxBytes))) {
        // The file just stored goes last, and only when it alone is too big.
        std::u16string slot = *byAge.begin()->second;
        if (slot == keep && files.size() > 1) slot = *std::next(byAge.begin())->second;
        Drop(slot, true);
    }
}

bool Folder::List()
{
    files.clear();
    byAge.clear();
    byExpiry.clear();
    bytes = 0;
    // Reports start before the listing, so nothing falls between the two.
    StopWatching();
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && inotify_add_watch(watch, platformPath.c_str(),
                                        IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                            IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        StopWatching();
    }
    lldirectory listing{};
    if (!llDirFirst(&listing, path.c_str())) {
        StopWatching();
        return false;
    }
    struct Found {
        std::u16string name;
        uint64_t size;
        int64_t modified;
    };
    std::vector<Found> found;
    char16_t name[kDirNameChars];
    int isDirectory = 0;
    time_t now = time(nullptr);
    while (llDirNext(&listing, name, &isDirectory)) {
        if (isDirectory) continue;
        std::u16string text(name);
        struct stat info;
        std::string file = PlatformPath(text);
        if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        std::u16string slot;
        uint64_t expiry = 0;
        if (SplitName(text, &slot, &expiry)) {
            found.push_back({text, uint64_t(info.st_size), int64_t(info.st_mtime)});
        } else if (text.find(u".tmp") != std::u16string::npos && now - info.st_mtime > kStaleTemporarySeconds) {
            unlink(file.c_str());
        }
    }
    llDirClose(&listing);
    // The oldest files first, so that they are the first to go.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.modified < b.modified; });
    for (const Found& f : found) Take(f.name, f.size);
    listed = true;
    listedAt = NowSeconds();
    return true;
}

void Folder::FollowReports()
{
    if (watch < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = read(watch, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // Reports were lost, or the folder is gone: list it again.
                StopWatching();
                listed = false;
                return;
            }
            if (!event->len || (event->mask & IN_ISDIR)) continue;
            char16_t wide[kDirNameChars];
            if (llPlatformNameU16(event->name, wide, kDirNameChars) < 0) continue;
            std::u16string name(wide), slot;
            uint64_t expiry = 0;
            if (!SplitName(name, &slot, &expiry)) continue;
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                if (Holds(slot, name)) Drop(slot, false);
                continue;
            }
            struct stat info;
            if (stat(PlatformPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
                Take(name, uint64_t(info.st_size));
        }
    }
}

void Folder::StopWatching()
{
    if (watch >= 0) close(watch);
    watch = -1;
}

std::mutex indexLock;
std::map<std::u16string, std::unique_ptr<Folder>> folders;

// The folder's index, listed when needed; null when it cannot be listed.
Folder* UseFolder(const char16_t* path)
{
    std::unique_ptr<Folder>& folder = folders[path];
    if (!folder) folder.reset(new Folder(path));
    return folder->Ready() ? folder.get() : nullptr;
}

std::u16string Slot(const char16_t* key, const char16_t* extension) { return std::u16string(key) + u'\0' + extension; }

}  // namespace

int CacheIndexFind(const char16_t* folderPath, const char16_t* key, const char16_t* extension, char16_t* name,
                   char16_t* expiry)
{
    std::lock_guard<std::mutex> hold(indexLock);
    Folder* folder = UseFolder(folderPath);
    if (!folder) return -1;
    std::u16string slot = Slot(key, extension);
    const StoredFile* file = folder->Find(slot);
    if (!file) return 0;
    std::u16string fileName = FileName(slot, file->expiry), stamp = StampText(file->expiry);
    if (fileName.size() >= size_t(kCacheIndexNameChars)) return 0;
    std::copy(fileName.begin(), fileName.end(), name);
    name[fileName.size()] = 0;
    std::copy(stamp.begin(), stamp.end(), expiry);
    expiry[kStampDigits] = 0;
    return 1;
}

bool CacheIndexRemove(const char16_t* folderPath, const char16_t* name)
{
    std::lock_guard<std::mutex> hold(indexLock);
    Folder* folder = UseFolder(folderPath);
    std::u16string text(name), slot;
    uint64_t expiry = 0;
    bool removed = unlink((folder ? folder->PlatformPath(text) : Utf8(std::u16string(folderPath) + text)).c_str()) == 0;
    if (folder && SplitName(text, &slot, &expiry) && folder->Holds(slot, text)) folder->Drop(slot, false);
    return removed;
}

bool CacheIndexStore(const char16_t* folderPath, const char* temporaryPath, const char16_t* name, uint64_t size,
                     const char16_t* now, const CacheFolderLimits& limits)
{
    std::lock_guard<std::mutex> hold(indexLock);
    Folder* folder = UseFolder(folderPath);
    std::u16string text(name);
    std::string target = folder ? folder->PlatformPath(text) : Utf8(std::u16string(folderPath) + text);
    if (rename(temporaryPath, target.c_str()) != 0) return false;
    if (!folder) return true;
    folder->Take(text, size, true);
    std::u16string slot;
    uint64_t expiry = 0;
    SplitName(text, &slot, &expiry);
    folder->Trim(StampNumber(now), limits, slot);
    return true;
}

void CacheIndexDiscard()
{
    std::lock_guard<std::mutex> hold(indexLock);
    folders.clear();
}
