// The #include preprocessor: its output, its messages and line numbers
// after includes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/script/script_test_support.h"

using namespace scripttest;

namespace {

// A temporary directory of include files, removed afterwards.
class IncludeFiles {
public:
    // The constructor fills in the XXXXXX of the pattern in place through mkdtemp; if that fails,
    // dir stays empty, which the Includes test checks with ASSERT_FALSE before using it.
    IncludeFiles()
    {
        // This must be a writable array rather than a string literal, because mkdtemp overwrites
        // the X characters with the name it creates.
        char pattern[] = "/tmp/korvanix_script_XXXXXX";
        char* made = mkdtemp(pattern);
        if (made) dir = made;
    }
    // Files are removed first because rmdir only removes an empty directory; paths whose fopen
    // failed are still in the list, and removing them just fails.
    ~IncludeFiles()
    {
        for (const std::string& f : files) std::remove(f.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
    // Writing in binary mode keeps CR and CRLF line ends byte for byte, which the line-number
    // expectations rely on; the returned full path is what tests put inside #include and expect
    // back in messages.
    std::string Add(const std::string& name, const std::string& content)
    {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        files.push_back(path);
        return path;
    }
    // Public so tests can build paths of files that were never added, such as none.as.
    std::string dir;

private:
    std::vector<std::string> files;
};

// The compile result is ignored, so a failed compile can still be compared by its preprocessed
// text; a null text is turned into "<null>" so that EXPECT_EQ never builds a string from a null
// pointer.
std::string Preprocessed(Harness& h, const std::string& source)
{
    h.Compile(source);
    return h.script.text ? std::string(h.script.text) : std::string("<null>");
}

TEST(Preprocessor, CommentsAndStrings)
{
    Harness h;
    // The line comment is dropped but the space before it stays, the string keeps its escaped
    // quotes and its "//", and a final newline is appended.
    EXPECT_EQ(Preprocessed(h, "x = 1; // note\ny = \"#include \\\"a\\\" // no\";"),
              "x = 1; \ny = \"#include \\\"a\\\" // no\";\n");
    Harness c;
    EXPECT_EQ(Preprocessed(c, "a /* one\ntwo */ b"), "a \n#line 2 \"/\"\n b\n");
    Harness s;
    // A double quote inside a comment opens no string, and even a block comment on one line is
    // followed by a #line directive.
    EXPECT_EQ(Preprocessed(s, "s = 'it''s'; /* \"not a string */"), "s = 'it''s'; \n#line 1 \"/\"\n\n");
    Harness t;
    // A #include that is not at the start of a line stays as plain text.
    EXPECT_EQ(Preprocessed(t, "x = 1; #include \"a.as\"\n"), "x = 1; #include \"a.as\"\n\n");
}

// A line comment ends at the line's end however the file ends its lines: a
// file with CR alone (as old Mac editors write) keeps the code after it.
TEST(Preprocessor, LineCommentsEndAtEveryLineEnd)
{
    const struct {
        const char* source;
        const char* text;
    } cases[] = {
        {"a = 1; // one\rb = 2;", "a = 1; \rb = 2;\n"},
        {"a = 1; // one\r\nb = 2;", "a = 1; \r\nb = 2;\n"},
        {"a = 1; // one\nb = 2;", "a = 1; \nb = 2;\n"},
        {"// one\r// two\rb = 2;", "\r\rb = 2;\n"},
    };
    // In each case only the comment text goes; the CR, CRLF or LF that ended it is kept as
    // written.
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(Preprocessed(h, c.source), c.text) << c.source;
    }
    Harness h;
    // Compiling the CR-only source proves that b = 2 is not swallowed by the comment.
    EXPECT_EQ(h.Compile("a = 1; // one\rb = 2;"), 0);
    EXPECT_EQ(h.Code(), Str("a") + Int(1) + Act(SETVARIABLE) + Str("b") + Int(2) + Act(SETVARIABLE) + Act(END));
}

TEST(Preprocessor, UnterminatedStringsAndComments)
{
    Harness h;
    EXPECT_EQ(h.Compile("x = 1;\ny = 'abc\n\nz"), -2);
    EXPECT_EQ(h.Messages(),
              std::vector<std::string>{"Line 2: A string starting on this or on a previous line was not terminated"});
    EXPECT_EQ(h.Codes(), std::vector<int>{25});
    EXPECT_EQ(h.script.GetByteCode(nullptr), nullptr);

    Harness c;
    EXPECT_EQ(c.Compile("\r\n\n\rx = 1; /* open\n"), -2);
    EXPECT_EQ(c.Messages(), std::vector<std::string>{"Line 3: The comment starting on this line was not terminated"});
    EXPECT_EQ(c.Codes(), std::vector<int>{28});
}

TEST(Preprocessor, Includes)
{
    IncludeFiles files;
    ASSERT_FALSE(files.dir.empty());
    std::string lib = files.Add("lib.as", "function f() { }\nz = 2;");
    Harness h;
    std::string source = "x = 1;\n#include \"" + lib + "\"\ny = 3;";
    EXPECT_EQ(h.Compile(source), 0);
    EXPECT_EQ(std::string(h.script.text),
              "x = 1;\n#line 1 \"" + lib + "\"\nfunction f() { }\nz = 2;\n#line 3 \"/\"\ny = 3;\n");
    // The function definition comes first in the expected code, although the included file follows
    // x = 1.
    Bytes f = WithPayload(0x9B, Bytes{'f', 0, 0, 0, 0, 0});
    EXPECT_EQ(h.Code(), f + Str("x") + Int(1) + Act(SETVARIABLE) + Str("z") + Int(2) + Act(SETVARIABLE) + Str("y") +
                            Int(3) + Act(SETVARIABLE) + Act(END));

    // Errors inside and after an include name the right file and line; the
    // directive's line end is counted once.
    std::string bad = files.Add("bad.as", "a = 1;\nb b;\n");
    // An error in an included file names that file's path and its own line number.
    Harness e;
    e.Compile("#include \"" + bad + "\"");
    EXPECT_EQ(e.Messages(),
              std::vector<std::string>{bad + " - Line 2: syntax error, unexpected \"identifier\", expecting ';'"});
    Harness after;
    after.Compile("#include \"" + lib + "\"   \r\n\n\nq q;");
    EXPECT_EQ(after.Messages(),
              std::vector<std::string>{"Line 4: syntax error, unexpected \"identifier\", expecting ';'"});
    Harness same;
    same.Compile("#include \"" + lib + "\" q q;");
    EXPECT_EQ(same.Messages(),
              std::vector<std::string>{"Line 1: syntax error, unexpected \"identifier\", expecting ';'"});
}

TEST(Preprocessor, IncludeFailures)
{
    IncludeFiles files;
    Harness missing;
    // A file that cannot be opened fails with -2 and code 27.
    EXPECT_EQ(missing.Compile("#include \"" + files.dir + "/none.as\""), -2);
    EXPECT_EQ(missing.Messages(), std::vector<std::string>{"Could not #include file '" + files.dir + "/none.as'"});
    EXPECT_EQ(missing.Codes(), std::vector<int>{27});

    Harness unresolved;
    // A name that cannot be resolved to a file gets a different message and code 26.
    EXPECT_EQ(unresolved.Compile("#include \"http://./x.as\""), -2);
    EXPECT_EQ(unresolved.Messages(), std::vector<std::string>{"Could not access 'http://./x.as' for #include"});
    EXPECT_EQ(unresolved.Codes(), std::vector<int>{26});

    // Not a directive: no quote, or not at the start of a line.
    Harness plain;
    // With no quoted name, this is no directive, so the text reaches the parser and fails there
    // with -1.
    EXPECT_EQ(plain.Compile("#include <x>"), -1);
    EXPECT_EQ(plain.Codes(), std::vector<int>{29});
}

TEST(Preprocessor, IncludeDepth)
{
    IncludeFiles files;
    // level1.as includes level2.as ... level15.as holds code.
    for (int i = 1; i <= 16; ++i) {
        // level1 to level14 each include the next file, and level15 holds the code, so the
        // script's include reaches a depth of 15.
        std::string body =
            i < 15 ? "#include \"" + files.dir + "/level" + std::to_string(i + 1) + ".as\"\n" : "x = 1;\n";
        // level16 is left out of the first chain; only the deep chain reaches it.
        if (i == 16) body = "y = 1;\n";
        files.Add("level" + std::to_string(i) + ".as", body);
    }
    Harness ok;
    EXPECT_EQ(ok.Compile("#include \"" + files.dir + "/level1.as\""), 0);
    // Only x = 1 is compiled, so a nesting depth of 15 is accepted.
    EXPECT_EQ(ok.Code(), Str("x") + Int(1) + Act(SETVARIABLE) + Act(END));

    // deep1 to deep15 and then level16 make 16 nested includes without any file repeating, yet the
    // result is the "infinite loop" failure with code 24: depth alone trips it.
    files.Add("deep15.as", "#include \"" + files.dir + "/level16.as\"\n");
    for (int i = 1; i < 15; ++i) {
        files.Add("deep" + std::to_string(i) + ".as",
                  "#include \"" + files.dir + "/deep" + std::to_string(i + 1) + ".as\"\n");
    }
    Harness deep;
    EXPECT_EQ(deep.Compile("#include \"" + files.dir + "/deep1.as\""), -2);
    EXPECT_EQ(deep.Messages(), std::vector<std::string>{"Found an #include infinite loop"});
    EXPECT_EQ(deep.Codes(), std::vector<int>{24});
}

TEST(Preprocessor, DisabledForGeneratedText)
{
    IncludeFiles files;
    std::string lib = files.Add("secret.as", "x = 1;");
    Harness h;
    // With includes off, the directive stays in the text and reaches the parser, so the compile
    // fails with -1.
    h.script.SetIncludeEnabled(0);
    EXPECT_EQ(h.Compile("#include \"" + lib + "\"\n"), -1);
    EXPECT_NE(std::string(h.script.text).find("#include"), std::string::npos);
}

}  // namespace
