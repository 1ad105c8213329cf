/*
 * Tests the sorted-list helpers behind fonts. Glyph records are kept ordered by code, and kerning
 * pairs by first code, then second. Find returns an index, or a negative code telling where the
 * key would go. Insert keeps the record already present. KerningSortUnique orders a list filled by
 * plain appends and drops later duplicates.
 */
#include "movie/font/glyph_list.h"

#include <gtest/gtest.h>

namespace {

GlyphRecord Glyph(uint16_t code, int32_t advance)
{
    GlyphRecord r{};
    r.code = code;
    r.advance = advance;
    return r;
}

KerningPair Pair(uint16_t first, uint16_t second, int32_t amount)
{
    KerningPair p{};
    p.first = first;
    p.second = second;
    p.amount = amount;
    return p;
}

TEST(GlyphList, FindGivesIndexOrInsertionCodes)
{
    MVector<GlyphRecord> list(1024, 1024, 1.0f);
    EXPECT_EQ(GlyphFind(&list, 65), -1);
    // The codes are inserted out of order, and the list keeps them sorted.
    for (uint16_t code : {70, 65, 80}) ASSERT_GE(GlyphInsert(&list, Glyph(code, code)), 0);
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list[0].code, 65);
    EXPECT_EQ(list[1].code, 70);
    EXPECT_EQ(list[2].code, 80);
    EXPECT_EQ(GlyphFind(&list, 70), 1);
    // The cases shown give -1 on an empty list, -2 past the last record, and -3 minus the position
    // when the code falls before a record.
    EXPECT_EQ(GlyphFind(&list, 90), -2);
    EXPECT_EQ(GlyphFind(&list, 60), -3);  // before position 0
    EXPECT_EQ(GlyphFind(&list, 75), -5);  // before position 2
}

TEST(GlyphList, InsertKeepsTheExistingRecord)
{
    MVector<GlyphRecord> list(1024, 1024, 1.0f);
    ASSERT_EQ(GlyphInsert(&list, Glyph(65, 1)), 0);
    // Inserting a code already present returns its index and leaves the first record's advance.
    EXPECT_EQ(GlyphInsert(&list, Glyph(65, 2)), 0);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list[0].advance, 1);
}

TEST(KerningList, InsertKeepsPairsOrderedByFirstThenSecond)
{
    MVector<KerningPair> list(1024, 1024, 1.0f);
    const KerningPair pairs[] = {Pair(86, 65, -1), Pair(65, 86, -2), Pair(65, 84, -3),
                                 Pair(90, 1, -4),  Pair(65, 90, -5), Pair(70, 70, -6)};
    for (const KerningPair& p : pairs) ASSERT_GE(KerningInsert(&list, p), 0);
    ASSERT_EQ(list.count, 6u);
    const uint16_t order[][2] = {{65, 84}, {65, 86}, {65, 90}, {70, 70}, {86, 65}, {90, 1}};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(list[i].first, order[i][0]) << i;
        EXPECT_EQ(list[i].second, order[i][1]) << i;
    }
    EXPECT_EQ(KerningFind(&list, 65, 86), 1);
    EXPECT_EQ(list[uint32_t(KerningFind(&list, 86, 65))].amount, -1);
    EXPECT_LT(KerningFind(&list, 65, 85), 0);
    EXPECT_LT(KerningFind(&list, 66, 65), 0);
    // KerningFindFirst gives the first pair with that first code, here (65, 84).
    EXPECT_EQ(KerningFindFirst(&list, 65), 0);
    // A pair already present is kept.
    EXPECT_EQ(KerningInsert(&list, Pair(65, 86, 99)), 1);
    EXPECT_EQ(list[1].amount, -2);
}

TEST(KerningList, SortUniqueOrdersAndDropsLaterDuplicates)
{
    MVector<KerningPair> list(1024, 1024, 1.0f);
    const KerningPair delivered[] = {Pair(86, 65, -1), Pair(65, 86, -2), Pair(86, 65, -7), Pair(65, 84, -3)};
    // madd appends with no ordering, so the list holds an unsorted duplicate.
    for (const KerningPair& p : delivered) ASSERT_GE(list.madd(p), 0);
    KerningSortUnique(&list);
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list[0].second, 84);
    EXPECT_EQ(list[1].second, 86);
    EXPECT_EQ(list[2].first, 86);
    // Of the two (86, 65) pairs, the earlier appended -1 survives and the -7 is dropped.
    EXPECT_EQ(list[2].amount, -1);  // the first delivered amount stays
    EXPECT_EQ(KerningFind(&list, 86, 65), 2);
    // The list still appends after its new end.
    ASSERT_GE(list.madd(Pair(99, 99, 0)), 0);
    EXPECT_EQ(list.count, 4u);
}

}  // namespace
