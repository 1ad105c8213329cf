// Flags a fuzz target gives libFuzzer itself, from LLVMFuzzerInitialize
// (which libFuzzer calls before it reads its command line).
#pragma once

#include <cstring>
#include <vector>

namespace fuzz {

// Puts `flag` ("-name=value") first on the command line unless the command
// line gives a value of that name itself. Called once, from
// LLVMFuzzerInitialize.
inline void DefaultFlag(int* argc, char*** argv, const char* flag)
{
    const char* equals = std::strchr(flag, '=');
    const size_t nameLength = equals ? size_t(equals - flag) + 1 : std::strlen(flag);
    for (int i = 1; i < *argc; i++)
        if (std::strncmp((*argv)[i], flag, nameLength) == 0) return;
    // The new command line lives as long as the process.
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), const_cast<char*>(flag));
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
}

}  // namespace fuzz
