// Elements read from a file a tag names (<Shape src>, <Font src>): their
// messages name the file and the line there; the template's own messages
// keep the template's lines, also under a #line directive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tag_test_support.h"

namespace {

class FileElements : public TagTest {};

TEST_F(FileElements, MessagesNameTheFileAndItsLine)
{
    struct Case {
        const char* file;
        const char* content;
        const char16_t* tag;  // the tag, before the file's name
        const char* message;  // the file's message, before " in '<file>' at line ..."
        const char* line;
    } cases[] = {
        {"drawing.xml", "<x>\n\n<shape>\n<Rect pos='0,0' size='a,b'/>\n</shape></x>", u"<Shape src='",
         "<Rect> size 'a,b' is no pair of numbers: taken as not given", " at line 4"},
        {"glyphs.xml", "<Font font='Filed'>\r\n<Glyph unicode='233' advance='zz'/></Font>", u"<Font src='",
         "<Glyph> advance 'zz' is no whole number: taken as 0", " at line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::u16string path = WriteFile(c.file, c.content);
        const std::u16string tag = c.tag + path + u"'/>";
        const std::string inFile = std::string(c.message) + " in '" + U8(path) + "'" + c.line;
        size_t before = Messages().size();
        ASSERT_EQ(Parse(u"<Label name='a'/>\n" + tag + u"\n<Bogus/>"), 1);
        std::vector<std::string> messages;
        for (size_t i = before; i < Messages().size(); i++) messages.push_back(Messages()[i].message);
        EXPECT_EQ(messages, (std::vector<std::string>{inFile, "Unknown tag 'Bogus' at line 3"}));

        before = Messages().size();
        ASSERT_EQ(Parse(u"<#line num='20' location='page.mml'/>\n" + tag + u"\n<Bogus/>"), 1);
        messages.clear();
        for (size_t i = before; i < Messages().size(); i++) messages.push_back(Messages()[i].message);
        EXPECT_EQ(messages, (std::vector<std::string>{inFile, "Unknown tag 'Bogus' in 'page.mml' at line 23"}));
    }
}

}  // namespace
