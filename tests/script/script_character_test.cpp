// The script character: states, versions, ready-made bytes and the dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/script/script_test_support.h"

using namespace scripttest;

namespace {

TEST(ScriptCharacter, NewScript)
{
    // A new script has version 5 and state -2, meaning nothing compiled, and it has no bytes.
    ScriptClass s;
    EXPECT_EQ(s.kind, OBJECT_SCRIPT);
    EXPECT_EQ(s.attachment, 6);
    EXPECT_EQ(s.version, 5);
    EXPECT_EQ(s.state, -2);
    EXPECT_EQ(s.GetByteCode(nullptr), nullptr);
    // Without an environment a compile is refused.
    EXPECT_EQ(s.Compile(u"x = 1;", 5), -2);
}

TEST(ScriptCharacter, Versions)
{
    Harness a;
    // Version -1 takes 6, version 7 is kept, and version 4 is refused with -3; the version stays 5
    // and no message is logged.
    EXPECT_EQ(a.Compile("x = 1;", -1), 0);
    EXPECT_EQ(a.script.version, 6);
    Harness b;
    EXPECT_EQ(b.Compile("x = 1;", 7), 0);
    EXPECT_EQ(b.script.version, 7);
    Harness c;
    EXPECT_EQ(c.Compile("x = 1;", 4), -3);
    EXPECT_EQ(c.script.version, 5);
    EXPECT_EQ(c.script.GetByteCode(nullptr), nullptr);
    EXPECT_TRUE(c.Messages().empty());
}

TEST(ScriptCharacter, RecompileAndFailure)
{
    Harness h;
    EXPECT_EQ(h.Compile("x = 1;"), 0);
    uint32_t n = 0;
    EXPECT_NE(h.script.GetByteCode(&n), nullptr);
    // The count is written through the pointer: x = 1; compiles to 16 bytes.
    EXPECT_EQ(n, 16u);
    // A failed compile refuses the bytes of the previous one.
    EXPECT_EQ(h.Compile("x = ;"), -1);
    // A failed compile sets state -1 and hides the bytes of the earlier success; the next success
    // replaces them.
    EXPECT_EQ(h.script.state, -1);
    EXPECT_EQ(h.script.GetByteCode(&n), nullptr);
    EXPECT_EQ(h.Compile("y = 2;"), 0);
    EXPECT_EQ(h.Code(), Str("y") + Int(2) + Act(SETVARIABLE) + Act(END));
    // Clear resets state and text but keeps the environment, so the script can compile again
    // without SetContext.
    h.script.Clear();
    EXPECT_EQ(h.script.state, -2);
    EXPECT_EQ(h.script.text, nullptr);
    EXPECT_EQ(h.script.environment, &h.env);
}

TEST(ScriptCharacter, SetByteCode)
{
    ScriptClass s;
    const uint8_t bytes[] = {0x06, 0x07, 0x00};
    // Ready-made bytes are taken as they are, returning 1 and setting state 0; null with length 0
    // still gives a non-null pointer and a size of 0.
    EXPECT_EQ(s.SetByteCode(bytes, 3), 1);
    EXPECT_EQ(s.state, 0);
    uint32_t n = 0;
    const uint8_t* data = s.GetByteCode(&n);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + n), (Bytes{0x06, 0x07, 0x00}));
    EXPECT_EQ(s.SetByteCode(nullptr, 0), 1);
    EXPECT_NE(s.GetByteCode(&n), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST(ScriptCharacter, WideSourceIsCompiledAsUtf8)
{
    Harness h;
    // The UTF-16 source is converted before compiling, so the pushed string holds the UTF-8 bytes
    // of the character.
    EXPECT_EQ(h.script.Compile(u"x = \"\u20AC\";", 6), 0);
    EXPECT_EQ(h.Code(), Str("x") + Str("\xE2\x82\xAC") + Act(SETVARIABLE) + Act(END));
}

TEST(ScriptCharacter, Dump)
{
    Harness h;
    h.Compile("stop(); x = \"a\";");
    char* text = nullptr;
    size_t size = 0;
    // open_memstream collects the dump in memory; text and size are valid only after fclose, and
    // the buffer must be freed.
    FILE* f = open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    // With the argument 1, the version line is indented by two spaces; each action prints its code
    // in hex and decimal, and payloads print a hex row and a character row with '.' for bytes that
    // are not printable.
    h.script.Dump(f, 1);
    std::fclose(f);
    std::string dump(text, size);
    free(text);
    EXPECT_EQ(dump,
              "  Version=6\n"
              "= Preprocessed Source =\n"
              "stop(); x = \"a\";\n"
              "=======================\n"
              "Size=15\n"
              "= Compiled Byte Codes ===========\n"
              "-> 0x07 (7)\n"
              "-> 0x96 (150) size=3:\n"
              "x: 00 78 00\n"
              "c: .  x  . \n"
              "-> 0x96 (150) size=3:\n"
              "x: 00 61 00\n"
              "c: .  a  . \n"
              "-> 0x1d (29)\n"
              "-> 0x00 (0)\n"
              "\n");

    ScriptClass empty;
    f = open_memstream(&text, &size);
    empty.Dump(f, 0);
    std::fclose(f);
    // A script that was never compiled dumps only its version and Empty.
    EXPECT_EQ(std::string(text, size), "Version=5\nEmpty\n");
    free(text);
}

TEST(ScriptCharacter, DeletedThroughTheBaseClass)
{
    // Deletion goes through the base class's Delete; the test passes if this neither crashes nor
    // leaks.
    MovieObjectClass* object = new ScriptClass();
    object->Delete(1);
}

}  // namespace
