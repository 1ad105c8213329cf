/*
 * Tests FontStore, which scans a font folder into a file mapping, resolves requested faces to real
 * faces or default families, and keeps open faces as counted entries that hand out glyphs,
 * advances and kerning. Most tests use a private folder of Vera faces and a fake clock, so entry
 * reuse can be timed exactly. Others build a FontClass on the store, share the store across
 * threads, or defer the folder scan and family setup until the first lookup that needs them.
 * Handles from Open are entry indexes, and each one is given back with Release or Close.
 */
#include "movie/font/font_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "movie/font/font.h"
#include "movie/font/font_source.h"
#include "movie/shape.h"
#include "tests/movie/font/font_fixture.h"

namespace {

using fonttest::FontFolder;

// Dump writes UTF-16 text into a memory file whose size is in bytes, hence the halving; a dump
// with no buffer yields an empty string.
std::u16string DumpText(FontStore& store)
{
    MFileClass out;
    store.Dump(&out);
    const char16_t* text = reinterpret_cast<const char16_t*>(out.mgetstartpointer());
    return text ? std::u16string(text, out.size / 2) : std::u16string();
}

// The dump's text after its first line (the first holds addresses).
std::u16string DumpBody(FontStore& store)
{
    std::u16string text = DumpText(store);
    // With no newline the whole text is returned unchanged.
    size_t line = text.find(u'\n');
    return line == std::u16string::npos ? text : text.substr(line + 1);
}

// Shared by every test that installs FakeClock; a test moves time on by adding milliseconds to it.
uint32_t fakeNow = 0;
uint32_t FakeClock() { return fakeNow; }

// A store on a folder of Vera faces, without the machine's installed fonts.
class FileStore : public ::testing::Test {
protected:
    // The folder holds a sans face, a serif face and a text file that must not register as a font.
    // The sources are limited to the folder's files and default families, so installed fonts never
    // affect results. The clock starts at 1000 ms so idle times are measured from a known point.
    void SetUp() override
    {
        REQUIRE_VERA();
        ASSERT_TRUE(folder.Ok());
        ASSERT_TRUE(folder.Add(fonttest::Vera("Vera.ttf"), "Vera.ttf"));
        ASSERT_TRUE(folder.Add(fonttest::Vera("VeraSe.ttf"), "VeraSe.ttf"));
        ASSERT_TRUE(folder.AddText("readme.txt", "not a font"));
        store.sourceFlags = FONT_SOURCE_FONT_FILES | FONT_SOURCE_DEFAULT_FAMILIES;
        ASSERT_EQ(store.SetFontDirectory(folder.WidePath().c_str()), 1);
        fakeNow = 1000;
        store.SetClock(FakeClock);
    }

