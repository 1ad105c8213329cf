/*
 * Exercises the bin-directory lookup through a recording context whose application path is a fresh
 * temporary folder. It covers folders under that root, the environment variable taking precedence,
 * the current directory when no context is given, and the length limit, checked against
 * BinDirectoryProblem. The fixture saves and clears the variable before each test and restores it
 * afterwards, then calls BinDirectoryDiscard and deletes the folder, so tests do not see each
 * other's state.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/bin_directory.h"
#include "host/host_text.h"
#include "host/recording_host.h"

using namespace Korvane;

namespace {

class BinDirectoryLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = getenv(kBinDirectoryVariable);
        hadVariable = old != nullptr;
        if (old) saved = old;
        // With the variable cleared, the lookup falls back on folders under the application root
        // unless a test sets it.
        unsetenv(kBinDirectoryVariable);
        char pattern[] = "/tmp/korvanix-bindir-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        context.request.applicationPath = root;
    }
    void TearDown() override
    {
        if (hadVariable) {
            setenv(kBinDirectoryVariable, saved.c_str(), 1);
        } else {
            unsetenv(kBinDirectoryVariable);
        }
        BinDirectoryDiscard();
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(0, system(command.c_str()));
    }
    std::string Lookup() { return Utf8FromWide(KorvanixASPNETGetBinDirectory(&context)); }

    bool hadVariable = false;
    std::string saved, root;
    RecordingContext context;
};

TEST_F(BinDirectoryLookupTest, FoldersUnderTheApplicationRoot)
{
    // An empty root yields an empty result, a "bin" folder is reported with a trailing slash, and
    // a "korvanix" folder wins over "bin" once both exist.
    EXPECT_EQ("", Lookup());
    ASSERT_EQ(0, mkdir((root + "/bin").c_str(), 0700));
    EXPECT_EQ(root + "/bin/", Lookup());
    ASSERT_EQ(0, mkdir((root + "/korvanix").c_str(), 0700));
    EXPECT_EQ(root + "/korvanix/", Lookup());
}

TEST_F(BinDirectoryLookupTest, TheVariableComesFirst)
{
    ASSERT_EQ(0, mkdir((root + "/korvanix").c_str(), 0700));
    // Backslashes in the variable come back as forward slashes with a trailing slash added.
    setenv(kBinDirectoryVariable, "C:\\Sites\\korvanix", 1);
    EXPECT_EQ("C:/Sites/korvanix/", Lookup());
    // An empty value counts as unset, so the lookup returns to the korvanix folder.
    setenv(kBinDirectoryVariable, "", 1);
    EXPECT_EQ(root + "/korvanix/", Lookup());
}

TEST_F(BinDirectoryLookupTest, WithoutContextTheCurrentDirectory)
{
    ASSERT_EQ(0, mkdir((root + "/bin").c_str(), 0700));
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(root.c_str()));
    std::string found = Utf8FromWide(KorvanixASPNETGetBinDirectory(nullptr));
    // The old directory is restored straight after the call, so later tests run from where they
    // started.
    ASSERT_EQ(0, chdir(cwd));
    char resolved[4096];
    // The expected path is resolved, because the current directory comes back in resolved form
    // rather than as the spelling of root.
    ASSERT_NE(nullptr, realpath(root.c_str(), resolved));
    EXPECT_EQ(std::string(resolved) + "/bin/", found);
}

// A folder of the path length asked for (in UTF-16 characters), of the
// letter repeated under root, made with every folder on its way.
std::string MakeFolderOfChars(const std::string& root, size_t chars, const std::string& letter)
{
    std::string path = root;
    // Adds components of at most 100 letters, making each parent first, while at least a slash and
    // one letter still fit; for example, a root of 2 characters and chars of 5 gives root plus
    // "/bb".
    while (WideFromUtf8(path).size() + 1 < chars) {
        mkdir(path.c_str(), 0700);
        path += '/';
        for (int i = 0; i < 100 && WideFromUtf8(path).size() < chars; i++) path += letter;
    }
    while (WideFromUtf8(path).size() < chars) path += letter;
    mkdir(path.c_str(), 0700);
    return path;
}

TEST_F(BinDirectoryLookupTest, AFolderIsRefusedExactlyWhenTheLookupWouldNotTakeIt)
{
    // The longest path a lookup takes, and one character more; counted in
    // UTF-16 characters, not in bytes ("é" is two bytes of UTF-8).
    for (const char* letter : {"b", "\xc3\xa9"}) {
        // Each letter is tried at the limit and one past it, and only the path at the limit may be
        // taken.
        for (size_t chars : {kBinDirectoryMostChars, kBinDirectoryMostChars + 1}) {
            const std::string path = MakeFolderOfChars(root, chars, letter);
            ASSERT_EQ(chars, WideFromUtf8(path).size());
            setenv(kBinDirectoryVariable, path.c_str(), 1);
            const bool taken = Lookup() == path + "/";
            EXPECT_EQ(chars == kBinDirectoryMostChars, taken) << path;
            // BinDirectoryProblem must report nothing exactly when the lookup takes the path, so
            // both apply the same limit.
            EXPECT_EQ(taken, BinDirectoryProblem(path).empty()) << path << ": " << BinDirectoryProblem(path);
        }
    }
    const std::string file = root + "/file";
    FILE* made = fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, made);
    fclose(made);
    // A regular file, a missing path and an empty string all get the same message.
    for (const std::string& path : {file, root + "/missing", std::string()})
        EXPECT_EQ(" is no folder", BinDirectoryProblem(path)) << path;
}

}  // namespace
