// What the tags say of what they cannot use: a file an element names that
// cannot be read is "not found" (or the system's reason) with its path, in
// the same words for every element; a file that is there but no image says
// so; an unknown depth and a data set not found are named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tag_test_support.h"

namespace {

class FileMessages : public TagTest {};

TEST_F(FileMessages, EachElementSaysAlikeWhatItCouldNotRead)
{
    WriteFile("words.png", "these are no pixels");
    WriteFile("page.mml", "<mml><Label name='in'/></mml>");
    ASSERT_EQ(mkdir(dir.file("folder.png").c_str(), 0700), 0);
    struct Case {
        std::u16string markup;
        int code;
        std::string message;  // without " at line 1"
    };
    const auto src = [&](const char16_t* element, const std::string& name) {
        return u"<" + std::u16string(element) + u" src='" + dir.wide(name) + u"'/>";
    };
    const Case cases[] = {
        {src(u"Image", "none.png"), 21, "<Image> file '" + dir.file("none.png") + "' not found"},
        {src(u"Img", "folder.png"), 21, "<Image> file '" + dir.file("folder.png") + "' is a folder"},
        {src(u"Image", "words.png"), 21,
         "<Image> file '" + dir.file("words.png") + "' is no image that can be read (BMP, PNG, JPEG, GIF, TIFF)"},
        {src(u"Sound", "none.wav"), 19, "<Sound> file '" + dir.file("none.wav") + "' not found"},
        {src(u"Include", "none.mml"), 94, "<Include> file '" + dir.file("none.mml") + "' not found"},
        {src(u"MovieClip", "none.swf"), 92, "<MovieClip> file '" + dir.file("none.swf") + "' not found"},
        {src(u"Video", "none.avi"), 20, "<Video> file '" + dir.file("none.avi") + "' not found"},
        {src(u"Shape", "none.mml"), 20, "<Shape> file '" + dir.file("none.mml") + "' not found"},
        {src(u"Font", "none.mml"), 20, "<Font> file '" + dir.file("none.mml") + "' not found"},
        {src(u"Var", "none.txt"), 20, "<Var> file '" + dir.file("none.txt") + "' not found"},
        {u"<Move depth='nobody' pos='1,1'/>", 127, "Unknown depth 'nobody'"},
        {u"<Remove depth='nobody'/>", 127, "Unknown depth 'nobody'"},
        {u"<AutoMedia dataset='nothing' defaulttag='Label'/>", 66, "DataSet 'nothing' not found on <AutoMedia...> tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.markup));
        env.Clear();
        dictionary.Clear();
        ASSERT_EQ(dictionary.CreateRoot(), 1);
        Parse(c.markup);
        std::vector<std::string> said;
        for (const LoggedMessage& m : Messages()) said.push_back(std::to_string(m.code) + " " + m.message);
        EXPECT_EQ(said, std::vector<std::string>{std::to_string(c.code) + " " + c.message + " at line 1"});
    }
    // A file that is read but holds no document keeps its own message.
    env.Clear();
    dictionary.Clear();
    ASSERT_EQ(dictionary.CreateRoot(), 1);
    ASSERT_EQ(Parse(src(u"Include", "page.mml")), 1);
    for (const LoggedMessage& m : Messages()) EXPECT_EQ(m.message.find("not found"), std::string::npos) << m.message;
}

}  // namespace
