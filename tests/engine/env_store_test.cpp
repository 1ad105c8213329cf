/*
 * Tests EnvStoreClass, which holds the base and library directories, a stack of included files and
 * a cache of downloaded URLs. ResolvePath turns a path into one usable on disk. It expands the
 * "~/", "'/" and "^/" prefixes, resolves relative paths against a given directory or the innermost
 * included file, and collapses "." and "..". For http paths it calls the downloader set by
 * SetDownloader once per URL and returns the local file. Clear removes the downloaded and
 * temporary files and their records.
 */
#include "engine/env_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine_test_text.h"
#include "foundation/string_functions.h"

namespace {

// stat takes a narrow path, so the UTF-16 path is converted to UTF-8 first.
int FileExists(const char16_t* path)
{
    struct stat info;
    return stat(U8(path).c_str(), &info) == 0;
}

// Backslashes become "/", a trailing "/" is added, and a missing library directory becomes the
// base plus "lib/". A null or empty base leaves the base empty and the library "lib/".
TEST(EnvDirectories, SetDirectoriesTable)
{
    const struct {
        const char16_t* base;
        const char16_t* lib;
        int ok;
        const char* baseOut;
        const char* libOut;
    } cases[] = {
        {u"/srv/bin", nullptr, 1, "/srv/bin/", "/srv/bin/lib/"},
        {u"C:\\bin\\", nullptr, 1, "C:/bin/", "C:/bin/lib/"},
        {u"/srv/bin/", u"/srv/mylib", 1, "/srv/bin/", "/srv/mylib/"},
        {u"/srv/bin/", u"", 1, "/srv/bin/", "/"},
        {u"", nullptr, 1, "", "lib/"},
        {nullptr, nullptr, 1, "", "lib/"},
    };
    // A fresh store per case, so no directory carries over.
    for (const auto& c : cases) {
        EnvStoreClass env;
        EXPECT_EQ(env.SetDirectories(c.base, c.lib), c.ok);
        EXPECT_EQ(U8(env.basedirectory), c.baseOut);
        EXPECT_EQ(U8(env.libdirectory), c.libOut);
    }
    EnvStoreClass env;
    // A base longer than the buffer is refused, and the base stays empty.
    std::u16string longBase = u"/" + std::u16string(EnvStoreClass::kPathChars + 40, u'd');
    EXPECT_EQ(env.SetDirectories(longBase.c_str(), nullptr), 0);
    EXPECT_EQ(U8(env.basedirectory), "");
    // The longest path a buffer holds, with no room for '/'.
    std::u16string exact = u"/" + std::u16string(EnvStoreClass::kPathChars - 2, u'd');
    // The path is 1 + (kPathChars - 2) = kPathChars - 1 units, which fills the buffer with its
    // terminator, so adding "/" would not fit.
    EXPECT_EQ(env.SetDirectories(exact.c_str(), nullptr), 0);
}

TEST(EnvIncludes, StackAndDirectories)
{
    EnvStoreClass env;
    char16_t dir[EnvStoreClass::kPathChars];
    // With an empty stack, both directory lookups return 0.
    EXPECT_EQ(env.GetIncludeDir(dir), 0);
    EXPECT_EQ(env.GetFirstIncludeDir(dir), 0);

    ASSERT_EQ(env.PushInclude(u"/site/app/page.mml"), 1);
    ASSERT_EQ(env.PushInclude(u"C:\\site\\app\\sub\\inner.mml"), 1);
    ASSERT_EQ(env.PushInclude(u"*/Create scripting command"), 1);
    EXPECT_EQ(env.GetIncludeCount(), 3u);
    EXPECT_EQ(env.GetIncludeDir(dir), 1);
    EXPECT_EQ(U8(dir), "C:/site/app/sub/");
    // GetFirstIncludeDir uses the bottom of the stack, the first file pushed.
    EXPECT_EQ(env.GetFirstIncludeDir(dir), 1);
    EXPECT_EQ(U8(dir), "/site/app/");
    EXPECT_EQ(env.IsIncluded(u"/SITE/APP/PAGE.MML"), 1);
    EXPECT_EQ(env.IsIncluded(u"*/create scripting command"), 1);
    EXPECT_EQ(env.IsIncluded(u"/site/app/other.mml"), 0);

    env.PopInclude();
    env.PopInclude();
    EXPECT_EQ(env.GetIncludeDir(dir), 1);
    EXPECT_EQ(U8(dir), "/site/app/");
    env.PopInclude();
    // Popping an empty stack does nothing and keeps the count at 0.
    env.PopInclude();  // nothing left: no effect
    EXPECT_EQ(env.GetIncludeCount(), 0u);
    EXPECT_EQ(env.GetIncludeDir(dir), 0);
}

struct ResolveCase {
    const char16_t* path;
    const char16_t* directory;
    int result;
    const char* resolved;
};

TEST(EnvResolvePath, PrefixesAndRelativePaths)
{
    EnvStoreClass env;
    env.SetDirectories(u"/bin/", nullptr);
    env.PushInclude(u"/site/app/");
    env.PushInclude(u"/site/app/page.mml");
    env.PushInclude(u"/site/app/parts/inner.mml");
    env.PushInclude(u"*/Create scripting command");
    std::u16string tooLong = u"/" + std::u16string(EnvStoreClass::kPathChars + 40, u'x');
    // The path is 3 + (kPathChars - 60) + 4 + 100 = kPathChars + 47 units. After ".." removes the
    // run of x it is "/a/" and 100 units, so it is accepted. Its text is not compared.
    std::u16string collapsesShort =
        u"/a/" + std::u16string(EnvStoreClass::kPathChars - 60, u'x') + u"/../" + std::u16string(100, u'y');
    // "~/" uses the library directory and "'/" the base directory. A given directory wins over the
    // include for relative paths but is ignored for absolute ones. "~x" has no "/" and is an
    // ordinary relative name.
    const ResolveCase cases[] = {
        {u"~/images/a.png", nullptr, 1, "/bin/lib/images/a.png"},
        {u"~\\images\\a.png", nullptr, 1, "/bin/lib/images/a.png"},
        {u"'/font/x.ttf", nullptr, 1, "/bin/font/x.ttf"},
        {u"^/a.mml", nullptr, 1, "/site/app/a.mml"},
        {u"sub\\..\\a.mml", u"/site/app/", 1, "/site/app/a.mml"},
        {u"a.mml", u"/other", 1, "/other/a.mml"},
        {u"x/./y//z.mml", nullptr, 1, "/site/app/parts/x/y/z.mml"},
        {u"../up.mml", nullptr, 1, "/site/app/up.mml"},
        {u"/abs/./p.mml", nullptr, 1, "/abs/p.mml"},
        {u"\\abs\\p.mml", u"/ignored/", 1, "/abs/p.mml"},
        {u"C:\\web\\p.mml", nullptr, 1, "C:/web/p.mml"},
        {u"~x", nullptr, 1, "/site/app/parts/~x"},
        {tooLong.c_str(), nullptr, 0, ""},
        {collapsesShort.c_str(), nullptr, 1, ""},
        {nullptr, nullptr, 0, ""},
    };
    for (const ResolveCase& c : cases) {
        char16_t out[EnvStoreClass::kPathChars];
        int result = env.ResolvePath(c.path, out, c.directory);
        EXPECT_EQ(result, c.result) << U8(c.path);
        // An empty expected text means only the return value is checked.
        if (c.result && c.resolved[0]) {
            EXPECT_EQ(U8(out), c.resolved) << U8(c.path);
        }
    }
}

TEST(EnvResolvePath, OutputMayBeTheInput)
{
    EnvStoreClass env;
    env.SetDirectories(u"/srv/bin", nullptr);
    // SetDirectories is passed its own fields and must read them before writing them.
    EXPECT_EQ(env.SetDirectories(env.basedirectory, env.libdirectory), 1);
    EXPECT_EQ(U8(env.basedirectory), "/srv/bin/");
    EXPECT_EQ(U8(env.libdirectory), "/srv/bin/lib/");
    char16_t buffer[EnvStoreClass::kPathChars] = u"b/../c.mml";
    char16_t directory[EnvStoreClass::kPathChars] = u"/dir/";
    // The output is the same buffer as the path, and it must still resolve "b/.." against "/dir/".
    ASSERT_EQ(env.ResolvePath(buffer, buffer, directory), 1);
    EXPECT_EQ(U8(buffer), "/dir/c.mml");
    llStrCopyW(buffer, u"x.mml");
    // Here the output is the directory buffer, which is also read as the directory.
    ASSERT_EQ(env.ResolvePath(buffer, directory, directory), 1);
    EXPECT_EQ(U8(directory), "/dir/x.mml");
}

TEST(EnvResolvePath, WithoutIncludesPathsStayRelative)
{
    EnvStoreClass env;
    char16_t out[EnvStoreClass::kPathChars];
    EXPECT_EQ(env.ResolvePath(u"a\\b.mml", out, nullptr), 1);
    EXPECT_EQ(U8(out), "a/b.mml");
    // With no include, "^/" and relative paths get no directory part.
    EXPECT_EQ(env.ResolvePath(u"^/a.mml", out, nullptr), 1);
    EXPECT_EQ(U8(out), "a.mml");
    // A file without directory part names the current directory.
    env.PushInclude(u"page.mml");
    // page.mml has no directory part, so a relative path stays as given.
    EXPECT_EQ(env.ResolvePath(u"b.mml", out, nullptr), 1);
    EXPECT_EQ(U8(out), "b.mml");
}

// A fetcher that writes the URL into the file and counts its calls.
struct FakeWeb {
    std::vector<std::u16string> fetched;
    int fail = 0;
};

// Writes the URL as UTF-8 into the local file, so a test can tell which file came from which URL.
int FakeDownload(void* context, EnvStoreClass*, const char16_t* url, const char16_t* path)
{
    FakeWeb* web = static_cast<FakeWeb*>(context);
    web->fetched.push_back(url);
    if (web->fail) return 0;
    // A file that cannot be opened counts as a failed download.
    FILE* file = fopen(U8(path).c_str(), "wb");
    if (!file) return 0;
    std::string body = U8(url);
    fwrite(body.data(), 1, body.size(), file);
    fclose(file);
    return 1;
}

TEST(EnvDownloads, EachURLIsFetchedOncePerSession)
{
    FakeWeb web;
    EnvStoreClass env;
    env.SetDownloader(&FakeDownload, &web);
    env.SetBaseURL(u"http://Host:81/app/");
    char16_t first[EnvStoreClass::kPathChars], again[EnvStoreClass::kPathChars], other[EnvStoreClass::kPathChars];

    ASSERT_EQ(env.ResolvePath(u"http://./img.png", first, nullptr), 1);
    ASSERT_EQ(web.fetched.size(), 1u);
    EXPECT_EQ(U8(web.fetched[0]), "http://Host:81/app/img.png");
    EXPECT_TRUE(FileExists(first));

    // Scheme and host compare without case, the rest exactly.
    ASSERT_EQ(env.ResolvePath(u"HTTP://host:81/app/img.png", again, nullptr), 1);
    EXPECT_EQ(std::u16string(first), std::u16string(again));
    EXPECT_EQ(web.fetched.size(), 1u);
    // Only the path differs, and it differs in case, so a second download and a second local file
    // are made.
    ASSERT_EQ(env.ResolvePath(u"http://host:81/APP/img.png", other, nullptr), 1);
    EXPECT_NE(std::u16string(first), std::u16string(other));
    EXPECT_EQ(web.fetched.size(), 2u);
    EXPECT_EQ(env.GetDownloadCount(), 2u);

    // Clear deletes both files and forgets both URLs.
    env.Clear();
    EXPECT_FALSE(FileExists(first));
    EXPECT_FALSE(FileExists(other));
    EXPECT_EQ(env.GetDownloadCount(), 0u);
}

// A failed download returns 0 and is not recorded.
TEST(EnvDownloads, FailuresLeaveNoPairAndNoFile)
{
    FakeWeb web;
    web.fail = 1;
    EnvStoreClass env;
    env.SetDownloader(&FakeDownload, &web);
    char16_t out[EnvStoreClass::kPathChars];
    EXPECT_EQ(env.ResolvePath(u"http://host/missing.png", out, nullptr), 0);
    EXPECT_EQ(env.GetDownloadCount(), 0u);
    // "http://./" needs the page's own URL.
    EXPECT_EQ(env.ResolvePath(u"http://./x.png", out, nullptr), 0);
    EXPECT_EQ(web.fetched.size(), 1u);
    // With a base URL set, a 2100-unit relative part is refused without calling the downloader, so
    // the count of fetches stays 1.
    std::u16string longRelative = u"http://./" + std::u16string(2100, u'p');
    env.SetBaseURL(u"http://host/");
    EXPECT_EQ(env.ResolvePath(longRelative.c_str(), out, nullptr), 0);
    EXPECT_EQ(web.fetched.size(), 1u);
}

// With no downloader, an http path fails, nothing is recorded and one error record is logged.
TEST(EnvDownloads, WithoutAnHTTPClientTheErrorIsLogged)
{
    EnvStoreClass env;
    env.SetDownloader(nullptr, nullptr);
    char16_t out[EnvStoreClass::kPathChars];
    EXPECT_EQ(env.ResolvePath(u"http://host/a.png", out, nullptr), 0);
    EXPECT_EQ(env.GetDownloadCount(), 0u);
    ASSERT_EQ(env.GetLogCount(), 1u);
    EXPECT_EQ(env.GetLogRecordAt(0)->flags, kLogError);
}

TEST(EnvDownloads, TemporaryFilesAreOwnAndRemoved)
{
    EnvStoreClass env;
    // Each call makes a new file that exists at once and has "____tmp" in its name.
    std::u16string a = env.NewTempFile(), b = env.NewTempFile();
    EXPECT_NE(a, b);
    EXPECT_TRUE(FileExists(a.c_str()));
    EXPECT_NE(U8(a).find("____tmp"), std::string::npos);
    EXPECT_EQ(env.AddDownload(u"http://x/", u"/nonexistent/file"), 2);
    // Clear also deletes temporary files that were never recorded as downloads.
    env.Clear();
    EXPECT_FALSE(FileExists(a.c_str()));
    EXPECT_FALSE(FileExists(b.c_str()));
}

}  // namespace
