// The component's properties as views of their variables.
#include <gtest/gtest.h>

#include "host_test_support.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class ComponentPropertiesTest : public BinDirectoryTest {
protected:
    void SetUp() override
    {
        BinDirectoryTest::SetUp();
        // The scope is handed the address of context, so context must stay alive while the scope
        // exists; SetPage runs before the scope is made.
        context.SetPage("www.example.com", "80", "/page.aspx", "");
        scope.reset(new HttpContextScope(&context));
    }
    void TearDown() override
    {
        // The scope is dropped before the base TearDown runs, undoing SetUp in reverse order, so
        // nothing made by the base is torn down while the scope still points at context.
        scope.reset();
        BinDirectoryTest::TearDown();
    }
    RecordingContext context;
    std::unique_ptr<HttpContextScope> scope;
};

// Width and Height are kept in media.width and media.height at 20 per pixel: 100 is written as
// "2000" and 37 as "740", and reading divides back.
TEST_F(ComponentPropertiesTest, StageSizeInPixels)
{
    TestPage page;
    EXPECT_EQ(0, page.Width());
    EXPECT_EQ(0, page.Height());
    page.Width(100);
    page.Height(37);
    EXPECT_EQ(u"2000", page.getVar(u"media.width"));
    EXPECT_EQ(u"740", page.getVar(u"media.height"));
    EXPECT_EQ(100, page.Width());
    EXPECT_EQ(37, page.Height());
    struct {
        const char16_t* twips;
        int pixels;
    } cases[] = {{u"3520.5", 0}, {u"", 0}, {u"abc", 0}, {u"39", 1}, {u" 200 ", 10}, {u"-41", -2}, {u"99999999999", 0}};
    for (const auto& c : cases) {
        page.set_Var(u"media.width", c.twips);
        // Narrow turns the twips text into a narrow string so a failing case names its input.
        EXPECT_EQ(c.pixels, page.Width()) << Narrow(c.twips);
    }
}

// Color defaults to White. It is written to media.color as #AARRGGBB in upper case with alpha FF,
// even when FromHtml was given lower case.
TEST_F(ComponentPropertiesTest, ColorIsWrittenAsArgbAndReadFromTheField)
{
    TestPage page;
    EXPECT_EQ(Drawing::Color::FromName("White"), page.Color());
    page.Color(Drawing::Color::FromArgb(255, 0, 0));
    EXPECT_EQ(u"#FFFF0000", page.getVar(u"media.color"));
    page.Color(Drawing::ColorTranslator::FromHtml("#0a0B0c"));
    EXPECT_EQ(u"#FF0A0B0C", page.getVar(u"media.color"));
    // Writing the variable directly does not change what Color() returns: it still reads back
    // 10,11,12, which shows the getter reads the component's own field, not the variable.
    page.set_Var(u"media.color", u"#00FF00");
    EXPECT_EQ(Drawing::Color::FromArgb(10, 11, 12), page.Color());
}

TEST_F(ComponentPropertiesTest, NumbersAndFlags)
{
    TestPage page;
    page.FrameRate(25);
    EXPECT_EQ(u"25", page.getVar(u"media.framerate"));
    EXPECT_EQ(25, page.FrameRate());

    // Protect defaults to false and is written as "1". The text "no" reads back as false.
    EXPECT_FALSE(page.Protect());
    page.Protect(true);
    EXPECT_EQ(u"1", page.getVar(u"media.protect"));
    EXPECT_TRUE(page.Protect());
    page.set_Var(u"media.protect", u"no");
    EXPECT_FALSE(page.Protect());

    page.Debug(true);
    EXPECT_EQ(u"1", page.getVar(u"media.debug"));
    // Turning Debug off writes "0" rather than removing the variable.
    page.Debug(false);
    EXPECT_EQ(u"0", page.getVar(u"media.debug"));
    EXPECT_FALSE(page.Debug());

    page.Compress(5);
    EXPECT_EQ(u"5", page.getVar(u"media.compress"));
    // 12 and -1 are both refused, and the earlier 5 stays in media.compress and in Compress().
    page.Compress(12);
    page.Compress(-1);
    EXPECT_EQ(5, page.Compress());

    page.FlashVersion(u"8");
    EXPECT_EQ(u"8", page.FlashVersion());
    EXPECT_EQ(u"8", page.getVar(u"media.flash.version"));
}

