#include "host/host_text.h"

#include <cstdint>

#include "foundation/control_escape.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"

namespace Korvane {

std::u16string WideFromUtf8(const std::string& text)
{
    if (text.empty()) return std::u16string();
    // llStrDupWU8 stops at a zero byte; the host's texts hold none that matter.
    char16_t* wide = llStrDupWU8(text.c_str());
    if (!wide) return std::u16string();
    std::u16string result(wide);
    llMemFree(wide);
    return result;
}

std::string OneLineText(const std::string& text)
{
    // Plain printable ASCII, the common case, as it is.
    bool plain = true;
    for (char c : text) plain = plain && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
    if (plain) return text;
    // A terminal acts on the C1 controls as on ESC sequences (U+009B is its
    // CSI), so these are escaped too; the log itself keeps them, as a
    // template read byte by byte holds them for its Windows-1252 text.
    char16_t* escaped = llStrEscapeControlsDupW(WideFromUtf8(text).c_str(), true);
    std::string result = Utf8FromWide(escaped);
    llMemFree(escaped);
    return result;
}

std::string Utf8FromWide(const char16_t* text)
{
    if (!text || !*text) return std::string();
    char* bytes = llStrDupU8W(text);
    if (!bytes) return std::string();
    std::string result(bytes);
    llMemFree(bytes);
    return result;
}

std::string Utf8FromWide(const std::u16string& text) { return Utf8FromWide(text.c_str()); }

std::string AsciiLower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

bool AsciiEqualInsensitive(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

bool AsciiContainsInsensitive(const std::string& text, const std::string& pattern)
{
    return AsciiLower(text).find(AsciiLower(pattern)) != std::string::npos;
}

std::u16string WideLower(std::u16string text)
{
    for (char16_t& c : text) c = llCharLowerW(c);
    return text;
}

const char16_t* BoolText(bool value) { return value ? u"True" : u"False"; }

bool ConvertToInt32(const char16_t* text, int* value)
{
    if (!text) return false;
    auto blank = [](char16_t c) { return c == u' ' || (c >= 9 && c <= 13); };
    const char16_t* p = text;
    while (blank(*p)) p++;
    bool negative = false;
    if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
    if (*p < u'0' || *p > u'9') return false;
    int64_t magnitude = 0;
    while (*p >= u'0' && *p <= u'9') {
        magnitude = magnitude * 10 + (*p++ - u'0');
        if (magnitude > int64_t(2147483648LL)) return false;
    }
    while (blank(*p)) p++;
    if (*p) return false;
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX) return false;
    *value = int(signedValue);
    return true;
}

}  // namespace Korvane
