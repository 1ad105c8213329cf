// <Script>: inline and file sources, byte code, frame scripts, button events,
// a given script object, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "foundation/mfile.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "markup/tag_script.h"
#include "script/script.h"
#include "tag_test_support.h"

namespace {

// Fixture with helpers that read the frame scripts of the root and show their byte code as text.
class ScriptTag : public TagTest {
protected:
    // The scripts referenced by the root's REF records, in order.
    std::vector<ScriptClass*> FrameScripts()
    {
        // Walks the root's records in order and keeps only the CONTROL_REF ones, so labels and
        // other records are skipped.
        std::vector<ScriptClass*> out;
        for (uint32_t i = 0; i < Root()->records.count; i++) {
            const ControlRecord* r = Root()->RecordAt(i);
            if (r->type != CONTROL_REF) continue;
            // Each REF id is looked up in the dictionary as an OBJECT_SCRIPT and cast to
            // ScriptClass.
            out.push_back(static_cast<ScriptClass*>(dictionary.GetObject(int32_t(r->ref.id), OBJECT_SCRIPT)));
        }
        return out;
    }

    static std::string Bytes(ScriptClass* script)
    {
        uint32_t size = 0;
        const uint8_t* bytes = script ? script->GetByteCode(&size) : nullptr;
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : "<none>";
    }
    static std::string Hex(const std::string& bytes)
    {
        std::string out;
        // Four characters hold two hex digits, a space and the terminator.
        char buffer[4];
        for (unsigned char c : bytes) {
            snprintf(buffer, sizeof(buffer), "%02x ", c);
            out += buffer;
        }
        // Drops the trailing space, so "96 02 " becomes "96 02".
        if (!out.empty()) out.pop_back();
        return out;
    }
};

TEST_F(ScriptTag, InlineScriptBecomesAFrameScript)
{
    // The template writes && as &amp;&amp;, and the script receives plain && to compile.
    ASSERT_EQ(Parse(u"<Script>if (a < b &amp;&amp; c > 0) { x = \"t\"; }</Script><Label name='after'/>"), 1);
    const std::vector<ScriptClass*> scripts = FrameScripts();
    ASSERT_EQ(scripts.size(), 1u);
    ASSERT_NE(scripts[0], nullptr);
    EXPECT_EQ(scripts[0]->state, 0);
    EXPECT_EQ(scripts[0]->attachment, 0);
    // A script made from inline text gets an id at or above kFirstTempId.
    EXPECT_GE(Root()->RecordAt(0)->ref.id, uint32_t(kFirstTempId));
    // The text t of the string literal shows up among the compiled bytes.
    EXPECT_NE(Bytes(scripts[0]).find("t\0", 0), std::string::npos);
    // The script takes one timeline entry ahead of the label.
    EXPECT_EQ(Timeline(), "? L:after");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ScriptTag, ByteCode)
{
    struct Case {
        const char16_t* text;
        const char* bytes;
    } cases[] = {
        {u"96 02 00 08 00 07", "96 02 00 08 00 07 00"},
        {u" 0x96\n0X2 0 ", "96 02 00"},
        {u"07 00", "07 00"},
        {u"", "00"},
    };
    for (const Case& c : cases) {
        MFileClass bytes;
        // Starts at 99 so any write to it would show; a successful read does not have its index
        // checked here.
        uint32_t bad = 99;
        ASSERT_EQ(ReadScriptByteCode(c.text, &bytes, &bad), 1);
        EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(bytes.mgetstartpointer()), bytes.size)), c.bytes);
    }
    const struct {
        const char16_t* text;
        uint32_t index;
    } bad[] = {{u"96 100", 1}, {u"zz", 0}, {u"01 02,03", 1}, {u"0x", 0}};
    for (const auto& b : bad) {
        MFileClass bytes;
        uint32_t index = 99;
        EXPECT_EQ(ReadScriptByteCode(b.text, &bytes, &index), 0);
        EXPECT_EQ(index, b.index);
    }

    // The type word is matched in any case; the second script has 1ff, which is too big, so only
    // the first is kept.
    ASSERT_EQ(Parse(u"<Script type='ByteCode'>96 02 00 08 00 07</Script>"
                    u"<Script type='bytecode'>96 1ff</Script>"),
              1);
    const std::vector<ScriptClass*> scripts = FrameScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(Hex(Bytes(scripts[0])), "96 02 00 08 00 07 00");
    ASSERT_EQ(Codes(), std::vector<int>{138});
    // The position in the message is the failing value's index, 1 for 1ff.
    EXPECT_EQ(Messages()[0].message, "Could not read bytecode in position 1 at line 1");
}

TEST_F(ScriptTag, CompileErrorsDropTheScript)
{
    // The newline puts the <Script> element on the second line of the template.
    ASSERT_EQ(Parse(u"<Label name='a'/>\n<Script>x = (;</Script><Label name='b'/>"), 1);
    EXPECT_TRUE(FrameScripts().empty());
    // The dropped script leaves no entry between the two labels.
    EXPECT_EQ(Timeline(), "L:a L:b");
    ASSERT_FALSE(Messages().empty());
    // 29 is the code of the compiler's message, as in the publishing errors.
    EXPECT_EQ(Messages()[0].code, 29);
    // The element starts on the second line of the template.
    EXPECT_NE(Messages()[0].message.find("Line 2"), std::string::npos) << Messages()[0].message;
}

