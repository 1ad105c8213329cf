// A command's arguments, read one at a time. Every bad argument is told the
// same way: one line "korvanix NAME: PROBLEM" on standard error, and where
// the command's options are listed (`korvanix NAME --help`); the exit status
// is the one for bad arguments.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/command_usage.h"

namespace Korvane {

class CommandArguments {
public:
    CommandArguments(const CommandUsage& usage, const std::vector<std::string>& args, std::ostream& err);

    // Moves to the next argument; false past the last one.
    bool Next();
    // The argument moved to.
    const std::string& Current() const { return args[at]; }

    // The argument after the current option, taken as its value. False when
    // there is none, with "OPTION needs WHAT" told.
    bool Value(const char* what, std::string* value);
    // The value of the current option as a whole number from least to most.
    // False for a missing value or any other text, with "OPTION needs a
    // whole number from LEAST to MOST" told (and the text given, if any).
    bool Number(long long least, long long most, long long* value);

    // Tells a bad argument; returns the exit status for bad arguments.
    int Error(const std::string& problem) const;
    // The error for the current argument when the command takes no such
    // one: an unknown option, or an argument where none is taken.
    int Unexpected() const;

private:
    const CommandUsage& usage;
    const std::vector<std::string>& args;
    std::ostream& err;
    size_t at;
};

// The bin directory of a command: dir (its --bin) when given, else
// KORVANIX_BIN_DIRECTORY when it is set and not empty, else the program's
// default (see SetDefaultBinDirectory), made the process's bin directory for
// the components to come. A --bin or KORVANIX_BIN_DIRECTORY that is no
// folder (or too long a path to be used) is a bad argument: told through
// arguments, naming which one, and false. Call before any component and any
// thread exists.
bool SettleBinDirectory(const CommandArguments& arguments, const std::optional<std::string>& dir);

// The bin directory used when neither --bin nor KORVANIX_BIN_DIRECTORY
// names one (the shipped bin/ of the program); empty: none.
void SetDefaultBinDirectory(const std::string& dir);

}  // namespace Korvane
