// The component's HTTPGet and HTTPGetArray against a local test server, the
// session's downloads removed also when the page ends early, and the
// information and font-list pages as the component returns them.
#include <gtest/gtest.h>

#include "korvane/korvane.h"
#include "host_test_support.h"
#include "tests/engine/loopback_server.h"
#include "tests/engine/own_temporary_folder.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// Adds nothing to PageRequestTest; the early-end test below relies on the fixture's request
// context, whose response it ends.
class ComponentHTTP : public PageRequestTest {};

TEST_F(ComponentHTTP, BodyAsTextAndAsBytes)
{
    // The length of 15 keeps the embedded NUL but stops before the final '!'. The body therefore
    // holds two UTF-8 bytes, then DEL and 0x80, among plain text, and the 15-character expectation
    // below makes the same cut.
    const std::string body = std::string("plain \xc3\xa9\x7f\x80 end\0!", 15);
    LoopbackServer server([&](LoopbackConnection& c) {
        // Only a request line that starts with GET /body gets the body; any other path is answered
        // with 404, which the /missing fetch below relies on.
        c.Send(c.request.find("GET /body") == 0 ? HttpAnswer(body) : HttpAnswer("", "404 Not Found"));
    });
    TestPage page;
    // ASCII: every byte above 0x7F becomes '?'.
    EXPECT_EQ(page.HTTPGet(server.Url("/body")), std::u16string(u"plain ??\x7f? end\0!", 15));
    const std::vector<uint8_t> bytes = page.HTTPGetArray(server.Url("/body"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), body);
    EXPECT_EQ(server.Connections(), 1u);

    // Failures are empty results, never exceptions; the log says why.
    EXPECT_EQ(page.HTTPGet(server.Url("/missing")), u"");
    EXPECT_NE(Narrow(page.LastErrorText()).find("status 404"), std::string::npos);
    EXPECT_TRUE(page.HTTPGetArray(u"ftp://127.0.0.1/x").empty());
    EXPECT_EQ(page.HTTPGet(u"Http://127.0.0.1/x"), u"");
    EXPECT_EQ(Narrow(page.LastErrorText()), "HTTPGet needs a URL that starts with http://");
}

TEST_F(ComponentHTTP, DownloadsGoWhenThePageEndsEarly)
{
    OwnTemporaryFolder temporary;
    LoopbackServer server([](LoopbackConnection& c) { c.Send(HttpAnswer("data")); });
    bool ended = false;
    try {
        TestPage page;
        EXPECT_EQ(page.HTTPGet(server.Url("/a")), u"data");
        EXPECT_EQ(temporary.Files().size(), 1u);
        // End throws ResponseEnd, which unwinds out of the try and destroys the page before the
        // folder is checked again.
        context.response.End();
    } catch (const ResponseEnd&) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(temporary.Files().empty());
}

TEST_F(ComponentHTTP, InformationPages)
{
    TestPage page;
    const std::u16string engineInfo = page.Engine()->Info();
    const std::u16string info = page.Info();
    EXPECT_EQ(info, u"Version: 1.0.500<br/>\n<br/>\n<br/>\n" + engineInfo);
    EXPECT_NE(info.find(u"<br/>\nBase Directory: "), std::u16string::npos);
    EXPECT_NE(Narrow(info).find("Binary Directory: " + bin), std::string::npos) << Narrow(info);
    EXPECT_EQ(page.FontList(), std::u16string(page.Engine()->ListFonts()));
    EXPECT_NE(page.FontList().find(u"No fonts cached.<br/>\n"), std::u16string::npos);
    page.Dispose();
    // After Dispose the component has no engine, so Info keeps only its own version header and
    // FontList gives an empty string.
    EXPECT_EQ(page.Info(), u"Version: 1.0.500<br/>\n<br/>\n<br/>\n");
    EXPECT_EQ(page.FontList(), u"");
}

}  // namespace
