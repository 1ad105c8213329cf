// A private directory for one test's files, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kxtestXXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    // The path of a name inside the directory, as UTF-8 and as UTF-16 (ASCII
    // names only for the wide form).
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::u16string wide(const std::string& name) const
    {
        std::string p = file(name);
        return std::u16string(p.begin(), p.end());
    }

private:
    std::string path_;
};
