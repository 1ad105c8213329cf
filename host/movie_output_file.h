// Where `korvanix render -o PATH` puts the movie. A regular file (or a name
// that is free) is replaced by rename: the movie goes to a temporary file in
// the same folder first, so that a reader sees the old file or the whole new
// one, and the new file keeps the old one's permissions (and its owner and
// group, where the process may set them). A symbolic link is followed to its
// target, which gets the same rule. A FIFO or a character device is opened
// and written as a stream, as it is. Anything else (a folder, a socket, a
// block device) is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Korvane {

// Writes bytes to what path names ("-" or "": standard output); on failure
// false, the reason in *problem.
bool WriteMovieOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::string* problem);

}  // namespace Korvane
