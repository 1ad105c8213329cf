// Small files held in memory (stored movies of `korvanix serve --cache`):
// which files are held, that a file removed, renamed over or rewritten in
// place no longer matches, that the head built once is the head the server
// plans for the file, and that the memo's byte budget holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "host/file_answer.h"
#include "host/held_file.h"
#include "host/http_answer.h"
#include "host/stored_movie_memo.h"

using namespace Korvane;

namespace {

constexpr char kType[] = "application/x-shockwave-flash";

class HeldFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvanix-held-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        // As if the files had settled: later than their times by far.
        later = int64_t(std::time(nullptr)) + 60;
    }
    void TearDown() override { ASSERT_EQ(0, system(("rm -rf '" + folder + "'").c_str())); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::shared_ptr<const HeldFile> Load(const std::string& path, size_t most = 1u << 20)
    {
        return HeldFile::Load(path, most, kType, later + 3600, later);
    }

    std::string folder;
    int64_t later = 0;
};

TEST_F(HeldFileTest, HoldsOnlySmallSettledRegularFiles)
{
    const std::string movie = Write("a.swf", "FWS movie bytes");
    std::shared_ptr<const HeldFile> held = Load(movie);
    ASSERT_TRUE(held);
    EXPECT_EQ("FWS movie bytes", *held->Bytes());
    EXPECT_EQ(movie, held->Path());
    EXPECT_TRUE(held->Matches());
    // Larger than allowed, empty, no file, a folder, a FIFO.
    EXPECT_FALSE(Load(movie, 14));
    EXPECT_TRUE(Load(movie, 15));
    EXPECT_FALSE(Load(Write("empty.swf", "")));
    EXPECT_FALSE(Load(folder + "/none.swf"));
    EXPECT_FALSE(Load(folder));
    ASSERT_EQ(0, mkfifo((folder + "/fifo.swf").c_str(), 0600));
    EXPECT_FALSE(Load(folder + "/fifo.swf"));
    // Changed just now: not settled, so a write in the same tick of the
    // file's clock could not be told from it.
    const int64_t now = int64_t(std::time(nullptr));
    EXPECT_FALSE(HeldFile::Load(movie, 1u << 20, kType, now + 3600, now));
}

TEST_F(HeldFileTest, AFileRemovedReplacedOrRewrittenNoLongerMatches)
{
    struct Case {
        const char* what;
        void (*change)(const std::string& path, const std::string& folder);
    };
    const Case cases[] = {
        {"removed", [](const std::string& path, const std::string&) { unlink(path.c_str()); }},
        {"cleared with its folder's other files",
         [](const std::string& path, const std::string& folder) {
             ASSERT_EQ(0, system(("rm -f '" + folder + "'/*.swf").c_str()));
             (void)path;
         }},
        {"renamed over by the same bytes",
         [](const std::string& path, const std::string& folder) {
             std::ofstream(folder + "/other.tmp", std::ios::binary) << "FWS movie bytes";
             ASSERT_EQ(0, rename((folder + "/other.tmp").c_str(), path.c_str()));
         }},
        {"rewritten in place with as many bytes",
         [](const std::string& path, const std::string&) {
             const int fd = open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(3, pwrite(fd, "CWS", 3, 0));
             close(fd);
         }},
        {"its times set back after a rewrite",
         [](const std::string& path, const std::string&) {
             struct stat before;
             ASSERT_EQ(0, stat(path.c_str(), &before));
             const int fd = open(path.c_str(), O_WRONLY);
             ASSERT_EQ(3, pwrite(fd, "CWS", 3, 0));
             close(fd);
             timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
         }},
        {"replaced by a folder",
         [](const std::string& path, const std::string&) {
             unlink(path.c_str());
             ASSERT_EQ(0, mkdir(path.c_str(), 0700));
         }},
    };
    for (const Case& c : cases) {
        const std::string movie = Write("a.swf", "FWS movie bytes");
        std::shared_ptr<const HeldFile> held = Load(movie);
        ASSERT_TRUE(held) << c.what;
        ASSERT_TRUE(held->Matches()) << c.what;
        // Past a tick of the clock the file times come from.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change(movie, folder);
        EXPECT_FALSE(held->Matches()) << c.what;
        // What was read stays as it was for an answer still sending it.
        EXPECT_EQ("FWS movie bytes", *held->Bytes()) << c.what;
        rmdir(movie.c_str());
    }
}