// A compile message names the template's line: the script's lines count
// from where its text starts, also below a start tag written over lines.
TEST_F(ScriptTag, CompileMessagesNameTheLineOfTheTemplate)
{
    struct Case {
        const char16_t* text;
        const char* line;
    } cases[] = {
        {u"<Script>x = (;</Script>", "Line 1: "},
        {u"<Label name='a'/>\r\n<Script>\n\nx = (;</Script>", "Line 4: "},
        {u"<Script\n>x = (;</Script>", "Line 2: "},
        {u"<Label name='a'/>\n<Script\r\n\r\n>\nx = (;</Script>", "Line 5: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Messages build up across Parse calls, so each case reads only the messages after this
        // count.
        const size_t before = Messages().size();
        ASSERT_EQ(Parse(c.text), 1);
        ASSERT_GT(Messages().size(), before);
        EXPECT_EQ(Messages()[before].code, 29);
        // rfind with position 0 checks that the message starts with the expected line text.
        EXPECT_EQ(Messages()[before].message.rfind(c.line, 0), 0u) << Messages()[before].message;
    }
}

TEST_F(ScriptTag, SourceFiles)
{
    const std::u16string path = WriteFile("code.as", "y = 2;\n");
    // The second src names a file that is not written, so only the first gives a script.
    ASSERT_EQ(Parse(u"<Script src='" + path + u"'/><Script src='" + dir.wide("none.as") + u"'/>"), 1);
    EXPECT_EQ(FrameScripts().size(), 1u);
    ASSERT_EQ(Codes(), std::vector<int>{20});
    // The open failure is logged with frame -1.
    EXPECT_EQ(Messages()[0].frame, -1);
    EXPECT_NE(Messages()[0].message.find("Could not open script '"), std::string::npos);
}

TEST_F(ScriptTag, MissingTextAndIncludes)
{
    // An empty element has no text to compile.
    ASSERT_EQ(Parse(u"<Script/>"), 1);
    EXPECT_EQ(Codes(), std::vector<int>{137});
    EXPECT_EQ(Messages()[0].message, "Could not compile <Script> at line 1");
    // Included for definitions only: nothing, and the text is skipped.
    ASSERT_EQ(Parse(u"<Script>x = (;</Script><Label name='c'/>", kIncludeFlagsTagInclude), 1);
    EXPECT_TRUE(FrameScripts().empty());
    EXPECT_EQ(Codes(), std::vector<int>{137});
}

TEST_F(ScriptTag, ButtonEvents)
{
    // A button with a square and four scripts: one with no event, two with event words, and one
    // with a word the button does not know.
    ASSERT_EQ(Parse(u"<Button>" + Square(u"") +
                    u"<Script>a = 1;</Script>"
                    u"<Script event='release rollover'>b = 1;</Script>"
                    u"<Script event=\"keypress 'a'\">c = 1;</Script>"
                    u"<Script event='tap'>d = 1;</Script>"
                    u"</Button>"),
              1)
        << ::testing::PrintToString(Codes()) << (Messages().empty() ? "" : Messages()[0].message);
    // PlacedButton(0) gives the button the document places first.
    ButtonClass* button = PlacedButton(0);
    ASSERT_NE(button, nullptr);
    // Only three events: the script with tap is dropped.
    ASSERT_EQ(button->events.count, 3u);
    EXPECT_EQ(button->events[0].conditions, 1);  // press
    EXPECT_EQ(button->events[0].keyCode, 0);
    // Two event words combine their bits, 2 and 8.
    EXPECT_EQ(button->events[1].conditions, 2 | 8);
    // A keypress event takes the quoted character as its key code.
    EXPECT_EQ(button->events[2].keyCode, int32_t('a'));
    EXPECT_EQ(button->events[0].action->state, 0);
    // Scripts inside a button become its events, not frame scripts of the root.
    EXPECT_TRUE(FrameScripts().empty());
    // An event word the button does not know drops the script.
    ASSERT_EQ(Codes(), std::vector<int>{137});
    EXPECT_EQ(Messages()[0].message, "Could not compile <Script>: no button event in 'tap' at line 1");
}

TEST_F(ScriptTag, GivenScriptObjectIsOnlyCompiled)
{
    // The input is set up by hand so ParseScript can fill a script object given by the caller.
    MMLMediaInputClass input;
    input.SetEnvironment(&env);
    ASSERT_EQ(input.SetDictionary(&dictionary), 1);
    input.SetTarget(dictionary.RootEntry());
    const std::u16string text = u"<Script>z = 3;</Script><Label name='n'/>";
    ASSERT_EQ(input.SetDocumentText(text.c_str(), int32_t(text.size())), 1);
    char16_t name[kXMLNameSize];
    ASSERT_NE(input.reader->FindNext(name, nullptr), nullptr);
    ScriptClass script;
    int compiled = -1;
    // ParseScript reports the compile result through compiled and returns 1.
    EXPECT_EQ(ParseScript(input, &script, &compiled), 1);
    EXPECT_EQ(compiled, 1);
    EXPECT_EQ(script.state, 0);
    // Compiling into a given object adds no record to the root.
    EXPECT_EQ(Root()->records.count, 0u);
    // The reader stands after </Script>.
    ASSERT_NE(input.reader->FindNext(name, nullptr), nullptr);
    EXPECT_EQ(std::u16string(name), u"Label");
}

}  // namespace
