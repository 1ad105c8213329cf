// Tokens and values of the scanner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_grammar.h"
#include "script/script_lexer.h"

namespace {

struct Token {
    int code;
    std::string text;  // identifier or string value
    int32_t number;
    double real;
};

// Lexing continues until Lex returns 0; the text of identifiers and strings is copied and then
// handed back through ReleaseText, and keep lets a caller use its own lexer.
std::vector<Token> Scan(const char* text, ScriptLexer* keep = nullptr)
{
    ScriptLexer own(text);
    ScriptLexer& lexer = keep ? *keep : own;
    std::vector<Token> out;
    for (;;) {
        ScriptSemantic v{};
        int code = lexer.Lex(&v);
        if (code == 0) break;
        Token t{code, "", 0, 0.0};
        if (code == TOK_IDENTIFIER || code == TOK_STRING) {
            t.text = v.text;
            lexer.ReleaseText(v.text);
        }
        // Booleans carry 1 or 0 in number.
        if (code == TOK_INTEGER || code == TOK_BOOLEAN) t.number = v.number;
        if (code == TOK_DOUBLE) t.real = v.real;
        out.push_back(t);
    }
    return out;
}

std::vector<int> Codes(const char* text)
{
    std::vector<int> out;
    for (const Token& t : Scan(text)) out.push_back(t.code);
    return out;
}

TEST(ScriptLexer, WordsAndKeywords)
{
    // true and false match in any case but truex does not, Function and getURL are keywords
    // despite their case, and names may hold $ and _.
    std::vector<Token> t = Scan("TRUE True true truex false NULL end toggleQuality getURL Function a$b_1");
    ASSERT_EQ(t.size(), 11u);
    EXPECT_EQ(t[0].code, TOK_BOOLEAN);
    EXPECT_EQ(t[0].number, 1);
    EXPECT_EQ(t[1].number, 1);
    EXPECT_EQ(t[2].number, 1);
    EXPECT_EQ(t[3].code, TOK_IDENTIFIER);
    EXPECT_EQ(t[3].text, "truex");
    EXPECT_EQ(t[4].code, TOK_BOOLEAN);
    EXPECT_EQ(t[4].number, 0);
    EXPECT_EQ(t[5].code, TOK_NULL);
    EXPECT_EQ(t[6].code, TOK_IDENTIFIER);  // "end" is an ordinary name
    EXPECT_EQ(t[7].code, TOK_TOGGLEQUALITY);
    EXPECT_EQ(t[8].code, TOK_GETURL);
    EXPECT_EQ(t[9].code, TOK_FUNCTION);
    EXPECT_EQ(t[10].text, "a$b_1");
}

TEST(ScriptLexer, Numbers)
{
    // A leading 0 reads octal, but when the decimal reading is longer it wins (08 is 8, 0178 is
    // 178); 2147483647 is the largest integer token and one more is a double; 0x and 1_000 each
    // split into two tokens, giving 14.
    std::vector<Token> t = Scan("017 08 0x1F 2147483647 2147483648 1e5 .5 0x 1_000 1. 0178 00");
    ASSERT_EQ(t.size(), 14u);
    EXPECT_EQ(t[0].number, 15);
    EXPECT_EQ(t[1].number, 8);
    EXPECT_EQ(t[2].number, 31);
    EXPECT_EQ(t[3].code, TOK_INTEGER);
    EXPECT_EQ(t[3].number, 2147483647);
    EXPECT_EQ(t[4].code, TOK_DOUBLE);
    EXPECT_EQ(t[4].real, 2147483648.0);
    EXPECT_EQ(t[5].real, 1e5);
    EXPECT_EQ(t[6].real, 0.5);
    EXPECT_EQ(t[7].code, TOK_INTEGER);  // 0x alone: 0, then the name x
    EXPECT_EQ(t[7].number, 0);
    EXPECT_EQ(t[8].text, "x");
    EXPECT_EQ(t[9].number, 1);  // 1_000: 1, then _000
    EXPECT_EQ(t[10].text, "_000");
    EXPECT_EQ(t[11].code, TOK_DOUBLE);  // "1." has a fraction
    EXPECT_EQ(t[12].number, 178);       // the decimal match is longer
    EXPECT_EQ(t[13].number, 0);
}

TEST(ScriptLexer, NumbersBeyondADoubleRange)
{
    // Overflow gives infinity and underflow gives 0, judged on the whole value: 400 zeros then 1
    // after the point is 1e-401, and e300 brings it to 1e-101, which converts normally.
    const std::string zeros(400, '0');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"1e400", __builtin_inf()},
        {"1e-400", 0.0},
        {"1" + zeros, __builtin_inf()},
        {"0." + zeros + "1", 0.0},                // tiny, written out without an exponent
        {"1" + zeros + "e-10", __builtin_inf()},  // huge, though its exponent is negative
        {"0." + zeros + "1e-300", 0.0},
        {"0." + zeros + "1e300", 1e-101},  // in range: converted as usual
        {"0.00001e-320", 0.0},
    };
    for (const auto& c : cases) {
        std::vector<Token> t = Scan(c.text.c_str());
        ASSERT_EQ(t.size(), 1u) << c.text;
        EXPECT_EQ(t[0].code, TOK_DOUBLE) << c.text;
        EXPECT_EQ(t[0].real, c.value) << c.text;
    }
}

