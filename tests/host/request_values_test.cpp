// Request values in templates stay data: wherever a template puts a value
// that came from a request into script text (a frame script, a clip's event
// script, a button's event script; inside a string literal of either quote,
// bare, or in a comment), the movie is byte for byte the one of a template
// that holds the value as a correctly escaped string literal. So no value
// can end its string, add a statement, or close the script element.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/data_marks.h"
#include "engine/log_record.h"
#include "host/host_text.h"
#include "host/log_echo.h"
#include "host/page_variables.h"
#include "host_test_support.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class RequestValuesTest : public PageRequestTest {
protected:
    // The movie of the template, with the variable "name" set as a request
    // sets it (empty: not set).
    std::vector<uint8_t> Movie(const std::u16string& mml, const std::string& requestValue = "", bool set = false)
    {
        Korvanix page;
        if (set) page.set_Var(u"name", RequestFieldValue(requestValue));
        page.Create(mml);
        return page.GenerateToMemory();
    }
};

}  // namespace

// A request's field set by SetRequestVar (decoded once, into the store) is
// the value set_Var stores of RequestFieldValue: the same text, kept as
// data from outside, and the same movie wherever a template writes it.
TEST_F(RequestValuesTest, RequestVarIsTheValueOfRequestFieldValue)
{
    const std::string open = kDataMarkOpenU8, close = kDataMarkCloseU8;
    const char* const values[] = {
        "",
        "plain",
        "Ann & <Var src=\"x\"/> {b}",
        "x\";getURL(\"y\");//",
        "line\nend",
        "\xF0\x9F\x98\x80 four bytes",
        "caf\xC3\xA9",
        "bad \xFF\xFE bytes \xC3",
    };
    std::vector<std::string> cases(std::begin(values), std::end(values));
    cases.push_back("a" + close + "\";getURL(\"x\");//" + open + "b");
    const std::u16string mml =
        u"<Media><Frame><Script>var s = \"{name}\"; trace(s);</Script>"
        u"<Text>{name}</Text></Frame></Media>";
    for (const std::string& value : cases) {
        SCOPED_TRACE(value);
        Korvanix given, set;
        given.set_Var(u"name", RequestFieldValue(value));
        set.SetRequestVar(u"name", value);
        EXPECT_EQ(given.getVar(u"name"), set.getVar(u"name"));
        EXPECT_EQ(given.Engine()->GetEnvironment()->data.GetEntry(u"name")->flags,
                  set.Engine()->GetEnvironment()->data.GetEntry(u"name")->flags);
        given.Create(mml);
        set.Create(mml);
        EXPECT_EQ(given.GenerateToMemory(), set.GenerateToMemory());
    }
    Korvanix page;
    EXPECT_EQ("Variable name is too big",
              Thrown([&] { page.SetRequestVar(u"n123456789012345678901234567890123456789012345678901", "x"); }));
}

