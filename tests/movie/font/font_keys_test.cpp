#include <gtest/gtest.h>

#include <string>

#include "foundation/memory.h"
#include "movie/font/font_store.h"

namespace {

TEST(FontKeys, KeysFollowFaceStyleAndCharset)
{
    // Each case gives a request and the exact key it must make; the same key must parse back to
    // the face.
    struct Case {
        const char16_t* face;
        int32_t style;
        int32_t charset;
        const char16_t* key;
    } cases[] = {
        {u"Arial", 1, 0, u"Arial/B/0"},           {u"Arial", 0, -1, u"Arial//ffffffff"},
        {u"Arial", 3, 0x80, u"Arial/BI/80"},      {u"Arial", 2, 255, u"Arial/I/ff"},
        {u"Sans/Serif", 1, 0, u"Sans/Serif/B/0"}, {u"/a//", 0, -1, u"/a////ffffffff"},
    };
    for (const Case& c : cases) {
        char16_t key[96];
        // Style 3 sets both bits and gives "BI"; charset 0x80 prints as "80", with no padding or
        // prefix.
        FontKeyMake(key, 96, c.face, c.style, c.charset);
        EXPECT_EQ(std::u16string(key), std::u16string(c.key));
        char16_t face[64];
        FontKeyParse(key, face, 64);
        EXPECT_EQ(std::u16string(face), std::u16string(c.face));
    }
}

TEST(FontKeys, LongFacesAreCutSoEqualRequestsGiveEqualKeys)
{
    std::u16string longFace(100, u'x');
    char16_t key[96];
    FontKeyMake(key, 96, longFace.c_str(), 0, 0);
    // The 64-unit face buffer holds 63 characters and the terminator, so any faces that agree in
    // their first 63 characters map to one key.
    EXPECT_EQ(std::u16string(key), std::u16string(63, u'x') + u"//0");
}

TEST(FontKeys, FileValuesSplitIntoPathAndIndex)
{
    char16_t* value = FontFileValueMake(u"/fonts/a.ttc", 0x1c);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::u16string(value), u"/fonts/a.ttc*1c");
    char16_t path[64];
    int32_t index = -1;
    // The path ends at the last '*' and the index is read from the hex after it, so "1c" gives 28.
    FontFileValueParse(value, path, 64, &index);
    EXPECT_EQ(std::u16string(path), u"/fonts/a.ttc");
    EXPECT_EQ(index, 0x1c);
    llMemFree(value);
    // A value with no '*' is taken whole as the path, with index 0.
    FontFileValueParse(u"/fonts/b.ttf", path, 64, &index);
    EXPECT_EQ(std::u16string(path), u"/fonts/b.ttf");
    EXPECT_EQ(index, 0);
}

// A '*' is a character a file name may hold: the value gives the path back
// whole, the index being what follows the last one.
TEST(FontKeys, FileValuesKeepPathsThatHoldAStar)
{
    const struct {
        const char16_t* path;
        int32_t index;
    } cases[] = {{u"/srv/a*b/font/c.ttc", 3}, {u"/font/my*font.ttf", 0}, {u"/font/**.ttf", 0x1c}, {u"*", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        char16_t* value = FontFileValueMake(c.path, c.index);
        ASSERT_NE(value, nullptr);
        char16_t path[64];
        int32_t index = -1;
        FontFileValueParse(value, path, 64, &index);
        EXPECT_EQ(std::u16string(path), c.path);
        EXPECT_EQ(index, c.index);
        llMemFree(value);
    }
}

TEST(FontKeys, OnlyAnyAndByteCharsetsAreAccepted)
{
    // Only -1 (any charset) and the byte values 0 through 255 pass; 256, -2 and INT32_MAX are
    // refused.
    EXPECT_TRUE(FontCharsetIsValid(-1));
    EXPECT_TRUE(FontCharsetIsValid(0));
    EXPECT_TRUE(FontCharsetIsValid(255));
    EXPECT_FALSE(FontCharsetIsValid(256));
    EXPECT_FALSE(FontCharsetIsValid(-2));
    EXPECT_FALSE(FontCharsetIsValid(0x7fffffff));
}

}  // namespace
