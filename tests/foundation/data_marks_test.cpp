// The marks around data from outside: the reader hands them out only when
// asked, and the helpers find and drop them.
#include <gtest/gtest.h>

#include <string>

#include "foundation/data_marks.h"
#include "foundation/xml_reader.h"

namespace {

// By default the reader drops the U+FDD0 and U+FDD1 marks from attribute values and text. Entity
// references between the marks are still decoded, so "&lt;" inside a region comes back as "<" and
// "&amp;" as "&". SetText returns 1 when the text was taken.
TEST(DataMarksTest, TheReaderDropsMarksUnlessAskedToKeepThem)
{
    XMLReaderClass reader;
    ASSERT_EQ(1, reader.SetText(u"<a v='x\uFDD0&lt;y\uFDD1'>t\uFDD0&amp;\uFDD1</a>"));
    ASSERT_NE(nullptr, reader.FindNext(nullptr, u"a"));
    EXPECT_EQ(std::u16string(u"x<y"), reader.GetAttribute(u"v"));
    EXPECT_EQ(std::u16string(u"t&"), reader.GetText(1));
    {
        // The marks are kept only while an XMLDataMarksKept guard on the reader exists. Once the
        // block ends, the same GetText call drops them again.
        XMLDataMarksKept kept(&reader);
        EXPECT_EQ(std::u16string(u"x\uFDD0<y\uFDD1"), reader.GetAttribute(u"v"));
        EXPECT_EQ(std::u16string(u"t\uFDD0&\uFDD1"), reader.GetText(1));
    }
    EXPECT_EQ(std::u16string(u"t&"), reader.GetText(1));
}

TEST(DataMarksTest, HelpersFindAndDropMarks)
{
    // llStripDataMarksW works in place and returns the new length. Here six units minus three
    // marks leave "abc" of length 3, and a close mark with no open mark is removed too.
    char16_t text[] = u"a\uFDD0b\uFDD1c\uFDD1";
    EXPECT_EQ(1, llHasDataMarksW(text));
    EXPECT_EQ(3u, llStripDataMarksW(text));
    EXPECT_EQ(std::u16string(u"abc"), text);
    EXPECT_EQ(0, llHasDataMarksW(text));
    // Each mark becomes U+FFFD, so the length stays the same.
    char16_t own[] = u"\uFDD0x\uFDD1";
    llReplaceDataMarksW(own);
    EXPECT_EQ(std::u16string(u"\uFFFDx\uFFFD"), own);

    const std::string open = kDataMarkOpenU8, close = kDataMarkCloseU8;
    const std::string region = open + "d\"" + close;
    // The region is measured from the string's start: open mark, content and close mark. An
    // unclosed region runs to the end, and a string that does not begin with a mark gives 0.
    EXPECT_EQ(region.size(), llDataRegionBytesU8((region + "rest").c_str()));
    EXPECT_EQ(open.size() + 4, llDataRegionBytesU8((open + "open").c_str()));
    EXPECT_EQ(0u, llDataRegionBytesU8(("x" + region).c_str()));
    EXPECT_EQ(1, llIsDataMarkU8(close.c_str()));
    const char16_t data[] = u"\uFDD0,\uFDD1,";
    // From an open mark the result points just past the matching close mark (data + 3); from any
    // other character the start comes back unchanged.
    EXPECT_EQ(data + 3, llSkipDataRegionW(data, data + 4));
    EXPECT_EQ(data + 1, llSkipDataRegionW(data + 1, data + 4));
}

}  // namespace