    FontFolder folder;
    FontStore store;
};

// A fresh store dumps its heading with the store id, the no-fonts line and both mapping headings
// with nothing under them.
TEST(FontStoreEmpty, DumpsNoFontsAndBothHeadings)
{
    FontStore store;
    ASSERT_TRUE(store.IsValid());
    std::u16string text = DumpText(store);
    EXPECT_EQ(text.rfind(u"Cached Fonts (FontStore id=", 0), 0u);
    EXPECT_EQ(DumpBody(store),
              u"No fonts cached.<br/>\n<br/>\nInternal Font Name Mapping:<br/>\n"
              u"<br/>\nInternal Font File Mapping:<br/>\n");
}

TEST_F(FileStore, FacesOfTheFolderResolveAsThemselves)
{
    char16_t resolved[64];
    // A face found in the folder comes back spelled as it was requested, lowercase here, with
    // result FACE.
    EXPECT_EQ(store.ResolveFace(u"bitstream vera sans", 0, -1, resolved, 0), FONT_RESOLVE_FACE);
    EXPECT_EQ(std::u16string(resolved), u"bitstream vera sans");
    // A bold request finds the regular face (the style falls back).
    EXPECT_EQ(store.ResolveFace(u"Bitstream Vera Sans", 1, 0, resolved, 0), FONT_RESOLVE_FACE);
    // No families yet: a missing face resolves to nothing.
    EXPECT_EQ(store.ResolveFace(u"Arial", 0, -1, resolved, 0), FONT_RESOLVE_NONE);
    // Character sets outside -1..255 are refused.
    EXPECT_EQ(store.ResolveFace(u"Bitstream Vera Sans", 0, 256, resolved, 1), FONT_RESOLVE_NONE);
    // None of these lookups recorded a resolution: faces found directly, faces not found and
    // refused charsets add no mapping.
    EXPECT_EQ(store.MappingCount(), 0u);
}

TEST_F(FileStore, DefaultFamiliesTakeTheFirstAvailableName)
{
    // A null list makes the store try its built-in names for the family; 1 means one of them was
    // found in the folder.
    EXPECT_EQ(store.SetDefaultFamily(0, nullptr), 1);
    EXPECT_EQ(std::u16string(store.GetDefaultFamily(0)), u"Bitstream Vera Sans");
    EXPECT_EQ(store.SetDefaultFamily(1, nullptr), 1);
    EXPECT_EQ(std::u16string(store.GetDefaultFamily(1)), u"Bitstream Vera Serif");
    // The typewriter face is not in the folder: the family stays unset.
    EXPECT_EQ(store.SetDefaultFamily(2, nullptr), 0);
    EXPECT_EQ(store.GetDefaultFamily(2), nullptr);
    EXPECT_EQ(store.SetDefaultFamily(3, nullptr), 0);
    // An index past the families falls back to family 0.
    EXPECT_EQ(store.GetDefaultFamily(7), store.GetDefaultFamily(0));
    // Names are trimmed; a name only reachable through the sans family is
    // not taken for serif.
    EXPECT_EQ(store.SetDefaultFamily(1, u"  Vera Sans  | \tBitstream Vera Serif\n"), 1);
    EXPECT_EQ(std::u16string(store.GetDefaultFamily(1)), u"Bitstream Vera Serif");
    // A failed set leaves family 1 as it was, which the serif lookup below relies on.
    EXPECT_EQ(store.SetDefaultFamily(1, u"Sans"), 0);

    // A missing face falls back to the family whose name contains it, else
    // to family 0.
    char16_t resolved[64];
    // "serif" is matched case-insensitively inside "Bitstream Vera Serif", so the serif family is
    // chosen; "Helvetica" matches no family name and falls back to family 0.
    EXPECT_EQ(store.ResolveFace(u"serif", 0, -1, resolved, 0), FONT_RESOLVE_FAMILY);
    EXPECT_EQ(std::u16string(resolved), u"Bitstream Vera Serif");
    EXPECT_EQ(store.ResolveFace(u"Helvetica", 0, -1, resolved, 0), FONT_RESOLVE_FAMILY);
    EXPECT_EQ(std::u16string(resolved), u"Bitstream Vera Sans");
}

TEST(FontStoreFamilies, MissingFacesResolveToTheSansFamily)
{
    FontStore store;
    store.sourceFlags = FONT_SOURCE_DEFAULT_FAMILIES;
    // Setting the family directly avoids any folder; with no font files, every face other than the
    // family itself resolves through it.
    store.families[0] = llStrDupW(u"Arial Unicode MS");
    char16_t resolved[64];
    // An empty name is a missing face too (a template's font="" or a
    // variable left empty), never a failure.
    for (const char16_t* face : {u"Unicode", u"Nothing Like It", u""}) {
        EXPECT_EQ(store.ResolveFace(face, 0, -1, resolved, 1), FONT_RESOLVE_FAMILY);
        EXPECT_EQ(std::u16string(resolved), u"Arial Unicode MS");
    }
    // The family's own name matches as a face, ignoring case, so it gives FACE rather than FAMILY.
    EXPECT_EQ(store.ResolveFace(u"arial unicode ms", 0, -1, resolved, 0), FONT_RESOLVE_FACE);
    // Recorded resolutions show in the dump, names escaped for HTML.
    EXPECT_EQ(store.ResolveFace(u"<b>&", 1, 0, resolved, 1), FONT_RESOLVE_FAMILY);
    std::u16string body = DumpBody(store);
    EXPECT_NE(body.find(u"'Unicode//ffffffff' => 'Arial Unicode MS//ffffffff'<br/>\n"), std::u16string::npos);
    EXPECT_NE(body.find(u"'&lt;b&gt;&amp;/B/0' => 'Arial Unicode MS/B/0'<br/>\n"), std::u16string::npos);
    // The raw text must not appear anywhere, so every name in the dump is escaped.
    EXPECT_EQ(body.find(u"<b>&"), std::u16string::npos);
}

// A face's name may hold a '/' (the store's keys separate their parts with
// it): a resolution recorded the first time gives the same face every time.
TEST(FontStoreFamilies, RecordedResolutionsKeepNamesThatHoldASlash)
{
    FontStore store;
    store.sourceFlags = FONT_SOURCE_DEFAULT_FAMILIES;
    store.families[0] = llStrDupW(u"Sans/Serif 2/");
    struct Case {
        const char16_t* face;
        int32_t style;
        int32_t charset;
        int result;
    } cases[] = {
        {u"Missing", 0, -1, FONT_RESOLVE_FAMILY},
        {u"Missing/B", 1, 0, FONT_RESOLVE_FAMILY},
        {u"Sans/Serif 2/", 0, -1, FONT_RESOLVE_FACE},
        {u"sans/serif 2/", 3, 0x80, FONT_RESOLVE_FACE},
    };
    // Round 0 resolves and records; round 1 must read the same faces back from the recorded keys,
    // such as "Missing/B/B/0".
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(round);
            char16_t resolved[64];
            EXPECT_EQ(store.ResolveFace(c.face, c.style, c.charset, resolved, 1), c.result);
            EXPECT_EQ(std::u16string(resolved), u"Sans/Serif 2/");
        }
    }
}

