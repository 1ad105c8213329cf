// What `korvanix render` tells the user: the session's log records on
// standard error as they are in the log, and an exit status that tells a
// clean movie from one made while errors were logged and from no movie.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli_main.h"
#include "host_test_support.h"
#include "tests/media/swf_fixtures.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class RenderErrorsTest : public BinDirectoryTest {
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(site + "/" + name, std::ios::binary) << text;
        return site + "/" + name;
    }
    int Render(std::vector<std::string> args, std::string* errors)
    {
        std::ostringstream out, err;
        const int code = RenderCommand(args, out, err);
        *errors = err.str();
        return code;
    }
};

// Bytes of a fixed generator: the same "random" template on every run.
std::string RandomBytes(size_t count)
{
    std::string bytes;
    uint32_t state = 28;
    for (size_t i = 0; i < count; i++) {
        state = state * 1664525u + 1013904223u;
        bytes += char(state >> 24);
    }
    return bytes;
}

// A template of ASCII text in UTF-16 without a mark, opened by an XML
// declaration, big- or little-endian.
std::string Utf16Declared(bool bigEndian)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<mml>\n<Media width=\"100\"/>\n</mml>\n";
    std::string bytes;
    for (const char c : text) {
        if (bigEndian) bytes += '\0';
        bytes += c;
        if (!bigEndian) bytes += '\0';
    }
    return bytes;
}

TEST_F(RenderErrorsTest, BrokenTemplatesAreNamedWithTheirLines)
{
    Write("loop.mml", "<mml>\n<Include src=\"loop.mml\"/>\n</mml>\n");
    struct Case {
        const char* name;
        std::string text;  // empty name: the case renders loop.mml
        int exitStatus;
        std::vector<std::string> lines;  // each expected on standard error
    } cases[] = {
        {"markup.mml",
         "<mml>\n<Media width=\"100\" height=\"100\"/>\n<If cond=\"1\">\n<Place id=\"nothing\"/>\n</mml>\n",
         kExitLoggedErrors,
         {"[w] In  - markup.mml on frame 0: <If> tag must have a test, def, empty or notEmpty attribute at line 3\n",
          "[e] In  - markup.mml on frame 0: Unknown id 'nothing' at line 4\n"}},
        {"script.mml",
         "<mml>\n<Script>\nx = ;\n</Script>\n</mml>\n",
         kExitLoggedErrors,
         {"[e] In  - script.mml: Line 3: syntax error, unexpected ';'\n"}},
        {"unknown.mml",
         "<mml>\n\n<Bogus/>\n</mml>\n",
         kExitOk,
         {"[w] In  - unknown.mml on frame 0: Unknown tag 'Bogus' at line 3\n"}},
        {"include.mml",
         "<mml>\n<Include src=\"missing.mml\"/>\n</mml>\n",
         kExitLoggedErrors,
         {"[e] In  - include.mml on frame 0: <Include> file '" + site + "/missing.mml' not found at line 2\n"}},
        {"loop.mml",
         "",
         kExitLoggedErrors,
         {"[e] In  - loop.mml: File '" + site + "/loop.mml' was already included and cannot be included again\n",
          "[e] In  - loop.mml on frame 0: Error doing an <Include> of '" + site + "/loop.mml' at line 2\n"}},
        {"var.mml",
         "<mml>\n<Var src=\"" + site + "\"/>\n</mml>\n",
         kExitLoggedErrors,
         {"[e] In  - var.mml: '" + site + "' is not a regular file and is not read\n",
          "[e] In  - var.mml on frame 0: <Var> file '" + site + "' is a folder at line 2\n"}},
        {"random.mml",
         RandomBytes(4096),
         kExitOk,
         {"korvanix render: warning: " + site + "/random.mml holds a byte that no text holds (0x0b at offset 4)\n"}},
        {"empty.mml", "", kExitOk, {"korvanix render: warning: "}},
        {"clean.mml",
         "<mml>\n<Media width=\"100\" height=\"100\"/>\n<Shape><Rect size=\"10,10\"/></Shape>\n</mml>\n",
         kExitOk,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.name) == "loop.mml" ? site + "/loop.mml" : Write(c.name, c.text);
        const std::string movie = site + "/out.swf";
        std::remove(movie.c_str());
        std::string errors;
        EXPECT_EQ(Render({path, "-o", movie}, &errors), c.exitStatus) << errors;
        for (const std::string& line : c.lines) EXPECT_NE(errors.find(line), std::string::npos) << errors;
        if (c.lines.empty()) {
            EXPECT_EQ(errors, "");
        }
        if (std::string(c.name) == "empty.mml") {
            EXPECT_EQ(errors, "korvanix render: warning: " + path + " is empty: so is the movie\n");
        }
        // The movie is made in every case.
        struct stat info;
        EXPECT_EQ(stat(movie.c_str(), &info), 0);
    }
}

