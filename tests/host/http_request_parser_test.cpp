// The request parser: framing (length, chunks with extensions and trailers,
// pipelined requests), bounds, and the answers to malformed requests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/http_request_parser.h"
#include "host/multipart_form.h"

using namespace Korvane;
using State = HttpRequestParser::State;

namespace {

// The bounds are small so each refusal case can reach them with short input. A head over 256 bytes
// gives 431 or 414, a body over 16 bytes gives 413, and more than 4 fields gives 431, as Host plus
// A to E does.
HttpRequestLimits SmallLimits()
{
    HttpRequestLimits limits;
    limits.maxHeadBytes = 256;
    limits.maxBodyBytes = 16;
    limits.maxFields = 4;
    return limits;
}

// Feeds the bytes whole or one at a time; returns the bytes taken.
size_t FeedAll(HttpRequestParser& parser, const std::string& bytes, bool oneByOne)
{
    // Fed whole, the count is what the parser consumed in a single call. That call stops at the
    // end of one request even if more bytes follow.
    if (!oneByOne) return parser.Feed(bytes.data(), bytes.size());
    size_t taken = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        size_t n = parser.Feed(bytes.data() + i, 1);
        taken += n;
        // A zero return means the parser takes nothing more, because it is complete or failed. The
        // loop stops there, so a later byte is never counted as taken.
        if (!n) break;
    }
    return taken;
}

