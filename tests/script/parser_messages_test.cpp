// Syntax error messages, their line numbers and the compile results.
#include <gtest/gtest.h>

#include "tests/script/script_test_support.h"

using namespace scripttest;

namespace {

struct MessageCase {
    const char* source;
    const char* message;
};

TEST(ParserMessages, VerboseForms)
{
    const MessageCase cases[] = {
        {"x = 5 y = 6;", "Line 1: syntax error, unexpected \"identifier\", expecting ';'"},
        {"x = ", "Line 2: syntax error, unexpected $end"},
        {"if (a", "Line 2: syntax error, unexpected $end, expecting ')' or ','"},
        {"with (o) {}", "Line 1: syntax error, unexpected '}'"},
        {")", "Line 1: syntax error, unexpected ')'"},
        {"var", "Line 2: syntax error, unexpected $end, expecting \"identifier\""},
        {"x = 1; }", "Line 1: syntax error, unexpected '}', expecting $end"},
        {"print(a, b);", "Line 1: syntax error, unexpected \"identifier\", expecting \"string\""},
        {"switch (x) { case 1 }", "Line 1: syntax error, unexpected '}', expecting ':'"},
        {"\n\nx = {a: 1, b}", "Line 3: syntax error, unexpected '}', expecting ':'"},
        {"x = \"a\nb\";", "Line 2: ';' expected after line 1"},
    };
    for (const MessageCase& c : cases) {
        Harness h;
        EXPECT_EQ(h.Compile(c.source), -1) << c.source;
        ASSERT_EQ(h.Messages(), std::vector<std::string>{c.message}) << c.source;
        EXPECT_EQ(h.Codes(), std::vector<int>{29});
        EXPECT_EQ(h.env.GetLogRecordAt(0)->flags, kLogError);
        EXPECT_EQ(h.env.GetLogRecordAt(0)->frame, -1);
        EXPECT_EQ(h.script.state, -1);
        EXPECT_EQ(h.script.GetByteCode(nullptr), nullptr);
    }
}

TEST(ParserMessages, MissingSemicolonAtALineEndNamesThatLine)
{
    struct LineCase {
        int baseLine;
        const char* source;
        const char* message;
    };
    const LineCase cases[] = {
        {0, "x = 5\ny = 6;", "Line 2: ';' expected after line 1"},
        {0, "a = 1;\nb = 2;\nx = 1\ny = 2;", "Line 4: ';' expected after line 3"},
        {0, "x = a + b\n\n  trace(x);", "Line 3: ';' expected after line 1"},
        {0, "{ x = 1\n}", "Line 2: ';' expected after line 1"},
        {0, "f(1)\n// note\n/* a\nb */ g(2);", "Line 4: ';' expected after line 1"},
        {0, "x = 5\n", "Line 3: ';' expected after line 1"},
        {10, "x = 1\ny = 2;", "Line 12: ';' expected after line 11"},
        {0, "#line 20 \"lib.as\"\nx = 1\ny = 2;", "lib.as - Line 21: ';' expected after line 20"},
        // The statement's line is of another file: the plain message.
        {0, "x = 1\n#line 5 \"other.as\"\ny = 2;",
         "other.as - Line 5: syntax error, unexpected \"identifier\", expecting ';'"},
        // Where ';' cannot come, the line end changes nothing.
        {0, "x = \n)", "Line 2: syntax error, unexpected ')'"},
    };
    for (const LineCase& c : cases) {
        Harness h;
        h.script.SetContext(&h.env, c.baseLine, nullptr);
        EXPECT_EQ(h.Compile(c.source), -1) << c.source;
        EXPECT_EQ(h.Messages(), std::vector<std::string>{c.message}) << c.source;
    }
}

TEST(ParserMessages, ErrorRecoveryReportsOnceAndFails)
{
    // Recovery through "error ;" completes the parse, but the compile fails.
    Harness h;
    EXPECT_EQ(h.Compile("x = 1; x = ; y = 2;"), -1);
    EXPECT_EQ(h.Messages(), std::vector<std::string>{"Line 1: syntax error, unexpected ';'"});
    EXPECT_EQ(h.script.GetByteCode(nullptr), nullptr);

    Harness h2;
    EXPECT_EQ(h2.Compile("x = ; y()\n z = ; w = 1;"), -1);
    EXPECT_EQ(h2.Messages().size(), 1u);
}

TEST(ParserMessages, LineNumbers)
{
    // Inline scripts add the base line; scripts with a file name name it.
    Harness h;
    h.script.SetContext(&h.env, 10, nullptr);
    h.Compile("x = 1;\nx x;");
    EXPECT_EQ(h.Messages(),
              std::vector<std::string>{"Line 12: syntax error, unexpected \"identifier\", expecting ';'"});

    Harness f;
    f.script.SetContext(&f.env, 10, u"lib/code.as");
    f.Compile("x = 1;\nx x;");
    EXPECT_EQ(f.Messages(),
              std::vector<std::string>{"lib/code.as - Line 2: syntax error, unexpected \"identifier\", expecting ';'"});

    // A #line directive with a name: the second line after it is its line + 1.
    Harness d;
    d.script.SetContext(&d.env, 10, nullptr);
    d.Compile("#line 20 \"lib.as\"\nx = 1;\ny y;\n");
    EXPECT_EQ(d.Messages(), std::vector<std::string>{"lib.as - Line 21: syntax error, unexpected \"identifier\", "
                                                     "expecting ';'"});

    // The name "/" stands for the script itself; a directive without a name
    // keeps the previous one.
    Harness s;
    s.script.SetContext(&s.env, 100, nullptr);
    s.Compile("#line 5 \"/\"\n\n#line 7\nx x;");
    EXPECT_EQ(s.Messages(),
              std::vector<std::string>{"Line 107: syntax error, unexpected \"identifier\", expecting ';'"});

    // A block comment over three lines keeps the lines of the text as written.
    Harness c;
    c.Compile("/* one\ntwo\nthree */\n\nx x;");
    EXPECT_EQ(c.Messages(), std::vector<std::string>{"Line 5: syntax error, unexpected \"identifier\", expecting ';'"});
}

TEST(ParserMessages, StackOverflow)
{
    std::string deep = "x = " + std::string(10000, '(') + "1" + std::string(10000, ')') + ";";
    Harness h;
    EXPECT_EQ(h.Compile(deep), -1);
    EXPECT_EQ(h.Messages(), std::vector<std::string>{"Line 1: parser stack overflow"});

    // Moderate nesting grows the stacks past their first 200 entries.
    std::string nested = "x = " + std::string(300, '(') + "1" + std::string(300, ')') + ";";
    Harness ok;
    EXPECT_EQ(ok.Compile(nested), 0);
    EXPECT_EQ(ok.Code(), Str("x") + Int(1) + Act(SETVARIABLE) + Act(END));
}

TEST(ParserMessages, ContinueOutsideALoop)
{
    const char* bad[] = {"continue;", "if (a) { continue; }", "switch (x) { case 1: continue; }",
                         "while (a) { f = function () { continue; }; }"};
    for (const char* source : bad) {
        Harness h;
        EXPECT_EQ(h.Compile(source), -1) << source;
        EXPECT_EQ(h.Messages(), std::vector<std::string>{"Line 1: continue outside of a loop"}) << source;
        EXPECT_EQ(h.Codes(), std::vector<int>{29});
    }
    Harness ok;
    EXPECT_EQ(ok.Compile("do { continue; } while (a)"), 0);
    Harness ok2;
    EXPECT_EQ(ok2.Compile("for (k in o) { if (k) continue; }"), 0);
}

// Only a variable or a member can take a value: a literal, a call or a
// parenthesised expression on the left would make a SetMember that takes
// its object from under the code's own stack (the names of a for-in loop).
TEST(ParserMessages, AssignmentToAValue)
{
    const char* bad[] = {"5 = 3;",           "for (k in o) { \"a\" = 1; }",
                         "f() = 1;",         "(a) = 5;",
                         "x = (o.a) += 2;",  "null++;",
                         "++f();",           "t = true--;",
                         "eval(\"v\") = 1;", "[1] = g = function () {};",
                         "(a)++;",           "x = {a: 1} *= 3;"};
    for (const char* source : bad) {
        Harness h;
        EXPECT_EQ(h.Compile(source), -1) << source;
        EXPECT_EQ(h.Messages(),
                  std::vector<std::string>{"Line 1: only a variable or a member can be assigned, ++ or --"})
            << source;
        EXPECT_EQ(h.script.GetByteCode(nullptr), nullptr) << source;
    }
    const char* good[] = {"a = 5;", "o.a += 2;", "f().a = 1;", "(o).a++;", "a[f()]--;", "x = y = 1;"};
    for (const char* source : good) {
        Harness h;
        EXPECT_EQ(h.Compile(source), 0) << source;
        EXPECT_EQ(h.Messages(), std::vector<std::string>{}) << source;
    }
}

TEST(ParserMessages, SixteenBitLimits)
{
    const std::string kMessage = "code too large: a jump, length or size exceeds the 16-bit limit of Flash actions";
    std::string many;
    for (int i = 0; i < 2300; ++i) many += "x = 1;\n";  // 15 bytes each
    const std::string sources[] = {
        "x = \"" + std::string(70000, 'a') + "\";",  // a Push longer than 65,535 bytes
        "if (a) {\n" + many + "}",                   // an If offset beyond 32,767
        "function f() {\n" + many + many + "}",      // a body beyond 65,535 bytes
        "with (o) {\n" + many + many + "}",          // a With size beyond 65,535
        "while (a) {\n" + many + "}",                // a jump back beyond -32,768
        "break;\n" + many,                           // a top-level break beyond 32,767
    };
    for (const std::string& source : sources) {
        Harness h;
        EXPECT_EQ(h.Compile(source), -1) << source.substr(0, 20);
        ASSERT_EQ(h.Messages().size(), 1u) << source.substr(0, 20);
        EXPECT_NE(h.Messages()[0].find(kMessage), std::string::npos) << h.Messages()[0];
        EXPECT_EQ(h.Codes(), std::vector<int>{29});
    }
    // Just below the limits compiles.
    std::string fits;
    for (int i = 0; i < 2100; ++i) fits += "x = 1;\n";
    Harness ok;
    EXPECT_EQ(ok.Compile("if (a) {\n" + fits + "}"), 0);
}

TEST(ParserMessages, AcceptedForms)
{
    const char* accepted[] = {
        "with (o) { f(); }",
        "var f = function () { return 1; }",
        "var a, f = function () { }",
        "x = function () { } y = 1;",
        "if (a) if (b) x(); else y();",
        "for (var i = 0, j = 1; i < j; i++, j--) ;",
        "o.p.q()[1].r = 3;",
        "x = a ? b ? 1 : 2 : 3;",
        "x = new Array(1, 2).length;",
        "x = o.delete + o.new;",
        "do x++; while (x < 3)",
        "function f() { function g() { return; } return g; }",
        "x = { a: { b: [1, [2]] } };",
        "#line 3\nx = 1;",
        "@ ` \\ x = 1; \x01",
    };
    for (const char* source : accepted) {
        Harness h;
        EXPECT_EQ(h.Compile(source), 0) << source;
        EXPECT_TRUE(h.Messages().empty()) << source << ": " << (h.Messages().empty() ? "" : h.Messages()[0]);
    }
}

}  // namespace
