// UTF-16 paths and modes made into the UTF-8 texts the C library and POSIX
// calls take.
#pragma once

#include <cstddef>

// Converts a terminated UTF-16 text into UTF-8 in out (size bytes, always
// terminated on success). A lone surrogate becomes U+FFFD. Returns 1, or 0
// when the text does not fit (nothing is cut: a cut path would name a
// different file) or an argument is null.
int llPlatformPathU8(const char16_t* path, char* out, size_t size);

// The longest UTF-8 path the platform layer passes on (bytes, terminator
// included).
constexpr size_t kPlatformPathMax = 4096;

// Encodes units UTF-16 units as UTF-8 into out (no terminator) and returns
// the bytes; with a null out only counts. Surrogate pairs become one 4-byte
// sequence, a lone surrogate U+FFFD.
size_t llPlatformU8FromU16(const char16_t* text, size_t units, char* out);

// Decodes a terminated, strictly well-formed UTF-8 text (a file name from
// the platform) into out (room for units characters, terminator included).
// Returns the characters written without the terminator, or -1 when the
// text is not well-formed UTF-8 or does not fit.
long llPlatformNameU16(const char* name, char16_t* out, size_t units);
