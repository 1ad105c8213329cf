// The scan of a wide text for a unit or a zero: the first of either at any
// offset (inside or across the blocks the scan compares at once, and in
// the tail after them), never one at or past the count, from any start.
#include <gtest/gtest.h>

#include <string>

#include "foundation/unit_scan.h"

namespace {

// The first unit of [from, count) that is the unit or a zero, one by one.
uint32_t OneByOne(const std::u16string& text, uint32_t from, uint32_t count, char16_t unit)
{
    for (uint32_t i = from; i < count; ++i)
        if (!text[i] || text[i] == unit) return i;
    return count;
}

}  // namespace

TEST(UnitScan, FindsTheFirstUnitOrZeroAtEveryOffset)
{
    for (uint32_t length = 0; length <= 40; ++length) {
        const std::u16string plain(length, u'a');
        for (uint32_t at = 0; at <= length; ++at) {
            for (const char16_t found : {u'{', u'\0'}) {
                // The unit (or a zero) at one offset, another further on; the
                // text's own terminator stands at its length.
                std::u16string text = plain;
                if (at < length) text[at] = found;
                if (at + 3 < length) text[at + 3] = u'{';
                for (uint32_t from = 0; from <= length + 1; ++from) {
                    for (const uint32_t count : {length, at}) {
                        SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(at) + " from " +
                                     std::to_string(from) + " count " + std::to_string(count));
                        EXPECT_EQ(llFindUnitOrZeroW(text.c_str(), from, count, u'{'),
                                  OneByOne(text, from, count, u'{'));
                    }
                }
            }
        }
    }
}

TEST(UnitScan, UnitsThatDifferOnlyInOneByteAreOthers)
{
    // '<' is 0x003C: units sharing its low or its high byte are not it.
    const std::u16string text = u"\u3C00\u013C\u3C3Cabcdefgh<";
    EXPECT_EQ(llFindUnitOrZeroW(text.c_str(), 0, uint32_t(text.size()), u'<'), uint32_t(text.size() - 1));
    const std::u16string high = u"abcdefghijklmnop\uFFFF\u8000x";
    EXPECT_EQ(llFindUnitOrZeroW(high.c_str(), 0, uint32_t(high.size()), u'\uFFFF'), 16u);
    EXPECT_EQ(llFindUnitOrZeroW(high.c_str(), 0, uint32_t(high.size()), u'<'), uint32_t(high.size()));
}
