// The placed-depth list of a markup input: each depth once, in the order of
// its first placement, with the bit table beside it kept in step through
// removals and clearing, also for depths above the table.
#include <gtest/gtest.h>

#include <vector>

#include "markup/mml_media_input.h"
#include "markup/tag_helpers.h"

namespace {

std::vector<uint32_t> Listed(const MMLMediaInputClass& input)
{
    std::vector<uint32_t> depths;
    for (uint32_t i = 0; i < PlacedDepthCount(input); i++) depths.push_back(PlacedDepthAt(input, i));
    return depths;
}

TEST(PlacedDepths, EachDepthOnceInTheOrderOfFirstPlacement)
{
    MMLMediaInputClass input;
    const uint32_t high = kPlacedDepthBitLimit + 5;
    for (uint32_t depth : {3u, 1u, 3u, high, 0u, 1u, high, 0xffffffffu, 65535u})
        EXPECT_EQ(AddPlacedDepth(input, depth), 1) << depth;
    EXPECT_EQ(Listed(input), (std::vector<uint32_t>{3, 1, high, 0, 0xffffffffu, 65535}));
    for (uint32_t depth : {0u, 1u, 3u, 65535u, high, 0xffffffffu}) EXPECT_TRUE(HasPlacedDepth(input, depth)) << depth;
    for (uint32_t depth : {2u, 4u, 65534u, kPlacedDepthBitLimit, high + 1})
        EXPECT_FALSE(HasPlacedDepth(input, depth)) << depth;
}

TEST(PlacedDepths, RemovalAndClearingKeepTheLookupInStep)
{
    MMLMediaInputClass input;
    const uint32_t high = kPlacedDepthBitLimit * 3;
    for (uint32_t depth : {5u, 6u, high, 7u}) AddPlacedDepth(input, depth);

    RemovePlacedDepth(input, 6);
    RemovePlacedDepth(input, high);
    RemovePlacedDepth(input, 9);  // not placed: nothing happens
    EXPECT_EQ(Listed(input), (std::vector<uint32_t>{5, 7}));
    EXPECT_FALSE(HasPlacedDepth(input, 6));
    EXPECT_FALSE(HasPlacedDepth(input, high));

    // A removed depth placed again goes to the end.
    AddPlacedDepth(input, 6);
    AddPlacedDepth(input, high);
    EXPECT_EQ(Listed(input), (std::vector<uint32_t>{5, 7, 6, high}));

    ClearPlacedDepths(input);
    EXPECT_EQ(PlacedDepthCount(input), 0u);
    for (uint32_t depth : {5u, 6u, 7u, high}) EXPECT_FALSE(HasPlacedDepth(input, depth)) << depth;
    AddPlacedDepth(input, 7);
    EXPECT_EQ(Listed(input), (std::vector<uint32_t>{7}));
    EXPECT_FALSE(HasPlacedDepth(input, 5));
}

TEST(PlacedDepths, ThousandsOfPlacements)
{
    MMLMediaInputClass input;
    for (uint32_t depth = 1; depth <= 20000; depth++) AddPlacedDepth(input, depth);
    for (uint32_t depth = 1; depth <= 20000; depth += 2) AddPlacedDepth(input, depth);
    EXPECT_EQ(PlacedDepthCount(input), 20000u);
    EXPECT_EQ(PlacedDepthAt(input, 0), 1u);
    EXPECT_EQ(PlacedDepthAt(input, 19999), 20000u);
}

}  // namespace
