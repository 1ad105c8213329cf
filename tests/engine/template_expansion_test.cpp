/*
 * Drives DataStoreClass::Substitute and its helpers over templates that refer to variables set in
 * the fixture, then reads back what was written into an MFileClass. Expand wraps one call, checks
 * that the terminator was written, and returns UTF-8 text. Further tests cover single references
 * and expressions, the brace and escape predicates, and computed random and time variables.
 * EnvStoreClass is covered too, where a mode decides how values set between data marks are
 * escaped. A seeded random run feeds arbitrary texts to both Substitute and Evaluate.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine_test_text.h"

namespace {

class ExpansionTest : public ::testing::Test {
protected:
    // The values cover markup characters to escape, a value holding an escaped brace, one ending
    // in a backslash, and a name made of '.', '$' and digits.
    void SetUp() override
    {
        store.SetVarString(u"name", u"World");
        store.SetVarString(u"b", u"B");
        store.SetVarString(u"lt", u"a<b");
        store.SetVarString(u"markup", u"\"x\" & 'y' <z>\t");
        store.SetVarString(u"brace", u"\\{kept}");
        store.SetVarString(u"slash", u"a\\");
        store.SetVarString(u"a.b$c.1", u"cell");
    }

    // drop goes through as Substitute's third argument. The last argument, 1, counts the
    // terminator as part of the written text, so TextOf ends with it and Expand cuts it off.
    std::string Expand(const char16_t* text, int drop = 0)
    {
        MFileClass out(64);
        out.mcreate();
        EXPECT_EQ(store.Substitute(text, &out, drop, 1), 1);
        std::u16string result = TextOf(out);
        // The terminator is kept and counted.
        EXPECT_FALSE(result.empty());
        if (!result.empty()) {
            EXPECT_EQ(result.back(), u'\0');
            result.pop_back();
        }
        return U8(result);
    }

    DataStoreClass store;
};

struct ExpandCase {
    const char16_t* text;
    const char* expansion;
};

TEST_F(ExpansionTest, ReferenceForms)
{
    // Names match regardless of case, and '&' escapes markup. Unknown names, names that start with
    // a digit or hold a blank, and failing expressions are copied as written. A backslash before
    // '{' disappears and keeps the brace literal. A '{' whose scan meets another '{' first is
    // copied, and the scan resumes there, so "{a {b}" gives "{a B".
    const ExpandCase cases[] = {
        {u"Hello {name}!", "Hello World!"},
        {u"{NAME}{name}", "WorldWorld"},
        {u"{a.b$c.1}", "cell"},
        {u"{&lt}", "a&lt;b"},
        {u"{&markup}", "&quot;x&quot; &amp; &apos;y&apos; &lt;z&gt;&#x09;"},
        {u"{lt}", "a<b"},
        {u"{unknown} stays", "{unknown} stays"},
        {u"{&unknown}", "{&unknown}"},
        {u"{2abc}", "{2abc}"},
        {u"{a b}", "{a b}"},
        {u"{}", "{}"},
        {u"\\{name}", "{name}"},
        {u"x\\{name}", "x{name}"},
        {u"{a {b}", "{a B"},
        {u"{a {b} {name", "{a B {name"},
        {u"no close {name", "no close {name"},
        {u"{name\\}}", "{name\\}}"},
        {u"{=1+1}", "2"},
        {u"{= 2 * 3 } and {b}", "6 and B"},
        {u"{=1/0} then {name}", "{=1/0} then World"},
        {u"{= 1/0 \\} more}", "{= 1/0 \\} more}"},
        {u"}{name}{", "}World{"},
        {u"", ""},
        // The backslash of an escaped brace goes from the text, never from an
        // inserted value, which arrives as it was set; nor does a value's
        // backslash escape a brace of the text after it.
        {u"{brace}", "\\{kept}"},
        {u"{slash}{ \\{x}", "a\\{ {x}"},
        {u"{= 1/0 \\{ }", "{= 1/0 { }"},
        {u"a\\b", "a\\b"},
    };
    for (const ExpandCase& c : cases) EXPECT_EQ(Expand(c.text), c.expansion) << U8(c.text);
}

TEST_F(ExpansionTest, DroppingUnknownReferences)
{
    const ExpandCase cases[] = {
        {u"[{unknown}]", "[]"},   {u"[{&unknown}]", "[]"},   {u"[{=1/0}]", "[]"},
        {u"[{name}]", "[World]"}, {u"[{2abc}]", "[{2abc}]"},
    };
    // With drop 1, unknown references and failing expressions vanish, but "{2abc}", which is not a
    // reference at all, still stays.
    for (const ExpandCase& c : cases) EXPECT_EQ(Expand(c.text, 1), c.expansion) << U8(c.text);
}

TEST_F(ExpansionTest, NonTextValuesCopyWholeUnits)
{
    const uint8_t odd[3] = {'A', 0, 'B'};
    // The three bytes give one whole 16-bit unit, which reads as 'A'; the odd third byte is left
    // out.
    store.SetVar(u"odd", odd, 3);
    EXPECT_EQ(Expand(u"[{odd}]xyz"), "[A]xyz");
    // An empty value inserts nothing between the brackets.
    store.SetVar(u"nothing", nullptr, 0);
    EXPECT_EQ(Expand(u"[{nothing}]"), "[]");
}

// With the last argument 0, the terminator is written past position and not counted, so the second
// call writes over it and continues the text.
TEST_F(ExpansionTest, WithoutTerminatorAppendsContinue)
{
    MFileClass out(16);
    out.mcreate();
    store.Substitute(u"{name}", &out, 0, 0);
    store.Substitute(u", {b}", &out, 0, 0);
    EXPECT_EQ(U8(TextOf(out)), "World, B");
    // The terminator is still there after the text.
    ASSERT_GE(out.size, out.position + 2);
    EXPECT_EQ(out.mgetstartpointer()[out.position], 0);
}

// SubstituteReference takes a reference with or without braces and returns 0 when it fails. On
// failure it writes the reference back in braced form, unless drop is set, as it is for
// "{missing}". SubstituteExpression likewise writes a failed expression back as "{=1/0}".
TEST_F(ExpansionTest, SingleReferences)
{
    MFileClass out(16);
    out.mcreate();
    EXPECT_EQ(store.SubstituteReference(u"{name}", &out, 0, 0), 1);
    EXPECT_EQ(store.SubstituteReference(u"&lt", &out, 0, 0), 1);
    EXPECT_EQ(store.SubstituteReference(u"{&lt}", &out, 0, 0), 1);
    EXPECT_EQ(store.SubstituteReference(u"&missing", &out, 0, 0), 0);
    EXPECT_EQ(store.SubstituteReference(u"{missing}", &out, 1, 0), 0);
    EXPECT_EQ(store.SubstituteExpression(u"= 1 + 1", &out, 0, 0), 1);
    EXPECT_EQ(store.SubstituteExpression(u"=1/0", &out, 0, 0), 0);
    EXPECT_EQ(store.SubstituteExpression(u"{=1/0}", &out, 0, 0), 0);
    EXPECT_EQ(U8(TextOf(out)), "Worlda&lt;ba&lt;b{&missing}2{=1/0}{=1/0}");
}

TEST_F(ExpansionTest, Predicates)
{
    // IsExpression wants '=' first, or right after the opening brace; a blank before the '=' or
    // any other text makes it 0.
    EXPECT_EQ(DataStoreClass::IsExpression(u"=1"), 1);
    EXPECT_EQ(DataStoreClass::IsExpression(u"{=1}"), 1);
    EXPECT_EQ(DataStoreClass::IsExpression(u"{ =1}"), 0);
    EXPECT_EQ(DataStoreClass::IsExpression(u"1=1"), 0);

    // HasReference counts expressions and unclosed braces, but not "{2abc}" or an escaped brace.
    EXPECT_EQ(store.HasReference(u"text {name} text"), 1);
    EXPECT_EQ(store.HasReference(u"{= 1 }"), 1);
    EXPECT_EQ(store.HasReference(u"{2abc} \\{name}"), 0);
    EXPECT_EQ(store.HasReference(u"{ {x"), 1);
    EXPECT_EQ(store.HasReference(u"plain"), 0);

    // FindClosingBrace returns the first unescaped '}' with closing 1, or a '{' met first with
    // closing 0, or null. In "ab\\}c}d" it passes the escaped '}' at index 3 and returns index 5.
    int closing = -1;
    const char16_t* text = u"ab\\}c}d";
    EXPECT_EQ(DataStoreClass::FindClosingBrace(text, &closing), text + 5);
    EXPECT_EQ(closing, 1);
    text = u"ab{c}";
    EXPECT_EQ(DataStoreClass::FindClosingBrace(text, &closing), text + 2);
    EXPECT_EQ(closing, 0);
    EXPECT_EQ(DataStoreClass::FindClosingBrace(u"abc", &closing), nullptr);

    // llStrUnescapeCharW works in place and returns the new length. It removes the backslash right
    // before each '{', including the second backslash of "\\\\{", but keeps the one before '}', so
    // 12 units become 9.
    char16_t unescape[] = u"\\{a\\{b\\\\{c\\}";
    EXPECT_EQ(llStrUnescapeCharW(unescape, u'{'), 9u);
    EXPECT_EQ(U8(unescape), "{a{b\\{c\\}");
    // Nothing to unescape, or only at the end; a backslash at the very end.
    for (auto c : std::vector<std::pair<std::u16string, std::string>>{
             {u"", ""}, {u"plain text", "plain text"}, {u"end\\", "end\\"}, {u"ab\\{", "ab{"}, {u"\\\\{", "\\{"}}) {
        std::u16string text = c.first;
        EXPECT_EQ(llStrUnescapeCharW(&text[0], u'{'), c.second.size()) << c.second;
        EXPECT_EQ(U8(text.c_str()), c.second);
    }
}

TEST_F(ExpansionTest, ComputedVariablesInTexts)
{
    // The expected text depends only on this session random value, so the same value always gives
    // the same expansion.
    store.SetSessionRandom(u"123456");
    EXPECT_EQ(Expand(u"{random.same2}-{random.samecolor}-{=random.same3 + 1}"), "56-24087B-457");
}

TEST_F(ExpansionTest, ExpandingATextHeldInTheStore)
{
    // Reading time.* writes into the values buffer that holds the template.
    store.SetVarString(u"template", u"{time.year}{time.month}{time.day}{random.new}{name}");
    // The pointer GetVarString returns lies in that buffer, so the expansion must still reach the
    // final {name}.
    std::string expanded = Expand(store.GetVarString(u"template"));
    EXPECT_NE(expanded.find("World"), std::string::npos);
}

TEST_F(ExpansionTest, ArbitraryTextsExpandSafely)
{
    // Texts made of the characters that matter to the syntax: the sanitizers
    // catch any read past the end, and the cursor stays inside the text.
    const char16_t alphabet[] = u"{}\\=&a1()#x +/<|~!.,";
    // A fixed seed and a linear congruential step make every run try the same 20000 texts.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    // Values that are themselves reference syntax or a '#' colour text give the expansion
    // syntax-like input to copy.
    store.SetVarString(u"a", u"{a}");
    store.SetVarString(u"x", u"#ff00ff");
    for (int i = 0; i < 20000; i++) {
        std::u16string text;
        int length = int(next() % 40);
        // sizeof(alphabet) / 2 - 1 counts the alphabet's units without its terminator.
        for (int k = 0; k < length; k++) text += alphabet[next() % (sizeof(alphabet) / 2 - 1)];
        MFileClass out(32);
        out.mcreate();
        // drop and the terminator flag are also chosen at random.
        store.Substitute(text.c_str(), &out, int(next() & 1), int(next() & 1));
        const char16_t* cursor = text.c_str();
        double value;
        store.Evaluate(&cursor, &value);
        // Evaluate must leave the cursor at most at the text's terminator, however the expression
        // ends.
        ASSERT_LE(cursor, text.c_str() + text.size());
    }
}

TEST(EnvExpansion, KeepsUnknownReferences)
{
    EnvStoreClass env;
    env.data.SetVarString(u"x", u"1");
    MFileClass out(16);
    out.mcreate();
    // EnvStoreClass::Substitute writes known references and keeps an unknown one as written.
    env.Substitute(u"{x}{y}", &out, 0);
    EXPECT_EQ(U8(TextOf(out)), "1{y}");
}

TEST(EnvExpansion, ValuesFromOutsideAreEscapedText)
{
    // A value set between data marks is stored as sent; markup gets it
    // escaped between the marks, an HTML page escaped, byte code as it is.
    // {&name} escapes it once, as any other value.
    EnvStoreClass env;
    ASSERT_EQ(env.data.SetVarString(u"v", u"\uFDD0a<b>&\"c'\uFDD1"), 1);
    // Read back, the stored value shows without the marks.
    EXPECT_EQ(U8(env.data.GetVarString(u"v")), "a<b>&\"c'");
    struct Case {
        int mode;
        const char16_t* text;
        std::u16string expansion;
    };
    const std::u16string escaped = u"a&lt;b&gt;&amp;&quot;c&apos;";
    const Case cases[] = {
        {OUTSIDE_MARKED, u"[{v}]", u"[\uFDD0" + escaped + u"\uFDD1]"},
        {OUTSIDE_MARKED, u"[{&v}]", u"[\uFDD0" + escaped + u"\uFDD1]"},
        {OUTSIDE_ESCAPED, u"[{v}|{&v}]", u"[" + escaped + u"|" + escaped + u"]"},
        {OUTSIDE_AS_SET, u"[{v}]", u"[a<b>&\"c']"},
        {OUTSIDE_AS_SET, u"[{&v}]", u"[" + escaped + u"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        MFileClass out(16);
        out.mcreate();
        env.data.Substitute(c.text, &out, 0, 0, c.mode);
        // Substitute was called with terminator 0 here, so a zero is appended to read the result
        // as a C string.
        out.mputwc(0);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.mgetstartpointer())), c.expansion);
    }
    MFileClass out(16);
    out.mcreate();
    // With its last argument 1, EnvStoreClass::Substitute gives the same marked form as
    // OUTSIDE_MARKED above.
    env.Substitute(u"{v}", &out, 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.mgetstartpointer())),
              u"\uFDD0" + escaped + u"\uFDD1");
}

}  // namespace
