// The information page and the font list: their exact texts before and
// after a generation, a missing cache folder, an empty font store, and
// escaping of everything a page, a request or a setting can put in them.
#include <filesystem>

#include "tests/engine/engine_test_text.h"
#include "tests/korvane/korvane_test_support.h"

using KorvaneInfo = KorvaneTest;

namespace {

// The page with the font store's first line (it names the store's address,
// thread and process) replaced by "<store>".
std::string Masked(const char16_t* text)
{
    // The page is converted to UTF-8 first so that std::string searches apply.
    std::string page = U8(text);
    size_t at = page.find("Cached Fonts (FontStore id=");
    // The cut ends at the first newline after the marker, so only the varying store line is
    // hidden. A page without the marker is returned unchanged.
    if (at != std::string::npos) page.replace(at, page.find('\n', at) - at, "<store>");
    return page;
}

}  // namespace

TEST_F(KorvaneInfo, PageBeforeAndAfterGeneration)
{
    KorvaneClass* engine = MakeEngine();
    const std::string bin = dir.path() + "/";
    // The default font name depends on the system, so it is read back from the engine rather than
    // written into the expected text.
    const std::string font = Var(engine, u"system.fontname");
    // The font store's report (its own test checks it line by line).
    const std::string fonts = Masked(engine->ListFonts());
    // rfind with position 0 is a prefix test: a fresh store's list starts with the masked store
    // line and then the no-fonts line.
    ASSERT_EQ(fonts.rfind("<store>\nNo fonts cached.<br/>\n", 0), 0u);

    // Before any generation the eight stage settings are all unset and print as "(undefined)".
    std::string media =
        "Media.Width = (undefined)<br/>\nMedia.Height = (undefined)<br/>\nMedia.FrameRate = (undefined)<br/>\n"
        "Media.Color = (undefined)<br/>\nMedia.Flash.Version = (undefined)<br/>\n"
        "Media.Flash.CodePage = (undefined)<br/>\nMedia.Debug = (undefined)<br/>\n"
        "Media.Protect = (undefined)<br/>\n";
    // No request was given to the session, so the four request values print empty.
    const std::string request =
        "Media.Script = <br/>\nMedia.Query = <br/>\nMedia.Location = <br/>\nMedia.Self = <br/>\n";
    const std::string system =
        "System.Version = 7.0.500<br/>\nSystem.ImageEncodeFlags = 7<br/>\nSystem.ImageEncodeQuality = 80<br/>\n"
        "System.ImageSmooth = 0<br/>\nSystem.ImageResampleMethod = 2<br/>\nSystem.FontName = " +
        font +
        "<br/>\nSystem.FontSize = 320<br/>\nSystem.FontStyle = <br/>\nSystem.FontColor = #ff000000<br/>\n"
        "System.FontCharset = -1<br/>\nSystem.FontMapSans = (undefined)<br/>\n"
        "System.FontMapSerif = (undefined)<br/>\nSystem.FontMapTypewriter = (undefined)<br/>\n"
        "System.ZLIBCompression = 6<br/>\nSystem.MMLTagRequired = 0<br/>\nSystem.MMLWarnUnknownTags = 1<br/>\n"
        "System.Log = errors,warnings<br/>\nSystem.LogTo = file,media<br/>\n"
        "System.IEOptimization = (undefined)<br/>\nSystem.IEOptimizationAvoid = (undefined)<br/>\n"
        "System.Compatibility = (undefined)<br/>\n";
    // The base, binary, cache and font locations all come from the binary folder dir.path() plus
    // "/", with "cache/" and "font/" appended for the last two.
    const std::string head = "<br/>\nBase Directory: " + bin + "<br/>\nBinary Directory: " + bin +
                             "<br/>\nCache Directory Location: " + bin +
                             "cache/<br/>\nFont Directory Location: " + bin +
                             "font/<br/>\n<br/>\n Media Settings:<br>\n";
    // The page is the directory block, the media and request values, the system settings and then
    // the font list, each block closed by "<br/>\n".
    EXPECT_EQ(Masked(engine->Info()),
              head + media + request + "<br/>\nSystem Settings:<br>\n" + system + "<br/>\n" + fonts + "<br/>\n");

    // A generation fills the stage settings with their defaults (until the
    // reset that follows it).
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    // Generating a Flash movie is what fills in the stage defaults checked below.
    ASSERT_EQ(engine->Generate(FAMILY_FLASH, &movie, &size), 1);
    media = "";
    // The expected media block is rebuilt from the values the generation set, in the same order
    // the page prints them.
    for (const char16_t* name : {u"Media.Width", u"Media.Height", u"Media.FrameRate", u"Media.Color",
                                 u"Media.Flash.Version", u"Media.Flash.CodePage", u"Media.Debug", u"Media.Protect"}) {
        ASSERT_NE(engine->GetVarString(name), nullptr) << U8(name);
        media += U8(name) + " = " + Var(engine, name) + "<br/>\n";
    }
    // The default stage size must be among the generated values: width 3520 and height 4160.
    EXPECT_NE(media.find("Media.Width = 3520<br/>\nMedia.Height = 4160<br/>\n"), std::string::npos) << media;
    EXPECT_EQ(Masked(engine->Info()),
              head + media + request + "<br/>\nSystem Settings:<br>\n" + system + "<br/>\n" + fonts + "<br/>\n");
    // Reset drops the generated stage values, so the width prints as "(undefined)" again.
    engine->Reset();
    EXPECT_NE(Masked(engine->Info()).find("Media.Width = (undefined)<br/>\n"), std::string::npos);
}

