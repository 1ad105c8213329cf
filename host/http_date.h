// Dates of HTTP headers (Date, Last-Modified, If-Modified-Since, Expires):
// always written in the fixed form "Sun, 06 Nov 1994 08:49:37 GMT", read in
// it and in the two obsolete forms, with English names whatever the locale.
#pragma once

#include <cstdint>
#include <string>

namespace Korvane {

// The fixed form of the time (seconds since 1970, UTC).
std::string HttpDateText(int64_t seconds);

// The time of a date in any of the three forms; false for anything else.
bool ParseHttpDate(const std::string& text, int64_t* seconds);

}  // namespace Korvane