TEST_F(HeldFileTest, ThePlainHeadIsTheHeadPlannedForTheFile)
{
    std::shared_ptr<const HeldFile> held = Load(Write("a.swf", std::string(3000, 'x')));
    ASSERT_TRUE(held);
    for (const int64_t now : {later, later + 1, later + 3599}) {
        for (const std::string method : {"GET", "HEAD"}) {
            for (const bool close : {false, true}) {
                for (const bool keepAlive10 : {false, true}) {
                    const FileAnswerPlan plan = PlanFileAnswer(method, {}, {}, held->Facts(now), now);
                    HttpAnswer answer;
                    answer.status = plan.status;
                    answer.contentType = kType;
                    answer.headers = plan.headers;
                    answer.fileLength = (long long)(plan.end - plan.first);
                    EXPECT_EQ(HttpAnswerBytes(answer, method != "HEAD", close, keepAlive10),
                              held->PlainHead(now, close, keepAlive10))
                        << method << " at " << now - later << (close ? " closing" : "")
                        << (keepAlive10 ? " kept alive" : "");
                }
            }
        }
    }
}

TEST_F(HeldFileTest, TheMemoHoldsMoviesWithinItsBudget)
{
    // 64 KiB of movies in all: 4 KiB a shard, so no movie of more.
    StoredMovieMemo memo(8u << 20, 64u << 10);
    EXPECT_EQ(4096u, memo.MostHeldMovie());
    auto movieOf = [&](const std::string& file) {
        StoredMovieMemo::Movie movie;
        movie.file = file;
        movie.contentType = kType;
        movie.expires = later + 3600;
        movie.pageDevice = 1;
        movie.pageInode = 2;
        return movie;
    };
    const std::string big = Write("big.swf", std::string(4097, 'b'));
    memo.Remember("big", movieOf(big));
    EXPECT_FALSE(memo.Hold("big", Load(big)));
    // Only for the movie's own file, and for a key remembered.
    const std::string small = Write("small.swf", std::string(3000, 's'));
    memo.Remember("small", movieOf(big));
    EXPECT_FALSE(memo.Hold("small", Load(small)));
    EXPECT_FALSE(memo.Hold("unknown", Load(small)));
    // Hundreds of movies of 3,000 bytes: the budget holds at every step.
    size_t held = 0;
    for (int i = 0; i < 300; i++) {
        const std::string key = "key" + std::to_string(i);
        memo.Remember(key, movieOf(small));
        held += memo.Hold(key, Load(small));
        EXPECT_LE(memo.HeldBytes(), 64u << 10);
    }
    EXPECT_EQ(300u, held);
    EXPECT_GT(memo.HeldBytes(), 0u);
    dev_t device = 0;
    ino_t inode = 0;
    ASSERT_TRUE(memo.FindHeld("key299", later, &device, &inode));
    EXPECT_EQ(2u, inode);
    // Forgotten, or expired: let go, and not found.
    size_t before = memo.HeldBytes();
    memo.Forget("key299");
    EXPECT_EQ(before - 3000, memo.HeldBytes());
    EXPECT_FALSE(memo.FindHeld("key299", later, &device, &inode));
    memo.Remember("late", movieOf(small));
    ASSERT_TRUE(memo.Hold("late", Load(small)));
    before = memo.HeldBytes();
    EXPECT_FALSE(memo.FindHeld("late", later + 3600, &device, &inode));
    EXPECT_EQ(before - 3000, memo.HeldBytes());
}

}  // namespace
