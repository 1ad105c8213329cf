// The one argument of the programs that write movies for the player check:
// the folder they write into.
#pragma once

#include <cstdio>

// True when the folder is given (argv[1]); else prints the usage.
inline bool HasOutputFolder(int argc, char** argv)
{
    if (argc >= 2) return true;
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return false;
}
