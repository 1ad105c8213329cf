/*
 * Checks NoteKeptWrite, which tracks the cache store and the log file separately as working or
 * failing, and tells a listener one line at each change. KeptWriteFailures reports the failures
 * counted for a kind. HeardLines registers as the listener for its lifetime and collects lines
 * under a mutex, so threads may report at the same time. The tests step through a fixed sequence,
 * race eight threads over one change, and drive EnvStoreClass::WriteLogFile against /dev/full.
 */
#include "engine/write_notices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/env_store.h"

namespace {

// The lines told while it lives; the writes of both kinds work again at its
// end, as a test found them.
class HeardLines {
public:
    HeardLines() { SetWriteNoticeListener(&HeardLines::Hear, this); }
    ~HeardLines()
    {
        // Reporting a success for both kinds puts them back in the working state. The listener is
        // removed only after that, so any line these calls tell is still collected.
        NoteKeptWrite(KeptWrite::kCacheStore, true, "", 0);
        NoteKeptWrite(KeptWrite::kLogFile, true, "", 0);
        SetWriteNoticeListener(nullptr, nullptr);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }

private:
    // A static function, so it can be passed as a plain callback; context is the HeardLines that
    // registered it.
    static void Hear(void* context, const char* line)
    {
        HeardLines& heard = *static_cast<HeardLines*>(context);
        std::lock_guard<std::mutex> hold(heard.lock);
        heard.lines.push_back(line);
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

TEST(WriteNotices, AChangeIsToldOnceAndWritesLikeTheOneBeforeAreNot)
{
    HeardLines heard;
    struct Step {
        bool ok;
        int error;
        KeptWriteChange change;
    };
    // Only the first failure after a success and the first success after failures are changes.
    // Another error code while already failing is not a change. The recovery line counts the 3
    // failures before it.
    const Step steps[] = {
        {true, 0, KeptWriteChange::kNone},         {false, ENOSPC, KeptWriteChange::kFailing},
        {false, ENOSPC, KeptWriteChange::kNone},   {false, EROFS, KeptWriteChange::kNone},
        {true, 0, KeptWriteChange::kWorksAgain},   {true, 0, KeptWriteChange::kNone},
        {false, EROFS, KeptWriteChange::kFailing},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        EXPECT_EQ(steps[i].change, NoteKeptWrite(KeptWrite::kCacheStore, steps[i].ok, "/bin/cache/", steps[i].error))
            << "step " << i;
    }
    // Only the EROFS failure after the last success is counted now.
    EXPECT_EQ(KeptWriteFailures(KeptWrite::kCacheStore), 1u);
    // The other kind keeps its own state.
    EXPECT_EQ(KeptWriteChange::kNone, NoteKeptWrite(KeptWrite::kLogFile, true, "/bin/korvane.log", 0));
    const std::vector<std::string> expected = {
        "cannot store movies in the cache folder /bin/cache/: No space left on device; pages are rendered without "
        "being stored until a store works",
        "movies are stored in the cache folder /bin/cache/ again, after 3 failed stores",
        "cannot store movies in the cache folder /bin/cache/: Read-only file system; pages are rendered without "
        "being stored until a store works",
    };
    EXPECT_EQ(heard.Lines(), expected);
}

TEST(WriteNotices, ThreadsMeetingOneChangeTellItOnce)
{
    HeardLines heard;
    const int threads = 8, writes = 2000;
    // All workers fail first; after they are joined, all succeed. Eight threads thus meet each
    // change at once, yet only one line per change may be told.
    for (bool ok : {false, true}) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; t++) {
            workers.emplace_back([ok] {
                for (int i = 0; i < writes; i++) NoteKeptWrite(KeptWrite::kLogFile, ok, "/l\nog", EIO);
            });
        }
        for (std::thread& worker : workers) worker.join();
    }
    const std::vector<std::string> expected = {
        "cannot write the log file /l\\x0aog: Input/output error; its blocks are lost until a write works",
        "the log file /l\\x0aog is written again, after 16000 lost blocks",
    };
    EXPECT_EQ(heard.Lines(), expected);
}

// The log file on a full disk (a link to /dev/full stops root too): the
// first lost block is told, and the first block written after them tells
// how many were lost.
TEST(WriteNotices, LostLogBlocksAreToldAndCounted)
{
    // mkdtemp fills in the XXXXXX in place, so pattern then names the directory that rmdir removes
    // at the end.
    char pattern[] = "/tmp/write-noticesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = std::string(pattern) + "/";
    const std::string file = directory + "korvane.log";
    ASSERT_EQ(symlink("/dev/full", file.c_str()), 0);
    std::u16string wide(directory.begin(), directory.end());
    HeardLines heard;
    auto session = [&wide](int expected) {
        EnvStoreClass env;
        env.data.SetVarString(u"system.logto", u"file");
        env.Log(kLogError, -1, 1, u"a record");
        EXPECT_EQ(env.WriteLogFile(wide.c_str()), expected);
    };
    // Writes through the link to /dev/full fail, so each of these three sessions loses its block
    // and WriteLogFile returns 0. After unlink, the file is created afresh and writes work.
    for (int i = 0; i < 3; i++) session(0);
    ASSERT_EQ(unlink(file.c_str()), 0);
    session(1);
    session(1);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string written = text.str();
    // The first working write puts a warning counting the 3 lost blocks before its own record; the
    // check on the next line ensures the second session does not repeat it.
    EXPECT_NE(written.find("]:\n[w] In : 3 earlier blocks of the log were lost: the log file could not be written\n"
                           "[e] In : a record\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("earlier blocks"), written.rfind("earlier blocks")) << written;
    const std::vector<std::string> expected = {
        "cannot write the log file " + file + ": No space left on device; its blocks are lost until a write works",
        "the log file " + file + " is written again, after 3 lost blocks",
    };
    EXPECT_EQ(heard.Lines(), expected);
    unlink(file.c_str());
    rmdir(pattern);
}

}  // namespace
