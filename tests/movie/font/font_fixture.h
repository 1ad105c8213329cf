// Test fixtures for the font layer: temporary folders holding copies of
// fonts from Debian packages (ttf-bitstream-vera, fonts-dejavu-core), made
// at test time so that no font file is kept in the tree.
#pragma once

#include <gtest/gtest.h>

#include "tests/installed.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace fonttest {

inline const char* kVeraDir = "/usr/share/fonts/truetype/ttf-bitstream-vera/";

inline bool FileExists(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

inline bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    if (!in || !out) return false;
    out << in.rdbuf();
    return bool(out);
}

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A temporary folder removed (with its files) at the end of the test.
class FontFolder {
public:
    FontFolder()
    {
        char pattern[] = "/tmp/korvanix-fonts-XXXXXX";
        char* made = mkdtemp(pattern);
        if (made) path = std::string(made) + "/";
    }
    ~FontFolder()
    {
        if (path.empty()) return;
        for (const std::string& name : names) std::remove((path + name).c_str());
        rmdir(path.c_str());
    }
    FontFolder(const FontFolder&) = delete;
    FontFolder& operator=(const FontFolder&) = delete;

    bool Ok() const { return !path.empty(); }
    // Copies a Debian font under a name of our choice.
    bool Add(const std::string& source, const std::string& name)
    {
        names.push_back(name);
        return CopyFile(source, path + name);
    }
    bool AddText(const std::string& name, const std::string& text)
    {
        names.push_back(name);
        std::ofstream out(path + name, std::ios::binary);
        out << text;
        return bool(out);
    }
    std::u16string WidePath() const { return Wide(path); }
    // A file written by the test itself, removed with the folder.
    void Track(const std::string& name) { names.push_back(name); }

    std::string path;

private:
    std::vector<std::string> names;
};

inline bool HaveVera()
{
    return FileExists(std::string(kVeraDir) + "Vera.ttf") && FileExists(std::string(kVeraDir) + "VeraBd.ttf") &&
           FileExists(std::string(kVeraDir) + "VeraSe.ttf");
}

inline std::string Vera(const char* file) { return std::string(kVeraDir) + file; }

}  // namespace fonttest

#define REQUIRE_VERA() REQUIRE_INSTALLED(fonttest::HaveVera(), "ttf-bitstream-vera")
