/*
 * Decides the status, byte span and headers of a file answer from the request's method and fields.
 * PlanFileAnswer adds the common headers first, then tests If-None-Match or, lacking it,
 * If-Modified-Since for a 304. For a GET only, it then reads Range, checks If-Range and lets
 * ParseRange choose 206, 416 or the whole file. FileEntityTag makes the one tag text that both
 * ListNamesTag and If-Range compare against.
 */
#include "host/file_answer.h"

#include <cstdio>

#include "host/host_text.h"
#include "host/http_date.h"
#include "host/stored_request.h"

namespace Korvane {

namespace {

constexpr uint64_t kHuge = ~uint64_t(0);

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The digits from *at on as a number (saturated); false without a digit.
bool Number(const std::string& text, size_t* at, uint64_t* value)
{
    size_t start = *at;
    uint64_t number = 0;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
        uint64_t digit = uint64_t(text[*at] - '0');
        // Saturates instead of wrapping: once number*10+digit would pass the largest uint64_t, the
        // value sticks at kHuge. A twenty-five-digit range start therefore still reads as huge,
        // and ParseRange answers it as starting past the end.
        number = number > (kHuge - digit) / 10 ? kHuge : number * 10 + digit;
        (*at)++;
    }
    *value = number;
    return *at > start;
}

// Does the list of If-None-Match name the tag (weakly compared)?
bool ListNamesTag(const std::string& list, const std::string& tag)
{
    if (Trimmed(list) == "*") return true;
    size_t at = 0;
    while (at < list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        std::string item = Trimmed(list.substr(at, comma - at));
        // Dropping a "W/" prefix makes the comparison weak, so W/"x" matches the tag "x". Items
        // keep their quotes, as the tag does.
        if (item.compare(0, 2, "W/") == 0) item.erase(0, 2);
        if (item == tag) return true;
        at = comma + 1;
    }
    return false;
}

enum class RangeKind { kNone, kOne, kUnsatisfiable };

// The one range of "bytes=..." within a file of the size; kNone for what is
// answered with the whole file.
RangeKind ParseRange(const std::string& field, uint64_t size, uint64_t* first, uint64_t* end)
{
    std::string value = Trimmed(field);
    size_t equals = value.find('=');
    if (equals == std::string::npos || !AsciiEqualInsensitive(Trimmed(value.substr(0, equals)), "bytes"))
        return RangeKind::kNone;
    std::string spec = Trimmed(value.substr(equals + 1));
    if (spec.find(',') != std::string::npos || size == 0) return RangeKind::kNone;
    size_t at = 0;
    uint64_t a = 0, b = 0;
    if (!spec.empty() && spec[0] == '-') {
        at = 1;
        if (!Number(spec, &at, &b) || at != spec.size()) return RangeKind::kNone;
        // A suffix of n bytes is the last n: for size 1000, "-500" gives [500, 1000) and "-5000"
        // gives the whole file as [0, 1000).
        if (b == 0) return RangeKind::kUnsatisfiable;
        *first = b >= size ? 0 : size - b;
        *end = size;
        return RangeKind::kOne;
    }
    if (!Number(spec, &at, &a) || at >= spec.size() || spec[at] != '-') return RangeKind::kNone;
    at++;
    bool open = at == spec.size();
    // An end before the start, as in "10-5", or text after the end number makes the range
    // malformed (kNone), not unsatisfiable.
    if (!open && (!Number(spec, &at, &b) || at != spec.size() || b < a)) return RangeKind::kNone;
    // Only a start at or past the end gives 416. An end past the file is clipped, so on size 50
    // "0-99" gives [0, 50).
    if (a >= size) return RangeKind::kUnsatisfiable;
    *first = a;
    *end = open || b >= size - 1 ? size : b + 1;
    return RangeKind::kOne;
}

}  // namespace