TEST(FontStoreFamilies, RecordedResolutionsAreBounded)
{
    FontStore store;
    store.sourceFlags = FONT_SOURCE_DEFAULT_FAMILIES;
    store.families[0] = llStrDupW(u"Fallback");
    char16_t face[32];
    char16_t resolved[64];
    // Makes 50 more distinct faces than the cap allows; each must still resolve even after
    // recording has stopped.
    for (uint32_t i = 0; i < kFontMaxResolutions + 50; ++i) {
        char16_t digits[16];
        llIntToStrW(int(i), digits, 10);
        llStrCopyW(face, u"Face");
        llStrCatW(face, digits);
        ASSERT_EQ(store.ResolveFace(face, 0, -1, resolved, 1), FONT_RESOLVE_FAMILY);
    }
    // The mapping stays at the cap and never grows past it.
    EXPECT_EQ(store.MappingCount(), kFontMaxResolutions);
}

TEST_F(FileStore, OpeningTwiceSharesTheEntryAndCountsReleases)
{
    FontInfo info;
    // The handle indexes the store's entries; a bold request on the regular file still opens.
    int32_t first = store.Open(u"Bitstream Vera Sans", 1, -1, &info);
    ASSERT_GE(first, 0);
    EXPECT_EQ(std::u16string(info.faceName), u"Bitstream Vera Sans");
    EXPECT_EQ(std::u16string(info.requestedName), u"Bitstream Vera Sans");
    EXPECT_EQ(info.style, 1);
    EXPECT_EQ(info.charset, -1);
    // The entry's key uses the face as found, with style B and the any-charset ffffffff.
    EXPECT_EQ(DumpBody(store).rfind(u"'Bitstream Vera Sans/B/ffffffff' use=1<br/>\n", 0), 0u);

    FontInfo again;
    // A request that differs only in case shares the entry; requestedName keeps this call's
    // spelling while openCount becomes 2.
    EXPECT_EQ(store.Open(u"bitstream vera sans", 1, -1, &again), first);
    EXPECT_EQ(std::u16string(again.requestedName), u"bitstream vera sans");
    EXPECT_EQ(store.EntryAt(uint32_t(first))->openCount, 2);
    // Release and Close return the use count left, from 2 to 1 to 0; a handle not in use, or not
    // an entry at all, gives -1.
    EXPECT_EQ(store.Release(first), 1);
    EXPECT_EQ(store.Close(first), 0);
    EXPECT_EQ(store.Release(first), -1);
    EXPECT_EQ(store.Release(99), -1);
    // With no families set, a missing face cannot open; a charset outside -1..255 is refused.
    EXPECT_EQ(store.Open(u"Arial", 0, -1, &info), -1);
    EXPECT_EQ(store.Open(u"Bitstream Vera Sans", 0, 300, &info), -1);
}

TEST_F(FileStore, IdleEntriesAreReusedAfterEightHours)
{
    FontInfo info;
    int32_t regular = store.Open(u"Bitstream Vera Sans", 0, -1, &info);
    // The first entry in an empty store is index 0; releasing it at 1000 ms starts its idle time.
    ASSERT_EQ(regular, 0);
    ASSERT_EQ(store.Release(regular), 0);

    // After 7 hours entry 0 is still too young to reuse, so the bold face takes a new entry 1.
    fakeNow += 7u * 3600u * 1000u;
    int32_t bold = store.Open(u"Bitstream Vera Sans", 1, -1, &info);
    EXPECT_EQ(bold, 1);  // seven hours idle: the list grows
    ASSERT_EQ(store.Release(bold), 0);

    // Entry 0 has now been idle 8 hours and 1 ms; entry 1 one hour less.
    fakeNow += kFontEntryIdleMs - 7u * 3600u * 1000u + 1u;
    int32_t italic = store.Open(u"Bitstream Vera Sans", 2, -1, &info);
    // Only entry 0 has been idle long enough, so the italic face overwrites it and the list stays
    // at two entries.
    EXPECT_EQ(italic, 0);
    EXPECT_EQ(store.EntryCount(), 2u);
    EXPECT_EQ(store.EntryAt(0)->info.style, 2);
}

