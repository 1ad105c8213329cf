#include "host/url_encoding.h"

namespace Korvane {

namespace {

bool Unreserved(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '-': case '_': case '.': case '!': case '*': case '\'': case '(': case ')':
        return true;
    default:
        return false;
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
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

namespace {

std::string Decode(const std::string& text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string UrlDecode(const std::string& text) { return Decode(text, true); }

std::string UrlDecodePath(const std::string& text) { return Decode(text, false); }

std::vector<std::pair<std::string, std::string>> ParseUrlEncodedFields(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty()) {
            size_t equals = part.find('=');
            if (equals == std::string::npos) {
                fields.emplace_back(UrlDecode(part), std::string());
            } else {
                fields.emplace_back(UrlDecode(part.substr(0, equals)),
                                    UrlDecode(part.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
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
