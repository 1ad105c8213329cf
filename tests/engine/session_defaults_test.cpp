/*
 * Checks that SetSystemDefaults fills an environment store's system variables and its
 * compatibility level, and that SetMediaDefaults fills a data store's media variables, each
 * returning 1. Variables already set keep their values, and a font name passed in takes the place
 * of the built-in one. Media values taken from system variables are expected to be rounded down,
 * replaced by 0 when they are not numbers, or cut to length.
 */
#include "engine/session_defaults.h"

#include <gtest/gtest.h>

#include "engine_test_text.h"

namespace {

// One variable name and the text its value should read as through GetVarString.
struct DefaultCase {
    const char16_t* name;
    const char* value;
};

TEST(SessionDefaults, SystemDefaultsOfAnEmptyStore)
{
    EnvStoreClass env;
    // A null font name leaves the built-in "Arial".
    ASSERT_EQ(SetSystemDefaults(&env, nullptr), 1);
    const DefaultCase cases[] = {
        {u"system.imageencodeflags", "7"},   {u"system.imageencodequality", "80"},
        {u"system.imagepixelresample", "0"}, {u"system.imagesmooth", "0"},
        {u"system.imageresamplemethod", "2"}, {u"system.fontname", "Arial"},
        {u"system.fontsize", "320"},          {u"system.fontstyle", ""},
        {u"system.fontcolor", "#ff000000"},   {u"system.fontcharset", "-1"},
        {u"system.zlibcompression", "6"},     {u"system.mmltagrequired", "0"},
        {u"system.mmlwarnunknowntags", "1"},  {u"system.log", "errors,warnings"},
        {u"system.logto", "file,media"},
    };
    for (const DefaultCase& c : cases) EXPECT_EQ(U8(env.data.GetVarString(c.name)), c.value) << U8(c.name);
    // With no system.compatibility set, the store gets the newest level.
    EXPECT_EQ(env.compatibility, EnvStoreClass::kNewestCompatibility);
}

TEST(SessionDefaults, SetVariablesAndTheFontStoreWin)
{
    EnvStoreClass env;
    // The name is set in mixed case but read back in lower case, so this expectation relies on
    // names matching without regard to case.
    env.data.SetVarString(u"System.Log", u"info");
    env.data.SetVarString(u"system.fontstyle", u"bold");
    // Expected to become 70432, because the fraction is dropped.
    env.data.SetVarString(u"system.compatibility", u"70432.9");
    ASSERT_EQ(SetSystemDefaults(&env, u"Verdana"), 1);
    EXPECT_EQ(U8(env.data.GetVarString(u"system.log")), "info");
    EXPECT_EQ(U8(env.data.GetVarString(u"system.fontstyle")), "bold");
    EXPECT_EQ(U8(env.data.GetVarString(u"system.fontname")), "Verdana");
    EXPECT_EQ(env.compatibility, 70432);

    EnvStoreClass other;
    // A value that is not a number falls back to the newest level, and an empty font name falls
    // back to "Arial".
    other.data.SetVarString(u"system.compatibility", u"new");
    SetSystemDefaults(&other, u"");
    EXPECT_EQ(other.compatibility, EnvStoreClass::kNewestCompatibility);
    EXPECT_EQ(U8(other.data.GetVarString(u"system.fontname")), "Arial");
}

TEST(SessionDefaults, MediaDefaults)
{
    DataStoreClass store;
    ASSERT_EQ(SetMediaDefaults(&store), 1);
    const DefaultCase cases[] = {
        {u"media.flash.version", "4"}, {u"media.width", "3520"}, {u"media.height", "4160"},
        {u"media.framerate", "12"},    {u"media.color", "#ffffff"}, {u"media.debug", "0"},
        {u"media.protect", "0"},       {u"media.compress", "0"},  {u"media.flash.codepage", "ansi"},
    };
    for (const DefaultCase& c : cases) EXPECT_EQ(U8(store.GetVarString(c.name)), c.value) << U8(c.name);
}

TEST(SessionDefaults, MediaDefaultsFromSystemVariables)
{
    DataStoreClass store;
    // Expected as 1 and -1 respectively, which is rounding down rather than toward zero, while
    // "yes" reads as 0.
    store.SetVarString(u"system.debug", u"1.7");
    store.SetVarString(u"system.protect", u"-0.5");
    store.SetVarString(u"system.compress", u"yes");
    // Kept as its first 31 characters, "shiftjis-and-a-much-longer-name".
    store.SetVarString(u"system.flash.codepage", u"shiftjis-and-a-much-longer-name-than-fits");
    // A media variable already present is not overwritten by its default.
    store.SetVarString(u"media.width", u"1000");
    ASSERT_EQ(SetMediaDefaults(&store), 1);
    EXPECT_EQ(U8(store.GetVarString(u"media.debug")), "1");
    EXPECT_EQ(U8(store.GetVarString(u"media.protect")), "-1");
    EXPECT_EQ(U8(store.GetVarString(u"media.compress")), "0");
    EXPECT_EQ(U8(store.GetVarString(u"media.flash.codepage")), "shiftjis-and-a-much-longer-name");
    EXPECT_EQ(U8(store.GetVarString(u"media.width")), "1000");
}

}  // namespace