TEST_F(FileStore, BoldFromARegularFileIsSynthetic)
{
    FontInfo info;
    int32_t regular = store.Open(u"Bitstream Vera Sans", 0, -1, &info);
    // The bold request opens its own entry even though it comes from the same file; info reports
    // the charset that was asked for.
    int32_t bold = store.Open(u"Bitstream Vera Sans", 1, 0, &info);
    ASSERT_GE(regular, 0);
    ASSERT_GE(bold, 0);
    ASSERT_NE(regular, bold);
    EXPECT_EQ(info.charset, 0);

    MVector<GlyphRecord> glyphs(4096, 4096, 1.0f);
    ShapeClass shape;
    // GetGlyph appends a record to the caller's list and returns its index, 0 for the first glyph.
    int32_t a = store.GetGlyph(regular, u'A', &glyphs, &shape);
    ASSERT_EQ(a, 0);
    int32_t b = store.GetGlyph(bold, u'A', &glyphs, &shape);
    ASSERT_GE(b, 0);
    // Same code: the font's list keeps its first record.
    EXPECT_EQ(b, 0);
    MVector<GlyphRecord> boldGlyphs(4096, 4096, 1.0f);
    ShapeClass boldShape;
    // A fresh list gets bold's own record for 'A', to compare with the regular one.
    ASSERT_EQ(store.GetGlyph(bold, u'A', &boldGlyphs, &boldShape), 0);
    const GlyphRecord& r = glyphs[0];
    const GlyphRecord& s = boldGlyphs[0];
    EXPECT_EQ(r.advance, 701);
    // Synthetic bold scales the advance by 1.3: 701 * 1.3 = 911.3, and the integer result is 911.
    EXPECT_EQ(s.advance, 911);  // floor(701 * 1.3)
    ASSERT_EQ(r.commandCount, s.commandCount);
    for (uint32_t i = 0; i < r.commandCount; ++i) {
        const ShapeCommand& c = shape.CommandAt(r.firstCommand + i);
        const ShapeCommand& d = boldShape.CommandAt(s.firstCommand + i);
        ASSERT_EQ(c.type, d.type);
        // Each x coordinate is widened by 1.5 and truncated toward zero, while y is left alone.
        EXPECT_EQ(d.v[0], int32_t(float(c.v[0]) * 1.5f));
        EXPECT_EQ(d.v[1], c.v[1]);
    }
    // The advance asked before and after conversion is the same.
    int32_t advance = 0;
    // GetAdvance returns 1 when the glyph exists; it is called first so that the advance is
    // measured before the glyph has been converted.
    ASSERT_EQ(store.GetAdvance(bold, u'B', &advance), 1);
    MVector<GlyphRecord> more(4096, 4096, 1.0f);
    ShapeClass moreShape;
    ASSERT_EQ(store.GetGlyph(bold, u'B', &more, &moreShape), 0);
    EXPECT_EQ(more[0].advance, advance);
    int32_t cached = 0;
    ASSERT_EQ(store.GetAdvance(bold, u'B', &cached), 1);
    EXPECT_EQ(cached, advance);
    // 0x4E00 is not in Vera, so GetAdvance gives 0 and GetGlyph gives -1; a code above 0xFFFF also
    // gives -1.
    EXPECT_EQ(store.GetAdvance(bold, 0x4E00, &cached), 0);
    EXPECT_EQ(store.GetGlyph(bold, 0x4E00, &more, &moreShape), -1);
    EXPECT_EQ(store.GetGlyph(bold, 0x10041, &more, &moreShape), -1);
}

TEST_F(FileStore, FontFileKerningIsFetchedAndCached)
{
    FontInfo info;
    int32_t handle = store.Open(u"Bitstream Vera Sans", 0, -1, &info);
    ASSERT_GE(handle, 0);
    int32_t amount = 0;
    // Vera kerns A followed by V by -65; the pair is added to the entry's kerning table.
    ASSERT_EQ(store.GetKerning(handle, u'A', u'V', &amount), 1);
    EXPECT_EQ(amount, -65);
    EXPECT_EQ(store.EntryAt(uint32_t(handle))->kerning->count, 1u);
    // A second ask is served from the table, so the count stays 1.
    ASSERT_EQ(store.GetKerning(handle, u'A', u'V', &amount), 1);
    EXPECT_EQ(store.EntryAt(uint32_t(handle))->kerning->count, 1u);
    // A pair with no kerning returns 0.
    EXPECT_EQ(store.GetKerning(handle, u'x', u'x', &amount), 0);
}

TEST(FontStoreFiles, TheFirstListedFileOfAFamilyServes)
{
    REQUIRE_VERA();
    FontFolder folder;
    // Two copies of the same face, listed under names that sort the other way round from the order
    // they were added.
    ASSERT_TRUE(folder.Add(fonttest::Vera("Vera.ttf"), "b.ttf"));
    ASSERT_TRUE(folder.Add(fonttest::Vera("Vera.ttf"), "a.ttf"));
    FontStore store;
    store.sourceFlags = FONT_SOURCE_FONT_FILES;
    ASSERT_EQ(store.SetFontDirectory(folder.WidePath().c_str()), 1);
    uintptr_t value = 0;
    ASSERT_TRUE(store.fileMapping->mfind(u"Bitstream Vera Sans//ffffffff", &value));
    // The face's key maps to a.ttf, with index 0 after the '*', though b.ttf was added first.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value)), folder.WidePath() + u"a.ttf*0");
    std::u16string body = DumpBody(store);
    // The dump still lists both files.
    EXPECT_NE(body.find(u"a.ttf*0'<br/>\n"), std::u16string::npos);
    EXPECT_NE(body.find(u"b.ttf*0'<br/>\n"), std::u16string::npos);
    // A folder that does not exist makes SetFontDirectory return 0.
    EXPECT_EQ(store.SetFontDirectory(u"/nonexistent/korvanix/"), 0);
}

