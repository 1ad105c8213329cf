/*
 * Walks one command's argument list with a cursor and reports every bad argument through Error,
 * which names the command and returns the usage exit code. SettleBinDirectory picks the bin
 * directory from --bin, then the environment, then the default recorded earlier by
 * SetDefaultBinDirectory.
 */
#include "host/command_arguments.h"

#include <cstdlib>
#include <ostream>

#include "host/bin_directory.h"
#include "host/cli_main.h"

namespace Korvane {

namespace {

std::string defaultBinDirectory;

}  // namespace

// The cursor starts one before the first argument, so at + 1 wraps to 0 and the first Next moves
// to index 0.
CommandArguments::CommandArguments(const CommandUsage& usage, const std::vector<std::string>& args, std::ostream& err)
    : usage(usage), args(args), err(err), at(size_t(-1))
{
}

bool CommandArguments::Next()
{
    if (at + 1 >= args.size()) {
        // Parks the cursor at the end so later calls keep returning false.
        at = args.size();
        return false;
    }
    at++;
    return true;
}

bool CommandArguments::Value(const char* what, std::string* value)
{
    // The value is the next argument and is consumed, so the following Next skips past it.
    if (at + 1 >= args.size()) {
        Error(Current() + " needs " + what);
        return false;
    }
    *value = args[++at];
    return true;
}

bool CommandArguments::Number(long long least, long long most, long long* value)
{
    const std::string option = Current();
    const std::string wanted = "a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    std::string text;
    if (!Value(wanted.c_str(), &text)) return false;
    // Digits only, and few enough that the number cannot overflow.
    long long number = 0;
    // Fifteen digits stay below 10^15, far under the long long limit, so the loop cannot overflow.
    // Empty text fails, and so do "-5" or "12a" as non-digits.
    bool digits = !text.empty() && text.size() <= 15;
    for (char c : text) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        if (digits) number = number * 10 + (c - '0');
    }
    if (!digits || number < least || number > most) {
        Error(option + " needs " + wanted + ", not '" + text + "'");
        return false;
    }
    *value = number;
    return true;
}

int CommandArguments::Error(const std::string& problem) const
{
    err << "korvanix " << usage.name << ": " << problem << "\n"
        << "see `korvanix " << usage.name << " --help`\n";
    return kExitUsage;
}

int CommandArguments::Unexpected() const
{
    const std::string& arg = Current();
    if (arg.size() > 1 && arg[0] == '-') return Error("unknown option " + arg);
    return Error("unexpected argument " + arg);
}

bool SettleBinDirectory(const CommandArguments& arguments, const std::optional<std::string>& dir)
{
    const char* configured = std::getenv(kBinDirectoryVariable);
    // An empty variable counts as unset.
    const bool fromVariable = !dir && configured && *configured;
    const std::string chosen = dir ? *dir : fromVariable ? configured : defaultBinDirectory;
    // Only a directory the user named is checked; the program's default is used as given.
    if (dir || fromVariable) {
        const std::string problem = BinDirectoryProblem(chosen);
        if (!problem.empty()) {
            const std::string source = dir ? "--bin" : kBinDirectoryVariable;
            arguments.Error(source + " " + (chosen.empty() ? "''" : chosen) + problem);
            return false;
        }
    }
    // With nothing chosen the environment is left as it is.
    if (chosen.empty()) return true;
    setenv(kBinDirectoryVariable, chosen.c_str(), 1);
    BinDirectoryDiscard();
    return true;
}

void SetDefaultBinDirectory(const std::string& dir) { defaultBinDirectory = dir; }

}  // namespace Korvane