TEST_F(KorvaneInfo, MissingFoldersAndEscaping)
{
    // With the cache folder removed, the page reports the expected path as not found instead of
    // giving its location.
    std::filesystem::remove_all(dir.file("cache"));
    KorvaneClass* engine = MakeEngine();
    // The page path, URL and query carry markup and quote characters so that every source of text
    // on the page is checked for escaping.
    engine->InitSession(u"/srv/<b>&/page.aspx", u"http://host/p.aspx", u"a=<b>&c=\"x\"'");
    engine->SetVarString(u"system.fontmapsans", u"<i>Sans</i>");
    engine->SetVarString(u"media.color", u"#ff0000\n<script>");
    const std::string page = U8(engine->Info());
    const std::string bin = dir.path() + "/";
    // The base directory is the folder of the given page path. The location is the URL's path plus
    // "?" plus the query. A newline prints as "&#x0a;", and quotes as "&quot;" and "&apos;".
    for (const std::string& line : {
             std::string("Base Directory: /srv/&lt;b&gt;&amp;/<br/>\n"),
             "Cache Directory not found, was expecting " + bin + "cache/<br/>\n",
             "Font Directory Location: " + bin + "font/<br/>\n",
             std::string("Media.Query = a=&lt;b&gt;&amp;c=&quot;x&quot;&apos;<br/>\n"),
             std::string("Media.Location = /p.aspx?a=&lt;b&gt;&amp;c=&quot;x&quot;&apos;<br/>\n"),
             std::string("Media.Color = #ff0000&#x0a;&lt;script&gt;<br/>\n"),
             std::string("System.FontMapSans = &lt;i&gt;Sans&lt;/i&gt;<br/>\n"),
         })
        EXPECT_NE(page.find(line), std::string::npos) << line << "\nin\n" << page;
    // None of the raw tags from the inputs may appear anywhere on the page.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST_F(KorvaneInfo, FontListShowsTheCachedFonts)
{
    KorvaneClass* engine = MakeEngine(0);
    const std::string empty = Masked(engine->ListFonts());
    // An empty store prints the no-fonts line and then the name-mapping heading; the file-mapping
    // heading follows further down.
    EXPECT_EQ(empty.rfind("<store>\nNo fonts cached.<br/>\n<br/>\nInternal Font Name Mapping:<br/>\n", 0), 0u) << empty;
    EXPECT_NE(empty.find("<br/>\nInternal Font File Mapping:<br/>\n"), std::string::npos);

    // A text renders with the default font, which the store then holds.
    ASSERT_EQ(engine->ParseMML(u"<MML><Text>Hello</Text></MML>", nullptr), 1);
    const std::string used = Masked(engine->ListFonts());
    EXPECT_EQ(used.find("No fonts cached."), std::string::npos) << used;
    // Each cached font line ends with its use count: one text gives "use=1".
    EXPECT_NE(used.find("' use=1<br/>\n"), std::string::npos) << used;
    // The information page carries the same list.
    EXPECT_NE(Masked(engine->Info()).find(used), std::string::npos);
}