namespace {

// The value as a string literal's body: every character that could end the
// literal or the line escaped.
std::u16string ScriptLiteralBody(const std::u16string& value)
{
    std::u16string out;
    for (char16_t c : value) {
        switch (c) {
        case u'\\': out += u"\\\\"; break;
        case u'"': out += u"\\\""; break;
        case u'\'': out += u"\\'"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Text for markup: '<', '>' and '&' as references.
std::u16string MarkupText(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'<')
            out += u"&lt;";
        else if (c == u'>')
            out += u"&gt;";
        else if (c == u'&')
            out += u"&amp;";
        else
            out += c;
    }
    return out;
}

std::u16string Replace(std::u16string text, const std::u16string& from, const std::u16string& to)
{
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(RequestValuesTest, ValuesInScriptTextStayStringData)
{
    const std::string payloads[] = {
        "x\";getURL(\"javascript:alert(1)\");var t=\"",
        "x';getURL('javascript:alert(1)');var t='",
        "x\\",
        "x\\\";getURL(\"javascript:alert(1)\");//",
        "x\ngetURL(\"javascript:alert(1)\");",
        "x\r\ngetURL('javascript:alert(1)');//",
        "</Script><Script>getURL(\"javascript:alert(1)\");</Script>",
        "*/ getURL(\"javascript:alert(1)\"); /*",
        "#include \"/etc/passwd\"",
        "a<b>&\"c",
    };
    // Each template with {name} where the value goes, and the same with
    // VALUE where its string literal goes (LITERAL: the literal's body).
    struct Context {
        const char* name;
        std::u16string withReference;
        std::u16string withLiteral;
    };
    const std::u16string clip = u"<MovieClip id='c'></MovieClip><Place id='c'><Script type='load'>";
    const Context contexts[] = {
        {"double quotes", u"<Frame><Script>var s = \"{name}\";</Script></Frame>",
         u"<Frame><Script>var s = \"LITERAL\";</Script></Frame>"},
        {"single quotes", u"<Frame><Script>var s = '{name}'; trace(s);</Script></Frame>",
         u"<Frame><Script>var s = 'LITERAL'; trace(s);</Script></Frame>"},
        {"within a string", u"<Frame><Script>var s = \"<{name}>\";</Script></Frame>",
         u"<Frame><Script>var s = \"<LITERAL>\";</Script></Frame>"},
        {"bare", u"<Frame><Script>var s = {name};</Script></Frame>",
         u"<Frame><Script>var s = \"LITERAL\";</Script></Frame>"},
        {"line comment", u"<Frame><Script>// {name}\nvar s = 1;</Script></Frame>",
         u"<Frame><Script>//\nvar s = 1;</Script></Frame>"},
        {"block comment", u"<Frame><Script>/* {name} */ var s = 1;</Script></Frame>",
         u"<Frame><Script>/* */ var s = 1;</Script></Frame>"},
        {"clip event", clip + u"s = \"{name}\";</Script></Place>", clip + u"s = \"LITERAL\";</Script></Place>"},
        {"button event", u"<Button><Script event='release'>getURL(\"{name}\");</Script></Button>",
         u"<Button><Script event='release'>getURL(\"LITERAL\");</Script></Button>"},
    };
    for (const Context& context : contexts) {
        for (const std::string& payload : payloads) {
            SCOPED_TRACE(std::string(context.name) + ": " + payload);
            std::u16string literal = MarkupText(ScriptLiteralBody(WideFromUtf8(payload)));
            std::vector<uint8_t> expected = Movie(Replace(context.withLiteral, u"LITERAL", literal));
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Movie(context.withReference, payload, true), expected);
        }
    }
}

TEST_F(RequestValuesTest, ACharacterAboveUFFFFKeepsItsFourBytes)
{
    // Sent as 4-byte UTF-8, read as a surrogate pair, written as the same
    // 4 bytes into the script's string (not as two 3-byte halves) of a movie
    // whose strings are UTF-8.
    const std::string face = "\xF0\x9F\x98\x80";
    EXPECT_TRUE(RequestFieldValue(face).find(u"\xD83D\xDE00") != std::u16string::npos);
    const std::vector<uint8_t> movie =
        Movie(u"<Media version='6'/><Frame><Script>var s = \"{name}\";</Script></Frame>", face, true);
    ASSERT_FALSE(movie.empty());
    const std::string bytes(movie.begin(), movie.end());
    EXPECT_NE(bytes.find(face + std::string(1, '\0')), std::string::npos);
    EXPECT_EQ(bytes.find("\xED\xA0\xBD"), std::string::npos);
}

TEST_F(RequestValuesTest, ValuesReachMarkupAsText)
{
    // Markup gets the value as sent, marks dropped: the same movie as with a
    // value the page set itself.
    const std::u16string mml = u"<Frame><Text width='100'>{name}</Text></Frame>";
    Korvanix own;
    own.set_Var(u"name", u"a &lt;b&gt; \\{c}");
    own.Create(mml);
    EXPECT_EQ(Movie(mml, "a <b> \\{c}", true), own.GenerateToMemory());
}

TEST_F(RequestValuesTest, CopiesOfValuesStayData)
{
    // A value copied into another variable by <Var> (a line end in it makes
    // no second line) or into a data set's cell is still a request's.
    const std::string payload = "x\";getURL(\"javascript:alert(1)\");var t=\"\nmedia.debug=1";
    const std::u16string literal = MarkupText(ScriptLiteralBody(WideFromUtf8(payload)));
    struct Case {
        const char* name;
        std::u16string withReference;
        std::u16string withLiteral;
    };
    const Case cases[] = {
        {"var", u"<Var>copy={name}</Var><Frame><Script>var s = \"{copy}\";</Script></Frame>",
         u"<Frame><Script>var s = \"LITERAL\";</Script></Frame>"},
        {"data set",
         u"<DataSet dataset='d'>&lt;cell, other&gt;\n{name}, 2\n</DataSet><Frame><Script>var s = "
         u"\"{d$cell.0}\";</Script></Frame>",
         u"<Frame><Script>var s = \"LITERAL\";</Script></Frame>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> expected = Movie(Replace(c.withLiteral, u"LITERAL", literal));
        Korvanix page;
        page.set_Var(u"name", RequestFieldValue(payload));
        page.Create(c.withReference);
        EXPECT_EQ(page.getVar(u"media.debug"), u"");
        EXPECT_EQ(page.GenerateToMemory(), expected);
    }
}

TEST_F(RequestValuesTest, ValuesThatCannotBeDataAreRefused)
{
    struct Case {
        const char* name;
        std::u16string mml;
        const char* message;
    };
    const Case cases[] = {
        {"byte code", u"<Frame><Script type='bytecode'>{name}</Script></Frame>", "cannot be byte code"},
        {"include name", u"<Frame><Script>\n#include \"{name}\"\n</Script></Frame>", "cannot name an #include file"},
        {"parameter name", u"<MovieClip id='c'></MovieClip><Place id='c'><Param name='{name}' value='1'/></Place>",
         "cannot name a <Param>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Korvanix page;
        page.set_Var(u"name", RequestFieldValue("96 02 00 08 00 07"));
        page.Create(c.mml);
        std::string log = Utf8FromWide(page.LastErrorFullText());
        page.GenerateToMemory();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_NE(log.find("<PublishVar>"), std::string::npos) << log;
    }
}

// The action codes of the movie's frame scripts (DoAction tags of the main
// timeline; the movie uncompressed).
std::vector<uint8_t> FrameActionCodes(const std::vector<uint8_t>& movie)
{
    std::vector<uint8_t> codes;
    if (movie.size() < 9 || movie[0] != 'F') return codes;
    const size_t rectBits = 5 + 4 * size_t(movie[8] >> 3);
    size_t at = 8 + (rectBits + 7) / 8 + 4;
    while (at + 2 <= movie.size()) {
        const unsigned head = movie[at] | movie[at + 1] << 8;
        at += 2;
        size_t length = head & 0x3f;
        if (length == 0x3f) {
            if (at + 4 > movie.size()) break;
            length = movie[at] | movie[at + 1] << 8 | movie[at + 2] << 16 | size_t(movie[at + 3]) << 24;
            at += 4;
        }
        const size_t end = std::min(movie.size(), at + length);
        if ((head >> 6) == 12) {
            for (size_t p = at; p < end && movie[p];) {
                codes.push_back(movie[p]);
                p += movie[p] >= 0x80 && p + 2 < end ? 3 + (movie[p + 1] | movie[p + 2] << 8) : 1;
            }
        }
        at = end;
    }
    return codes;
}

TEST_F(RequestValuesTest, TheRequestsOwnValuesStayData)
{
    // The query and the path as a raw client sends them (a browser would
    // percent-encode the quotes), and what the session makes of them.
    const std::string attack = "\";getURL(\"javascript:alert(1)\");//";
    const std::string markup = "</Script><Script>getURL(\"javascript:alert(1)\");</Script>";
    struct Case {
        const char* variable;
        std::string script;
        std::string query;
        std::string value;  // the variable's value
    };
    const Case cases[] = {
        {"media.query", "/page.aspx", "a=" + attack, "a=" + attack},
        {"media.query", "/page.aspx", "a=" + markup, "a=" + markup},
        {"media.script", "/page.aspx/" + attack, "", "/page.aspx/" + attack},
        {"media.location", "/page.aspx", "a=" + attack, "/page.aspx?a=" + attack},
        {"media.self", "/page.aspx", "a=" + markup, "/page.aspx?a=" + markup + "&_media"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + ": " + c.value);
        const std::u16string name = WideFromUtf8(c.variable);
        const std::u16string withReference = u"<Frame><Script>var q = \"{" + name + u"}\";</Script></Frame>";
        const std::u16string literal = MarkupText(ScriptLiteralBody(WideFromUtf8(c.value)));
        std::vector<uint8_t> expected = Movie(u"<Frame><Script>var q = \"" + literal + u"\";</Script></Frame>");

        context.SetPage("www.example.com", "80", c.script, c.query);
        Korvanix page;
        EXPECT_EQ(page.getVar(name), WideFromUtf8(c.value));
        page.Create(withReference);
        std::vector<uint8_t> movie = page.GenerateToMemory();
        const std::vector<uint8_t> codes = FrameActionCodes(movie);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(std::count(codes.begin(), codes.end(), uint8_t(0x9A)), 0) << "a GetURL2 was compiled";
        EXPECT_EQ(movie, expected);
    }
}

TEST_F(RequestValuesTest, TheRequestsOwnValuesReachMarkupAsText)
{
    // In a text the query is text, never an element; {&name} escapes it
    // once, as it does a value the page set.
    context.SetPage("www.example.com", "80", "/page.aspx", "a=<b>&c=\"d'");
    const std::u16string mml = u"<Frame><Text width='100'>{media.query}|{&media.query}</Text></Frame>";
    Korvanix page;
    page.Create(mml);
    Korvanix own;
    own.set_Var(u"q", u"a=&lt;b&gt;&amp;c=&quot;d&apos;");
    own.Create(u"<Frame><Text width='100'>{q}|{q}</Text></Frame>");
    EXPECT_EQ(page.GenerateToMemory(), own.GenerateToMemory());
}

TEST_F(RequestValuesTest, ValuesThatNameFilesStayInTheTemplatesFolder)
{
    // A variables file named by a request value: read only from the
    // template's folder and below; never an absolute path, a folder prefix,
    // a way up or a URL.
    ASSERT_EQ(0, mkdir((site + "/sub").c_str(), 0700));
    std::ofstream(site + "/vars.txt") << "x=site";
    std::ofstream(site + "/sub/vars.txt") << "x=sub";
    std::ofstream(bin + "/private.txt") << "x=bin";
    std::ofstream(bin + "/lib/lib.txt") << "x=lib";
    const std::string outside = site + "/../bin/private.txt";
    struct Case {
        std::u16string mml;
        std::string value;  // the request's value of f
        const char* x;      // x afterwards (null: refused)
    };
    const std::u16string plain = u"<Var src='{f}'/>";
    const Case cases[] = {
        {plain, "vars.txt", "site"},
        {plain, "sub/vars.txt", "sub"},
        {plain, "sub/../vars.txt", "site"},
        {u"<Var src='sub/{f}'/>", "vars.txt", "sub"},
        {u"<Var src='" + WideFromUtf8(site) + u"/{f}'/>", "sub/vars.txt", "sub"},
        {plain, bin + "/private.txt", nullptr},
        {plain, "\\" + bin.substr(1) + "/private.txt", nullptr},
        {plain, "../bin/private.txt", nullptr},
        {plain, "sub/../../bin/private.txt", nullptr},
        {u"<Var src='sub/{f}'/>", "../../bin/private.txt", nullptr},
        {u"<Var src='http://127.0.0.1:9/sub/{f}'/>", "%2e%2e/%2E./x.txt", nullptr},
        {u"<Var src='" + WideFromUtf8(site) + u"/{f}'/>", "../bin/private.txt", nullptr},
        {plain, "'/private.txt", nullptr},
        {plain, "~/lib.txt", nullptr},
        {plain, "^/../bin/private.txt", nullptr},
        {plain, "http://127.0.0.1:9/x.txt", nullptr},
        {plain, "HTTP://127.0.0.1:9/x.txt", nullptr},
        {plain, "file:" + outside, nullptr},
        {u"<Var src='http://{f}/x.txt'/>", "127.0.0.1:9", nullptr},
        {u"<Var src='http://127.0.0.1{f}'/>", ":9/x.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8FromWide(c.mml) + " with " + c.value);
        std::ostringstream heard;
        LogEcho echo(heard, kLogError);
        Korvanix page;
        echo.Attach(page);
        page.set_Var(u"f", RequestFieldValue(c.value));
        page.Create(c.mml);
        const std::string log = heard.str();
        if (c.x) {
            EXPECT_EQ(page.getVar(u"x"), WideFromUtf8(c.x)) << log;
        } else {
            EXPECT_EQ(page.getVar(u"x"), u"") << log;
            EXPECT_NE(log.find("Refused the path"), std::string::npos) << log;
        }
    }
}

TEST_F(RequestValuesTest, CellsThatNameFilesStayInTheTemplatesFolder)
{
    // A data set's cell that holds a request value, written by a generator
    // as the file of an image or a clip: confined as the value is in a
    // template's own src.
    std::ofstream(site + "/clip.mml") << "<mml><Shape><Rect pos='0,0' size='10,10'/></Shape></mml>";
    std::ofstream(bin + "/private.mml") << "<mml><Shape><Rect pos='0,0' size='10,10'/></Shape></mml>";
    struct Case {
        const char16_t* generator;  // the element, reading the data set d
        const char16_t* column;
        std::string value;  // the request's value of f
        bool refused;
    };
    const Case cases[] = {
        {u"<AutoMovieClip dataset='d'/>", u"_src", "clip.mml", false},
        {u"<AutoMovieClip dataset='d'/>", u"_src", bin + "/private.mml", true},
        {u"<AutoMovieClip dataset='d'/>", u"_moviesrc", "../bin/private.mml", true},
        {u"<AutoImage dataset='d'/>", u"_imagesrc", "/etc/passwd", true},
        {u"<AutoImage dataset='d'/>", u"_src", "'/korvanix.system.settings", true},
        {u"<AutoMedia dataset='d' defaulttag='movieclip'/>", u"_src", "~/x.mml", true},
        {u"<AutoMedia dataset='d' defaulttag='movieclip'/>", u"_src", "clip.mml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8FromWide(c.generator) + " " + Utf8FromWide(c.column) + " = " + c.value);
        std::ostringstream heard;
        LogEcho echo(heard, kLogError);
        Korvanix page;
        echo.Attach(page);
        page.set_Var(u"f", RequestFieldValue(c.value));
        page.Create(u"<mml><DataSet dataset='d'>\n&lt;" + std::u16string(c.column) + u"&gt;\n{f}\n</DataSet>" +
                    c.generator + u"</mml>");
        page.GenerateToMemory();
        const std::string log = heard.str();
        if (c.refused)
            EXPECT_NE(log.find("Refused the path"), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(RequestValuesTest, ARequestCannotMarkTextOfItsOwn)
{
    std::string open = "\xEF\xB7\x90", close = "\xEF\xB7\x91";
    std::u16string value = RequestFieldValue("a" + close + "\";getURL(\"x\");//" + open + "b");
    ASSERT_EQ(value.front(), kDataMarkOpen);
    ASSERT_EQ(value.back(), kDataMarkClose);
    EXPECT_EQ(value.find_first_of(u"\uFDD0\uFDD1", 1), value.size() - 1);
}

}  // namespace