TEST(ScriptLexer, OperatorsLongestMatch)
{
    // "!==" has no token of its own: it scans as != followed by =.
    EXPECT_EQ(Codes(">>>= >>> >>= << <= === == !== != ++ --"),
              (std::vector<int>{TOK_USHR_ASSIGN, TOK_USHR, TOK_SHR_ASSIGN, TOK_SHL, TOK_LE, TOK_STRICT_EQ, TOK_EQ,
                                TOK_NE, '=', TOK_NE, TOK_INC, TOK_DEC}));
    // a+++b scans the longest operator first: ++, then +.
    EXPECT_EQ(Codes("a+++b"), (std::vector<int>{TOK_IDENTIFIER, TOK_INC, '+', TOK_IDENTIFIER}));
    // "<>=" scans as < followed by >=.
    EXPECT_EQ(Codes(";<>=+-&|^*/%!()[]{},.?:~"),
              (std::vector<int>{';', '<', TOK_GE, '+', '-', '&', '|', '^', '*', '/', '%', '!',
                                '(', ')', '[',    ']', '{', '}', ',', '.', '?', ':', '~'}));
}

TEST(ScriptLexer, SkippedCharactersAndBrokenStrings)
{
    // A string broken by a line end is no string: its quote is skipped.
    std::vector<Token> t = Scan("\"ab\ncd\" @`\\#\x01\x80");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "ab");
    EXPECT_EQ(t[1].text, "cd");
}

TEST(ScriptLexer, Strings)
{
    std::vector<Token> t = Scan("'a\"b' \"\\u00e9\" \"\\101\" \"\\q\" \"\\x41z\" \"\\u\"");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].text, "a\"b");
    EXPECT_EQ(t[1].text, "\xC3\xA9");
    EXPECT_EQ(t[2].text, "A");
    EXPECT_EQ(t[3].text, "\\q");
    EXPECT_EQ(t[4].text, "Az");
    EXPECT_EQ(t[5].text, "\\u");
}

TEST(ScriptLexer, MarkedDataIsAlwaysAString)
{
    // O and C stand for the marks around data from outside.
    auto marked = [](std::string text) {
        for (size_t at; (at = text.find_first_of("OC")) != std::string::npos;)
            text.replace(at, 1, text[at] == 'O' ? "\xEF\xB7\x90" : "\xEF\xB7\x91");
        return text;
    };
    struct Case {
        const char* source;
        std::vector<std::string> strings;  // the string tokens, in order
        size_t tokens;
    };
    // Text between the marks joins the string it sits in as written, whatever quotes, semicolons,
    // line ends or backslashes it holds, while an escape before a mark is still converted; an
    // unclosed mark runs to the end.
    const Case cases[] = {
        {"s = O\"a\";b()\nC;", {"\"a\";b()\n"}, 4},
        {"s = \"<Ox\";y()C>\";", {"<x\";y()>"}, 4},
        {"s = '\\Ox'C';", {"\\x'"}, 4},
        {"s = \"\\nOa\\nC\";", {"\na\\n"}, 4},
        {"s = \"Oa\nb\n", {"a\nb\n"}, 3},
        {"#line 3 \"Of\" x\nC\"\nt", {}, 1},
        {"aObC1", {"b"}, 3},
    };
    for (const Case& c : cases) {
        std::string source = marked(c.source);
        std::vector<Token> t = Scan(source.c_str());
        std::vector<std::string> strings;
        for (const Token& token : t)
            if (token.code == TOK_STRING) strings.push_back(token.text);
        EXPECT_EQ(strings, c.strings) << c.source;
        EXPECT_EQ(t.size(), c.tokens) << c.source;
    }
}

TEST(ScriptLexer, LinesAndDirectives)
{
    ScriptLexer lexer("a\nb\r\nc\n#line 20 \"lib.as\"\nd\ne\n#LINE 7\nf\n#line 3 x\ng");
    ScriptSemantic v{};
    auto next = [&]() {
        int code = lexer.Lex(&v);
        if (code == TOK_IDENTIFIER) lexer.ReleaseText(v.text);
        return code;
    };
    next();
    EXPECT_EQ(lexer.MessageLine(), 1u);
    next();
    EXPECT_EQ(lexer.MessageLine(), 2u);
    next();
    EXPECT_EQ(lexer.MessageLine(), 3u);
    EXPECT_STREQ(lexer.DirectiveFile(), "");
    next();  // d
    EXPECT_EQ(lexer.MessageLine(), 20u);
    EXPECT_STREQ(lexer.DirectiveFile(), "lib.as");
    next();  // e
    EXPECT_EQ(lexer.MessageLine(), 21u);
    next();  // f: a directive without a name keeps the previous name
    EXPECT_EQ(lexer.MessageLine(), 7u);
    EXPECT_STREQ(lexer.DirectiveFile(), "lib.as");
    // "#line 3 x" is no directive: '#' is skipped, then line, 3, x.
    EXPECT_EQ(next(), TOK_IDENTIFIER);
    EXPECT_EQ(next(), TOK_INTEGER);
    EXPECT_EQ(next(), TOK_IDENTIFIER);
    EXPECT_EQ(next(), TOK_IDENTIFIER);  // g
    EXPECT_EQ(lexer.MessageLine(), 9u);
    EXPECT_EQ(next(), 0);
}

TEST(ScriptLexer, UnreleasedCopiesAreFreedWithTheScanner)
{
    // None of the copies are released; deleting the scanner must free them.
    ScriptLexer* lexer = new ScriptLexer("a b 'c' d");
    ScriptSemantic v{};
    while (lexer->Lex(&v) != 0) {
    }
    delete lexer;  // the leak checker sees nothing left
}

}  // namespace
