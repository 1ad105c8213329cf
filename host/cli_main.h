// The korvanix program: `korvanix render`, `korvanix serve`, `korvanix
// info`, `--help` and `--version`. The commands run in the library so that tests can call them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace Korvane {

// Exit codes of the commands.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;        // no movie (render), the server could not run (serve)
constexpr int kExitUsage = 2;         // bad arguments
constexpr int kExitLoggedErrors = 3;  // render: the movie was written, but errors were logged

// Runs the program; defaultBin is the bin directory used when neither --bin
// nor KORVANIX_BIN_DIRECTORY names one.
int KorvanixMain(int argc, char** argv, const char* defaultBin);

// The commands, with the arguments after their name.
int RenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int ServeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int InfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace Korvane
