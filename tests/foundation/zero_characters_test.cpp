// Zero characters in text from a file: each line is cut at its first one.
#include <gtest/gtest.h>

#include <string>

#include "foundation/zero_characters.h"

namespace {

TEST(ZeroCharacters, EachLineIsCutAtItsFirstZero)
{
    // Each case pairs raw text with the expected result; for example "a\r\0\r\nb" becomes
    // "a\r\nb", so a lone "\r" does not end a line and the cut runs to the "\n".
    const struct {
        std::u16string text, cut;
    } cases[] = {
        {u"", u""},
        {u"a\nb", u"a\nb"},
        {std::u16string(u"a\0x\nb", 5), u"a\nb"},
        {std::u16string(u"\0\0\n\0", 4), u"\n"},
        {std::u16string(u"a\nb\0c\0d\ne\0", 10), u"a\nb\ne"},
        {std::u16string(u"a\r\0\r\nb", 6), u"a\r\nb"},
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        // The extra zero past the counted length lets c_str() stop cleanly even when nothing was
        // cut.
        text.push_back(0);
        const uint32_t length = llCutLinesAtZeroW(&text[0], uint32_t(c.text.size()));
        EXPECT_EQ(std::u16string(text.c_str()), c.cut) << c.cut.size();
        EXPECT_EQ(length, c.cut.size());
    }
    // A null pointer gives length zero even when a nonzero length is passed.
    EXPECT_EQ(llCutLinesAtZeroW(nullptr, 3), 0u);
}

}  // namespace
