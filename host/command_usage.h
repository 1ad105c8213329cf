// The usage of the korvanix program and of each of its commands: a synopsis,
// a summary and one line per option (what it does, its default). `korvanix
// help` and `--help` print the table, so the text a user reads is the text
// the parser keeps (a bad argument points to it: host/command_arguments.h).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace Korvane {

struct UsageOption {
    const char* option;  // "--root DIR"
    std::string text;    // what it does, and its default when it has one
};

struct CommandUsage {
    const char* name;      // "render"
    const char* synopsis;  // what follows "usage: korvanix NAME "
    const char* summary;   // a few lines on what the command does
    const UsageOption* options;
    size_t optionCount;
};

// The usage of each command; nullptr for a name that is no command.
const CommandUsage* FindCommandUsage(const std::string& name);

const CommandUsage& RenderUsage();
const CommandUsage& ServeUsage();
const CommandUsage& InfoUsage();

// "usage: korvanix NAME SYNOPSIS", the summary, then one line per option.
void WriteCommandUsage(std::ostream& to, const CommandUsage& usage);

// The program's own usage: every command with its synopsis, and how to ask
// for one command's options.
void WriteProgramUsage(std::ostream& to);

// True for the words that ask for help: --help, -h.
bool IsHelpOption(const std::string& arg);

}  // namespace Korvane
