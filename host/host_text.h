// Text helpers of the host layer: the host speaks UTF-8 bytes, the engine
// wide (UTF-16) text; header names and method words are compared as ASCII.
#pragma once

#include <string>

namespace Korvane {

// UTF-8 to UTF-16 (malformed bytes become U+FFFD) and back.
std::u16string WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::u16string& text);
std::string Utf8FromWide(const char16_t* text);  // null gives ""

// UTF-8 text fit for one line of a record on a terminal: control characters
// (the C1 controls and the Unicode line separators among them) written as
// escapes ("\n", "\x01", "\u009b", "\u2028"), line ends at its end dropped,
// so that it never starts a line of its own nor drives the terminal.
std::string OneLineText(const std::string& text);

// ASCII letters lowered; other bytes unchanged.
std::string AsciiLower(std::string text);
bool AsciiEqualInsensitive(const std::string& a, const std::string& b);
bool AsciiContainsInsensitive(const std::string& text, const std::string& pattern);

// Wide text lowered one character at a time (our own folding table).
std::u16string WideLower(std::u16string text);

// .NET text forms the component relies on: booleans "True"/"False"; a
// decimal integer read like Convert.ToInt32 of a string (blanks around,
// optional sign, digits only, within 32 bits): false when it is none.
const char16_t* BoolText(bool value);
bool ConvertToInt32(const char16_t* text, int* value);

}  // namespace Korvane
