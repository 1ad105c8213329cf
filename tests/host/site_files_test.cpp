/*
 * Checks the layer that maps request paths onto a site folder. For each test, SetUp builds a
 * temporary tree with files, an empty folder and symbolic links pointing inside and outside the
 * root, then takes the root's canonical form and an open descriptor of it. The tests check that
 * ResolveSitePath and OpenSitePath give the same answer and file for each path, that OpenSitePath
 * still answers correctly when no descriptor is left, that SiteFileIdentity matches stat, and that
 * the content-type and template-page helpers go by extension. TearDown closes the descriptor and
 * removes the whole tree.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "host/site_files.h"

using namespace Korvane;

namespace {

class SiteFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the name of the folder it
        // made, which top copies.
        char pattern[] = "/tmp/korvanix-site-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        top = pattern;
        root = top + "/root";
        ASSERT_EQ(0, mkdir(root.c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/sub").c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/empty").c_str(), 0700));
        // Both templates hold the 8 bytes "<Media/>", the size every opened file is checked
        // against below.
        std::ofstream(root + "/movie.mml") << "<Media/>";
        std::ofstream(root + "/sub/index.mml") << "<Media/>";
        std::ofstream(top + "/secret.txt") << "secret";
        // The links cover each way out and back in: link.txt points to a file outside the root,
        // inner.mml points relatively to a file inside, sublink points to a folder inside, and up
        // points to the root's parent so paths through it can come back in.
        ASSERT_EQ(0, symlink((top + "/secret.txt").c_str(), (root + "/link.txt").c_str()));
        ASSERT_EQ(0, symlink("movie.mml", (root + "/inner.mml").c_str()));
        ASSERT_EQ(0, symlink("sub", (root + "/sublink").c_str()));
        ASSERT_EQ(0, symlink(top.c_str(), (root + "/up").c_str()));
        // Expected file names are built from the canonical root, not from root, since that is what
        // both calls are given.
        canonical = CanonicalRoot(root);
        ASSERT_FALSE(canonical.empty());
        rootFd = OpenSiteRoot(canonical);
        ASSERT_GE(rootFd, 0);
    }
    void TearDown() override
    {
        close(rootFd);
        std::string command = "rm -rf '" + top + "'";
        EXPECT_EQ(0, system(command.c_str()));
    }
    std::string top, root, canonical;
    int rootFd = -1;
};

TEST_F(SiteFilesTest, MapsPathsUnderTheRoot)
{
    // For each path: the answer both calls must give and, for a file, its path beneath the
    // canonical root. A folder maps to its index.mml, and a dotted or linked path maps to the file
    // it reaches.
    struct {
        const char* path;
        SitePathResult result;
        const char* file;
        bool opened;
    } cases[] = {
        {"/movie.mml", SitePathResult::kFile, "/movie.mml", true},
        {"/sub/index.mml", SitePathResult::kFile, "/sub/index.mml", true},
        {"/sub/", SitePathResult::kFile, "/sub/index.mml", false},
        {"/sub", SitePathResult::kFile, "/sub/index.mml", false},
        {"/sub//index.mml", SitePathResult::kFile, "/sub/index.mml", false},
        {"/./movie.mml", SitePathResult::kFile, "/movie.mml", false},
        {"/inner.mml", SitePathResult::kFile, "/movie.mml", false},
        {"/sublink/index.mml", SitePathResult::kFile, "/sub/index.mml", false},
        {"/empty/", SitePathResult::kNotFound, nullptr, false},
        {"/none.mml", SitePathResult::kNotFound, nullptr, false},
        {"/../secret.txt", SitePathResult::kRefused, nullptr, false},
        {"/sub/../../secret.txt", SitePathResult::kRefused, nullptr, false},
        {"/sub/..", SitePathResult::kRefused, nullptr, false},
        {"/..\\secret.txt", SitePathResult::kRefused, nullptr, false},
        {"movie.mml", SitePathResult::kRefused, nullptr, false},
        {"/link.txt", SitePathResult::kRefused, nullptr, false},
        {"/up/secret.txt", SitePathResult::kRefused, nullptr, false},
        {"/up/root/movie.mml", SitePathResult::kFile, "/movie.mml", false},
        {"/sub/..x", SitePathResult::kNotFound, nullptr, false},
    };
    // "/up/root/movie.mml" leaves through up but lands back inside, so it is a file, while
    // "/link.txt" lands outside and is refused. "/sub/..x" is a name, not a way up, so it is only
    // not found.
    for (const auto& c : cases) {
        std::string file;
        EXPECT_EQ(c.result, ResolveSitePath(canonical, c.path, &file)) << c.path;
        if (c.file) {
            EXPECT_EQ(canonical + c.file, file) << c.path;
        }
        // Opening at once answers the same.
        std::string openedFile;
        std::unique_ptr<FileBody> opened;
        EXPECT_EQ(c.result, OpenSitePath(canonical, rootFd, c.path, &openedFile, &opened)) << c.path;
        if (c.file) {
            EXPECT_EQ(canonical + c.file, openedFile) << c.path;
        }
        // Every file found is opened beneath the root.
        EXPECT_EQ(c.result == SitePathResult::kFile, opened != nullptr) << c.path;
        // 8 is the length of "<Media/>", so the body is the mapped file itself.
        if (opened) {
            EXPECT_EQ(8u, opened->Size()) << c.path;
        }
    }
    std::string file;
    // The explicit length of 12 keeps the NUL and the trailing x in the string, so a path that
    // would read as "/movie.mml" up to the NUL is refused.
    EXPECT_EQ(SitePathResult::kRefused, ResolveSitePath(canonical, std::string("/movie.mml\0x", 12), &file));
    std::unique_ptr<FileBody> opened;
    EXPECT_EQ(SitePathResult::kRefused,
              OpenSitePath(canonical, rootFd, std::string("/movie.mml\0x", 12), &file, &opened));
}

TEST_F(SiteFilesTest, AFileIsUnavailableNotMissingWhileNoDescriptorIsLeft)
{
    // In a child, whose descriptors are all taken; the parent keeps its own.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
        // Lowering the soft limit to 256, or to the hard limit when that is smaller, keeps the
        // loop that takes every descriptor short.
        limit.rlim_cur = 256;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < limit.rlim_cur) limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
        std::vector<int> taken;
        // Opens until opening fails; EMFILE confirms the failure came from the per-process limit,
        // otherwise the child exits with 4.
        for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
        if (errno != EMFILE) _exit(4);
        const struct {
            const char* path;
            SitePathResult result;
        } cases[] = {
            {"/movie.mml", SitePathResult::kUnavailable}, {"/sub", SitePathResult::kUnavailable},
            {"/inner.mml", SitePathResult::kUnavailable}, {"/none.mml", SitePathResult::kNotFound},
            {"/link.txt", SitePathResult::kRefused},
        };
        // Exit codes 2 to 4 mark a failed setup, 10 plus the index marks a case that answered
        // otherwise, and 20 marks a failed retry after freeing a descriptor.
        int code = 10;
        for (const auto& c : cases) {
            std::string file;
            std::unique_ptr<FileBody> opened;
            // A missing file and a link outside keep their answers with no descriptor left, and no
            // case may hand back a body.
            if (OpenSitePath(canonical, rootFd, c.path, &file, &opened) != c.result || opened) _exit(code);
            code++;
        }
        // Once a descriptor is freed the file is found again.
        close(taken.back());
        std::string file;
        std::unique_ptr<FileBody> opened;
        if (OpenSitePath(canonical, rootFd, "/movie.mml", &file, &opened) != SitePathResult::kFile) _exit(20);
        // _exit ends the child without running destructors or the fixture's TearDown, which would
        // remove the tree the parent still uses.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    // 10 and up: the case of that index answered otherwise.
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(SiteFilesTest, TheIdentityOfAPlainPathsFile)
{
    struct stat info;
    ASSERT_EQ(0, stat((root + "/movie.mml").c_str(), &info));
    // The identity must equal what stat reports for the same file reached by its full path.
    dev_t device = 0;
    ino_t inode = 0;
    ASSERT_TRUE(SiteFileIdentity(rootFd, "/movie.mml", &device, &inode));
    EXPECT_EQ(info.st_dev, device);
    EXPECT_EQ(info.st_ino, inode);
    // In a folder beneath the root too.
    ASSERT_EQ(0, stat((root + "/sub/index.mml").c_str(), &info));
    ASSERT_TRUE(SiteFileIdentity(rootFd, "/sub/index.mml", &device, &inode));
    EXPECT_EQ(info.st_ino, inode);
    // A link, a folder, nothing, a path that is not plain, or one through a
    // link (even to a file inside).
    for (const char* path : {"/inner.mml", "/link.txt", "/sub", "/./movie.mml", "/none.mml", "/../root/movie.mml",
                             "/up/root/movie.mml", "/sublink/index.mml"})
        EXPECT_FALSE(SiteFileIdentity(rootFd, path, &device, &inode)) << path;
}

TEST_F(SiteFilesTest, ContentTypesAndPages)
{
    // Extensions match without regard to case, as ".JS" and ".MP4" show.
    EXPECT_EQ("application/wasm", StaticContentType("/a/ruffle.wasm"));
    EXPECT_EQ("text/javascript", StaticContentType("/a/ruffle.JS"));
    EXPECT_EQ("application/x-shockwave-flash", StaticContentType("/m.swf"));
    // What a browser's <video>, <audio> and @font-face want named.
    EXPECT_EQ("video/mp4", StaticContentType("/clips/intro.MP4"));
    EXPECT_EQ("video/webm", StaticContentType("/clips/intro.webm"));
    EXPECT_EQ("audio/ogg", StaticContentType("/sound/loop.ogg"));
    EXPECT_EQ("font/woff2", StaticContentType("/fonts/sans.woff2"));
    // A dot in a folder name gives no extension, so this falls back to the octet-stream type.
    EXPECT_EQ("application/octet-stream", StaticContentType("/a.d/noextension"));
    EXPECT_TRUE(IsTemplatePage("/x/page.MML"));
    // Only the last extension decides whether a path is a template page.
    EXPECT_FALSE(IsTemplatePage("/x/page.mml.txt"));
    // CanonicalRoot of a file rather than a folder yields an empty string.
    EXPECT_EQ("", CanonicalRoot(top + "/secret.txt"));
}

}  // namespace
