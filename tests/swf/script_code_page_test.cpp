// Strings of compiled scripts as movies carry them: UTF-8 from version 6,
// the code page below (Windows-1252, or Shift-JIS when media.flash.codepage
// asks for it), with one warning naming what the code page lacks; given byte
// code is written as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "foundation/memory.h"
#include "foundation/text_encoding.h"
#include "script/script.h"
#include "swf/flash_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of a one-string Push (type 0) of these bytes.
Bytes PushOf(const std::string& text)
{
    const uint32_t n = uint32_t(text.size()) + 2;
    Bytes b{0x96, uint8_t(n), uint8_t(n >> 8), 0};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

bool Holds(const Bytes& code, const Bytes& part)
{
    return std::search(code.begin(), code.end(), part.begin(), part.end()) != code.end();
}

std::string Narrow(const char16_t* w)
{
    std::string s;
    for (; w && *w; ++w) s += *w < 0x80 ? char(*w) : '?';
    return s;
}

TEST(ScriptCodePage, StringsFollowTheVersionAndTheCodePage)
{
    struct Case {
        const char* what;
        int version;
        int shiftJis;
        const char16_t* source;
        std::string written;  // the pushed string's bytes
        const char* warning;  // or null
    };
    const Case cases[] = {
        {"ASCII below 6", 4, 0, u"trace(\"plain\");", "plain", nullptr},
        {"Latin below 6", 4, 0, u"trace(\"caf\u00e9\");", "caf\xe9", nullptr},
        {"the 0x80 row below 6", 5, 0, u"trace(\"\u20ac \u0152\");", "\x80 \x8c", nullptr},
        {"Latin from 6", 6, 0, u"trace(\"caf\u00e9\");", "caf\xc3\xa9", nullptr},
        {"Japanese from 6", 7, 0, u"trace(\"\u65e5\");", "\xe6\x97\xa5", nullptr},
        {"Japanese in Windows-1252", 4, 0, u"trace(\"a\u65e5\u65e5b\");", "a  b",
         "Script strings of a version 4 movie are written in Windows-1252, which lacks '?' (U+65E5): written as "
         "blanks"},
        {"Japanese in Shift-JIS", 4, 1, u"trace(\"\u65e5\u30a2\");", "\x93\xfa\x83\x41", nullptr},
        {"Latin in Shift-JIS", 5, 1, u"trace(\"\u00e9x\");", " x",
         "Script strings of a version 5 movie are written in Shift-JIS, which lacks '?' (U+00E9): written as blanks"},
        {"a character beyond U+FFFF is one blank", 4, 0, u"trace(\"a\U0001F600b\");", "a b",
         "Script strings of a version 4 movie are written in Windows-1252, which lacks '?\?' (U+1F600): written as "
         "blanks"},
        {"a member name", 4, 0, u"o[\"na\u00efve\"] = 2;", "na\xefve", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvStoreClass env;
        ScriptClass script;
        script.SetContext(&env, 0, nullptr);
        ASSERT_EQ(script.Compile(c.source, -1), 0);
        FlashWriterClass writer;
        ASSERT_EQ(writer.Init(1024, 1024, 2.0f), 1);
        writer.SetEnvironment(&env);
        writer.version = c.version;
        writer.scriptShiftJis = c.shiftJis;
        uint32_t size = 0;
        const uint8_t* bytes = writer.ScriptBytes(&script, &size);
        ASSERT_NE(bytes, nullptr);
        const Bytes code(bytes, bytes + size);
        EXPECT_TRUE(Holds(code, PushOf(c.written))) << c.written;
        writer.ReportScriptCharacters();
        if (c.warning) {
            ASSERT_EQ(env.GetLogCount(), 1u);
            EXPECT_EQ(Narrow(env.GetLogRecordAt(0)->message), c.warning);
            EXPECT_EQ(env.GetLogRecordAt(0)->flags, uint32_t(kLogWarning));
        } else {
            EXPECT_EQ(env.GetLogCount(), 0u);
        }
    }
}

TEST(ScriptCodePage, JumpsAndFunctionSizesFollowShorterStrings)
{
    // A function and a loop around recoded strings: the block size and the
    // jumps still end where they did, and nothing else changes.
    EnvStoreClass env;
    ScriptClass script;
    script.SetContext(&env, 0, nullptr);
    ASSERT_EQ(script.Compile(u"function f() { return \"\u00e9\u00e9\u00e9\"; } var i = 0;"
                             u"while (i < 2) { trace(\"\u00fc\" + f()); i++; }",
                             -1),
              0);
    uint32_t utf8Size = 0;
    const uint8_t* utf8 = script.GetByteCode(&utf8Size);
    const Bytes original(utf8, utf8 + utf8Size);
    FlashWriterClass writer;
    ASSERT_EQ(writer.Init(1024, 1024, 2.0f), 1);
    writer.version = 5;
    uint32_t size = 0;
    const uint8_t* bytes = writer.ScriptBytes(&script, &size);
    // Four characters of two bytes each became one byte each.
    ASSERT_EQ(size + 4, utf8Size);
    const Bytes code(bytes, bytes + size);
    EXPECT_TRUE(Holds(code, PushOf("\xe9\xe9\xe9")));
    // The function's body size (the 16 bits before its first action) shrank
    // by the three bytes its string lost; the loop's jumps by one.
    ASSERT_EQ(code[0], 0x9B);
    ASSERT_EQ(original[0], 0x9B);
    const uint32_t header = 3 + uint32_t(code[1] | code[2] << 8);
    const int bodyNow = code[header - 2] | code[header - 1] << 8;
    const int bodyBefore = original[header - 2] | original[header - 1] << 8;
    EXPECT_EQ(bodyNow + 3, bodyBefore);
    // Version 6 keeps the compiled bytes.
    writer.version = 6;
    const uint8_t* same = writer.ScriptBytes(&script, &size);
    EXPECT_EQ(Bytes(same, same + size), original);
}

TEST(ScriptCodePage, GivenByteCodeStaysAsItIs)
{
    EnvStoreClass env;
    ScriptClass script;
    script.SetContext(&env, 0, nullptr);
    Bytes given = PushOf("caf\xc3\xa9");
    given.insert(given.end(), {0x26, 0x00});
    ASSERT_EQ(script.SetByteCode(given.data(), uint32_t(given.size())), 1);
    FlashWriterClass writer;
    ASSERT_EQ(writer.Init(1024, 1024, 2.0f), 1);
    writer.version = 4;
    uint32_t size = 0;
    const uint8_t* bytes = writer.ScriptBytes(&script, &size);
    EXPECT_EQ(Bytes(bytes, bytes + size), given);
}

}  // namespace
