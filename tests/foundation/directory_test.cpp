/*
 * Checks the directory listing against a fresh temporary directory. llDirFirst opens a listing
 * into an lldirectory, each llDirNext call yields one name and a directory flag, and llDirClose
 * ends the listing. The expected order includes "." and "..", and names sort by code unit: "C.txt"
 * comes before "a.txt", and the name ending in U+00E9 comes after the ASCII names. llDirExists is
 * checked against a file, a missing name, an empty path, a null path and a path too long for the
 * platform.
 */
#include "foundation/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

struct Listed {
    std::u16string name;
    int directory;
    bool operator==(const Listed& o) const { return name == o.name && directory == o.directory; }
};

// Returns an empty list when the listing cannot be opened, and calls llDirClose only after a
// successful open. isdir starts at -1 so that an entry whose flag was never written would not
// match.
std::vector<Listed> listAll(const std::u16string& path)
{
    std::vector<Listed> out;
    lldirectory dir;
    if (!llDirFirst(&dir, path.c_str())) return out;
    char16_t name[kDirNameChars];
    int isdir = -1;
    while (llDirNext(&dir, name, &isdir)) out.push_back({name, isdir});
    llDirClose(&dir);
    return out;
}

}  // namespace

TEST(DirectoryTest, ListsEveryEntrySortedByName)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (const char* name : {"b.txt", "a.txt", "C.txt", "caf\xC3\xA9"}) std::ofstream(dir.file(name)) << "x";
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    // The link points to a directory and is expected with flag 1, so the flag follows links.
    ASSERT_EQ(symlink(dir.file("sub").c_str(), dir.file("link").c_str()), 0);

    std::vector<Listed> expected = {
        {u".", 1},     {u"..", 1},        {u"C.txt", 0}, {u"a.txt", 0},
        {u"b.txt", 0}, {u"caf\u00E9", 0}, {u"link", 1},  {u"sub", 1},
    };
    // The same listing is expected with and without the trailing separator.
    EXPECT_EQ(listAll(dir.wide("")), expected) << "with a trailing separator";
    std::u16string bare = dir.wide("");
    bare.pop_back();
    EXPECT_EQ(listAll(bare), expected);
}

TEST(DirectoryTest, NextAfterTheLastEntryLeavesTheNameAlone)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    lldirectory d;
    ASSERT_EQ(llDirFirst(&d, dir.wide("").c_str()), 1);
    // first is 1 right after opening and drops to 0 once the first entry has been read.
    EXPECT_EQ(d.first, 1);
    char16_t name[kDirNameChars];
    EXPECT_EQ(llDirNext(&d, name, nullptr), 1);  // "."
    EXPECT_EQ(d.first, 0);
    EXPECT_EQ(llDirNext(&d, name, nullptr), 1);  // ".."
    std::u16string last = name;
    // An empty directory lists only "." and "..", so this third call finds nothing. It returns 0
    // and leaves name holding "..".
    EXPECT_EQ(llDirNext(&d, name, nullptr), 0);
    EXPECT_EQ(std::u16string(name), last);
    llDirClose(&d);
    llDirClose(&d);  // twice is harmless
    EXPECT_EQ(llDirNext(&d, name, nullptr), 0);
}

TEST(DirectoryTest, ExistsOnlyForDirectoriesThatCanBeListed)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::ofstream(dir.file("file")) << "x";
    EXPECT_EQ(llDirExists(dir.wide("").c_str()), 1);
    EXPECT_EQ(llDirExists(dir.wide("file").c_str()), 0);
    EXPECT_EQ(llDirExists(dir.wide("missing").c_str()), 0);
    EXPECT_EQ(llDirExists(u""), 0);
    EXPECT_EQ(llDirExists(nullptr), 0);
    lldirectory d;
    EXPECT_EQ(llDirFirst(&d, dir.wide("missing").c_str()), 0);
    // llDirClose is called even after a failed llDirFirst, so a failed open must leave the struct
    // in a state that Close accepts.
    llDirClose(&d);
    // A path too long for the platform is refused rather than cut.
    std::u16string longPath = dir.wide("") + std::u16string(5000, u'a');
    EXPECT_EQ(llDirFirst(&d, longPath.c_str()), 0);
    EXPECT_EQ(llDirExists(longPath.c_str()), 0);
}
