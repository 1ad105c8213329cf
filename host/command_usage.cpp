/*
 * Holds the program's help text. FindCommandUsage maps a name to one of the three command tables,
 * and WriteCommandUsage prints one table with its option texts aligned at a fixed column.
 * WriteProgramUsage lists every command's synopsis, then one line on each.
 */
#include "host/command_usage.h"

#include <cstring>
#include <ostream>

namespace Korvane {

namespace {

// The column at which an option's text starts; a longer option name puts its
// text on the next line.
constexpr size_t kTextColumn = 24;

}  // namespace

const CommandUsage* FindCommandUsage(const std::string& name)
{
    // A linear, exact match over the three commands, so case matters.
    for (const CommandUsage* usage : {&RenderUsage(), &ServeUsage(), &InfoUsage()}) {
        if (name == usage->name) return usage;
    }
    return nullptr;
}

void WriteCommandUsage(std::ostream& to, const CommandUsage& usage)
{
    to << "usage: korvanix " << usage.name << " " << usage.synopsis << "\n\n" << usage.summary << "\n";
    // A command without options prints no options heading.
    if (usage.optionCount > 0) to << "\noptions:\n";
    for (size_t i = 0; i < usage.optionCount; i++) {
        const UsageOption& option = usage.options[i];
        // Width counts the two-space indent. "--root DIR" gives 12 and is padded with 12 spaces,
        // so its text starts at column 24. A name longer than 20 characters would leave under two
        // spaces, so its text goes on the next line, indented 24.
        const size_t width = std::strlen(option.option) + 2;
        to << "  " << option.option;
        if (width + 2 > kTextColumn) {
            to << "\n" << std::string(kTextColumn, ' ');
        } else {
            to << std::string(kTextColumn - width, ' ');
        }
        to << option.text << "\n";
    }
}

void WriteProgramUsage(std::ostream& to)
{
    to << "usage: korvanix COMMAND [OPTION]...\n"
          "       korvanix help [COMMAND] | --help | --version\n\n"
          "commands:\n";
    for (const CommandUsage* usage : {&RenderUsage(), &ServeUsage(), &InfoUsage()}) {
        to << "  korvanix " << usage->name << " " << usage->synopsis << "\n";
    }
    to << "\n"
          "  render  makes the movie of an MML template (or a Flash file)\n"
          "  serve   answers HTTP requests: the templates under a folder are its pages\n"
          "  info    prints what an engine finds in a bin directory, as HTML\n"
          "\n"
          "korvanix help COMMAND (or korvanix COMMAND --help) lists the command's options.\n";
}

bool IsHelpOption(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace Korvane
