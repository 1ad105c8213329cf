/*
 * Encoding walks the bytes, keeping unreserved ones, turning a space into '+' and turning the rest
 * into lower-case %xx. Decoding reverses this through one Decode routine, whose plusIsSpace flag
 * separates form text from request paths. Field parsing splits on '&', then on the first '=', and
 * decodes both sides as form text. BuildQuery joins encoded pairs, so its output parses back into
 * the same pairs.
 */
#include "host/url_encoding.h"

#include <cstdint>
#include <cstring>

namespace Korvane {

namespace {

bool Unreserved(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '*':
    case '\'':
    case '(':
    case ')': return true;
    default: return false;
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string UrlEncode(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (Unreserved(c)) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high four bits come first, then the low four: '/' (0x2f) becomes "%2f".
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

namespace {

std::string Decode(const char* text, size_t size, bool plusIsSpace)
{
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; i++) {
        char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < size && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Together with the loop's increment, this moves past the '%' and both digits.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string UrlDecode(const std::string& text) { return Decode(text.data(), text.size(), true); }

std::string UrlDecodePath(const std::string& text) { return Decode(text.data(), text.size(), false); }

size_t CountUrlEncodedFields(const std::string& text)
{
    size_t count = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        // Empty parts from "&&" or from a leading or trailing '&' are not counted, matching the
        // parser, which skips them: "a=1&&b" counts 2.
        if (end > start) count++;
        start = end + 1;
    }
    return count;
}

bool ParseUrlEncodedFields(const std::string& text, size_t most,
                           std::vector<std::pair<std::string, std::string>>* fields)
{
    // Counted first, so that a form of too many fields costs nothing more
    // and the rest are stored without growing the list twice.
    const size_t count = CountUrlEncodedFields(text);
    if (count > most) return false;
    fields->reserve(fields->size() + count);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            const char* part = text.data() + start;
            const size_t size = end - start;
            const char* equals = static_cast<const char*>(memchr(part, '=', size));
            // Only the first '=' splits: "a=b=c" gives name "a" and value "b=c", and a lone "a"
            // gives an empty value.
            const size_t nameSize = equals ? size_t(equals - part) : size;
            fields->emplace_back(Decode(part, nameSize, true),
                                 equals ? Decode(equals + 1, size - nameSize - 1, true) : std::string());
        }
        start = end + 1;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> ParseUrlEncodedFields(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> fields;
    // With SIZE_MAX as the limit the count check cannot fail, so the result is ignored.
    ParseUrlEncodedFields(text, SIZE_MAX, &fields);
    return fields;
}

std::string BuildQuery(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string query;
    for (const auto& field : fields) {
        if (!query.empty()) query += '&';
        query += UrlEncode(field.first);
        query += '=';
        query += UrlEncode(field.second);
    }
    return query;
}

}  // namespace Korvane
