// The lookup of an attribute in an element's table by the name a tag writes:
// it finds what a whole compare without regard to case finds (the element's
// own entry first, then the placement's, then the transform's), for names
// sharing a prefix with entries, names of any case and names of characters
// that lower to ASCII letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/string_functions.h"
#include "markup/element_attributes.h"

namespace {

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
    return out;
}

std::vector<const MMLElementAttributes*> EveryTable()
{
    std::vector<const MMLElementAttributes*> all = {&MMLPlacementAttributes(), &MMLTransformAttributes()};
    for (const MMLElementAttributes* (*list)(size_t*) : {MMLElementTables, MMLDrawingTables, MMLRichTextTables}) {
        size_t count = 0;
        const MMLElementAttributes* tables = list(&count);
        for (size_t i = 0; i < count; i++) all.push_back(&tables[i]);
    }
    return all;
}

const MMLAttribute* WholeCompare(const MMLElementAttributes& table, const char16_t* name)
{
    for (size_t i = 0; i < table.count; i++)
        if (llStrCmpInsensitiveW(table.attributes[i].name, name)) return &table.attributes[i];
    const MMLElementAttributes* also[] = {
        (table.also & MML_ALSO_PLACEMENT) || llStrCmpInsensitiveW(table.elements, u"place") ? &MMLPlacementAttributes()
                                                                                            : nullptr,
        (table.also & MML_ALSO_TRANSFORM) ? &MMLTransformAttributes() : nullptr,
    };
    for (const MMLElementAttributes* shared : also)
        for (size_t i = 0; shared && i < shared->count; i++)
            if (llStrCmpInsensitiveW(shared->attributes[i].name, name)) return &shared->attributes[i];
    return nullptr;
}

}  // namespace

// What the lookup compares first, the length and the lowered first
// character, is each entry's own, and the entry is in the list of its
// first letter.
TEST(AttributeLookup, EachEntryKnowsItsLengthAndFirstCharacter)
{
    for (const MMLElementAttributes* table : EveryTable()) {
        for (size_t i = 0; i < table->count; i++) {
            const MMLAttribute& entry = table->attributes[i];
            SCOPED_TRACE(Narrow(entry.name));
            EXPECT_EQ(entry.length, llStrLenW(entry.name));
            EXPECT_EQ(entry.first, llCharLowerW(entry.name[0]));
            EXPECT_TRUE((table->letters[entry.first % kMMLLetters] >> i) & 1);
        }
    }
}

TEST(AttributeLookup, FindsWhatAWholeCompareFinds)
{
    std::vector<std::u16string> names = {u"", u"p", u"po", u"pos", u"POS", u"pos1", u"Pos1", u"pos2", u"posx", u"size",
                                         u"siz", u"sizes", u"flags", u"FLAGS", u"flag", u"font", u"fontsize",
                                         u"fontSIZE", u"fonts", u"startangle", u"STARTANGLE", u"startAngle", u"endangl",
                                         u"id", u"i", u"\u212Aey", u"\u0130d", u"p\u00d6s", u"matrix", u"_matrix", u"x",
                                         u"src", u"SRC", u"s",
                                         // First characters in the same list as an entry's ('0' and 'p',
                                         // '3' and 's').
                                         u"0os", u"3ize", u"\u0170os"};
    // Every entry's name in capitals, and cut by one character.
    for (const MMLElementAttributes* table : EveryTable())
        for (size_t i = 0; i < table->count; i++) {
            std::u16string upper;
            for (const char16_t* c = table->attributes[i].name; *c; ++c)
                upper += (*c >= u'a' && *c <= u'z') ? char16_t(*c - 32) : *c;
            names.push_back(upper);
            names.push_back(upper.substr(0, upper.size() - 1));
        }
    for (const MMLElementAttributes* table : EveryTable()) {
        SCOPED_TRACE(Narrow(table->elements));
        for (const std::u16string& name : names) {
            SCOPED_TRACE(Narrow(name.c_str()));
            const MMLAttribute* expected = WholeCompare(*table, name.c_str());
            EXPECT_EQ(MMLFindElementAttribute(*table, name.c_str()), expected);
            // The same name followed by more text, looked up by its length.
            const std::u16string longer = name + u"tail";
            EXPECT_EQ(MMLFindElementAttribute(*table, longer.c_str(), int32_t(name.size())), expected);
            // The table's own entries of the name, one bit each.
            uint64_t own = 0;
            for (size_t i = 0; i < table->count && i < 64; i++)
                if (llStrCmpInsensitiveW(table->attributes[i].name, name.c_str())) own |= uint64_t(1) << i;
            EXPECT_EQ(MMLEntriesNamed(*table, longer.c_str(), int32_t(name.size())), own);
        }
    }
    EXPECT_EQ(MMLFindElementAttribute(MMLPlacementAttributes(), nullptr), nullptr);
    EXPECT_EQ(MMLEntriesNamed(MMLPlacementAttributes(), nullptr, 3), 0u);
}
