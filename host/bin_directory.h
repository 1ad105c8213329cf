// The process's bin directory (settings file, plug-in pages, fonts, lib and
// cache folders), found once per process by the first component.
#pragma once

#include <cstddef>
#include <string>

namespace Korvane {

class HttpContext;

// The environment variable that names the bin directory (read only).
constexpr const char* kBinDirectoryVariable = "KORVANIX_BIN_DIRECTORY";

// The longest path of a bin directory, in UTF-16 characters: with the '/'
// appended and the terminator it fills the engine's path buffer. A longer
// one is not used.
constexpr size_t kBinDirectoryMostChars = 258;

// What keeps dir from being used as the bin directory, said as the end of a
// sentence that names it (" is no folder", or that its path is longer than
// kBinDirectoryMostChars), else "".
std::string BinDirectoryProblem(const std::string& dir);

// Finds the bin directory: the environment variable when it is set and not
// empty (separators normalised, '/' appended); else the folder "korvanix"
// under the web application's physical root when it exists, else the folder
// "bin" there when it exists; without a context the two candidates are looked
// for in the current directory. Empty when nothing is found.
std::u16string KorvanixASPNETGetBinDirectory(HttpContext* context);

// The process's bin directory: looked up on first use (under a lock, with the
// thread's current context), then kept for the life of the process.
std::u16string ProcessBinDirectory();

// Forgets the process's bin directory, so that the next component looks it up
// again. Only for tests, while no component exists.
void BinDirectoryDiscard();

}  // namespace Korvane
