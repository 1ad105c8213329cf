/*
 * Feeds settings texts to DataStoreClass::LoadSettings, then reads variables back with
 * GetVarString or counts the entries, to see which name=value lines set a variable and which are
 * skipped. Each case gets a fresh store. Every load is expected to return 1, even when every line
 * is skipped.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/data_store.h"
#include "engine_test_text.h"

namespace {

// One settings text, the variable to read after loading it, and the value that variable must then
// hold.
struct SettingsCase {
    const char16_t* text;
    const char16_t* name;
    const char16_t* value;  // null: the variable stays unset
};

TEST(SettingsFile, LineSyntax)
{
    // These cases set the rules. Blanks around the name and the value are dropped, but blanks
    // inside the value stay. Braces around the name are stripped, and the first '=' splits the
    // line. Lines starting with '#', lines without '=', and names that start with a digit or hold
    // '-' set nothing. "\r", "\n" and "\r\n" each end a line, and a later line for a name
    // overrides an earlier one.
    const SettingsCase cases[] = {
        {u"  {system.log}  =  info  ", u"system.log", u"info"},
        {u"a=b=c", u"a", u"b=c"},
        {u"#a=1", u"a", nullptr},
        {u"#", u"#", nullptr},
        {u"no equals sign", u"no", nullptr},
        {u"2x=1", u"2x", nullptr},
        {u"a-b=1", u"a-b", nullptr},
        {u"empty=", u"empty", u""},
        {u"\r\n\r\n  \nx=1\r\ny=2", u"y", u"2"},
        {u"x=1\ry=2\n", u"x", u"1"},
        {u"{{{deep}}}=v", u"deep", u"v"},
        {u"tab\t=\tvalue with  inner  blanks\t", u"tab", u"value with  inner  blanks"},
        {u"x=first\nx=second", u"x", u"second"},
    };
    for (const SettingsCase& c : cases) {
        DataStoreClass store;
        // The text goes with each failure so the failing case can be found.
        EXPECT_EQ(store.LoadSettings(c.text), 1) << U8(c.text);
        const char16_t* value = store.GetVarString(c.name);
        if (c.value)
            EXPECT_EQ(U8(value), U8(c.value)) << U8(c.text);
        else
            EXPECT_EQ(value, nullptr) << U8(c.text);
    }
}

TEST(SettingsFile, SkippedLinesChangeNothing)
{
    DataStoreClass store;
    ASSERT_EQ(store.LoadSettings(u"# comment\n\n   \nno equals\n2x=1\n"), 1);
    // An entry count of 0 shows that skipped lines create no empty entries either.
    EXPECT_EQ(store.entries.size, 0u);
    // Empty and null texts also count as loaded.
    EXPECT_EQ(store.LoadSettings(u""), 1);
    EXPECT_EQ(store.LoadSettings(nullptr), 1);
}

TEST(SettingsFile, OverlongNamesAreSkipped)
{
    DataStoreClass store;
    // A 52-unit name is skipped while a 51-unit name is kept, so 51 is the longest name accepted;
    // the line after the overlong one must still be read.
    std::u16string text = std::u16string(52, u'n') + u"=1\n" + std::u16string(51, u'm') + u"=2";
    ASSERT_EQ(store.LoadSettings(text.c_str()), 1);
    EXPECT_EQ(store.GetVarString(std::u16string(52, u'n').c_str()), nullptr);
    EXPECT_EQ(U8(store.GetVarString(std::u16string(51, u'm').c_str())), "2");
}

// Found by the settings fuzz target: a '}' inside a long name ended the
// name check early, the store refused the name, and that stopped the
// reading of every line after it.
TEST(SettingsFile, OverlongNameWithBraceDoesNotStopReading)
{
    DataStoreClass store;
    // The name is 71 units long with a '}' after its 16th unit; skipping that line must not stop
    // the line "after=1" from being read.
    std::u16string text =
        u"system" + std::u16string(10, u'v') + u"}" + std::u16string(50, u'v') + u".low=errors\nafter=1\n";
    ASSERT_EQ(store.LoadSettings(text.c_str()), 1);
    EXPECT_EQ(U8(store.GetVarString(u"after")), "1");
}

}  // namespace