// A FIFO named like a font (or any file that is not a regular one) is
// passed over: reading it would wait for a writer for ever. The fonts beside
// it are found, and a face registered on it does not open.
TEST(FontStoreFiles, OnlyRegularFilesAreRead)
{
    REQUIRE_VERA();
    FontFolder folder;
    ASSERT_TRUE(folder.Ok());
    ASSERT_TRUE(folder.Add(fonttest::Vera("Vera.ttf"), "b.ttf"));
    folder.Track("a.ttf");
    // Track lets the folder remove the FIFO when the test ends.
    ASSERT_EQ(mkfifo((folder.path + "a.ttf").c_str(), 0600), 0);
    FontStore store;
    store.sourceFlags = FONT_SOURCE_FONT_FILES;
    ASSERT_EQ(store.SetFontDirectory(folder.WidePath().c_str()), 1);
    // Only b.ttf is registered; the FIFO was skipped without being read.
    EXPECT_EQ(store.fileMapping->mused(), 1u);
    uintptr_t value = 0;
    ASSERT_TRUE(store.fileMapping->mfind(u"Bitstream Vera Sans//ffffffff", &value));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value)), folder.WidePath() + u"b.ttf*0");

    FontInfo info;
    FontSource source;
    // Opening the face straight from the FIFO path fails with 0 and does not block.
    EXPECT_EQ(FontFileOpen(u"Bitstream Vera Sans", (folder.WidePath() + u"a.ttf").c_str(), 0, 0, -1, &info, &source),
              0);
}

// The font folder of the longest bin directory the engine takes (260
// characters with its '/') is listed whole, not cut at that length.
TEST(FontStoreFiles, ALongFolderPathIsKeptWhole)
{
    REQUIRE_VERA();
    FontFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::string bin = folder.path;
    const std::string part(40, 'd');
    std::vector<std::string> made;
    // Adds 41-character parts while they fit within 260. From a 30-character folder, five parts
    // give 235, then 24 'b's and a '/' give exactly 260.
    while (bin.size() + part.size() + 1 <= 260) {
        bin += part + "/";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        made.push_back(bin);
    }
    bin.append(260 - bin.size() - 1, 'b');
    bin += "/";
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    made.push_back(bin);
    // The font folder sits below the 260-character directory, so its own path is 265 characters
    // long.
    const std::string fonts = bin + "font/";
    ASSERT_EQ(mkdir(fonts.c_str(), 0700), 0);
    made.push_back(fonts);
    ASSERT_EQ(bin.size(), 260u);
    ASSERT_TRUE(fonttest::CopyFile(fonttest::Vera("Vera.ttf"), fonts + "v.ttf"));

    FontStore store;
    store.sourceFlags = FONT_SOURCE_FONT_FILES;
    const std::u16string wide = fonttest::Wide(fonts);
    EXPECT_EQ(store.SetFontDirectory(wide.c_str()), 1);
    // The stored directory is kept whole and the font under it is found.
    EXPECT_EQ(std::u16string(store.GetFontDirectory()), wide);
    uintptr_t value = 0;
    EXPECT_TRUE(store.fileMapping->mfind(u"Bitstream Vera Sans//ffffffff", &value));

    std::remove((fonts + "v.ttf").c_str());
    // Directories are removed deepest first, in the reverse order of creation.
    for (size_t i = made.size(); i-- > 0;) rmdir(made[i].c_str());
}

TEST_F(FileStore, OpenFacesAreBounded)
{
    // A limit of two entries, so the limit is reached well before any entry has been idle for
    // hours.
    store.SetEntryLimit(2);
    FontInfo info;
    int32_t a = store.Open(u"Bitstream Vera Sans", 0, -1, &info);
    // A different charset needs its own entry, so b is index 1.
    int32_t b = store.Open(u"Bitstream Vera Sans", 0, 0, &info);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    // Both in use: a third face cannot be had.
    EXPECT_EQ(store.Open(u"Bitstream Vera Sans", 0, 1, &info), -1);
    // Once one is idle it is overwritten at once, however young.
    ASSERT_EQ(store.Release(b), 0);
    fakeNow += 1;
    // At the limit, the idle entry 1 is overwritten after 1 ms of idleness; without the limit it
    // would have had to wait 8 hours.
    EXPECT_EQ(store.Open(u"Bitstream Vera Sans", 0, 2, &info), 1);
    EXPECT_EQ(store.EntryCount(), 2u);
    EXPECT_EQ(store.EntryAt(1)->info.charset, 2);
}

TEST(FontStoreInstalled, DefaultFamiliesResolveOnThisMachine)
{
    // Runs only when the Vera package's fonts are installed on the machine; each built-in default
    // family must then be found and opened.
    REQUIRE_INSTALLED(fonttest::FileExists(fonttest::Vera("VeraMono.ttf")) && fonttest::HaveVera(),
                      "ttf-bitstream-vera");
    SystemFontsUseDirectory(nullptr);
    FontStore store;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(store.SetDefaultFamily(i, nullptr), 1) << i;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(store.GetDefaultFamily(i), nullptr);
        FontInfo info;
        int32_t handle = store.Open(store.GetDefaultFamily(i), 0, -1, &info);
        EXPECT_GE(handle, 0) << i;
        store.Release(handle);
    }
}

