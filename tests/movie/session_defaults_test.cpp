/*
 * Checks SetSystemDefaults on an EnvStoreClass and SetMediaDefaults on a DataStoreClass. Both fill
 * "system." or "media." variables with defaults but keep any value already set. SetSystemDefaults
 * also parses the compatibility number and takes the default font name from its argument or, when
 * a font store is attached, from a deferred lookup that runs only when system.fontname is first
 * read. SetMediaDefaults seeds some media variables from the matching system ones.
 */
#include "movie/session_defaults.h"

#include <gtest/gtest.h>

#include "tests/engine/engine_test_text.h"
#include "movie/font/font_store.h"
#include "tests/movie/font/font_fixture.h"

namespace {

// One variable name and the UTF-8 value it is expected to hold.
struct DefaultCase {
    const char16_t* name;
    const char* value;
};

TEST(SessionDefaults, SystemDefaultsOfAnEmptyStore)
{
    EnvStoreClass env;
    // With no font name and no font store, fontname falls back to Arial. With no compatibility
    // variable, the newest compatibility is used.
    ASSERT_EQ(SetSystemDefaults(&env, nullptr), 1);
    const DefaultCase cases[] = {
        {u"system.imageencodeflags", "7"},    {u"system.imageencodequality", "80"},
        {u"system.imagepixelresample", "0"},  {u"system.imagesmooth", "0"},
        {u"system.imageresamplemethod", "2"}, {u"system.fontname", "Arial"},
        {u"system.fontsize", "320"},          {u"system.fontstyle", ""},
        {u"system.fontcolor", "#ff000000"},   {u"system.fontcharset", "-1"},
        {u"system.zlibcompression", "6"},     {u"system.mmltagrequired", "0"},
        {u"system.mmlwarnunknowntags", "1"},  {u"system.log", "errors,warnings"},
        {u"system.logto", "file,media"},
    };
    // U8 turns the stored UTF-16 string into UTF-8 so it can be compared with the narrow literal.
    for (const DefaultCase& c : cases) EXPECT_EQ(U8(env.data.GetVarString(c.name)), c.value) << U8(c.name);
    EXPECT_EQ(env.compatibility, EnvStoreClass::kNewestCompatibility);
}

TEST(SessionDefaults, SetVariablesAndTheFontStoreWin)
{
    EnvStoreClass env;
    // Set as "System.Log" and read back as "system.log": the name lookup ignores case here, and
    // the existing value survives the defaults.
    env.data.SetVarString(u"System.Log", u"info");
    env.data.SetVarString(u"system.fontstyle", u"bold");
    // The fraction is dropped, giving 70432.
    env.data.SetVarString(u"system.compatibility", u"70432.9");
    // A given font name replaces the Arial default.
    ASSERT_EQ(SetSystemDefaults(&env, u"Verdana"), 1);
    EXPECT_EQ(U8(env.data.GetVarString(u"system.log")), "info");
    EXPECT_EQ(U8(env.data.GetVarString(u"system.fontstyle")), "bold");
    EXPECT_EQ(U8(env.data.GetVarString(u"system.fontname")), "Verdana");
    EXPECT_EQ(env.compatibility, 70432);

    EnvStoreClass other;
    // A non-numeric compatibility value gives the newest compatibility, and an empty font name
    // counts as none.
    other.data.SetVarString(u"system.compatibility", u"new");
    SetSystemDefaults(&other, u"");
    EXPECT_EQ(other.compatibility, EnvStoreClass::kNewestCompatibility);
    EXPECT_EQ(U8(other.data.GetVarString(u"system.fontname")), "Arial");
}

TEST(SessionDefaults, TheFontStoresFamilyIsChosenWhenTheFontNameIsFirstRead)
{
    REQUIRE_VERA();
    // A folder with the sans face, and one without any.
    fonttest::FontFolder withSans, empty;
    ASSERT_TRUE(withSans.Ok() && empty.Ok());
    ASSERT_TRUE(withSans.Add(fonttest::Vera("Vera.ttf"), "Vera.ttf"));
    const struct {
        const fonttest::FontFolder* folder;
        const char* fontName;
    } cases[] = {{&withSans, "Bitstream Vera Sans"}, {&empty, "Arial"}};
    for (const auto& c : cases) {
        FontStore* fonts = new FontStore();
        fonts->sourceFlags = FONT_SOURCE_FONT_FILES | FONT_SOURCE_DEFAULT_FAMILIES;
        // With all three lists null, DeferSetup only records the folder; no scan happens yet.
        const char16_t* const lists[3] = {nullptr, nullptr, nullptr};
        ASSERT_EQ(fonts->DeferSetup(c.folder->WidePath().c_str(), lists), 1);
        EnvStoreClass env;
        env.fontstore = fonts;
        ASSERT_EQ(SetSystemDefaults(&env, nullptr), 1);
        // Nothing is listed for a session that never reads the name.
        EXPECT_EQ(env.data.IsDeferred(u"system.fontname"), 1);
        EXPECT_EQ(fonts->SetupPending(), FONT_SETUP_SCAN | FONT_SETUP_FAMILIES);
        EXPECT_EQ(fonts->ScanCount(), 0u);
        // Reading the variable runs the deferred setup once: nothing is pending afterwards and
        // exactly one scan has run. The folder holding the sans face yields its family name, while
        // the empty folder falls back to Arial.
        EXPECT_EQ(U8(env.data.GetVarString(u"system.fontname")), c.fontName);
        EXPECT_EQ(fonts->SetupPending(), 0);
        EXPECT_EQ(fonts->ScanCount(), 1u);
        char16_t name[64];
        // SessionDefaultFontName writes the same name into a caller buffer of 64 characters.
        SessionDefaultFontName(&env, name, 64);
        EXPECT_EQ(U8(name), c.fontName);
        // env is detached first, so it never points at the store after Unshare releases it.
        env.fontstore = nullptr;
        FontStore::Unshare(fonts);
    }
}

TEST(SessionDefaults, MediaDefaults)
{
    DataStoreClass store;
    // In an empty store, every media variable gets its built-in default.
    ASSERT_EQ(SetMediaDefaults(&store), 1);
    const DefaultCase cases[] = {
        {u"media.flash.version", "4"}, {u"media.width", "3520"},    {u"media.height", "4160"},
        {u"media.framerate", "12"},    {u"media.color", "#ffffff"}, {u"media.debug", "0"},
        {u"media.protect", "0"},       {u"media.compress", "0"},    {u"media.flash.codepage", "ansi"},
    };
    for (const DefaultCase& c : cases) EXPECT_EQ(U8(store.GetVarString(c.name)), c.value) << U8(c.name);
}

TEST(SessionDefaults, MediaDefaultsFromSystemVariables)
{
    DataStoreClass store;
    // These system values seed media values. "1.7" becomes 1 and "-0.5" becomes -1, so numbers are
    // rounded down. The non-numeric "yes" gives 0, and the codepage is cut to 31 characters. The
    // media.width set beforehand is kept.
    store.SetVarString(u"system.debug", u"1.7");
    store.SetVarString(u"system.protect", u"-0.5");
    store.SetVarString(u"system.compress", u"yes");
    store.SetVarString(u"system.flash.codepage", u"shiftjis-and-a-much-longer-name-than-fits");
    store.SetVarString(u"media.width", u"1000");
    ASSERT_EQ(SetMediaDefaults(&store), 1);
    EXPECT_EQ(U8(store.GetVarString(u"media.debug")), "1");
    EXPECT_EQ(U8(store.GetVarString(u"media.protect")), "-1");
    EXPECT_EQ(U8(store.GetVarString(u"media.compress")), "0");
    EXPECT_EQ(U8(store.GetVarString(u"media.flash.codepage")), "shiftjis-and-a-much-longer-name");
    EXPECT_EQ(U8(store.GetVarString(u"media.width")), "1000");
}

}  // namespace
