// Fonts and text fields in the movie's code page: below version 6 a font's
// code table holds Windows-1252 codes in their order, like the field's text
// bytes; from version 6 on both are Unicode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_movie.h"

namespace {

struct Font2 {
    uint32_t flags = 0;
    std::vector<uint32_t> codes;
};

// Flags and code table of a DefineFont2 body.
Font2 ReadFont2(const std::vector<uint8_t>& b)
{
    Font2 f;
    if (b.size() < 5) return f;
    f.flags = b[2];
    size_t p = 5 + b[4];
    if (p + 2 > b.size()) return f;
    const uint32_t count = b[p] | (b[p + 1] << 8);
    p += 2;
    const bool wideOffsets = f.flags & 0x08;
    const size_t at = p + (wideOffsets ? 4 : 2) * count;
    if (at + 2 > b.size()) return f;
    const size_t codes = p + (b[at] | (b[at + 1] << 8));
    const bool wideCodes = f.flags & 0x04;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t q = codes + (wideCodes ? 2 : 1) * i;
        if (q + (wideCodes ? 2 : 1) > b.size()) break;
        f.codes.push_back(wideCodes ? uint32_t(b[q] | (b[q + 1] << 8)) : b[q]);
    }
    return f;
}

const char16_t* kFieldTemplate =
    u"<mml><Font font='Mine' ascent='800' descent='200'>"
    u"<Glyph unicode='65' advance='600'/><Glyph unicode='8364' advance='500'/>"
    u"<Glyph unicode='8217' advance='300'/></Font>"
    u"<TextField font='Mine' outlines='A' size='100,20'>&#8364;&#8217;</TextField></mml>";

}  // namespace

using TextCodePage = EngineMovie;

TEST_F(TextCodePage, FontCodeTableFollowsTheVersion)
{
    struct Case {
        const char16_t* version;  // null: the default (4)
        uint32_t versionByte;
        uint32_t encodingFlags;  // ANSI 0x10 / Unicode 0x20, WideCodes 0x04
        std::vector<uint32_t> codes;
        std::string fieldText;  // the initial text's bytes and the NUL
    };
    const Case cases[] = {
        {nullptr, 4, 0x10, {0x41, 0x80, 0x92}, "80 92 00"},
        {u"5", 5, 0x10, {0x41, 0x80, 0x92}, "80 92 00"},
        {u"6", 6, 0x20 | 0x04, {0x41, 0x2019, 0x20ac}, "e2 82 ac e2 80 99 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionByte);
        TearDown();
        SetUp();
        if (c.version) {
            ASSERT_EQ(engine->SetVarString(u"media.flashversion", c.version), 1);
        }
        const std::vector<uint8_t> movie = Render(kFieldTemplate);
        ASSERT_GT(movie.size(), 8u);
        EXPECT_EQ(movie[3], c.versionByte);
        const Font2 font = ReadFont2(FirstTag(movie, 48));
        EXPECT_EQ(font.flags & (0x20 | 0x10 | 0x04), c.encodingFlags);
        EXPECT_EQ(font.codes, c.codes);
        const std::vector<uint8_t> field = FirstTag(movie, 37);
        ASSERT_GE(field.size(), 8u);
        const size_t n = std::count(c.fieldText.begin(), c.fieldText.end(), ' ') + 1;
        EXPECT_EQ(swftest::Hex(std::vector<uint8_t>(field.end() - long(n), field.end())), c.fieldText);
    }
}
