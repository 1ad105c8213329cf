// Names in a movie: instance names, frame labels, export names and the
// variable names of text fields are 8-bit text. As a rule they are
// Windows-1252, which the writer encodes for the movie's version (UTF-8 from
// version 6 on). A name of an imported movie that Windows-1252 cannot hold
// keeps the file's own UTF-8 bytes instead, after the UTF-8 byte-order mark:
// the writer writes those bytes as they are from version 6 on, and as
// Windows-1252 ('?' for what it lacks) below. A name a template gives that
// Windows-1252 cannot hold keeps its UTF-8 after the template's mark in the
// same way; below version 6 what the code page lacks is a blank there, as the
// template's 8-bit text has it.
#pragma once

#include <cstdint>

// The mark in front of a name held as UTF-8.
constexpr char kUtf8NameMark[] = "\xEF\xBB\xBF";
constexpr uint32_t kUtf8NameMarkBytes = 3;

// The mark in front of a template's name held as UTF-8: the mark above and a
// byte UTF-8 never holds.
constexpr char kUtf8TemplateNameMark[] = "\xEF\xBB\xBF\xFF";
constexpr uint32_t kUtf8TemplateNameMarkBytes = 4;

// The UTF-8 bytes of a name held as UTF-8, or null for a Windows-1252 name;
// lacking (when given) is what stands for a character Windows-1252 lacks
// below version 6: '?' for a movie's name, a blank for a template's.
const char* MovieNameUtf8(const char* name, char* lacking = nullptr);

// The name of `length` bytes of UTF-8 (as a movie of version 6 or later
// holds it) as the movie's 8-bit name in out (room bytes, terminated):
// Windows-1252 when that gives the same bytes back, else the bytes after
// the mark. A name too long for the room is cut between two characters.
// Returns the bytes written without the terminator.
uint32_t MovieNameFromUtf8(const char* utf8, uint32_t length, char* out, uint32_t room);

// The name a template gives as wide text, as the movie's 8-bit name: null
// when Windows-1252 holds every character of it (its 8-bit text is the
// name), else an allocated copy of its UTF-8 after the template's mark.
char* MovieNameFromTemplateW(const char16_t* text);
