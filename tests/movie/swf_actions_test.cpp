// The action table and the version a run of action records needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "movie/swf_actions.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SwfActions, VersionOfActionRecords)
{
    struct Case {
        const char* what;
        Bytes code;
        int version;
    };
    const Case cases[] = {
        {"nothing", {}, 1},
        {"the end action alone", {0x00}, 1},
        {"stop and play", {0x07, 0x06, 0x00}, 3},
        {"a label", {0x8C, 0x02, 0x00, 'a', 0x00, 0x00}, 3},
        {"push, trace", {0x96, 0x03, 0x00, 0x00, 'x', 0x00, 0x26, 0x00}, 4},
        {"a member", {0x96, 0x03, 0x00, 0x00, 'x', 0x00, 0x4E, 0x00}, 5},
        {"a function", {0x9B, 0x05, 0x00, 'f', 0x00, 0x00, 0x00, 0x00, 0x00}, 5},
        {"strict equality", {0x66, 0x00}, 6},
        {"a second enumeration", {0x55, 0x00}, 6},
        {"try", {0x8F, 0x07, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x00}, 7},
        // Payload bytes are no actions: a string holding 0x66 and 0x8F.
        {"codes inside a payload", {0x96, 0x04, 0x00, 0x00, 0x66, 0x8F, 0x00, 0x26, 0x00}, 4},
        // The walk stops at a payload that runs past the end.
        {"a cut payload", {0x26, 0x96, 0x09, 0x00, 0x66}, 4},
        {"a cut length", {0x26, 0x96, 0x09}, 4},
        {"a code no player knows", {0x70, 0x01, 0x00}, 1},
        // Flash 4 players read only strings and floats from a Push.
        {"push a float", {0x96, 0x05, 0x00, 0x01, 0x00, 0x00, 0x80, 0x3F, 0x26, 0x00}, 4},
        {"push two strings", {0x96, 0x06, 0x00, 0x00, 'a', 0x00, 0x00, 'b', 0x00, 0x00}, 4},
        {"push an integer", {0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00}, 5},
        {"push a double", {0x96, 0x09, 0x00, 0x06, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0x00}, 5},
        {"push null", {0x96, 0x01, 0x00, 0x02, 0x00}, 5},
        {"push a boolean", {0x96, 0x02, 0x00, 0x05, 0x01, 0x00}, 5},
        {"push a register", {0x96, 0x02, 0x00, 0x04, 0x00, 0x00}, 5},
        {"an integer after a string", {0x96, 0x08, 0x00, 0x00, 'x', 0x00, 0x07, 0x02, 0x00, 0x00, 0x00, 0x00}, 5},
        // A string holding a type byte of version 5 is read to its NUL.
        {"a string holding 0x07", {0x96, 0x03, 0x00, 0x00, 0x07, 0x00, 0x00}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SwfActionsVersion(c.code.data(), uint32_t(c.code.size())), c.version) << c.what;
    EXPECT_EQ(SwfActionsVersion(nullptr, 4), 1);
}

TEST(SwfActions, TableEntries)
{
    // Codes below 0x80 have no payload, codes from 0x80 on have one; every
    // version is one that players have.
    for (const SwfActionInfo& info : kSwfActions) {
        EXPECT_NE(FindSwfAction(info.code), nullptr);
        EXPECT_GE(info.minVersion, 1) << info.name;
        EXPECT_LE(info.minVersion, 7) << info.name;
    }
    EXPECT_EQ(FindSwfAction(0x01), nullptr);
    EXPECT_EQ(FindSwfAction(0xFF), nullptr);
    EXPECT_STREQ(FindSwfAction(0x4E)->name, "GetMember");
}

}  // namespace
