// The names a template gives (instance names, frame labels, exports, the
// variables of text fields) in the movie: from version 6 on they are UTF-8,
// whatever their characters; below 6 what Windows-1252 holds of them, a
// blank for the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine_movie.h"
#include "korvane/korvane.h"
#include "movie/movie_clip.h"

namespace {

// The bytes of s and the terminator, as the movie holds a string.
std::vector<uint8_t> Terminated(const std::string& s)
{
    std::vector<uint8_t> bytes(s.begin(), s.end());
    bytes.push_back(0);
    return bytes;
}

bool Holds(const std::vector<uint8_t>& body, const std::vector<uint8_t>& bytes)
{
    return std::search(body.begin(), body.end(), bytes.begin(), bytes.end()) != body.end();
}

bool EndsWith(const std::vector<uint8_t>& body, const std::vector<uint8_t>& bytes)
{
    return body.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), body.end() - long(bytes.size()));
}

}  // namespace

using TemplateNames = EngineMovie;

TEST_F(TemplateNames, NamesKeepTheirCharactersInTheMovie)
{
    struct Case {
        const char* what;
        const char16_t* name;  // as the template writes it
        std::string utf8;      // written for version 6
        std::string written5;  // written for version 5
    };
    const Case cases[] = {
        {"ASCII", u"plain", "plain", "plain"},
        {"Latin", u"caf\u00e9", "caf\xc3\xa9", "caf\xe9"},
        {"the euro sign", u"\u20ac5",
         "\xe2\x82\xac"
         "5",
         "\x80"
         "5"},
        {"Japanese", u"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac", "  "},
        {"Latin and Japanese", u"a\u00e9\u65e5", "a\xc3\xa9\xe6\x97\xa5", "a\xe9 "},
        {"a character beyond the first plane", u"x\U0001F600", "x\xf0\x9f\x98\x80", "x  "},
        {"a reference", u"&#x65E5;", "\xe6\x97\xa5", " "},
    };
    for (const Case& c : cases) {
        for (const char16_t* version : {u"6", u"5"}) {
            SCOPED_TRACE(std::string(c.what) + (version[0] == u'6' ? " 6" : " 5"));
            TearDown();
            SetUp();
            ASSERT_EQ(engine->SetVarString(u"media.flashversion", version), 1);
            const std::u16string name = c.name;
            const std::vector<uint8_t> movie = Render(
                u"<mml><Shape id='box' flags='define'><FillColor color='#3366cc'/><Rect pos='0,0' size='20,20'/>"
                u"</Shape><MovieClip id='clip' flags='define'><Place id='box'/></MovieClip>"
                u"<Place id='clip' instance='" +
                name + u"' export='" + name + u"'/><Label name='" + name + u"'/><TextField size='80,20' variable=' " +
                name + u" '>ok</TextField></mml>");
            ASSERT_GT(movie.size(), 8u);
            EXPECT_EQ(movie[3], version[0] == u'6' ? 6 : 5);
            const std::vector<uint8_t> want = Terminated(version[0] == u'6' ? c.utf8 : c.written5);
            std::vector<uint8_t> placeNamed;
            bool exported = false;
            for (const swftest::Tag& tag : Tags(movie)) {
                if (tag.code == 26 && (tag.body[0] & 0x20)) placeNamed = tag.body;
                // The clip's id is exported with its definition, the name after it.
                if (tag.code == 56 && EndsWith(tag.body, want)) exported = true;
            }
            EXPECT_TRUE(EndsWith(placeNamed, want)) << swftest::Hex(placeNamed);
            EXPECT_EQ(FirstTag(movie, 43), want);
            EXPECT_TRUE(exported);
            const std::vector<uint8_t> field = FirstTag(movie, 37);
            std::vector<uint8_t> variable = want;
            variable.insert(variable.end(), {'o', 'k', 0});
            EXPECT_TRUE(EndsWith(field, variable)) << swftest::Hex(field);
            EXPECT_FALSE(Holds(movie, {0xef, 0xbb, 0xbf}));
        }
    }
}

TEST_F(TemplateNames, ThePageAndTheTemplateNameClipsAlike)
{
    // A clip the page loads under an instance name (found by it, as
    // <InjectData> finds its instance) and a placement of its template
    // carry their names whole.
    ASSERT_EQ(engine->SetVarString(u"media.flashversion", u"6"), 1);
    ASSERT_EQ(engine->ParseMML(u"<mml><MovieClip id='clip' flags='define'></MovieClip>"
                               u"<Place id='clip' instance='\u4e2d'/></mml>",
                               u"\u65e5\u672c"),
              1);
    MovieClipClass* root = engine->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->FindIdByInstanceName(u"\u65e5\u672c"), 0u);
    EXPECT_EQ(root->FindIdByInstanceName(u"\u65e5"), 0u);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(engine->Generate(0, &data, &size), 1);
    const std::vector<uint8_t> movie(data, data + size);
    std::vector<std::vector<uint8_t>> names;
    for (const swftest::Tag& tag : Tags(movie))
        if (tag.code == 26 && (tag.body[0] & 0x20)) names.push_back(tag.body);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(EndsWith(names[0], Terminated("\xe6\x97\xa5\xe6\x9c\xac"))) << swftest::Hex(names[0]);
    // The template's placement, in the loaded clip's timeline.
    bool placed = false;
    for (const swftest::Tag& tag : Tags(movie))
        if (tag.code == 39 && Holds(tag.body, Terminated("\xe4\xb8\xad"))) placed = true;
    EXPECT_TRUE(placed);
}

