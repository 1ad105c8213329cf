/*
 * Parses the korvanix command line. Help and version requests are answered here. Any other first
 * word is taken as a command name and handed, with the arguments after it, to its command
 * function, and every path returns one of the exit codes.
 */
#include "host/cli_main.h"

#include <iostream>

#include "host/command_arguments.h"
#include "host/command_usage.h"

namespace Korvane {

int KorvanixMain(int argc, char** argv, const char* defaultBin)
{
    // Skips argv[0], the program name, when there is one; an argc of 0 gives no arguments.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        WriteProgramUsage(std::cerr);
        return kExitUsage;
    }
    const std::string command = args[0];
    // A plain help request prints to standard output and succeeds; only a wrong command name goes
    // to standard error with the usage status.
    if (IsHelpOption(command) || command == "help") {
        // `korvanix help COMMAND` is `korvanix COMMAND --help`.
        if (command == "help" && args.size() > 1) {
            const CommandUsage* usage = FindCommandUsage(args[1]);
            if (!usage) {
                std::cerr << "korvanix: unknown command '" << args[1] << "'\n";
                WriteProgramUsage(std::cerr);
                return kExitUsage;
            }
            WriteCommandUsage(std::cout, *usage);
            return kExitOk;
        }
        WriteProgramUsage(std::cout);
        return kExitOk;
    }
    if (command == "--version") {
        std::cout << "korvanix 1.0.500 (engine "
                  << "7.0.500"
                  << ")\n";
        return kExitOk;
    }
    // A null defaultBin becomes an empty default, which SetDefaultBinDirectory takes as none.
    SetDefaultBinDirectory(defaultBin ? defaultBin : "");
    // Drops the command name so each command sees only its own arguments.
    args.erase(args.begin());
    if (command == "render") return RenderCommand(args, std::cout, std::cerr);
    if (command == "serve") return ServeCommand(args, std::cout, std::cerr);
    if (command == "info") return InfoCommand(args, std::cout, std::cerr);
    std::cerr << "korvanix: unknown command '" << command << "'\n";
    WriteProgramUsage(std::cerr);
    return kExitUsage;
}

}  // namespace Korvane
