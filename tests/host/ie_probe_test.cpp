// Internet Explorer handling of the component: content-type probes, repeated
// requests without "*/*", the IE settings and the user-agent rule.
#include <gtest/gtest.h>

#include <memory>

#include "host_test_support.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// The agents kIE6 and kIE55 carry an "MSIE" token and kFirefox carries none; an avoid list with
// "msie 5" matches kIE55 but not kIE6.
constexpr const char* kIE6 = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
constexpr const char* kIE55 = "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)";
constexpr const char* kFirefox = "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0";

class IEProbeTest : public BinDirectoryTest {
protected:
    void SetUp() override
    {
        BinDirectoryTest::SetUp();
        context.SetPage("www.example.com", "80", "/page.aspx", "");
        context.request.physicalPath = site + "/page.aspx";
    }
    // These set the HTTP_USER_AGENT and HTTP_ACCEPT variables that the page's IE rules read; a
    // variable left unset counts as absent.
    void Agent(const char* agent) { context.request.SetVariable("HTTP_USER_AGENT", agent); }
    void Accept(const char* accept) { context.request.SetVariable("HTTP_ACCEPT", accept); }

    RecordingContext context;
};

// A "contype" probe with a forced family is answered while the page is built: the constructor
// throws ResponseEnd after writing the family's content type, a fixed Expires, no body and
// buffering off. Over HTTP/1.0 it also writes "Content-length: 0".
TEST_F(IEProbeTest, ProbeWithForcedFamilyIsAnsweredDuringConstruction)
{
    WriteSettings("System.IEOptimization=flash\n");
    Agent("contype");
    context.request.SetVariable("SERVER_PROTOCOL", "HTTP/1.0");
    // The scope is opened before the page is built, because the probe is answered inside the
    // constructor.
    HttpContextScope scope(&context);
    EXPECT_THROW(TestPage page, ResponseEnd);
    EXPECT_TRUE(context.response.ended);
    EXPECT_EQ("application/x-shockwave-flash", context.response.contentType);
    std::string value;
    ASSERT_TRUE(context.response.FindHeader("Expires", &value));
    EXPECT_EQ("Sat, 01 Jan 2000 01:01:01 GMT", value);
    ASSERT_TRUE(context.response.FindHeader("Content-length", &value));
    EXPECT_EQ("0", value);
    EXPECT_TRUE(context.response.body.empty());
    EXPECT_FALSE(context.response.buffer);
}

// "ConType" inside an IE agent still counts as a probe, so the token is matched regardless of
// case; with SERVER_PROTOCOL not set to HTTP/1.0, no Content-length header is written.
TEST_F(IEProbeTest, ProbeWithForcedPdfFamilyOverHttp11HasNoLength)
{
    WriteSettings("System.IEOptimization=pdf\n");
    Agent("Mozilla/4.0 (compatible; MSIE 6.0) ConType");
    HttpContextScope scope(&context);
    EXPECT_THROW(TestPage page, ResponseEnd);
    EXPECT_EQ("application/pdf", context.response.contentType);
    EXPECT_FALSE(context.response.FindHeader("Content-length", nullptr));
}

// With no family forced, construction returns normally and Generate answers the probe itself. It
// returns true without running the driver, since the run count is unchanged, writes text/html and
// an Expires header, leaves the body empty and does not end the response.
TEST_F(IEProbeTest, ProbeWithoutForcedFamilyGetsTheEmptyAnswerFromGenerate)
{
    Agent("contype");
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_TRUE(page.IsInternetExplorer());
    EXPECT_TRUE(page.IsIESkipRequest());
    int runs = FakeDriverRuns();
    EXPECT_TRUE(page.Generate(u"html"));
    EXPECT_EQ(runs, FakeDriverRuns());
    EXPECT_TRUE(page.IsIESkipped());
    EXPECT_EQ("text/html", context.response.contentType);
    EXPECT_TRUE(context.response.FindHeader("Expires", nullptr));
    EXPECT_TRUE(context.response.body.empty());
    EXPECT_FALSE(context.response.ended);
}

TEST_F(IEProbeTest, RepeatedGetWithoutAnyTypeIsNotGenerated)
{
    WriteSettings("System.IEOptimization=flash\n");
    Agent(kIE6);
    Accept("image/gif, image/jpeg");
    HttpContextScope scope(&context);
    TestPage page;
    int runs = FakeDriverRuns();
    EXPECT_TRUE(page.Generate());
    EXPECT_EQ(runs, FakeDriverRuns());
    EXPECT_EQ("application/x-shockwave-flash", context.response.contentType);
    EXPECT_TRUE(context.response.body.empty());
    EXPECT_TRUE(page.IsIESkipped());
}