// Code pages are written by name, "Shift-JIS" or "ANSI", and read back from that text.
TEST_F(ComponentPropertiesTest, FlashCodePage)
{
    TestPage page;
    EXPECT_EQ(kxCodePageANSI, page.FlashCodePage());
    page.FlashCodePage(kxCodePageShiftJIS);
    EXPECT_EQ(u"Shift-JIS", page.getVar(u"media.flash.codepage"));
    EXPECT_EQ(kxCodePageShiftJIS, page.FlashCodePage());
    page.FlashCodePage(kxCodePageANSI);
    EXPECT_EQ(u"ANSI", page.getVar(u"media.flash.codepage"));
    EXPECT_EQ(kxCodePageANSI, page.FlashCodePage());
    // In these cases "xJIS" and "sjis" read as Shift-JIS, while lower-case "jis" alone and empty
    // text fall back to ANSI.
    struct {
        const char16_t* text;
        KorvaneCodePage page;
    } cases[] = {{u"jis", kxCodePageANSI},
                 {u"xJIS", kxCodePageShiftJIS},
                 {u"", kxCodePageANSI},
                 {u"sjis", kxCodePageShiftJIS}};
    for (const auto& c : cases) {
        page.set_Var(u"media.flash.codepage", c.text);
        EXPECT_EQ(c.page, page.FlashCodePage()) << Narrow(c.text);
    }
}

TEST_F(ComponentPropertiesTest, LogSettings)
{
    TestPage page;
    // LogTo reads "none" before anything is set. Log and LogTo are stored under system.log and
    // system.logto, not under media.
    EXPECT_EQ(u"none", page.LogTo());
    page.Log(u"info");
    page.LogTo(u"file");
    EXPECT_EQ(u"info", page.getVar(u"system.log"));
    EXPECT_EQ(u"file", page.getVar(u"system.logto"));
    EXPECT_EQ(u"info", page.Log());
    EXPECT_EQ(u"file", page.LogTo());
}

// The using-declarations make the PDF members reachable through the page so the test can call them
// directly.
class PdfPage : public TestPage {
public:
    using Korvanix::PDFOwnerPassword;
    using Korvanix::PDFPermissions;
    using Korvanix::PDFUserPassword;
    using Korvanix::PDFVersion;
};

TEST_F(ComponentPropertiesTest, PdfSettings)
{
    PdfPage page;
    page.PDFVersion(u"3");
    page.PDFPermissions(u"print");
    page.PDFUserPassword(u"user");
    page.PDFOwnerPassword(u"owner");
    EXPECT_EQ(u"3", page.getVar(u"media.pdf.version"));
    EXPECT_EQ(u"print", page.getVar(u"media.pdf.permissions"));
    EXPECT_EQ(u"user", page.getVar(u"media.pdf.userpassword"));
    EXPECT_EQ(u"owner", page.getVar(u"media.pdf.ownerpassword"));
    EXPECT_EQ(u"3", page.PDFVersion());
    // After Dispose the PDF getters still return the values set earlier, so these settings outlive
    // the engine.
    page.Dispose();
    EXPECT_EQ(u"3", page.PDFVersion());
    EXPECT_EQ(u"owner", page.PDFOwnerPassword());
}

// Once Dispose has run, the getters report the component's fields instead of the engine's
// variables. Width was 0 before Dispose and 550 after, and the rest show their field defaults.
TEST_F(ComponentPropertiesTest, WithoutEngineTheFieldsAreReported)
{
    TestPage page;
    EXPECT_EQ(0, page.Width());
    page.Dispose();
    EXPECT_EQ(550, page.Width());
    EXPECT_EQ(400, page.Height());
    EXPECT_EQ(12, page.FrameRate());
    EXPECT_TRUE(page.Protect());
    EXPECT_FALSE(page.Debug());
    EXPECT_EQ(u"4", page.FlashVersion());
    EXPECT_EQ(1, page.Compress());
    EXPECT_EQ(u"errors, warnings", page.Log());
    EXPECT_EQ(u"media", page.LogTo());
    // Setters keep working without an engine: 123 and 7 go into the fields and are read straight
    // back.
    page.Width(123);
    page.Compress(7);
    EXPECT_EQ(123, page.Width());
    EXPECT_EQ(7, page.Compress());
}

}  // namespace
