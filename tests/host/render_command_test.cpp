#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/cli_main.h"
#include "host_test_support.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class RenderCommandTest : public BinDirectoryTest {};

TEST_F(RenderCommandTest, BadArgumentsExitWithUsage)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"-o"}, {"a.mml", "-D", "novalue"}, {"a.mml", "--nothing"}, {"a.mml", "b.mml"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(kExitUsage, RenderCommand(args, out, err));
        EXPECT_NE(std::string::npos, err.str().find("usage: korvanix render"));
    }
}

TEST_F(RenderCommandTest, MissingTemplateFails)
{
    std::ostringstream out, err;
    EXPECT_EQ(kExitFailed, RenderCommand({site + "/missing.mml", "--bin", bin}, out, err));
    EXPECT_NE(std::string::npos, err.str().find("missing.mml"));
}

TEST_F(RenderCommandTest, RendersATemplateWithVariables)
{
    std::ofstream(site + "/movie.mml") << "<Media width=\"{w}\" height=\"50\">\n<Frame/>\n</Media>\n";
    std::ostringstream out, err;
    std::string movie = site + "/movie.swf";
    int code = RenderCommand({site + "/movie.mml", "-o", movie, "-D", "w=80", "--family", "swf"}, out, err);
    ASSERT_EQ(kExitOk, code) << err.str();
    std::ifstream in(movie, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0u, bytes.find("FWS")) << bytes.size();
}

}  // namespace