TEST_F(FileStore, FontsKeepTheirStoreAfterTheOwnerLetsGo)
{
    // The shared store is set to the same folder, separate from the fixture's store.
    FontStore* shared = new FontStore();
    shared->sourceFlags = FONT_SOURCE_FONT_FILES;
    ASSERT_EQ(shared->SetFontDirectory(folder.WidePath().c_str()), 1);
    FontClass* font = new FontClass(shared);
    ASSERT_EQ(font->Open(u"Bitstream Vera Sans", 0, -1, 1), 1);
    // The engine replaces its store (a system reset) while the font lives.
    FontStore::Unshare(shared);
    // The font still marks and builds glyphs through the store after the owner has given up its
    // share.
    EXPECT_EQ(font->MarkString(u"Hello", 1), 1);
    EXPECT_GE(font->GlyphCount(), 5u);
    delete font;  // the last reference: the store goes with it
}

TEST_F(FileStore, ThreadsShareGlyphsSafely)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Odd threads ask for bold and even threads for regular, so the store should end with
        // exactly two entries.
        threads.emplace_back([this, &failures, t]() {
            for (int round = 0; round < 5; ++round) {
                // Each round's font is destroyed at the end of the round, which releases its
                // entry.
                FontClass font(&store);
                if (!font.Open(u"Bitstream Vera Sans", t & 1, -1, 1) ||
                    !font.MarkString(u"The quick brown fox jumps over the lazy dog", 1))
                    failures++;
                int32_t amount = 0;
                font.GetKerning(u'A', u'V', &amount);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(store.EntryCount(), 2u);
    // Once every font is gone, the first entry has no users.
    EXPECT_EQ(store.EntryAt(0)->useCount, 0);
}

// A face open already is counted under the reader lock: opens and releases
// from eight threads at once each count, and the face ends unused.
TEST_F(FileStore, OpensAndReleasesAtOnceEachCount)
{
    FontInfo info;
    // This open is held for the whole test, so the count ends at 1, not 0.
    const int32_t first = store.Open(u"Bitstream Vera Sans", 0, -1, &info);
    ASSERT_GE(first, 0);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, &failures, first]() {
            for (int round = 0; round < 500; ++round) {
                FontInfo opened;
                // Every thread gets the held entry back; Release leaves at least the held use.
                if (store.Open(u"Bitstream Vera Sans", 0, -1, &opened) != first || store.Release(first) < 1) failures++;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(store.EntryAt(uint32_t(first))->useCount, 1);
    // openCount grows with each open and does not drop on release: 1 + 8 * 500 = 4001.
    EXPECT_EQ(store.EntryAt(uint32_t(first))->openCount, 1 + 8 * 500);
    EXPECT_EQ(store.Release(first), 0);
    // Once the last use is gone, a further Release gives -1.
    EXPECT_EQ(store.Release(first), -1);
}

// Eight threads measure texts on one store while a ninth opens and releases
// faces (the writer's side): every measure gives the width one thread alone
// gets, and the store ends with no face in use. Run under the sanitizers,
// this also shows the lookups free of data races and lost entries.
TEST_F(FileStore, LookupsFromEightThreadsAgreeWithOne)
{
    const char16_t* const texts[] = {u"AVATAR WAVE To Yo LT P. fox", u"The quick brown fox jumps",
                                     u"\u00c5V \u00e9t\u00e9 \u0100\u0101 \u4e00", u"0123456789 xx yy zz"};
    // Reference widths for each style and text, each measured by a single thread before any other
    // thread runs.
    int32_t alone[2][4] = {};
    for (int style = 0; style < 2; ++style)
        for (int i = 0; i < 4; ++i) {
            FontClass font(&store);
            ASSERT_EQ(font.Open(u"Bitstream Vera Sans", style, -1, 1), 1);
            ASSERT_EQ(font.MarkString(texts[i], 1), 1);
            ASSERT_GT(font.MeasureString(texts[i], 240, 1, 0, 2147483647, nullptr, &alone[style][i]), 0);
        }
    std::atomic<int> failures{0};
    std::atomic<bool> measuring{true};
    // The writer opens italic faces, style 2, which the measuring threads never ask for, so it
    // adds or reuses other entries while they read.
    std::thread opener([this, &measuring]() {
        for (int round = 0; round < 200 && measuring.load(); ++round) {
            FontInfo info;
            const int32_t handle =
                store.Open(round & 1 ? u"Bitstream Vera Serif" : u"Bitstream Vera Sans", 2, -1, &info);
            if (handle >= 0) store.Release(handle);
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, &failures, &texts, &alone, t]() {
            for (int round = 0; round < 40; ++round) {
                // Style and text rotate with the thread and the round, so all eight pairs are
                // measured at the same time.
                const int style = (t + round) & 1;
                const int i = (t + round) % 4;
                FontClass font(&store);
                int32_t width = 0;
                if (!font.Open(u"Bitstream Vera Sans", style, -1, 1) || !font.MarkString(texts[i], 1) ||
                    font.MeasureString(texts[i], 240, 1, 0, 2147483647, nullptr, &width) <= 0 ||
                    width != alone[style][i])
                    failures++;
                int32_t amount = 0;
                if (font.GetKerning(u'A', u'V', &amount) != 1 || amount != -65) failures++;
                if (font.GetKerning(u'x', u'x', &amount) != 0) failures++;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The opener may stop early: it ends after 200 rounds or once the measuring threads have all
    // finished.
    measuring = false;
    opener.join();
    EXPECT_EQ(failures.load(), 0);
    // Every entry, the writer's too, must end unused.
    for (uint32_t i = 0; i < store.EntryCount(); ++i) EXPECT_EQ(store.EntryAt(i)->useCount, 0) << i;
}

// A pair the store has no kerning for is remembered by the font and by a
// font file's entry, but never hides a pair the font is given later, and a
// font opened again asks afresh.
TEST_F(FileStore, MissingKerningIsRememberedWithoutHidingPairs)
{
    FontClass font(&store);
    ASSERT_EQ(font.Open(u"Bitstream Vera Sans", 0, -1, 1), 1);
    int32_t amount = 0;
    // Repeated misses keep giving 0, and so does a pair outside the file's characters.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(font.GetKerning(u'x', u'x', &amount), 0) << i;
    EXPECT_EQ(font.GetKerning(0x4e00, 0x4e01, &amount), 0);
    ASSERT_EQ(font.GetKerning(u'A', u'V', &amount), 1);
    EXPECT_EQ(amount, -65);
    // A pair added to the font after a miss takes effect, so the remembered miss does not hide it.
    EXPECT_EQ(font.AddKerning(u'x', u'x', 7), 1);
    ASSERT_EQ(font.GetKerning(u'x', u'x', &amount), 1);
    EXPECT_EQ(amount, 7);
    // Opening again drops the font's own pairs, so x x is asked from the store again and is
    // missing.
    ASSERT_EQ(font.Open(u"Bitstream Vera Sans", 0, -1, 1), 1);
    EXPECT_EQ(font.GetKerning(u'x', u'x', &amount), 0);
    // The store's own answers stay what the file says, asked once or often.
    const int32_t handle = font.Handle();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.GetKerning(handle, u'x', u'x', &amount), 0) << i;
        ASSERT_EQ(store.GetKerning(handle, u'A', u'V', &amount), 1) << i;
        EXPECT_EQ(amount, -65);
    }
}

// Narrows each UTF-16 unit to one char, which is enough for the ASCII names shown in failure
// messages.
std::string U8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Stores on a folder of Vera faces (sans, serif and bold mono), without the
// machine's installed fonts: one set up at once, the other deferred.
class DeferredStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_VERA();
        ASSERT_TRUE(folder.Ok());
        ASSERT_TRUE(folder.Add(fonttest::Vera("Vera.ttf"), "Vera.ttf"));
        ASSERT_TRUE(folder.Add(fonttest::Vera("VeraSe.ttf"), "VeraSe.ttf"));
        // Adds a bold mono face, which the mono lookups in the deferred tests use.
        ASSERT_TRUE(folder.Add(fonttest::Vera("VeraMoBd.ttf"), "VeraMoBd.ttf"));
    }
    void Eager(FontStore& store, const char16_t* const lists[3])
    {
        store.sourceFlags = kFlags;
        ASSERT_EQ(store.SetFontDirectory(folder.WidePath().c_str()), 1);
        // The eager store scans the folder and sets the three families right away, in that order.
        for (int i = 0; i < 3; ++i) store.SetDefaultFamily(i, lists[i]);
    }
    void Deferred(FontStore& store, const char16_t* const lists[3])
    {
        store.sourceFlags = kFlags;
        // DeferSetup only records the directory and the lists; the scan and the family setup wait
        // for a lookup.
        ASSERT_EQ(store.DeferSetup(folder.WidePath().c_str(), lists), 1);
    }
    static constexpr int32_t kFlags = FONT_SOURCE_FONT_FILES | FONT_SOURCE_DEFAULT_FAMILIES;
    // Null lists make each family take the store's built-in names.
    static constexpr const char16_t* kBuiltIn[3] = {nullptr, nullptr, nullptr};
    FontFolder folder;
};

// Each case runs on a fresh deferred store and gives the setup steps that must still be pending
// afterwards.
TEST_F(DeferredStore, EachLookupDoesOnlyWhatItNeeds)
{
    struct LookupCase {
        const char* name;
        std::function<void(FontStore&)> lookup;
        int pendingAfter;
    } cases[] = {
        {"nothing", [](FontStore&) {}, FONT_SETUP_SCAN | FONT_SETUP_FAMILIES},
        {"font list", [](FontStore& s) { DumpText(s); }, FONT_SETUP_FAMILIES},
        {"font file", [](FontStore& s) { EXPECT_EQ(s.FontFileExists(u"Bitstream Vera Serif", 0, -1), 1); },
         FONT_SETUP_FAMILIES},
        {"rescan", [](FontStore& s) { EXPECT_EQ(s.ScanFontDirectory(), 1); }, FONT_SETUP_FAMILIES},
        {"resolve",
         [](FontStore& s) { EXPECT_EQ(s.ResolveFace(u"Helvetica", 0, -1, nullptr, 0), FONT_RESOLVE_FAMILY); }, 0},
        {"open",
         [](FontStore& s) {
             FontInfo info;
             const int32_t handle = s.Open(u"Bitstream Vera Sans", 0, -1, &info);
             EXPECT_GE(handle, 0);
             s.Release(handle);
         },
         0},
        {"family", [](FontStore& s) { EXPECT_EQ(std::u16string(s.GetDefaultFamily(1)), u"Bitstream Vera Serif"); }, 0},
        {"completed", [](FontStore& s) { s.CompleteSetup(); }, 0},
    };
    for (const LookupCase& c : cases) {
        FontStore store;
        Deferred(store, kBuiltIn);
        EXPECT_EQ(std::u16string(store.GetFontDirectory()), folder.WidePath()) << c.name;
        c.lookup(store);
        EXPECT_EQ(store.SetupPending(), c.pendingAfter) << c.name;
        // The scan count is 0 while the scan is pending and 1 once it has run.
        EXPECT_EQ(store.ScanCount(), c.pendingAfter & FONT_SETUP_SCAN ? 0u : 1u) << c.name;
        // A second lookup of any kind does nothing more.
        store.CompleteSetup();
        // Completing the setup after any lookup scans at most once in total.
        EXPECT_EQ(store.ScanCount(), 1u) << c.name;
    }
}

TEST_F(DeferredStore, ResultsEqualThoseOfASetUpDoneAtOnce)
{
    const char16_t* const lists[][3] = {
        {nullptr, nullptr, nullptr},
        {u" No Such Face | Bitstream Vera Serif", u"", u"Bitstream Vera Sans Mono"},
        {u"Missing", u"Bitstream Vera Sans", nullptr},
    };
    const struct {
        const char16_t* face;
        int32_t style;
    } faces[] = {
        {u"Bitstream Vera Sans", 0}, {u"serif", 0}, {u"mono", 1}, {u"Helvetica", 2}, {u"Bitstream Vera Sans Mono", 1}};
    for (const auto& list : lists) {
        FontStore eager, deferred;
        Eager(eager, list);
        Deferred(deferred, list);
        for (const auto& f : faces) {
            // Opened first in the deferred store: its first lookup.
            FontInfo a, b;
            // Opening in the deferred store first makes the open its first lookup, which triggers
            // the whole setup.
            const int32_t late = deferred.Open(f.face, f.style, -1, &b);
            const int32_t early = eager.Open(f.face, f.style, -1, &a);
            EXPECT_EQ(late, early) << U8(f.face);
            if (early >= 0 && late >= 0) {
                EXPECT_EQ(std::u16string(a.faceName), std::u16string(b.faceName)) << U8(f.face);
                EXPECT_EQ(a.ascent, b.ascent);
            }
        }
        for (int i = 0; i < 3; ++i) {
            const char16_t* x = eager.GetDefaultFamily(i);
            const char16_t* y = deferred.GetDefaultFamily(i);
            EXPECT_EQ(x ? std::u16string(x) : u"<none>", y ? std::u16string(y) : u"<none>") << i;
        }
        // The recorded resolutions and mappings must match as well, and the deferred store must
        // have scanned once.
        EXPECT_EQ(DumpBody(eager), DumpBody(deferred));
        EXPECT_EQ(deferred.ScanCount(), 1u);
    }
}

TEST_F(DeferredStore, ConcurrentFirstLookupsSetUpOnce)
{
    constexpr int kThreads = 8;
    for (int round = 0; round < 4; ++round) {
        FontStore store;
        Deferred(store, kBuiltIn);
        std::atomic<int> ready{0};
        std::vector<std::u16string> families(kThreads);
        std::vector<int32_t> handles(kThreads, -2);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t]() {
                // Threads spin until all eight are running, so their first lookups overlap.
                ready++;
                while (ready.load() < kThreads) std::this_thread::yield();
                // Each kind of first lookup at once.
                if (t % 3 == 0) {
                    DumpText(store);
                } else if (t % 3 == 1) {
                    FontInfo info;
                    handles[t] = store.Open(u"Helvetica", 0, -1, &info);
                }
                const char16_t* family = store.GetDefaultFamily(0);
                families[t] = family ? family : u"<none>";
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(store.ScanCount(), 1u);
        EXPECT_EQ(store.SetupPending(), 0);
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(U8(families[t]), "Bitstream Vera Sans") << t;
            if (t % 3 == 1) {
                // Helvetica falls back to family 0, and all three openers share entry 0.
                EXPECT_EQ(handles[t], 0) << t;
            }
        }
        EXPECT_EQ(store.EntryCount(), 1u);
        // Three opens count on the single entry; the handles are never released, and the store is
        // destroyed at the end of each round.
        EXPECT_EQ(store.EntryAt(0)->openCount, 3);
    }
}

}  // namespace
