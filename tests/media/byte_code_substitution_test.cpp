// Variable references in imported action byte code: strings expanded,
// action lengths, jump offsets and code block sizes corrected, code without
// references (or malformed, or too large once rewritten) left unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/env_store.h"
#include "foundation/memory.h"
#include "media/byte_code_substitution.h"

namespace {

using Code = std::vector<uint8_t>;

// Action builders.
Code Action(uint8_t code, const Code& payload)
{
    Code out = {code, uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
Code Str(const std::string& s)
{
    Code out(s.begin(), s.end());
    out.push_back(0);
    return out;
}
Code PushString(const std::string& s)
{
    Code payload = {0x00};
    const Code text = Str(s);
    payload.insert(payload.end(), text.begin(), text.end());
    return Action(0x96, payload);
}
Code Jump(int16_t offset, uint8_t code = 0x99)
{
    return Action(code, {uint8_t(offset), uint8_t(uint16_t(offset) >> 8)});
}
Code Cat(std::initializer_list<Code> parts)
{
    Code out;
    for (const Code& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
int16_t S16At(const Code& code, size_t at) { return int16_t(code[at] | code[at + 1] << 8); }
uint16_t U16At(const Code& code, size_t at) { return uint16_t(code[at] | code[at + 1] << 8); }

class Substitution : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.data.SetVarString(u"seven77", u"five5");
        env.data.SetVarString(u"longone", u"fifteen letters");
        env.data.SetVarString(u"greek", u"\u03b1\u03b2");
        env.data.SetVarString(u"euro", u"\u20ac");
    }
    // The rewritten code, or the input when nothing changed (with changed
    // telling which).
    Code Run(const Code& in, int version, int* changed = nullptr)
    {
        const uint8_t* code = in.data();
        uint32_t length = uint32_t(in.size());
        const int result = SubstituteByteCode(&code, &length, version, &env);
        if (changed) *changed = result;
        if (!result) {
            EXPECT_EQ(code, in.data());
            EXPECT_EQ(length, in.size());
            return in;
        }
        Code out(code, code + length);
        llMemFree(const_cast<uint8_t*>(code));
        return out;
    }
    EnvStoreClass env;
};

TEST_F(Substitution, ShortBlocksAndBlocksWithoutReferencesStayAsTheyAre)
{
    int changed = 1;
    Run({0x00}, 6, &changed);
    EXPECT_EQ(changed, 0);
    Run({0x07, 0x00}, 6, &changed);
    EXPECT_EQ(changed, 0);
    Run(Cat({PushString("plain {text} 1 { "), {0x00}}), 6, &changed);
    EXPECT_EQ(changed, 0);
    // A reference too near the end of the block is not looked at.
    Run({0x00, '{', 'a', '}'}, 6, &changed);
    EXPECT_EQ(changed, 0);
}

TEST_F(Substitution, StringsShrinkAndGrowWithTheirActionLengths)
{
    const Code shrink = Run(Cat({PushString("{seven77}"), {0x00}}), 6);
    EXPECT_EQ(shrink, Cat({PushString("five5"), {0x00}}));
    const Code grow = Run(Cat({PushString("x{longone}y"), {0x00}}), 6);
    EXPECT_EQ(grow, Cat({PushString("xfifteen lettersy"), {0x00}}));
    // GetURL: both strings; an unknown reference stays as written.
    const Code url = Run(Cat({Action(0x83, Cat({Str("http://a/{seven77}"), Str("{nosuchvar}")})), {0x00}}), 6);
    EXPECT_EQ(url, Cat({Action(0x83, Cat({Str("http://a/five5"), Str("{nosuchvar}")})), {0x00}}));
    // Constant pool, SetTarget and GotoLabel.
    const Code pool = Run(Cat({Action(0x88, Cat({{2, 0}, Str("a"), Str("{seven77}")})),
                               Action(0x8B, Str("{longone}")),
                               Action(0x8C, Str("l{seven77}")),
                               {0x00}}),
                          6);
    EXPECT_EQ(pool, Cat({Action(0x88, Cat({{2, 0}, Str("a"), Str("five5")})),
                         Action(0x8B, Str("fifteen letters")),
                         Action(0x8C, Str("lfive5")),
                         {0x00}}));
}

TEST_F(Substitution, PushValuesOfEveryTypeAreCopied)
{
    // float, null, undefined, register, boolean, double holding '{', int,
    // constant8, constant16, and the string.
    const Code values = {0x01, 1, 2, 3, 4, 0x02, 0x03, 0x04, 9, 0x05, 1,    0x06, '{',  'a', '}',
                         0,    0, 0, 0, 0, 0x07, 5,    6,    7, 8,    0x08, 3,    0x09, 4,   5};
    Code payload = values;
    payload.push_back(0x00);
    const Code text = Str("{seven77}");
    payload.insert(payload.end(), text.begin(), text.end());
    Code expected = values;
    expected.push_back(0x00);
    const Code five = Str("five5");
    expected.insert(expected.end(), five.begin(), five.end());
    EXPECT_EQ(Run(Cat({Action(0x96, payload), {0x00}}), 6), Cat({Action(0x96, expected), {0x00}}));
    // A brace inside a double passes the quick scan, and the code stays
    // byte for byte as it was.
    const Code onlyDouble = Cat({Action(0x96, {0x06, '{', 'a', '}', 0, 0, 0, 0, 0}), {0x00}});
    EXPECT_TRUE(ByteCodeMayHoldReference(onlyDouble.data(), uint32_t(onlyDouble.size())));
    EXPECT_EQ(Run(onlyDouble, 6), onlyDouble);
}

TEST_F(Substitution, JumpsSpanningAChangedStringMove)
{
    const Code grown = PushString("{longone}");  // grows by 6
    const Code other = PushString("same");
    // forward jump over the push, a jump that spans nothing changed, and a
    // backward If over the push.
    const Code in = Cat({Jump(int16_t(grown.size())),
                         grown,
                         Jump(int16_t(other.size())),
                         other,
                         Jump(int16_t(-int(other.size() + 5 + grown.size() + 5)), 0x9D),
                         {0x00}});
    const Code out = Run(in, 6);
    ASSERT_EQ(out.size(), in.size() + 6);
    EXPECT_EQ(S16At(out, 3), int16_t(grown.size() + 6));
    const size_t second = 5 + grown.size() + 6;
    EXPECT_EQ(S16At(out, second + 3), int16_t(other.size()));
    const size_t third = second + 5 + other.size();
    EXPECT_EQ(S16At(out, third + 3), int16_t(-int(other.size() + 5 + grown.size() + 5) - 6));
}

TEST_F(Substitution, FunctionWithAndTryBlockSizesFollowTheirBodies)
{
    const Code body = Cat({PushString("{seven77}"), {0x3e}});  // shrinks by 4
    const uint16_t size = uint16_t(body.size());
    // DefineFunction "f"(a) { body }
    const Code function = Action(0x9B, Cat({Str("f"), {1, 0}, Str("a"), {uint8_t(size), uint8_t(size >> 8)}}));
    // DefineFunction2 "g"(r1:b) { body }
    const Code function2 =
        Action(0x8E, Cat({Str("g"), {1, 0, 2, 0, 0, 1}, Str("b"), {uint8_t(size), uint8_t(size >> 8)}}));
    // With { body }
    const Code with = Action(0x94, {uint8_t(size), uint8_t(size >> 8)});
    // Try { body } catch (e) { body } finally { }
    const Code tryAction = Action(0x8F, Cat({{0x00, uint8_t(size), 0, uint8_t(size), 0, 0, 0}, Str("e")}));
    const Code in = Cat({function, body, function2, body, with, body, tryAction, body, body, {0x00}});
    const Code out = Run(in, 6);
    ASSERT_EQ(out.size(), in.size() - 5 * 4);
    size_t at = 0;
    EXPECT_EQ(U16At(out, at + function.size() - 2), size - 4);
    at += function.size() + size - 4;
    EXPECT_EQ(U16At(out, at + function2.size() - 2), size - 4);
    at += function2.size() + size - 4;
    EXPECT_EQ(U16At(out, at + 3), size - 4);
    at += with.size() + size - 4;
    EXPECT_EQ(U16At(out, at + 4), size - 4);  // try
    EXPECT_EQ(U16At(out, at + 6), size - 4);  // catch
    EXPECT_EQ(U16At(out, at + 8), 0);         // finally
}

TEST_F(Substitution, TextEncodingByVersion)
{
    // Below version 6 strings are Windows-1252: what it lacks becomes a
    // blank; from version 6 on they are UTF-8.
    EXPECT_EQ(Run(Cat({PushString("{greek}{euro}"), {0x00}}), 5), Cat({PushString("  \x80"), {0x00}}));
    EXPECT_EQ(Run(Cat({PushString("{greek}{euro}"), {0x00}}), 6),
              Cat({PushString("\xce\xb1\xce\xb2\xe2\x82\xac"), {0x00}}));
    // A string without a reference keeps its bytes, even when they are no
    // valid UTF-8.
    EXPECT_EQ(Run(Cat({PushString("\xff\xfe"), PushString("{seven77}"), {0x00}}), 6),
              Cat({PushString("\xff\xfe"), PushString("five5"), {0x00}}));
}

TEST_F(Substitution, LongValuesGrowTheBuffers)
{
    const std::u16string value(20000, u'v');
    env.data.SetVarString(u"huge", value.c_str());
    const Code out = Run(Cat({PushString("{huge}"), {0x00}}), 6);
    EXPECT_EQ(out, Cat({Action(0x96, Cat({{0x00}, Str(std::string(20000, 'v'))})), {0x00}}));
}

TEST_F(Substitution, MalformedOrOverflowingCodeIsLeftUnchanged)
{
    const std::u16string big(40000, u'b');
    env.data.SetVarString(u"big", big.c_str());
    const Code push = PushString("{seven77}");
    const struct {
        const char* what;
        Code code;
    } cases[] = {
        {"an action past the end", Cat({push, {0x96, 0x40, 0x00, 0x00}})},
        {"a string without its terminator", Cat({Action(0x96, {0x00, '{', 'a', 'b', '}'}), {0x00}})},
        {"a constant pool without strings", Cat({Action(0x88, {0x00, 0x00}), push, {0x00}})},
        {"an action beyond 65535 bytes", Cat({PushString("{big}{big}"), {0x00}})},
        {"a jump that no longer fits", Cat({Jump(32760), PushString("{big}"), {0x00}})},
    };
    for (const auto& c : cases) {
        int changed = 1;
        Run(c.code, 6, &changed);
        EXPECT_EQ(changed, 0) << c.what;
    }
}

}  // namespace
