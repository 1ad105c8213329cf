/*
 * Tests `korvanix render` through RenderCommand, using the fixture's site and bin folders: bad
 * arguments exit with a usage error, a missing template fails, and a template with a variable is
 * rendered into a Flash movie file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/cli_main.h"
#include "host_test_support.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class RenderCommandTest : public BinDirectoryTest {};

TEST_F(RenderCommandTest, BadArgumentsExitWithOneLineAndThePointerToTheUsage)
{
    // Adding one more 'n' to these 51 gives a 52-character name, one over the limit, and the
    // message quotes all 52 characters.
    const std::string name51(51, 'n');
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{}, "no template given"},
        {{"-o"}, "-o needs a file name"},
        {{"a.mml", "-D", "novalue"}, "-D needs name=value"},
        {{"a.mml", "-D", name51 + "n=1"}, "-D " + name51 + "n: a variable name has at most 51 characters"},
        {{"a.mml", "--quiet", "--verbose"}, "--quiet and --verbose cannot be given together"},
        {{"a.mml", "--nothing"}, "unknown option --nothing"},
        {{"a.mml", "b.mml"}, "more than one template: a.mml and b.mml"},
        {{"a.mml", "--bin", site + "/none"}, "--bin " + site + "/none is no folder"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        // Each usage error writes exactly two lines to err, the problem and the pointer to help,
        // and nothing to out.
        EXPECT_EQ(kExitUsage, RenderCommand(c.args, out, err));
        EXPECT_EQ(err.str(), "korvanix render: " + c.problem + "\nsee `korvanix render --help`\n");
        EXPECT_TRUE(out.str().empty());
    }
}

TEST_F(RenderCommandTest, MissingTemplateFails)
{
    std::ostringstream out, err;
    // A template that cannot be found is a failure, not a usage error, and the error text names
    // the file.
    EXPECT_EQ(kExitFailed, RenderCommand({site + "/missing.mml", "--bin", bin}, out, err));
    EXPECT_NE(std::string::npos, err.str().find("missing.mml"));
}

TEST_F(RenderCommandTest, RendersATemplateWithVariables)
{
    std::ofstream(site + "/movie.mml") << "<Media width=\"{w}\" height=\"50\">\n<Frame/>\n</Media>\n";
    std::ostringstream out, err;
    std::string movie = site + "/movie.swf";
    // The -D w=80 definition fills the {w} placeholder in the width attribute.
    int code = RenderCommand({site + "/movie.mml", "-o", movie, "-D", "w=80", "--family", "swf"}, out, err);
    ASSERT_EQ(kExitOk, code) << err.str();
    std::ifstream in(movie, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The uncompressed Flash signature "FWS" must be at offset 0; on failure the file size is
    // printed to tell an empty file from wrong bytes.
    EXPECT_EQ(0u, bytes.find("FWS")) << bytes.size();
}

}  // namespace
