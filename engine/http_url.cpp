// URLs of the HTTP client: splitting into host, port and request target,
// encoding the target for the request line, following redirects, and the
// request text itself.
#include <cstring>

#include "engine/http_client.h"
#include "foundation/string_functions.h"

namespace {

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool IsHexChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A host name of letters, digits, '-', '.' and '_', or an IPv6 literal in
// brackets: nothing of it can end or change the request's lines.
bool IsHostText(const char* host, size_t n)
{
    if (n == 0) return false;
    if (host[0] == '[') {
        if (n < 3 || host[n - 1] != ']') return false;
        for (size_t i = 1; i + 1 < n; i++)
            if (!IsHexChar(host[i]) && host[i] != ':' && host[i] != '.') return false;
        return true;
    }
    for (size_t i = 0; i < n; i++)
        if (!IsHostChar(host[i])) return false;
    return true;
}

// The path as the request line carries it: blanks become '+', control
// characters and bytes above 0x7E become %XX; nothing is cut.
std::string EncodePath(const char* path, size_t n)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(n + 8);
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == ' ') {
            out += '+';
        } else if (c < 0x20 || c > 0x7e) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// Host and port of an authority ("host", "host:81", "[::1]:81") into the
// target. 1, or HTTP_ERROR_URL.
int SplitAuthority(const char* text, size_t n, HTTPTarget* target)
{
    // User names and passwords are not sent; such a URL names another host
    // than the one it seems to name when read as host and port.
    if (std::memchr(text, '@', n)) return HTTP_ERROR_URL;
    size_t hostEnd = n;
    const char* colon = nullptr;
    if (n > 0 && text[0] == '[') {
        const char* close = static_cast<const char*>(std::memchr(text, ']', n));
        if (!close) return HTTP_ERROR_URL;
        hostEnd = size_t(close - text) + 1;
        if (hostEnd < n) {
            if (text[hostEnd] != ':') return HTTP_ERROR_URL;
            colon = text + hostEnd;
        }
    } else {
        colon = static_cast<const char*>(std::memchr(text, ':', n));
        if (colon) hostEnd = size_t(colon - text);
    }
    if (hostEnd >= size_t(HTTPTarget::kHostBytes) || !IsHostText(text, hostEnd)) return HTTP_ERROR_URL;
    int port = HTTPClientClass::kDefaultPort;
    if (colon) {
        // No digits, or 0, keep the default port.
        long value = 0;
        for (const char* p = colon + 1; p < text + n; p++) {
            if (*p < '0' || *p > '9') return HTTP_ERROR_URL;
            value = value * 10 + (*p - '0');
            if (value > 65535) return HTTP_ERROR_URL;
        }
        if (value > 0) port = int(value);
    }
    std::memcpy(target->host, text, hostEnd);
    target->host[hostEnd] = 0;
    target->port = port;
    return 1;
}

// The path from its first character (a '/' or '?'), without the fragment.
int SetPath(const char* path, HTTPTarget* target)
{
    size_t n = std::strcspn(path, "#");
    if (n >= size_t(HTTPTarget::kPathBytes)) return HTTP_ERROR_URL;
    if (n == 0) {
        target->path = "/";
    } else if (path[0] == '?') {
        target->path = "/" + EncodePath(path, n);
    } else {
        target->path = EncodePath(path, n);
    }
    return 1;
}

// Splits the part after the scheme: the authority ends at the first '/',
// '?' or '#'.
int SplitAfterScheme(const char* rest, HTTPTarget* target)
{
    size_t authority = std::strcspn(rest, "/?#");
    HTTPTarget split;
    int result = SplitAuthority(rest, authority, &split);
    if (result != 1) return result;
    result = SetPath(rest + authority, &split);
    if (result != 1) return result;
    *target = split;
    return 1;
}

}  // namespace

int HTTPClientClass::SplitURL(const char* url, HTTPTarget* target)
{
    if (!url || !target) return HTTP_ERROR_URL;
    if (llStrCmpPrefixInsensitiveA(url, "https://") || llStrCmpPrefixInsensitiveA(url, "ftp://")) return HTTP_ERROR_URL;
    const char* rest = llStrCmpPrefixInsensitiveA(url, "http://") ? url + 7 : url;
    return SplitAfterScheme(rest, target);
}

int HTTPClientClass::FollowLocation(const char* location, HTTPTarget* target)
{
    if (!location || !*location) return HTTP_ERROR_URL;
    if (llStrCmpPrefixInsensitiveA(location, "http://")) return SplitAfterScheme(location + 7, target);
    if (location[0] == '/' && location[1] == '/') return SplitAfterScheme(location + 2, target);
    // Any other scheme cannot be followed.
    for (const char* p = location; *p && *p != '/' && *p != '?' && *p != '#'; p++)
        if (*p == ':') return HTTP_ERROR_URL;
    HTTPTarget next = *target;
    int result;
    if (location[0] == '/') {
        result = SetPath(location, &next);
    } else if (location[0] == '?' || location[0] == '#') {
        // A query alone is that of the current path; a fragment alone
        // names the current path as it is.
        size_t n = std::strcspn(location, "#");
        if (n >= size_t(HTTPTarget::kPathBytes)) return HTTP_ERROR_URL;
        if (n) next.path = target->path.substr(0, target->path.find('?')) + EncodePath(location, n);
        result = 1;
    } else {
        // Relative to the folder of the current path (its query dropped);
        // the current path is encoded already, the new part is not.
        std::string base = target->path.substr(0, target->path.find('?'));
        base = base.substr(0, base.rfind('/') + 1);
        size_t n = std::strcspn(location, "#");
        if (n >= size_t(HTTPTarget::kPathBytes)) return HTTP_ERROR_URL;
        next.path = base + EncodePath(location, n);
        result = 1;
    }
    if (result != 1) return result;
    *target = next;
    return 1;
}

std::string HTTPClientClass::RequestText(const HTTPTarget& target, const char* cookie)
{
    std::string text = "GET " + target.path + " HTTP/1.0\r\nHost: " + target.host;
    if (target.port != kDefaultPort) text += ":" + std::to_string(target.port);
    text += "\r\nAccept: */*\r\nUser-Agent: ";
    text += kUserAgent;
    text += "\r\n";
    if (cookie) {
        text += "Cookie: ";
        text += cookie;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}