TEST_F(TemplateNames, CharactersAreToldApartByIdsOfAnyCharacters)
{
    // Ids of the same length beyond Windows-1252 name characters of their
    // own; a clip's id is exported with it under its whole name.
    ASSERT_EQ(engine->SetVarString(u"media.flashversion", u"6"), 1);
    const std::vector<uint8_t> movie = Render(
        u"<mml><Shape id='\u8d64' flags='define'><FillColor color='#ff0000'/><Rect pos='0,0' size='9,9'/>"
        u"</Shape><Shape id='\u9752' flags='define'><FillColor color='#0000ff'/><Rect pos='0,0' size='9,9'/>"
        u"</Shape><MovieClip id='\u7bb1' flags='define'></MovieClip>"
        u"<Place id='\u8d64' depth='1'/><Place id='\u9752' depth='2'/><Place id='\u7bb1' depth='3'/>"
        u"</Frame><Move depth='2' id='\u8d64'/></mml>");
    ASSERT_GT(movie.size(), 8u);
    std::vector<uint32_t> placed;  // the character of each placement, in order
    bool exported = false;
    for (const swftest::Tag& tag : Tags(movie)) {
        if (tag.code == 4) placed.push_back(tag.body[0] | (tag.body[1] << 8));
        if (tag.code == 26 && (tag.body[0] & 0x02)) placed.push_back(tag.body[3] | (tag.body[4] << 8));
        if (tag.code == 56 && EndsWith(tag.body, Terminated("\xe7\xae\xb1"))) exported = true;
    }
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_NE(placed[0], placed[1]);
    EXPECT_NE(placed[1], placed[2]);
    EXPECT_EQ(placed[3], placed[0]);
    EXPECT_TRUE(exported);
    EXPECT_FALSE(Holds(movie, {0xef, 0xbb, 0xbf}));
}

TEST_F(TemplateNames, AnIdFindsWhatAMovieExportsUnderIt)
{
    // A movie of our own exports a clip under a name beyond Windows-1252 (and
    // one under an ASCII name); a template that loads it places both by id.
    ASSERT_EQ(engine->SetVarString(u"media.flashversion", u"6"), 1);
    const std::vector<uint8_t> library = Render(
        u"<mml><MovieClip id='\u65e5\u672c' flags='define'><Shape><FillColor color='#00ff00'/>"
        u"<Rect pos='0,0' size='9,9'/></Shape></MovieClip><MovieClip id='box' flags='define'><Shape>"
        u"<FillColor color='#ff00ff'/><Rect pos='0,0' size='9,9'/></Shape></MovieClip></mml>");
    ASSERT_GT(library.size(), 8u);
    {
        std::ofstream out(dir.file("library.swf"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(library.data()), std::streamsize(library.size()));
    }
    TearDown();
    SetUp();
    ASSERT_EQ(engine->SetVarString(u"media.flashversion", u"6"), 1);
    const std::vector<uint8_t> movie =
        Render(u"<mml><MovieClip src='" + dir.wide("library.swf") +
               u"' flags='define'/><Place id='\u65e5\u672c' depth='1'/><Place id='box' depth='2'/></mml>");
    ASSERT_GT(movie.size(), 8u);
    std::vector<uint32_t> placed;
    uint32_t exported = 0;
    for (const swftest::Tag& tag : Tags(movie)) {
        if (tag.code == 4) placed.push_back(tag.body[0] | (tag.body[1] << 8));
        if (tag.code == 56 && EndsWith(tag.body, Terminated("\xe6\x97\xa5\xe6\x9c\xac")))
            exported = tag.body[2] | (tag.body[3] << 8);
    }
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_NE(exported, 0u);
    EXPECT_EQ(placed[0], exported);
    EXPECT_NE(placed[1], exported);
}

TEST_F(TemplateNames, DepthsAreFoundByNamesOfAnyCharacters)
{
    // Two depths named beyond Windows-1252: <Move> and <Remove> find each
    // by its own name.
    const std::vector<uint8_t> movie = Render(
        u"<mml><Shape id='r' flags='define'><FillColor color='#ff0000'/><Rect pos='0,0' size='9,9'/></Shape>"
        u"<Place id='r' depth='\u8d64'/><Place id='r' depth='\u9752'/></Frame>"
        u"<Move depth='\u8d64' pos='5,5'/><Remove depth='\u9752'/></mml>");
    ASSERT_GT(movie.size(), 8u);
    std::vector<uint32_t> placed, moved, removed;
    for (const swftest::Tag& tag : Tags(movie)) {
        if (tag.code == 4) placed.push_back(tag.body[2] | (tag.body[3] << 8));
        if (tag.code == 26 && (tag.body[0] & 0x01)) moved.push_back(tag.body[1] | (tag.body[2] << 8));
        if (tag.code == 28) removed.push_back(tag.body[0] | (tag.body[1] << 8));
    }
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_NE(placed[0], placed[1]);
    EXPECT_EQ(moved, std::vector<uint32_t>{placed[0]});
    EXPECT_EQ(removed, std::vector<uint32_t>{placed[1]});
}
