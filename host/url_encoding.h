// URL encoding of form fields and the parsing of queries and posted forms
// (application/x-www-form-urlencoded).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Korvane {

// The UTF-8 bytes of the text encoded like HttpUtility.UrlEncode: letters,
// digits and - _ . ! * ' ( ) unchanged, a space as '+', every other byte as
// '%' and two lower-case hexadecimal digits.
std::string UrlEncode(const std::string& text);
// '+' becomes a space and "%xx" the byte; a '%' without two hex digits stays.
std::string UrlDecode(const std::string& text);
// The same for the path of a request target, where '+' stays '+'.
std::string UrlDecodePath(const std::string& text);
// "a=1&b=x+y" as decoded (name, value) pairs in their order; a part without
// '=' is a name with an empty value; empty parts are skipped.
std::vector<std::pair<std::string, std::string>> ParseUrlEncodedFields(const std::string& text);
// The same appended to *fields when the text holds at most `most` fields;
// false, with nothing appended, when it holds more.
bool ParseUrlEncodedFields(const std::string& text, size_t most,
                           std::vector<std::pair<std::string, std::string>>* fields);
// The number of fields the text holds, found without splitting it.
size_t CountUrlEncodedFields(const std::string& text);
// The fields written back as name=value pairs joined by '&'.
std::string BuildQuery(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace Korvane