// One row of the skip rule: a method, an agent and an Accept list (null leaves the variable
// unset), the settings text, and the expected IsInternetExplorer and IsIESkipRequest results.
struct SkipCase {
    const char* name;
    const char* method;
    const char* agent;   // null: absent
    const char* accept;  // null: absent
    const char* settings;
    bool isIE;
    bool skip;
};

class IESkipRuleTest : public IEProbeTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(IESkipRuleTest, Decides)
{
    const SkipCase& c = GetParam();
    WriteSettings(c.settings);
    context.request.method = c.method;
    if (c.agent) Agent(c.agent);
    if (c.accept) Accept(c.accept);
    HttpContextScope scope(&context);
    TestPage page;
    EXPECT_EQ(c.isIE, page.IsInternetExplorer());
    EXPECT_EQ(c.skip, page.IsIESkipRequest());
}

INSTANTIATE_TEST_SUITE_P(Requests, IESkipRuleTest,
                         ::testing::Values(SkipCase{"AcceptWithoutStar", "GET", kIE6, "image/gif", "", true, true},
                                           SkipCase{"AcceptWithStar", "GET", kIE6, "image/gif, */*", "", true, false},
                                           SkipCase{"NoAccept", "GET", kIE6, nullptr, "", true, false},
                                           SkipCase{"PostIsNeverSkipped", "POST", kIE6, "image/gif", "", true, false},
                                           SkipCase{"NotIE", "GET", kFirefox, "image/gif", "", false, false},
                                           SkipCase{"NoAgent", "GET", nullptr, "image/gif", "", false, false},
                                           SkipCase{"OptimizationOff", "GET", kIE6, "image/gif",
                                                    "System.IEOptimization=no\n", false, false},
                                           SkipCase{"OptimizationOffStopsProbes", "GET", "contype", nullptr,
                                                    "System.IEOptimization=0\n", false, false},
                                           SkipCase{"OptimizationOnWithoutFamily", "GET", kIE6, "image/gif",
                                                    "System.IEOptimization=yes\n", true, true},
                                           SkipCase{"AvoidedVersion", "GET", kIE55, "image/gif",
                                                    "System.IEOptimizationAvoid=msie 5|opera\n", false, false},
                                           SkipCase{"OtherVersionNotAvoided", "GET", kIE6, "image/gif",
                                                    "System.IEOptimizationAvoid=msie 5|opera\n", true, true}),
                         [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

// Per the table, no setting gives FAMILY_OTHER, an empty value gives FAMILY_FLASH, and an unknown
// word such as "true" gives FAMILY_OTHER; Restart runs after each settings write, before the page
// is built.
TEST_F(IEProbeTest, SettingsChooseTheForcedFamily)
{
    struct {
        const char* settings;
        int family;
    } cases[] = {
        {"", FAMILY_OTHER},
        {"System.IEOptimization=flash\n", FAMILY_FLASH},
        {"System.IEOptimization=html\n", FAMILY_HTML},
        {"System.IEOptimization=\n", FAMILY_FLASH},
        {"System.IEOptimization=true\n", FAMILY_OTHER},
    };
    for (const auto& c : cases) {
        WriteSettings(c.settings);
        Restart();
        Agent(kIE6);
        HttpContextScope scope(&context);
        TestPage page;
        EXPECT_EQ(c.family, page.ForcedFamily()) << c.settings;
    }
}

// IsIE returns 1 for an "MSIE" token in any case unless a non-empty avoid entry matches, also
// regardless of case ("OPERA" drops "Opera/9"). A null or empty list, or one of empty entries such
// as "||", drops nothing.
TEST(IsIETest, UserAgentRule)
{
    struct {
        const char16_t* agent;
        const char16_t* avoid;
        int expected;
    } cases[] = {
        {u"Mozilla/4.0 (compatible; MSIE 6.0)", nullptr, 1},
        {u"Mozilla/4.0 (compatible; msie 6.0)", u"", 1},
        {u"Mozilla/5.0 Firefox", nullptr, 0},
        {u"Mozilla/4.0 (compatible; MSIE 5.5)", u"msie 5|opera", 0},
        {u"Opera/9 (compatible; MSIE 6.0)", u"msie 5|OPERA", 0},
        {u"Mozilla/4.0 (compatible; MSIE 6.0)", u"msie 5|opera", 1},
        {u"Mozilla/4.0 (compatible; MSIE 6.0)", u"||", 1},
    };
    for (const auto& c : cases) {
        // The agent is streamed as a narrow string so that a failing case names it.
        EXPECT_EQ(c.expected, TestPage::IsIE(c.agent, c.avoid)) << Narrow(c.agent);
    }
}

}  // namespace