std::string FileEntityTag(const FileFacts& file)
{
    char tag[64];
    // Size, seconds and nanoseconds in hex inside quotes; e.g. size 4096, seconds 0x5f000000 and
    // nanoseconds 0 give "1000-5f000000-0" in quotes.
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%lx\"", (unsigned long long)file.size,
                  (unsigned long long)file.modifiedSeconds, (unsigned long)file.modifiedNanoseconds);
    return tag;
}

FileAnswerPlan PlanFileAnswer(const std::string& method,
                              const std::vector<std::pair<std::string, std::string>>& requestHeaders,
                              const std::vector<std::pair<std::string, std::string>>& pageHeaders,
                              const FileFacts& file, int64_t now)
{
    FileAnswerPlan plan;
    // Until a condition or a range says otherwise, the whole file is sent with status 200.
    plan.end = file.size;
    const std::string tag = FileEntityTag(file);
    const std::string modified = HttpDateText(file.modifiedSeconds);
    auto& headers = plan.headers;
    headers.emplace_back("Date", HttpDateText(now));
    headers.emplace_back("Last-Modified", modified);
    headers.emplace_back("ETag", tag);
    bool pageSaysLife = false;
    for (const auto& header : pageHeaders)
        pageSaysLife |=
            AsciiEqualInsensitive(header.first, "Cache-Control") || AsciiEqualInsensitive(header.first, "Expires");
    if (file.maxAgeSeconds >= 0 && !pageSaysLife) {
        headers.emplace_back("Cache-Control", "max-age=" + std::to_string(file.maxAgeSeconds));
        headers.emplace_back("Expires", HttpDateText(now + file.maxAgeSeconds));
    }
    const bool get = method == "GET";
    if (!get && method != "HEAD") {
        // A POST to a file gets the file, without conditions or ranges.
        return plan;
    }

    std::string field;
    bool unchanged = false;
    // If-None-Match, when present, decides alone: If-Modified-Since is then not looked at, even
    // when the tag differs.
    if (FirstHeader(requestHeaders, "If-None-Match", &field)) {
        unchanged = ListNamesTag(field, tag);
    } else if (FirstHeader(requestHeaders, "If-Modified-Since", &field)) {
        int64_t since = 0;
        // A date still to come is no date a cache got from here: ignored.
        unchanged = ParseHttpDate(Trimmed(field), &since) && since <= now && file.modifiedSeconds <= since;
    }
    if (unchanged) {
        plan.status = 304;
        plan.body = false;
        plan.end = 0;
        return plan;
    }
    // Accept-Ranges goes on 200, 206 and 416 answers but never on a 304.
    headers.emplace_back("Accept-Ranges", "bytes");
    if (!get) {
        plan.body = false;
        return plan;
    }
    if (!FirstHeader(requestHeaders, "Range", &field)) return plan;
    std::string condition;
    if (FirstHeader(requestHeaders, "If-Range", &condition)) {
        condition = Trimmed(condition);
        int64_t date = 0;
        // Read as (empty or quoted) ? tag : date. A quoted value must equal the strong tag
        // exactly, and an empty value never holds. A W/ tag, which does not start with a quote, is
        // parsed as a date and fails. Any other value must be a date equal to the modification
        // second.
        bool holds = condition.empty() || condition[0] == '"'
                         ? condition == tag
                         : ParseHttpDate(condition, &date) && date == file.modifiedSeconds;
        if (!holds) return plan;
    }
    uint64_t first = 0, end = 0;
    switch (ParseRange(field, file.size, &first, &end)) {
    case RangeKind::kNone: return plan;
    case RangeKind::kUnsatisfiable:
        plan.status = 416;
        plan.body = false;
        plan.end = 0;
        headers.emplace_back("Content-Range", "bytes */" + std::to_string(file.size));
        return plan;
    case RangeKind::kOne:
        plan.status = 206;
        plan.first = first;
        plan.end = end;
        // Content-Range names the last byte, not the end: [500, 1000) of 1000 bytes reads "bytes
        // 500-999/1000".
        headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(end - 1) + "/" +
                                                  std::to_string(file.size));
        return plan;
    }
    return plan;
}

}  // namespace Korvane
