// `korvanix info`: the information and font-list pages of a bin directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "host/cli_main.h"
#include "host_test_support.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// Adds nothing to BinDirectoryTest; the tests use its bin and site folders and its WriteSettings
// and Restart helpers.
class InfoCommandTest : public BinDirectoryTest {};

TEST_F(InfoCommandTest, PrintsThePagesOfTheBinDirectory)
{
    // The Base Directory line must show the process's working directory, so the expected value is
    // read here rather than taken from the fixture.
    char folder[PATH_MAX];
    ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
    std::ostringstream out, err;
    ASSERT_EQ(InfoCommand({"--bin", bin}, out, err), kExitOk) << err.str();
    const std::string page = out.str();
    // Calling rfind with start 0 tests for a prefix: the page must open with the version, three
    // empty breaks, then the base and binary directories, each ending in a slash.
    EXPECT_EQ(page.rfind("Version: 1.0.500<br/>\n<br/>\n<br/>\n<br/>\nBase Directory: " + std::string(folder) +
                             "/<br/>\nBinary Directory: " + bin + "/<br/>\n",
                         0),
              0u)
        << page;
    EXPECT_NE(page.find("Cache Directory Location: " + bin + "/cache/<br/>\n"), std::string::npos) << page;
    EXPECT_NE(page.find("System.Version = 7.0.500<br/>\n"), std::string::npos);
    EXPECT_NE(page.find("Media.Script = /info<br/>\n"), std::string::npos);
    // A fresh bin directory has no cached fonts.
    EXPECT_NE(page.find("No fonts cached.<br/>\n"), std::string::npos);

    std::ostringstream fonts;
    // With --fonts and no --bin, only the font list is printed: it starts with its header, and the
    // information page's Base Directory line is absent.
    ASSERT_EQ(InfoCommand({"--fonts"}, fonts, err), kExitOk);
    EXPECT_EQ(fonts.str().rfind("Cached Fonts (FontStore id=", 0), 0u) << fonts.str();
    EXPECT_EQ(fonts.str().find("Base Directory"), std::string::npos);
}

// The stage lines show what a movie of the page gets when neither the page
// nor its template sets them: the defaults a generation fills, some of them
// from the settings file.
TEST_F(InfoCommandTest, TheStageLinesShowWhatAMovieGets)
{
    // The first pass checks the defaults with no settings file; the second writes settings and
    // restarts so they are read, and protect 2.5 shows as 2.
    for (const bool set : {false, true}) {
        if (set) {
            WriteSettings("system.debug=1\nsystem.protect=2.5\nsystem.flash.codepage=sjis\n");
            Restart();
        }
        std::ostringstream out, err;
        ASSERT_EQ(InfoCommand({"--bin", bin}, out, err), kExitOk) << err.str();
        const std::string page = out.str();
        const std::string wanted = std::string(" Media Settings:<br>\n") +
                                   "Media.Width = 3520<br/>\n"
                                   "Media.Height = 4160<br/>\n"
                                   "Media.FrameRate = 12<br/>\n"
                                   "Media.Color = #ffffff<br/>\n"
                                   "Media.Flash.Version = 4<br/>\n"
                                   "Media.Flash.CodePage = " +
                                   (set ? "sjis" : "ansi") + "<br/>\nMedia.Debug = " + (set ? "1" : "0") +
                                   "<br/>\nMedia.Protect = " + (set ? "2" : "0") + "<br/>\nMedia.Script = /info<br/>\n";
        // The whole block must appear unbroken and in this order.
        EXPECT_NE(page.find(wanted), std::string::npos) << page;
    }
}

TEST_F(InfoCommandTest, BadArgumentsExitWithOneLineAndThePointerToTheUsage)
{
    // The last case shows that --bin is still checked when --fonts is given.
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--bin"}, "--bin needs a directory"},
        {{"--font"}, "unknown option --font"},
        {{"extra"}, "unexpected argument extra"},
        {{"--fonts", "--bin", site + "/none"}, "--bin " + site + "/none is no folder"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(InfoCommand(c.args, out, err), kExitUsage);
        // Each problem is one line, followed by the pointer to the usage text, and standard output
        // stays empty.
        EXPECT_EQ(err.str(), "korvanix info: " + c.problem + "\nsee `korvanix info --help`\n");
        EXPECT_TRUE(out.str().empty());
    }
}

}  // namespace
