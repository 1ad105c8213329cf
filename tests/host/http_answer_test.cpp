/*
 * Checks that each answer HttpAnswerBytes or HttpTextAnswerBytes builds has exactly one Date field
 * that ParseHttpDate accepts. A Date the page set is kept, whatever its letter case, and otherwise
 * the time now is added.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/http_answer.h"
#include "host/http_date.h"

using namespace Korvane;

namespace {

// The Date fields of a head, in order.
std::vector<std::string> DatesOf(const std::string& bytes)
{
    std::vector<std::string> dates;
    // The head is cut just after the CRLF that ends its last field, so every value, the last one
    // included, ends at a CRLF.
    const std::string head = bytes.substr(0, bytes.find("\r\n\r\n") + 2);
    std::string lowered = head;
    for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Searching a lowered copy matches any letter case, while values are taken from the original.
    // The leading CRLF keeps the status line from matching, and the 8 skips "\r\ndate: ".
    for (size_t at = lowered.find("\r\ndate: "); at != std::string::npos; at = lowered.find("\r\ndate: ", at + 2)) {
        const size_t start = at + 8;
        dates.push_back(head.substr(start, head.find("\r\n", start) - start));
    }
    return dates;
}

TEST(HttpAnswerTest, EveryAnswerIsDatedOnce)
{
    const std::string body = "movie";
    const std::string own = "Sat, 01 Jan 2000 01:01:01 GMT";
    const struct {
        const char* name;
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        bool withBody;
        std::string wanted;  // the Date kept, or "" for the time now
    } cases[] = {
        {"a page's movie", 200, {{"Expires", own}}, true, ""},
        {"a page's movie to HEAD", 200, {}, false, ""},
        {"a page's error", 500, {}, true, ""},
        {"a redirection", 301, {{"Location", "/sub/"}}, true, ""},
        {"a page that dates its answer", 200, {{"date", own}}, true, own},
        {"a not-modified answer", 304, {{"Date", own}}, false, own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer answer;
        answer.status = c.status;
        answer.headers = c.headers;
        answer.body = &body;
        // No body is sent for HEAD or 304. Closing and HTTP/1.0 keep-alive are both off.
        const std::vector<std::string> dates = DatesOf(HttpAnswerBytes(answer, c.withBody, false, false));
        ASSERT_EQ(dates.size(), 1u);
        if (!c.wanted.empty()) {
            EXPECT_EQ(dates[0], c.wanted);
        }
        int64_t seconds = 0;
        // A Date of the time now is checked only for being parseable.
        EXPECT_TRUE(ParseHttpDate(dates[0], &seconds)) << dates[0];
    }
    // The connection's own refusals too.
    EXPECT_EQ(DatesOf(HttpTextAnswerBytes(408, "Request timeout\n")).size(), 1u);
}

}  // namespace
