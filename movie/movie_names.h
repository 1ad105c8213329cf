// Names in a movie: instance names, frame labels, export names and the
// variable names of text fields are 8-bit text. As a rule they are
// Windows-1252, which the writer encodes for the movie's version (UTF-8 from
// version 6 on). A name of an imported movie that Windows-1252 cannot hold
// keeps the file's own UTF-8 bytes instead, after the UTF-8 byte-order mark:
// the writer writes those bytes as they are from version 6 on, and as
// Windows-1252 ('?' for what it lacks) below.
#pragma once

#include <cstdint>

// The mark in front of a name held as UTF-8.
constexpr char kUtf8NameMark[] = "\xEF\xBB\xBF";
constexpr uint32_t kUtf8NameMarkBytes = 3;

// The UTF-8 bytes of a name held as UTF-8, or null for a Windows-1252 name.
const char* MovieNameUtf8(const char* name);

// The name of `length` bytes of UTF-8 (as a movie of version 6 or later
// holds it) as the movie's 8-bit name in out (room bytes, terminated):
// Windows-1252 when that gives the same bytes back, else the bytes after
// the mark. A name too long for the room is cut between two characters.
// Returns the bytes written without the terminator.
uint32_t MovieNameFromUtf8(const char* utf8, uint32_t length, char* out, uint32_t room);
