#include <gtest/gtest.h>

#include <stdlib.h>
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
    EXPECT_EQ("", Lookup());
    ASSERT_EQ(0, mkdir((root + "/bin").c_str(), 0700));
    EXPECT_EQ(root + "/bin/", Lookup());
    ASSERT_EQ(0, mkdir((root + "/korvanix").c_str(), 0700));
    EXPECT_EQ(root + "/korvanix/", Lookup());
}

TEST_F(BinDirectoryLookupTest, TheVariableComesFirst)
{
    ASSERT_EQ(0, mkdir((root + "/korvanix").c_str(), 0700));
    setenv(kBinDirectoryVariable, "C:\\Sites\\korvanix", 1);
    EXPECT_EQ("C:/Sites/korvanix/", Lookup());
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
    ASSERT_EQ(0, chdir(cwd));
    char resolved[4096];
    ASSERT_NE(nullptr, realpath(root.c_str(), resolved));
    EXPECT_EQ(std::string(resolved) + "/bin/", found);
}

}  // namespace
