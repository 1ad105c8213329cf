// `korvanix render` over hostile templates (tests/hostile_templates.h, each
// at the smallest size that reaches its limit): the expected message on
// standard error, the exit status, a bounded amount of output; and the
// output file replaced whole, never written in place. Time and memory caps
// for the large sizes are checked by bench/render_limits_bench.cpp.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli_main.h"
#include "host_test_support.h"
#include "tests/hostile_templates.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class RenderLimitsTest : public BinDirectoryTest {
protected:
    int Render(std::vector<std::string> args, std::string* errors)
    {
        std::ostringstream out, err;
        const int code = RenderCommand(args, out, err);
        *errors = err.str();
        return code;
    }
    std::vector<std::string> Files(const std::string& folder)
    {
        std::vector<std::string> names;
        DIR* d = opendir(folder.c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        if (d) closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RenderLimitsTest, HostileTemplatesEndWithAMessageAndAStatus)
{
    for (const hostile::Case& c : hostile::Cases()) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.testSize) + " " + c.counts);
        const std::string folder = site + "/case";
        mkdir(folder.c_str(), 0700);
        std::vector<std::string> args = {c.make(folder, c.testSize), "-o", folder + "/out.swf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string errors;
        EXPECT_EQ(Render(args, &errors), c.exitStatus) << errors.substr(0, 2000);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors.substr(0, 2000);
        // At most the records a session keeps, the summary and a closing line,
        // each of bounded length.
        EXPECT_LE(std::count(errors.begin(), errors.end(), '\n'), 1003);
        EXPECT_LE(errors.size(), size_t(1003) * (4096 + 1024 + 64));
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

TEST_F(RenderLimitsTest, TheOutputIsReplacedWholeNeverWrittenInPlace)
{
    const std::string folder = site + "/out";
    mkdir(folder.c_str(), 0700);
    const std::string movie = folder + "/movie.swf";
    std::ofstream(movie, std::ios::binary) << "old movie";
    // A reader that has the old movie open keeps reading the old movie.
    std::ifstream reader(movie, std::ios::binary);
    struct stat before;
    ASSERT_EQ(stat(movie.c_str(), &before), 0);

    std::string errors;
    ASSERT_EQ(Render({hostile::Plain(site, 0), "-o", movie}, &errors), kExitOk) << errors;
    std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(old, "old movie");
    struct stat after;
    ASSERT_EQ(stat(movie.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, before.st_mode & 0777);
    std::ifstream in(movie, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 3), "FWS");
    EXPECT_EQ(Files(folder), std::vector<std::string>{"movie.swf"});

    // A folder that cannot take the file: no movie, no temporary file left.
    mkdir((folder + "/movie.swf.d").c_str(), 0700);
    EXPECT_EQ(Render({hostile::Plain(site, 0), "-o", folder + "/movie.swf.d"}, &errors), kExitFailed);
    EXPECT_NE(errors.find("korvanix render: cannot write " + folder + "/movie.swf.d: "), std::string::npos) << errors;
    EXPECT_EQ(Files(folder), (std::vector<std::string>{"movie.swf", "movie.swf.d"}));
    EXPECT_EQ(Render({hostile::Plain(site, 0), "-o", site + "/no/such/folder/movie.swf"}, &errors), kExitFailed);
}

TEST_F(RenderLimitsTest, FamiliesOtherThanFlashAreRefused)
{
    const std::string path = hostile::Plain(site, 0);
    for (const char* word : {"pdf", "html", "text", "svg", "mml", "bogus", ""}) {
        SCOPED_TRACE(word);
        std::string errors;
        EXPECT_EQ(Render({path, "--family", word, "-o", site + "/f.swf"}, &errors), kExitUsage);
        EXPECT_NE(errors.find("only flash movies are made"), std::string::npos) << errors;
    }
    for (const char* word : {"flash", "SWF", "Flash"}) {
        std::string errors;
        EXPECT_EQ(Render({path, "--family", word, "-o", site + "/f.swf"}, &errors), kExitOk) << word << errors;
    }
}

}  // namespace
