// TMPDIR pointed at a folder of the test's own for the test's duration, so
// that the temporary files of downloads can be counted.
#pragma once

#include <dirent.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/foundation/temp_dir.h"

class OwnTemporaryFolder {
public:
    OwnTemporaryFolder()
    {
        const char* old = std::getenv("TMPDIR");
        if (old) saved = old, hadOld = true;
        setenv("TMPDIR", dir.path().c_str(), 1);
    }
    ~OwnTemporaryFolder()
    {
        if (hadOld)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // The temporary files of downloads.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.path().c_str())) {
            while (struct dirent* e = readdir(d))
                if (std::string(e->d_name).rfind("____tmp", 0) == 0) names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    TempDir dir;

private:
    std::string saved;
    bool hadOld = false;
};
