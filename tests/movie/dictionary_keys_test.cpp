#include "movie/dictionary_keys.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Keys alike but in one word (the tag, the checksum, the count; the
// checksum's low or high bits), many thousands of them through the table's
// growths: each finds its own index, a key registered again keeps the first,
// and a key never registered finds none.
TEST(DictionaryKeys, EveryKeyFindsItsFirstIndexThroughGrowth)
{
    const struct {
        const char* name;
        int word;       // 0 tag, 1 checksum, 2 count
        uint32_t step;  // the word of key i is i * step
    } families[] = {{"tag", 0, 1}, {"checksum", 1, 1}, {"count", 2, 1}, {"high bits", 1, 1u << 12}};
    constexpr uint32_t kKeys = 100000;
    for (const auto& family : families) {
        auto key = [&family](uint32_t i) {
            uint32_t words[3] = {7, 0xdeadbeefu, 3};
            words[family.word] = i * family.step;
            return ObjectKey{words[0], words[1], words[2]};
        };
        DictionaryKeys keys;
        EXPECT_EQ(keys.Find(key(0)), -1) << family.name;
        for (uint32_t i = 0; i < kKeys; ++i) ASSERT_EQ(keys.Add(key(i), int32_t(i)), 1) << family.name;
        ASSERT_EQ(keys.Count(), kKeys) << family.name;
        for (uint32_t i = 0; i < kKeys; i += 7) ASSERT_EQ(keys.Add(key(i), 5), 1) << family.name;
        EXPECT_EQ(keys.Count(), kKeys) << family.name;
        for (uint32_t i = 0; i < kKeys; ++i) ASSERT_EQ(keys.Find(key(i)), int32_t(i)) << family.name;
        EXPECT_EQ(keys.Find(key(kKeys)), -1) << family.name;
        keys.Clear();
        EXPECT_EQ(keys.Count(), 0u);
        EXPECT_EQ(keys.Find(key(1)), -1) << family.name;
        ASSERT_EQ(keys.Add(key(1), 9), 1);
        EXPECT_EQ(keys.Find(key(1)), 9) << family.name;
    }
}

}  // namespace
