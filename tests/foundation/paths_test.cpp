/*
 * Exercises the wide-character path helpers: separator rewriting and merging, dot-segment removal,
 * absolute-path detection, splitting off the directory or the file name, and appending a trailing
 * separator. The in-place helpers are driven through ExpectInPlace, which copies the input into a
 * writable string, runs the helper on its buffer and compares only up to the new terminator.
 * Buffer sizes are passed in bytes, as sizeof on char16_t arrays. When the output would be too
 * small, the cases expect an empty or unchanged buffer and a result of 0, never a shortened path.
 */
#include "foundation/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Renders a UTF-16 path for failure messages: units below 127 are kept and every other unit
// becomes '?', so the text is readable but lossy.
std::string Show(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) out += c < 127 ? static_cast<char>(c) : '?';
    return out;
}

struct PathCase {
    const char16_t* in;
    const char16_t* out;
};

template <typename F>
void ExpectInPlace(F f, const PathCase& c)
{
    std::u16string text = c.in;
    // Writing through &text[0] works because std::u16string keeps its characters contiguous,
    // followed by a terminator.
    f(&text[0]);
    // The helper may shorten the text and write an earlier terminator; resizing to that length
    // drops the stale tail, so the comparison sees only the result.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    EXPECT_EQ(text, c.out) << Show(c.in);
}

TEST(PathsTest, NormalizeAndCleanSeparators)
{
    // Normalizing only turns backslashes into slashes, so doubled separators survive. Cleaning
    // also merges any run of mixed separators into one slash, as in a\\/\\b to a/b.
    for (const PathCase& c : {PathCase{u"a\\b\\c", u"a/b/c"}, PathCase{u"\\\\x//y", u"//x//y"}})
        ExpectInPlace(llNormalizePathW, c);
    const PathCase clean[] = {
        {u"a\\\\b//c", u"a/b/c"}, {u"//\\x", u"/x"}, {u"a/", u"a/"}, {u"", u""}, {u"a\\/\\b", u"a/b"},
    };
    for (const PathCase& c : clean) ExpectInPlace(llCleanSeparatorsW, c);
}

TEST(PathsTest, CollapseDotSegments)
{
    // Each '..' removes the segment before it. When nothing is left to remove, a leading '..' is
    // kept, so a/../../b becomes ../b. A trailing '.' or '..' leaves the slash that came before
    // it, and a path made only of dot segments collapses to empty.
    const PathCase cases[] = {
        {u"a/./b/../c", u"a/c"},
        {u"../x", u"../x"},
        {u"a/../../b", u"../b"},
        {u"./a", u"a"},
        {u"a/.", u"a/"},
        {u".", u""},
        {u"a/b/..", u"a/"},
        {u"a/b/../..", u""},
        {u"/../x", u"/../x"},  // nothing above the root to remove
        {u"/a/../x", u"/x"},
        {u"../../x/..", u"../../"},
        {u"a/.hidden/..b/x", u"a/.hidden/..b/x"},  // names that only start with '.'
        {u"a/b/./../c/./d", u"a/c/d"},
        {u"x/...", u"x/..."},
    };
    for (const PathCase& c : cases) ExpectInPlace(llCollapsePathW, c);
}

TEST(PathsTest, IsAbsolute)
{
    // A path counts as absolute when it starts with either slash, or with a letter, a colon, a
    // separator and at least one more character. C:/ alone, C:x/, a digit drive, ~ and empty text
    // give 0.
    const struct {
        const char16_t* path;
        int expected;
    } cases[] = {
        {u"/x", 1},   {u"\\x", 1},  {u"C:/x", 1}, {u"c:\\x", 1}, {u"C:/", 0},
        {u"C:x/", 0}, {u"1:/x", 0}, {u"x", 0},    {u"", 0},      {u"~/x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(llIsAbsolutePathW(c.path), c.expected) << Show(c.path);
}

TEST(PathsTest, ExtractPathAndFileName)
{
    char16_t dir[64];
    // The directory part includes its trailing separator and keeps whichever separator the input
    // used.
    EXPECT_EQ(llExtractPathW(u"a/b/c.txt", dir, sizeof dir), 1);
    EXPECT_EQ(std::u16string(dir), u"a/b/");
    EXPECT_EQ(llExtractPathW(u"a\\b\\c", dir, sizeof dir), 1);
    EXPECT_EQ(std::u16string(dir), u"a\\b\\");
    // A path without any separator returns 0 and an empty result; dir[0] is preset so the test can
    // see that a terminator was written.
    dir[0] = u'z';
    EXPECT_EQ(llExtractPathW(u"c.txt", dir, sizeof dir), 0);
    EXPECT_EQ(dir[0], 0);

    EXPECT_EQ(std::u16string(llFileNameW(u"a/b/c.txt")), u"c.txt");
    EXPECT_EQ(std::u16string(llFileNameW(u"a\\b")), u"b");
    EXPECT_EQ(std::u16string(llFileNameW(u"c.txt")), u"c.txt");
    // llFileNameW returns the text after the last separator of either kind, which is empty when
    // the path ends with one.
    EXPECT_EQ(std::u16string(llFileNameW(u"dir/")), u"");
}

TEST(PathsTest, ExtractPathFailsRatherThanCut)
{
    char16_t dir[5];  // room for "a/b/" and its terminator, nothing more
    // sizeof dir is 10 bytes, i.e. 5 units. a/b/ needs 4 units plus a terminator and fits exactly,
    // while a/bc/ would need 6 units and fails, leaving an empty string.
    EXPECT_EQ(llExtractPathW(u"a/b/c", dir, sizeof dir), 1);
    EXPECT_EQ(std::u16string(dir), u"a/b/");
    EXPECT_EQ(llExtractPathW(u"a/bc/d", dir, sizeof dir), 0);
    EXPECT_EQ(dir[0], 0);
    EXPECT_EQ(llExtractPathW(u"a/b", dir, 0), 0);  // nothing written at all
}

TEST(PathsTest, TerminatePath)
{
    char16_t path[8] = u"";
    // The third argument decides the empty case: with 0 an empty path stays empty, and with 1 it
    // receives the separator.
    EXPECT_EQ(llTerminatePathW(path, u'/', 0, sizeof path), 1);
    EXPECT_EQ(std::u16string(path), u"");
    EXPECT_EQ(llTerminatePathW(path, u'/', 1, sizeof path), 1);
    EXPECT_EQ(std::u16string(path), u"/");

    char16_t dir[8] = u"abc";
    EXPECT_EQ(llTerminatePathW(dir, u'/', 0, sizeof dir), 1);
    EXPECT_EQ(std::u16string(dir), u"abc/");
    EXPECT_EQ(llTerminatePathW(dir, u'/', 0, sizeof dir), 1);  // already ends with it
    EXPECT_EQ(std::u16string(dir), u"abc/");

    // sizeof full is 10 bytes, exactly the four characters and the terminator, so there is no room
    // for a separator; the call returns 0 and leaves the text as it was.
    char16_t full[5] = u"abcd";  // no room for one more character
    EXPECT_EQ(llTerminatePathW(full, u'/', 1, sizeof full), 0);
    EXPECT_EQ(std::u16string(full), u"abcd");
}

}  // namespace
