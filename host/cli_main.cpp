#include "host/cli_main.h"

#include <cstdlib>
#include <iostream>

#include "host/bin_directory.h"

namespace Korvane {

namespace {

const char kUsage[] =
    "usage: korvanix render TEMPLATE [-o OUT] [-D name=value]... [--family flash] [--bin DIR]\n"
    "                       [--quiet | --verbose]\n"
    "       korvanix serve [--root DIR] [--bin DIR] [--listen HOST:PORT] [--server-name NAME]\n"
    "                      [--threads N] [--html-first] [--cache EXPIRES]\n"
    "                      [--max-body BYTES] [--max-header BYTES] [--max-fields N] [--max-connections N]\n"
    "                      [--header-timeout S] [--body-timeout S] [--idle-timeout S] [--write-timeout S]\n"
    "       korvanix info [--fonts] [--bin DIR]\n"
    "       korvanix --help | --version\n"
    "\n"
    "render  generates the movie of an MML template (or Flash file) into OUT or standard output;\n"
    "        -D sets a page variable. The log's errors and warnings are shown on standard error\n"
    "        (--quiet: errors only; --verbose: information too). Exit status: 0 the movie was\n"
    "        written and no error was logged; 3 the movie was written but errors were logged;\n"
    "        1 no movie could be made; 2 bad arguments.\n"
    "serve   answers HTTP requests: templates (*.mml) under the root are pages whose query and\n"
    "        form fields become variables (names starting with system. or media. are refused);\n"
    "        other files are served as they are. Default root: the current directory;\n"
    "        default address: 127.0.0.1:8080. --html-first answers a page first with the\n"
    "        plug-in page that embeds its movie. --cache renders a page once per query and\n"
    "        serves the stored movie (the bin directory's cache folder) until EXPIRES: +DURATION\n"
    "        (YYYYMMDDhhmmss right-aligned: +100 a minute, +1000000 a day) or TIME (235959:\n"
    "        the next 23:59:59). The errors each page logs are shown on standard error.\n"
    "        Limits (defaults): --max-body 8388608, --max-header 16384, --max-fields 1000,\n"
    "        --max-connections 1000, --header-timeout 10, --body-timeout 30, --idle-timeout 5,\n"
    "        --write-timeout 30 (seconds).\n"
    "info    prints the information page (directories, settings, cached fonts) of the bin\n"
    "        directory as HTML; --fonts prints the font list alone.\n"
    "--bin   the bin directory (settings, plug-in pages, fonts, lib, cache); otherwise\n"
    "        KORVANIX_BIN_DIRECTORY, otherwise the bin folder shipped with the sources.\n";

}  // namespace

void UseBinDirectory(const std::string& dir)
{
    if (dir.empty()) return;
    setenv(kBinDirectoryVariable, dir.c_str(), 1);
    BinDirectoryDiscard();
}

int KorvanixMain(int argc, char** argv, const char* defaultBin)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const std::string command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (command == "--version") {
        std::cout << "korvanix 1.0.500 (engine " << "7.0.500" << ")\n";
        return kExitOk;
    }
    const char* configured = std::getenv(kBinDirectoryVariable);
    if ((!configured || !*configured) && defaultBin && *defaultBin) UseBinDirectory(defaultBin);
    args.erase(args.begin());
    if (command == "render") return RenderCommand(args, std::cout, std::cerr);
    if (command == "serve") return ServeCommand(args, std::cout, std::cerr);
    if (command == "info") return InfoCommand(args, std::cout, std::cerr);
    std::cerr << "korvanix: unknown command '" << command << "'\n" << kUsage;
    return kExitUsage;
}

}  // namespace Korvane
