// Fuzzes the index of the disk-cache folders: stores, look-ups and removals
// of this process mixed with files another process adds or removes (of any
// name) in one folder with low limits, and the index forgotten and listed
// again. A movie found is always one of its key and extension.
//
// Input: operations of 3 bytes: what (store, find, remove, a foreign file
// added or removed, forget), a key and extension, an expiry.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/cache_index.h"
#include "fuzz/fuzz_text.h"

namespace {

std::string folder;  // with a trailing '/'
std::u16string wideFolder;

const char* const kKeys[] = {"a", "b", "k0", "key"};
const char* const kExtensions[] = {".swf", ".png", "", ".swf.tmp"};
const char* const kNow = "20261217000000";

void RemoveFolder()
{
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Expiry(uint8_t byte)
{
    // Before, at and after now, and a few odd ones.
    static const char* const kFixed[] = {"20261216235959", "20261217000000", "99991231235959", "00000000000000"};
    if (byte < 4) return kFixed[byte];
    char text[16];
    std::snprintf(text, sizeof text, "202612%02u%02u0000", 16u + byte % 3, byte % 24u);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char name[] = "/tmp/korvanix-cache-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    folder = std::string(name) + "/";
    wideFolder = Wide(folder);
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 600) return 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove(entry.path(), ignored);
    CacheIndexDiscard();
    CacheFolderLimits limits;
    limits.maxFiles = 4;
    limits.maxBytes = 64;
    const std::u16string now = Wide(kNow);
    for (size_t at = 0; at + 3 <= size; at += 3) {
        const std::string key = kKeys[data[at + 1] & 3];
        const std::string extension = kExtensions[(data[at + 1] >> 2) & 3];
        const std::string name = key + "-" + Expiry(data[at + 2]) + extension;
        switch (data[at] % 6) {
        case 0: {
            const std::string temporary = folder + "store.tmp";
            FILE* file = std::fopen(temporary.c_str(), "wb");
            if (!file) std::abort();
            const size_t bytes = data[at + 2] % 40;
            for (size_t i = 0; i < bytes; ++i) std::fputc('x', file);
            std::fclose(file);
            if (!CacheIndexStore(wideFolder.c_str(), temporary.c_str(), Wide(name).c_str(), bytes, now.c_str(), limits))
                std::remove(temporary.c_str());
            break;
        }
        case 1: {
            char16_t found[kCacheIndexNameChars] = {};
            char16_t expiry[16] = {};
            const int result =
                CacheIndexFind(wideFolder.c_str(), Wide(key).c_str(), Wide(extension).c_str(), found, expiry);
            fuzz::Check(result >= -1 && result <= 1);
            if (result == 1) {
                const std::u16string text(found);
                const std::u16string wideKey = Wide(key + "-"), wideExtension = Wide(extension);
                fuzz::Check(text.compare(0, wideKey.size(), wideKey) == 0);
                fuzz::Check(text.size() >= wideKey.size() + 14 + wideExtension.size());
                fuzz::Check(text.compare(text.size() - wideExtension.size(), wideExtension.size(), wideExtension) == 0);
            }
            break;
        }
        case 2: CacheIndexRemove(wideFolder.c_str(), Wide(name).c_str()); break;
        case 3: {
            // Another process's file, of a name of the index's form or not.
            FILE* file = std::fopen((folder + (data[at + 2] & 1 ? name : key + extension)).c_str(), "wb");
            if (file) std::fclose(file);
            break;
        }
        case 4: std::remove((folder + name).c_str()); break;
        default: CacheIndexDiscard(); break;
        }
    }
    return 0;
}
