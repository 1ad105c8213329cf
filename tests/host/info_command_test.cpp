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

class InfoCommandTest : public BinDirectoryTest {};

TEST_F(InfoCommandTest, PrintsThePagesOfTheBinDirectory)
{
    char folder[PATH_MAX];
    ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
    std::ostringstream out, err;
    ASSERT_EQ(InfoCommand({"--bin", bin}, out, err), kExitOk) << err.str();
    const std::string page = out.str();
    EXPECT_EQ(page.rfind("Version: 1.0.500<br/>\n<br/>\n<br/>\n<br/>\nBase Directory: " + std::string(folder) +
                             "/<br/>\nBinary Directory: " + bin + "/<br/>\n",
                         0),
              0u)
        << page;
    EXPECT_NE(page.find("Cache Directory Location: " + bin + "/cache/<br/>\n"), std::string::npos) << page;
    EXPECT_NE(page.find("System.Version = 7.0.500<br/>\n"), std::string::npos);
    EXPECT_NE(page.find("Media.Script = /info<br/>\n"), std::string::npos);
    EXPECT_NE(page.find("No fonts cached.<br/>\n"), std::string::npos);

    std::ostringstream fonts;
    ASSERT_EQ(InfoCommand({"--fonts"}, fonts, err), kExitOk);
    EXPECT_EQ(fonts.str().rfind("Cached Fonts (FontStore id=", 0), 0u) << fonts.str();
    EXPECT_EQ(fonts.str().find("Base Directory"), std::string::npos);
}

TEST_F(InfoCommandTest, BadArgumentsExitWithUsage)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--bin"}, {"--font"}, {"extra"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(InfoCommand(args, out, err), kExitUsage);
        EXPECT_NE(err.str().find("usage: korvanix info [--fonts] [--bin DIR]"), std::string::npos);
        EXPECT_TRUE(out.str().empty());
    }
}

}  // namespace
