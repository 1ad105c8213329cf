// Pages of one request at the same time over the disk cache, as a server
// with many connections runs them: first requests that all render and store
// at once, and readers of a stored movie while writers replace it. Every
// answer, and every file left in the cache, must be a whole movie.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "foundation/memory.h"
#include "host_test_support.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// Large enough that a reader would often catch a file being written in place.
constexpr uint32_t kMovieBytes = 1u << 22;

thread_local uint8_t fillByte = 'a';
std::atomic<int> renders{0};

// A movie of kMovieBytes: "FWS", version 4, its length, then the thread's
// fill byte throughout.
int BigMovieDriver(DictionaryClass*, DictionaryEntry*, EnvStoreClass*, uint8_t** data, uint32_t* size)
{
    renders++;
    uint8_t* bytes = static_cast<uint8_t*>(llMemAlloc(kMovieBytes));
    if (!bytes) return 0;
    std::memset(bytes, fillByte, kMovieBytes);
    std::memcpy(bytes, "FWS\x04", 4);
    for (int i = 0; i < 4; i++) bytes[4 + i] = uint8_t(kMovieBytes >> (8 * i));
    *data = bytes;
    *size = kMovieBytes;
    return 1;
}

// Whole: the full length, the header, and one fill byte after it.
bool Whole(const std::vector<uint8_t>& movie)
{
    if (movie.size() != kMovieBytes || std::memcmp(movie.data(), "FWS\x04", 4) != 0) return false;
    uint8_t fill = movie[8];
    for (size_t i = 8; i < movie.size(); i++)
        if (movie[i] != fill) return false;
    return true;
}

class BigMoviePage : public TestPage {
public:
    BigMoviePage()
    {
        if (Engine()) Engine()->SetOutputDriver(&BigMovieDriver);
    }
    using Korvanix::CacheMedia;
};

// Lets a group of threads go at the same moment.
class StartLine {
public:
    explicit StartLine(int count) : waiting(count) {}
    void Arrive()
    {
        std::unique_lock<std::mutex> hold(lock);
        if (--waiting == 0) {
            ready.notify_all();
            return;
        }
        ready.wait(hold, [this] { return waiting == 0; });
    }

private:
    std::mutex lock;
    std::condition_variable ready;
    int waiting;
};

class CacheConcurrencyTest : public BinDirectoryTest {
protected:
    void SetUp() override
    {
        BinDirectoryTest::SetUp();
        renders = 0;
    }
    // A GET of /page.aspx?a=1 in the site folder.
    void Prepare(RecordingContext* context)
    {
        context->SetPage("www.example.com", "80", "/page.aspx", "a=1");
        context->request.physicalPath = site + "/page.aspx";
    }
    std::vector<std::string> CacheFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(bin + "/cache")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // Every file in the cache is a whole movie of a cache name (no
    // temporary file is left); returns how many there are.
    size_t CheckCacheFiles()
    {
        size_t count = 0;
        for (const std::string& name : CacheFiles()) {
            SCOPED_TRACE(name);
            EXPECT_EQ(std::string::npos, name.find(".tmp"));
            std::ifstream in(bin + "/cache/" + name, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(Whole(bytes));
            count++;
        }
        return count;
    }
};

TEST_F(CacheConcurrencyTest, FirstRequestsAtOnceAllAnswerWholeMovies)
{
    constexpr int kPages = 12;
    StartLine start(kPages);
    std::vector<std::vector<uint8_t>> bodies(kPages);
    std::atomic<int> fromCache{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kPages; i++) {
        threads.emplace_back([&, i] {
            fillByte = uint8_t('a' + i);
            RecordingContext context;
            Prepare(&context);
            HttpContextScope scope(&context);
            BigMoviePage page;
            start.Arrive();
            try {
                if (!page.Cache(u"+10000") || !page.Generate()) failures++;
            } catch (const ResponseEnd&) {
                fromCache++;
            } catch (const Exception&) {
                failures++;
            }
            bodies[i] = context.response.body;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(kPages, renders.load() + fromCache.load());
    for (int i = 0; i < kPages; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Whole(bodies[i]));
    }
    size_t stored = CheckCacheFiles();
    EXPECT_GE(stored, 1u);

    // The next request is answered from the cache, with one of the movies.
    int rendered = renders;
    RecordingContext context;
    Prepare(&context);
    HttpContextScope scope(&context);
    BigMoviePage page;
    EXPECT_THROW(page.Cache(u"+10000"), ResponseEnd);
    EXPECT_EQ(rendered, renders.load());
    EXPECT_TRUE(Whole(context.response.body));
}

TEST_F(CacheConcurrencyTest, ReadersNeverSeeAMovieBeingReplaced)
{
    constexpr int kWriters = 3;
    constexpr int kReaders = 3;
    constexpr int kWrites = 15;
    auto write = [this](uint8_t fill) {
        fillByte = fill;
        RecordingContext context;
        Prepare(&context);
        HttpContextScope scope(&context);
        BigMoviePage page;
        return page.CacheMedia(u"shared", u"+10000") && page.Generate();
    };
    ASSERT_TRUE(write('A'));

    StartLine start(kWriters + kReaders);
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> served{0};
    std::atomic<int> broken{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; w++) {
        threads.emplace_back([&, w] {
            start.Arrive();
            for (int n = 0; n < kWrites; n++) {
                try {
                    if (!write(uint8_t('B' + w * kWrites + n))) failures++;
                } catch (const Exception&) {
                    failures++;
                }
            }
            writersLeft--;
        });
    }
    for (int r = 0; r < kReaders; r++) {
        threads.emplace_back([&] {
            start.Arrive();
            // One more read after the writers are done, so that every reader reads.
            bool last = false;
            while (!last) {
                last = writersLeft.load() == 0;
                RecordingContext context;
                Prepare(&context);
                HttpContextScope scope(&context);
                BigMoviePage page;
                try {
                    // A file replaced between finding and reading it is no movie.
                    if (!page.ServeCached(u"shared")) continue;
                } catch (const Exception&) {
                    failures++;
                    continue;
                }
                served++;
                if (!Whole(context.response.body)) broken++;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_GE(served.load(), kReaders);
    EXPECT_EQ(0, broken.load()) << "of " << served.load() << " served";
    EXPECT_GE(CheckCacheFiles(), 1u);
}

}  // namespace
