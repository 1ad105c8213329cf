// A JSON string literal for the manifests that the movie programs write for
// tests/player/check.mjs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32) {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A JSON list of string literals: ["a", "b"].
inline std::string JsonStringList(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++) out += (i ? ", " : "") + JsonString(items[i]);
    return out + "]";
}
