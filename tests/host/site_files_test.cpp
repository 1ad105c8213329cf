#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "host/site_files.h"

using namespace Korvane;

namespace {

class SiteFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvanix-site-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        top = pattern;
        root = top + "/root";
        ASSERT_EQ(0, mkdir(root.c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/sub").c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/empty").c_str(), 0700));
        std::ofstream(root + "/movie.mml") << "<Media/>";
        std::ofstream(root + "/sub/index.mml") << "<Media/>";
        std::ofstream(top + "/secret.txt") << "secret";
        ASSERT_EQ(0, symlink((top + "/secret.txt").c_str(), (root + "/link.txt").c_str()));
        canonical = CanonicalRoot(root);
        ASSERT_FALSE(canonical.empty());
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + top + "'";
        EXPECT_EQ(0, system(command.c_str()));
    }
    std::string top, root, canonical;
};

TEST_F(SiteFilesTest, MapsPathsUnderTheRoot)
{
    struct {
        const char* path;
        SitePathResult result;
        const char* file;
    } cases[] = {
        {"/movie.mml", SitePathResult::kFile, "/movie.mml"},
        {"/sub/", SitePathResult::kFile, "/sub/index.mml"},
        {"/sub", SitePathResult::kFile, "/sub/index.mml"},
        {"/empty/", SitePathResult::kNotFound, nullptr},
        {"/none.mml", SitePathResult::kNotFound, nullptr},
        {"/../secret.txt", SitePathResult::kRefused, nullptr},
        {"/sub/../../secret.txt", SitePathResult::kRefused, nullptr},
        {"/sub/..", SitePathResult::kRefused, nullptr},
        {"/..\\secret.txt", SitePathResult::kRefused, nullptr},
        {"movie.mml", SitePathResult::kRefused, nullptr},
        {"/link.txt", SitePathResult::kRefused, nullptr},
        {"/sub/..x", SitePathResult::kNotFound, nullptr},
    };
    for (const auto& c : cases) {
        std::string file;
        EXPECT_EQ(c.result, ResolveSitePath(canonical, c.path, &file)) << c.path;
        if (c.file) {
            EXPECT_EQ(canonical + c.file, file) << c.path;
        }
    }
    std::string file;
    EXPECT_EQ(SitePathResult::kRefused, ResolveSitePath(canonical, std::string("/movie.mml\0x", 12), &file));
}

TEST_F(SiteFilesTest, ContentTypesAndPages)
{
    EXPECT_EQ("application/wasm", StaticContentType("/a/ruffle.wasm"));
    EXPECT_EQ("text/javascript", StaticContentType("/a/ruffle.JS"));
    EXPECT_EQ("application/x-shockwave-flash", StaticContentType("/m.swf"));
    EXPECT_EQ("application/octet-stream", StaticContentType("/a.d/noextension"));
    EXPECT_TRUE(IsTemplatePage("/x/page.MML"));
    EXPECT_FALSE(IsTemplatePage("/x/page.mml.txt"));
    EXPECT_EQ("", CanonicalRoot(top + "/secret.txt"));
}

}  // namespace