TEST(HttpRequestParserTest, FramesBodiesByLengthAndByChunks)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string body;
        bool keepAlive;
    };
    const Case cases[] = {
        {"no body", "GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n", "", true},
        {"bare line feeds", "GET / HTTP/1.1\nHost: x\n\n", "", true},
        {"empty lines before the request", "\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", "", true},
        {"length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "hello", true},
        {"equal lengths", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2, 2\r\n\r\nhi", "hi", true},
        {"chunks",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;ext=\"a\"\r\n!\r\n0\r\n\r\n",
         "hello!", true},
        {"chunks with trailers",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\na\r\n0123456789\r\n0\r\nChecksum: 1\r\nMore: "
         "2\r\n\r\n",
         "0123456789", true},
        {"HTTP/1.0 closes", "GET / HTTP/1.0\r\n\r\n", "", false},
        {"HTTP/1.0 kept alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", "", true},
        {"HTTP/1.1 closing", "GET / HTTP/1.1\r\nHost: x\r\nConnection: foo, close\r\n\r\n", "", false},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", "", false},
        {"chunk sizes with leading zeros",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n00000000000000000003\r\nabc\r\n"
         "0000000000000000000000000000000000000000\r\n\r\n",
         "abc", true},
        {"chunks with bare line feeds", "POST / HTTP/1.1\nHost: x\nTransfer-Encoding: chunked\n\n1\na\n0\n\n", "a",
         true},
    };
    for (const Case& c : cases) {
        // Each case is run both whole and byte by byte, so framing must not depend on where the
        // input is split. For example, a CRLF may fall across two Feed calls.
        for (bool oneByOne : {false, true}) {
            HttpRequestParser parser(SmallLimits());
            size_t taken = FeedAll(parser, c.bytes, oneByOne);
            ASSERT_EQ(State::kComplete, parser.GetState()) << c.name << ": " << parser.ErrorText();
            // Every byte must be consumed, the last CRLF or chunk terminator included. Otherwise a
            // pipelined request after it would start misaligned.
            EXPECT_EQ(c.bytes.size(), taken) << c.name;
            EXPECT_EQ(c.body, parser.Request().body) << c.name;
            // Under HTTP/1.1 keep-alive holds unless Connection lists close, even among other
            // tokens such as "foo, close". Under HTTP/1.0 it holds only when Connection says
            // Keep-Alive.
            EXPECT_EQ(c.keepAlive, parser.Request().keepAlive) << c.name;
        }
    }
}

TEST(HttpRequestParserTest, StopsAfterEachPipelinedRequest)
{
    std::string first = "GET /one HTTP/1.1\r\nHost: x\r\n\r\n";
    std::string second = "POST /two HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n";
    std::string third = "GET /three HTTP/1.1\r\nHost: x\r\n\r\n";
    std::string bytes = first + second + third;
    // The parser uses default limits, so the three requests are bounded only by those.
    HttpRequestParser parser;
    const char* targets[] = {"/one", "/two", "/three"};
    size_t at = 0;
    for (const char* target : targets) {
        // Reset comes before each request because a completed parser takes nothing more. It must
        // also clear the previous request's fields.
        parser.Reset();
        // The offset advances by what Feed took, so each call starts exactly at the next request.
        // Here that is 31 bytes for the first request, since Feed stops at each request's end.
        at += parser.Feed(bytes.data() + at, bytes.size() - at);
        ASSERT_EQ(State::kComplete, parser.GetState()) << target;
        EXPECT_EQ(target, parser.Request().target);
    }
    EXPECT_EQ(bytes.size(), at);
    // After the third request the method is GET again, not the POST of the second. This shows
    // Reset did not leave stale fields behind.
    EXPECT_EQ("GET", parser.Request().method);
}

TEST(HttpRequestParserTest, RefusesWhatBreaksARuleOrABound)
{
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"announced body too large", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n", 413},
        {"length beyond any size", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
        {"chunks too large together",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n9\r\n", 413},
        {"one chunk too large",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", 413},
        {"chunk size not hexadecimal", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunk longer than its size", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n",
         400},
        {"malformed trailer", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nno colon\r\n\r\n",
         400},
        {"length and chunks", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
         400},
        {"unknown coding", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
        {"chunks in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"different lengths", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"length not a number", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400},
        {"head too large", "GET / HTTP/1.1\r\nHost: x\r\nA: " + std::string(300, 'a') + "\r\n\r\n", 431},
        {"target too long", "GET /" + std::string(300, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"too many fields", "GET / HTTP/1.1\r\nHost: x\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", 431},
        {"folded field", "GET / HTTP/1.1\r\nHost: x\r\nA: 1\r\n  2\r\n\r\n", 400},
        {"blank before the colon", "GET / HTTP/1.1\r\nHost: x\r\nHost : x\r\n\r\n", 400},
        {"zero byte in a field", std::string("GET / HTTP/1.1\r\nHost: x\r\nA: 1\0 2\r\n\r\n", 37), 400},
        {"carriage return in a field", "GET / HTTP/1.1\r\nHost: x\r\nA: 1\r2\r\n\r\n", 400},
        {"newer protocol", "GET / HTTP/2.0\r\n\r\n", 505},
        {"no protocol", "GET /\r\n\r\n", 400},
        {"extra blank in the request line", "GET  / HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        // Line ends and Host as RFC 9112 has them: a peer in front that
        // reads the other way never sees other fields or another body.
        {"bare line feed inside a field", "GET / HTTP/1.1\r\nHost: x\r\nX: a\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"bare line feed ending the head", "GET / HTTP/1.1\r\nHost: x\r\n\n", 400},
        {"carriage return line end in a bare line feed head", "GET / HTTP/1.1\nHost: x\r\n\n", 400},
        {"bare carriage return inside a field", "GET / HTTP/1.1\r\nHost: x\r\nX: a\rTransfer-Encoding: chunked\r\n\r\n",
         400},
        {"bare line feed after a chunk size",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1\na\r\n0\r\n\r\n", 400},
        {"bare line feed in a trailer",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nA: 1\nB: 2\r\n\r\n", 400},
        {"obs-fold", "GET / HTTP/1.1\r\nHost: x\r\nX: a\r\n\tTransfer-Encoding: chunked\r\n\r\n", 400},
        {"obs-fold of the first field", "GET / HTTP/1.1\r\n Host: x\r\n\r\n", 400},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\nX: a\r\n\r\n", 400},
        {"two Host fields", "GET / HTTP/1.1\r\nHost: x\r\nhost: y\r\n\r\n", 400},
        {"two Host fields in HTTP/1.0", "GET / HTTP/1.0\r\nHost: x\r\nHost: y\r\n\r\n", 400},
        {"chunk size past the bound after leading zeros",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0000000000000000000011\r\n", 413},
        {"unknown expectation", "POST / HTTP/1.1\r\nHost: x\r\nExpect: 200-ok\r\nContent-Length: 1\r\n\r\n", 417},
    };
    // Only the status, state and text are checked, not the taken count. A failure may be detected
    // before all the bytes are offered.
    for (const Case& c : cases) {
        for (bool oneByOne : {false, true}) {
            HttpRequestParser parser(SmallLimits());
            // Feeding whole and byte by byte must give the same status. A bound such as 9 + 9 = 18
            // chunk bytes over 16 must be caught however the size line arrives.
            FeedAll(parser, c.bytes, oneByOne);
            EXPECT_EQ(State::kFailed, parser.GetState()) << c.name;
            EXPECT_EQ(c.status, parser.ErrorStatus()) << c.name;
            EXPECT_FALSE(parser.ErrorText().empty()) << c.name;
            // A failed parser refuses further input. The caller must answer with ErrorStatus and
            // not try to resume.
            EXPECT_EQ(0u, parser.Feed("x", 1)) << c.name;
        }
    }
}

TEST(HttpRequestParserTest, TellsWhenTheClientWaitsForContinue)
{
    HttpRequestParser parser(SmallLimits());
    std::string head = "POST / HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n";
    EXPECT_EQ(head.size(), parser.Feed(head.data(), head.size()));
    // After the head the state is kBody and HeadRead is true, while no body byte has arrived. This
    // is the point where a server can send 100 Continue before the body comes.
    EXPECT_EQ(State::kBody, parser.GetState());
    EXPECT_TRUE(parser.HeadRead());
    EXPECT_TRUE(parser.Request().expectsContinue);
    parser.Feed("abc", 3);
    EXPECT_EQ(State::kComplete, parser.GetState());
    EXPECT_EQ("abc", parser.Request().body);
}

TEST(HttpRequestParserTest, BodyStorageGrowsWithTheBytesThatArrive)
{
    // A head announcing nearly the largest body holds nothing for it until
    // bytes come, with a length or in chunks; what is held is told.
    HttpRequestLimits limits;
    // The bound is 8u << 20 = 8388608 bytes. The announced length is 8388607 and the chunk size
    // 7ffffe is 8388606, so both stay under the bound and neither case fails.
    limits.maxBodyBytes = 8u << 20;
    struct Case {
        const char* name;
        std::string head;
        std::string part;  // the first bytes of the body
        size_t bodySize;   // what the body then holds
    };
    const std::string length = std::to_string(limits.maxBodyBytes - 1);
    const Case cases[] = {
        {"length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n", std::string(1000, 'a'),
         1000},
        {"chunks", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
         "7ffffe\r\n" + std::string(1000, 'a'), 1000},
    };
    for (const Case& c : cases) {
        HttpRequestParser parser(limits);
        ASSERT_EQ(c.head.size(), parser.Feed(c.head.data(), c.head.size())) << c.name;
        ASSERT_EQ(State::kBody, parser.GetState()) << c.name;
        // Capacity under 64 shows no storage was reserved from the announced length. A head alone
        // cannot make the parser allocate megabytes.
        EXPECT_LT(parser.Request().body.capacity(), 64u) << c.name;
        // HeldBytes counts the retained head bytes here, since the body holds nothing yet.
        EXPECT_EQ(c.head.size(), parser.HeldBytes()) << c.name;
        ASSERT_EQ(c.part.size(), parser.Feed(c.part.data(), c.part.size())) << c.name;
        EXPECT_EQ(c.bodySize, parser.Request().body.size()) << c.name;
        EXPECT_LT(parser.Request().body.capacity(), 4096u) << c.name;
        // Held memory is at least head plus body. At most it is head plus 16 bytes of slack plus
        // the body's capacity.
        EXPECT_GE(parser.HeldBytes(), c.head.size() + c.bodySize) << c.name;
        EXPECT_LE(parser.HeldBytes(), c.head.size() + 16 + parser.Request().body.capacity()) << c.name;
        parser.Reset();
        // Reset releases everything the parser held, leaving 0 bytes.
        EXPECT_EQ(0u, parser.HeldBytes()) << c.name;
    }
    // Fed in small pieces, a body's storage stays within twice its bytes and
    // ends at its announced length.
    HttpRequestParser parser(limits);
    std::string head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n";
    parser.Feed(head.data(), head.size());
    const std::string piece(1000, 'b');
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(piece.size(), parser.Feed(piece.data(), piece.size()));
        const std::string& body = parser.Request().body;
        // After every 1000-byte piece the capacity is at most twice the size. Growth may never
        // jump past what has actually arrived.
        EXPECT_LE(body.capacity(), 2 * body.size()) << body.size();
    }
    ASSERT_EQ(State::kComplete, parser.GetState());
    // The last growth is capped at the announced length. Capacity ends at exactly 100000 rather
    // than a doubled size.
    EXPECT_EQ(100000u, parser.Request().body.capacity());
}

TEST(HttpRequestParserTest, DecodesTargetPaths)
{
    std::string decoded;
    // %20 decodes to a space and %2e to a dot. The plus sign is kept, and the trailing incomplete
    // %2 is kept literally.
    ASSERT_TRUE(DecodeTargetPath("/a%20b/%2e%2e/c+d%2", &decoded));
    EXPECT_EQ("/a b/../c+d%2", decoded);
    // An encoded zero byte makes decoding fail, even inside an otherwise valid path.
    EXPECT_FALSE(DecodeTargetPath("/a%00.mml", &decoded));
}

TEST(MultipartFormTest, ReadsFieldsInTheirOrderAndSkipsFiles)
{
    // The boundary is quoted because it contains a semicolon. The charset parameter before it must
    // not stop the boundary from being found.
    std::string type = "multipart/form-data; charset=utf-8; boundary=\"b;1\"";
    // The preamble before the first delimiter is ignored. The part with a filename is skipped. The
    // quoted name "a;b" keeps its semicolon, and the last part's inner CRLF stays in its value.
    std::string body =
        "preamble\r\n"
        "--b;1\r\nContent-Disposition: form-data; name=\"z\"\r\n\r\nlast name first\r\n"
        "--b;1\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nfile\r\n"
        "--b;1\r\nContent-Disposition: form-data; name=\"a;b\"\r\n\r\n\r\n"
        "--b;1\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\nline 1\r\nline 2\r\n"
        "--b;1--\r\n";
    ASSERT_TRUE(IsMultipartForm(type));
    std::vector<std::pair<std::string, std::string>> fields;
    ASSERT_EQ(FormSplit::kDone, ReadMultipartFormFields(type, body, &fields, SIZE_MAX));
    ASSERT_EQ(3u, fields.size());
    EXPECT_EQ("z", fields[0].first);
    EXPECT_EQ("last name first", fields[0].second);
    EXPECT_EQ("a;b", fields[1].first);
    // An empty value survives: the CRLF just before a delimiter belongs to the delimiter, not to
    // the value.
    EXPECT_EQ("", fields[1].second);
    EXPECT_EQ("line 1\r\nline 2", fields[2].second);
}

TEST(MultipartFormTest, RefusesMalformedBodies)
{
    const std::string type = "multipart/form-data; boundary=b";
    std::string part = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
    struct Case {
        const char* name;
        std::string type;
        std::string body;
    };
    const Case cases[] = {
        {"no boundary", "multipart/form-data", part + "--b--\r\n"},
        {"no delimiter", type, "just text"},
        {"no closing delimiter", type, part},
        {"part without an empty line", type, "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n--b--"},
        {"unterminated quote", "multipart/form-data; boundary=\"b", part + "--b--\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> fields;
        // Each malformed body is refused as a whole, not read in part, when the closing delimiter
        // or the blank line after a part's header is missing.
        EXPECT_EQ(FormSplit::kMalformed, ReadMultipartFormFields(c.type, c.body, &fields, SIZE_MAX)) << c.name;
    }
    std::string many;
    for (int i = 0; i < 5; i++) many += part;
    std::vector<std::pair<std::string, std::string>> fields;
    // Five parts are refused as malformed when the fifth argument is 4 and accepted when it is 5.
    // That argument bounds the parts a body may have.
    EXPECT_EQ(FormSplit::kMalformed, ReadMultipartFormFields(type, many + "--b--\r\n", &fields, SIZE_MAX, 4));
    EXPECT_EQ(FormSplit::kDone, ReadMultipartFormFields(type, many + "--b--\r\n", &fields, SIZE_MAX, 5));
    // Past the fields it may keep, the split stops at the first one too many.
    fields.clear();
    // With room for 3 fields, the split stops at the fourth with kTooMany. It keeps the first 3
    // rather than discarding them, and this result is distinct from kMalformed.
    EXPECT_EQ(FormSplit::kTooMany, ReadMultipartFormFields(type, many + "--b--\r\n", &fields, 3));
    EXPECT_EQ(3u, fields.size());
}

}  // namespace
