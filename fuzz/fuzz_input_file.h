// The temporary file of the fuzz targets whose code under test reads files
// by path: one per fuzzing process, made on first use (mkstemp) and removed
// at the process's exit.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

// The file's path; `pattern` ("/tmp/korvanix-NAME-fuzz-XXXXXX") names it on
// the first call only. Null when no file could be made. The name is kept in
// plain storage, so that it outlives every object when the file is removed.
inline const char* InputFilePath(const char* pattern)
{
    static char name[128];
    static const bool made = [pattern] {
        if (std::strlen(pattern) >= sizeof name) return false;
        std::strcpy(name, pattern);
        const int fd = mkstemp(name);
        if (fd < 0) return false;
        close(fd);
        std::atexit([] { std::remove(name); });
        return true;
    }();
    return made ? name : nullptr;
}

// Writes the bytes as the whole file and returns its path; empty when the
// file could not be made or written.
inline std::u16string WriteInputFile(const char* pattern, const uint8_t* data, size_t size)
{
    const char* path = InputFilePath(pattern);
    if (!path) return {};
    FILE* file = std::fopen(path, "wb");
    if (!file) return {};
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return {};
    return std::u16string(path, path + std::strlen(path));
}

}  // namespace fuzz