// The warning about a template that is empty or holds bytes no text holds:
// its words and byte offset, the exit status, and its absence where the
// file is text (UTF-16, by its mark or its declaration, lets zero bytes
// through) or a Flash movie.
TEST_F(RenderErrorsTest, EmptyOrBinaryTemplatesAreWarnedOf)
{
    const std::string clean = "<mml>\n<Media width=\"100\" height=\"100\"/>\n</mml>\n";
    const std::string utf16 = std::string("\xff\xfe<\0m\0m\0l\0/\0>\0\n\0", 16);
    using namespace flashtest;
    const Bytes flash = Movie({Tag(22, SquareShape(1, 400))});
    const std::string binary = " holds a byte that no text holds ";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> extra;  // arguments after the template
        int exitStatus;
        std::string warning;  // what follows the path; "" when none is given
    } cases[] = {
        {"empty.mml", "", {}, kExitOk, " is empty: so is the movie"},
        {"blanks.mml", " \t\r\n  \n", {}, kExitOk, " is empty: so is the movie"},
        {"mark-only.mml", "\xef\xbb\xbf", {}, kExitOk, " is empty: so is the movie"},
        {"mark-and-blanks.mml", "\xef\xbb\xbf\r\n", {}, kExitOk, " is empty: so is the movie"},
        {"bell.mml", "<mml>\x07</mml>", {}, kExitOk, binary + "(0x07 at offset 5)"},
        {"first.mml", std::string("\0<mml/>", 7), {}, kExitOk, binary + "(0x00 at offset 0)"},
        {"blank-then-byte.mml", "  \n\x1f", {}, kExitOk, binary + "(0x1f at offset 3)"},
        // Past the first block of 4096 bytes the offset still counts from the start.
        {"late.mml", "<mml>" + std::string(5000, ' ') + "\x1b</mml>", {}, kExitOk, binary + "(0x1b at offset 5005)"},
        // A UTF-8 mark counts in the offset.
        {"marked.mml", "\xef\xbb\xbf<mml>\x01</mml>", {}, kExitOk, binary + "(0x01 at offset 8)"},
        {"utf16le.mml", utf16, {}, kExitOk, ""},
        {"utf16be.mml", std::string("\xfe\xff\0<\0m\0m\0l\0/\0>", 14), {}, kExitOk, ""},
        // Without a mark, a declaration written in UTF-16 says so: its zero bytes are text too.
        {"declared16le.mml", Utf16Declared(false), {}, kExitOk, ""},
        {"declared16be.mml", Utf16Declared(true), {}, kExitOk, ""},
        {"clean.mml", clean, {}, kExitOk, ""},
        {"movie.swf", std::string(flash.begin(), flash.end()), {}, kExitOk, ""},
        {"quiet-empty.mml", "", {"--quiet"}, kExitOk, ""},
        {"quiet-bell.mml", "<mml>\x07</mml>", {"-q"}, kExitOk, ""},
        {"verbose-bell.mml", "<mml>\x07</mml>", {"-v"}, kExitOk, binary + "(0x07 at offset 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.text);
        std::vector<std::string> args = {path, "-o", site + "/out.swf"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        std::string errors;
        EXPECT_EQ(Render(args, &errors), c.exitStatus) << errors;
        const std::string warning = "korvanix render: warning: " + path + c.warning + "\n";
        if (c.warning.empty()) {
            EXPECT_EQ(errors.find("korvanix render: warning: "), std::string::npos) << errors;
        } else {
            EXPECT_NE(errors.find(warning), std::string::npos) << errors;
            EXPECT_EQ(errors.find("korvanix render: warning: "), errors.rfind("korvanix render: warning: ")) << errors;
        }
    }
    // A template that is not there: no movie and no warning.
    std::string errors;
    EXPECT_EQ(Render({site + "/absent.mml", "-o", site + "/out.swf"}, &errors), kExitFailed);
    EXPECT_EQ(errors, "korvanix render: cannot open " + site + "/absent.mml: No such file or directory\n");
}

TEST_F(RenderErrorsTest, TheEchoedLogCannotDriveTheTerminal)
{
    // A value quoted by a message, holding the terminal's one-character CSI
    // (U+009B) and ESC: both shown as escapes.
    const std::string mml = Write("quote.mml", "<mml><Media width=\"100\" height=\"40\"/><Image src=\"{x}\"/></mml>");
    std::string errors;
    Render({mml, "-o", site + "/quote.swf", "--bin", bin, "-D",
            "x=a\xc2\x9b"
            "31m\x1b[2Jb.png"},
           &errors);
    EXPECT_NE(errors.find("a\\u009b31m\\x1b[2Jb.png"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("\xc2\x9b"), std::string::npos) << errors;
    EXPECT_EQ(errors.back(), '\n');
}

TEST_F(RenderErrorsTest, QuietAndVerboseChooseTheLevels)
{
    const std::string path = Write("levels.mml",
                                   "<mml>\n<InjectData dataset=\"sales\" instance=\"grid\" id=\"g\"/>\n"
                                   "<Bogus/>\n<Place id=\"none\"/>\n</mml>\n");
    struct Case {
        const char* option;
        bool info, warning, error;
    } cases[] = {
        {nullptr, false, true, true},    {"--quiet", false, false, true}, {"-q", false, false, true},
        {"--verbose", true, true, true}, {"-v", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "(default)");
        std::vector<std::string> args = {path, "-o", site + "/levels.swf"};
        if (c.option) args.push_back(c.option);
        std::string errors;
        EXPECT_EQ(Render(args, &errors), kExitLoggedErrors);
        EXPECT_EQ(errors.find("[i] In  - levels.mml on frame 0: Using default inject script") != std::string::npos,
                  c.info)
            << errors;
        EXPECT_EQ(errors.find("[w] In  - levels.mml on frame 0: Unknown tag 'Bogus' at line 3\n") != std::string::npos,
                  c.warning)
            << errors;
        EXPECT_EQ(errors.find("[e] In  - levels.mml on frame 0: Unknown id 'none' at line 4\n") != std::string::npos,
                  c.error)
            << errors;
    }
}

TEST_F(RenderErrorsTest, NoMovieExitsOneWithTheReason)
{
    mkfifo((site + "/fifo.mml").c_str(), 0600);
    // A movie whose tags stop inside its last tag, without End.
    using namespace flashtest;
    Bytes cut = Movie({Tag(22, SquareShape(1, 400)), Tag(4, Body().U16(1).U16(1).Matrix())});
    cut.resize(cut.size() - 3);
    Write("cut.swf", std::string(cut.begin(), cut.end()));
    struct Case {
        std::string path;
        std::vector<std::string> lines;
    } cases[] = {
        {site + "/missing.mml", {"korvanix render: cannot open " + site + "/missing.mml: No such file or directory\n"}},
        {site + "/fifo.mml",
         {"[e] In  - fifo.mml: '" + site + "/fifo.mml' is not a regular file and is not read\n",
          "korvanix render: Could not load media or template\n"}},
        {"/dev/zero", {"'/dev/zero' is not a regular file", "korvanix render: Could not load media or template\n"}},
        {site + "/cut.swf",
         {"[e] In  - cut.swf: Flash file '" + site + "/cut.swf' ends without an End tag (cut short at byte " +
              std::to_string(cut.size()) + ")\n",
          "korvanix render: Could not load media or template\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string errors;
        EXPECT_EQ(Render({c.path, "-o", site + "/none.swf"}, &errors), kExitFailed);
        for (const std::string& line : c.lines) EXPECT_NE(errors.find(line), std::string::npos) << errors;
        struct stat info;
        EXPECT_NE(stat((site + "/none.swf").c_str(), &info), 0);
    }
}

}  // namespace
