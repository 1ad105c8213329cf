// The HTML-first answer with the shipped plug-in pages.
#include "tests/korvane/korvane_test_support.h"

using KorvaneHTMLFirst = KorvaneTest;

TEST_F(KorvaneHTMLFirst, FlashPageEmbedsTheMovieBySelf)
{
    KorvaneClass* engine = MakeEngine();
    // The query carries "&", "<" and ">", which the page must escape. No page folder is given, so
    // the page comes from the binary folder.
    engine->InitSession(nullptr, u"http://host/app/page.aspx", u"a=1&b=<2>");
    const char16_t* text = nullptr;
    uint32_t length = 0;
    // A null page name with family 0 selects the Flash plug-in page. A result of 1 means a page
    // was written, and text and length now describe it.
    ASSERT_EQ(engine->GenerateHTMLFirst(nullptr, &text, &length, 0), 1);
    std::string page = N(text);
    EXPECT_EQ(length, page.size());
    // The movie address is the request's path and query with "&_media" appended, HTML-escaped:
    // "/app/page.aspx" + "?a=1&b=<2>" + "&_media" becomes "...?a=1&amp;b=&lt;2&gt;&amp;_media".
    EXPECT_NE(page.find("<param name=\"movie\" value=\"/app/page.aspx?a=1&amp;b=&lt;2&gt;&amp;_media\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<embed src=\"/app/page.aspx?a=1&amp;b=&lt;2&gt;&amp;_media\""), std::string::npos);
    EXPECT_NE(page.find("width=\"176\" height=\"208\""), std::string::npos);
    EXPECT_NE(page.find("application/x-shockwave-flash"), std::string::npos);
    EXPECT_NE(page.find("<script src=\"ruffle/ruffle.js\">"), std::string::npos);
    // No brace may remain, so every placeholder in the shipped page must have been filled.
    EXPECT_EQ(page.find("{"), std::string::npos);
    EXPECT_EQ(page.find("b=<2>"), std::string::npos);  // never the raw query
}

TEST_F(KorvaneHTMLFirst, PageWordsAndFamilies)
{
    KorvaneClass* engine = MakeEngine();
    engine->InitSession(nullptr, u"http://host/app/page.aspx", u"a=1");
    const char16_t* text = nullptr;
    uint32_t length = 0;
    // A page name picks the family by itself: "PDF" gives the PDF object even though the family
    // argument is 0.
    ASSERT_EQ(engine->GenerateHTMLFirst(u"PDF", &text, &length, 0), 1);
    EXPECT_NE(N(text).find("type=\"application/pdf\""), std::string::npos);
    EXPECT_NE(N(text).find("data=\"/app/page.aspx?a=1&amp;_media\""), std::string::npos);
    // With no name, family 1 selects the PDF page.
    ASSERT_EQ(engine->GenerateHTMLFirst(nullptr, &text, &length, 1), 1);
    EXPECT_NE(N(text).find("application/pdf"), std::string::npos);
    // A given name wins over the family number: "flash" with family 1 still yields the Flash page.
    ASSERT_EQ(engine->GenerateHTMLFirst(u"flash", &text, &length, 1), 1);
    EXPECT_NE(N(text).find("application/x-shockwave-flash"), std::string::npos);
    // An unrecognised family number such as 5 falls back to the Flash page.
    ASSERT_EQ(engine->GenerateHTMLFirst(nullptr, &text, &length, 5), 1);
    EXPECT_NE(N(text).find("application/x-shockwave-flash"), std::string::npos);
}

TEST_F(KorvaneHTMLFirst, TheMoviesOwnRequestGetsNoPage)
{
    KorvaneClass* engine = MakeEngine();
    // A query that already ends in the "&_media" marker is the movie's own request.
    engine->InitSession(nullptr, u"http://host/app/page.aspx", u"a=1&_media");
    const char16_t* text = nullptr;
    uint32_t length = 0;
    // The result is 0 rather than the -1 of a failure, and no text is handed out, so the caller
    // sends the movie instead of a page.
    EXPECT_EQ(engine->GenerateHTMLFirst(nullptr, &text, &length, 0), 0);
    EXPECT_EQ(text, nullptr);
}

TEST_F(KorvaneHTMLFirst, OwnPagesAndFailures)
{
    // The page mixes a set variable, an unset one and an expression.
    WriteFile("site/own.htm", "<p>{page.title} {unknown.name} {= 1 + 2 }</p>");
    KorvaneClass* engine = MakeEngine();
    engine->InitSession((Bin() + u"site/index.aspx").c_str(), nullptr, nullptr);
    engine->SetVarString(u"page.title", u"Hello");
    const char16_t* text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(engine->GenerateHTMLFirst(u"own.htm", &text, &length, 0), 1);
    // An unknown variable's placeholder stays as written, while "{= 1 + 2 }" is evaluated to 3.
    EXPECT_EQ(N(text), "<p>Hello {unknown.name} 3</p>");
    // A page name that names no file fails with -1 and records the path error.
    EXPECT_EQ(engine->GenerateHTMLFirst(u"none.htm", &text, &length, 0), -1);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PATH);
    // Once the shipped Flash page file is gone, the default answer for family 0 fails the same
    // way.
    std::filesystem::remove(dir.file("flashplugin.htm"));
    EXPECT_EQ(engine->GenerateHTMLFirst(nullptr, &text, &length, 0), -1);
}
