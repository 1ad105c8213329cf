/*
 * Tests the environment store's log: the printed form of a record (flag letters, frame, file of
 * the include stack), levels chosen by system.log, marks and the first error after a mark, cutting
 * and escaping of messages, and writing to log files. LogFileTest gives each file test its own
 * directory under /tmp. There it checks that sessions append stamped UTF-8 blocks, that parallel
 * sessions never interleave, that the file is rotated into korvane.log.1 at system.logmaxbytes,
 * and that a FIFO with no reader makes the write fail instead of hang.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/env_store.h"
#include "engine/write_notices.h"
#include "engine_test_text.h"

namespace {

std::string LineOf(EnvStoreClass& env, uint32_t index)
{
    // Print one record by marking just before it.
    int32_t mark = env.logmark;
    // For index 0 this is -1, the same value a cleared log has.
    env.logmark = int32_t(index) - 1;
    MFileClass out(64);
    out.mcreate();
    // The mask 0xff lets a record of any level through, and the null pointers ask for none of the
    // flag, code, message or frame outputs.
    env.GetLogRecord(0xff, &out, nullptr, nullptr, nullptr, nullptr);
    // Restores the caller's mark so that later mark-based calls are unaffected.
    env.logmark = mark;
    return U8(TextOf(out));
}

TEST(SessionLog, LineForms)
{
    EnvStoreClass env;
    // With nothing included the name part is empty, and frame -1 leaves out "on frame", giving
    // "[e] In : plain 42".
    env.Log(kLogError, -1, 5, u"plain %i", 42);
    env.Log(kLogWarning, 3, 6, u"on a frame");
    // Each set flag adds its letter in the order e, w, i.
    env.Log(kLogError | kLogWarning | kLogInfo, 0, 7, u"all flags %hs %ls", "eight", u"wide");
    // The first include is a directory and the second a file. The lines then show only the file's
    // name, "page.mml", after " - ".
    env.PushInclude(u"/site/app/");
    env.PushInclude(u"/site/app/page.mml");
    env.Log(kLogWarning, -1, 8, u"included");
    env.PushInclude(u"*/Create scripting command");
    env.Log(kLogInfo, 2, 9, u"in memory");
    env.PopInclude();
    env.PopInclude();
    env.PopInclude();
    env.PushInclude(u"*/Create scripting command");
    env.Log(kLogError, -1, 10, u"alone");

    const char* expected[] = {
        "[e] In : plain 42\n",
        "[w] In  on frame 3: on a frame\n",
        "[ewi] In  on frame 0: all flags eight wide\n",
        "[w] In  - page.mml: included\n",
        "[i] In  - page.mml - Create scripting command on frame 2: in memory\n",
        "[e] In Create scripting command: alone\n",
    };
    ASSERT_EQ(env.GetLogCount(), 6u);
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(LineOf(env, i), expected[i]) << i;
    EXPECT_EQ(env.GetLogRecordAt(0)->code, 5);
    EXPECT_EQ(env.GetLogRecordAt(1)->frame, 3);
    EXPECT_EQ(env.GetLogRecordAt(0)->source, nullptr);
}

TEST(SessionLog, LevelsFromSystemLog)
{
    const struct {
        const char16_t* value;
        // Per the cases, bit 1 is errors, 2 warnings and 4 info, and words match without regard to
        // case. Unset gives all three, and so does a value holding none of the full words.
        int mask;
    } cases[] = {
        {nullptr, 7},        {u"errors", 1}, {u"warnings", 2},  {u"info", 4}, {u"errors,warnings", 3},
        {u"ERRORS,INFO", 5}, {u"none", 0},   {u"err wa nf", 7},
    };
    for (const auto& c : cases) {
        EnvStoreClass env;
        if (c.value) env.data.SetVarString(u"system.log", c.value);
        EXPECT_EQ(env.GetLogLevel(), c.mask) << U8(c.value);
    }
    EnvStoreClass env;
    // A value stored as raw bytes rather than text also gives the default 7.
    const uint8_t binary[2] = {'e', 'r'};
    env.data.SetVar(u"system.log", binary, 2);
    EXPECT_EQ(env.GetLogLevel(), 7);
}

TEST(SessionLog, DumpFollowsTheLevel)
{
    EnvStoreClass env;
    env.data.SetVarString(u"system.log", u"info");
    env.Log(kLogError, -1, 1, u"error");
    env.Log(kLogInfo, -1, 2, u"info");
    env.Log(kLogWarning, -1, 3, u"warning");
    env.MarkLog();  // the dump ignores the mark
    MFileClass out(64);
    out.mcreate();
    env.DumpLog(&out);
    // Only the info record shows: the dump applies the level, so the error is left out as well.
    EXPECT_EQ(U8(TextOf(out)), "[i] In : info\n");
}

TEST(SessionLog, MarkAndLastError)
{
    EnvStoreClass env;
    MFileClass scratch(64);
    scratch.mcreate();
    int code = -1;
    const char16_t* message = nullptr;
    const char16_t* line = nullptr;

    // With no records this returns 0, leaves code unchanged, and sets the line to empty text.
    EXPECT_EQ(env.GetLastLogError(&scratch, &code, &message, &line), 0);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(U8(line), "");

    env.MarkLog();
    env.Log(kLogWarning, -1, 11, u"only a warning");
    env.Log(kLogError, 4, 12, u"first error");
    env.Log(kLogError, -1, 13, u"second error");
    // The first error after the mark is reported, not the latest one, and the warning before it is
    // skipped.
    EXPECT_EQ(env.GetLastLogError(&scratch, &code, &message, &line), 1);
    EXPECT_EQ(code, 12);
    EXPECT_EQ(U8(message), "first error");
    EXPECT_EQ(U8(line), "[e] In  on frame 4: first error\n");

    // The next operation marks the log: earlier errors no longer count.
    env.MarkLog();
    code = -1;
    // Null message and line pointers are accepted.
    EXPECT_EQ(env.GetLastLogError(&scratch, &code, nullptr, nullptr), 0);
    EXPECT_EQ(code, -1);
    env.Log(kLogInfo, -1, 14, u"info");
    EXPECT_EQ(env.GetLastLogError(&scratch, &code, nullptr, nullptr), 0);

    int flags = 0, frame = 0;
    // Asked for info records, GetLogRecord finds record 14 after the mark and returns 1.
    EXPECT_EQ(env.GetLogRecord(kLogInfo, nullptr, &flags, &code, &message, &frame), 1);
    EXPECT_EQ(flags, kLogInfo);
    EXPECT_EQ(code, 14);
    EXPECT_EQ(frame, -1);
}

TEST(SessionLog, ErrorsAreReportedWhateverTheLevel)
{
    EnvStoreClass env;
    env.data.SetVarString(u"system.log", u"info");
    env.MarkLog();
    env.Log(kLogError, -1, 20, u"failed");
    int code = 0;
    // Unlike the dump, GetLastLogError reports errors even when system.log leaves them out, and a
    // null output file is accepted.
    EXPECT_EQ(env.GetLastLogError(nullptr, &code, nullptr, nullptr), 1);
    EXPECT_EQ(code, 20);
}

TEST(SessionLog, LongMessagesAreCut)
{
    EnvStoreClass env;
    std::u16string text(5000, u'm');
    env.Log(kLogError, -1, 1, u"%ls", text.c_str());
    // Messages are cut to 4095 UTF-16 units.
    EXPECT_EQ(std::u16string(env.GetLogRecordAt(0)->message).size(), 4095u);

    // A cut that would split a surrogate pair drops its first half.
    std::u16string paired = std::u16string(4094, u'a') + u"\U0001F600";
    env.Log(kLogError, -1, 1, u"%ls", paired.c_str());
    std::u16string kept = env.GetLogRecordAt(1)->message;
    EXPECT_EQ(kept.size(), 4094u);
    EXPECT_EQ(kept.back(), u'a');

    // 4093 units plus the two of the pair make exactly 4095, so the message is kept whole.
    std::u16string fits = std::u16string(4093, u'a') + u"\U0001F600";
    env.Log(kLogError, -1, 1, u"%ls", fits.c_str());
    EXPECT_EQ(std::u16string(env.GetLogRecordAt(2)->message), fits);
}

TEST(SessionLog, ClearEmptiesTheSession)
{
    EnvStoreClass env;
    env.SetDirectories(u"/bin/", nullptr);
    env.PushInclude(u"/a/b.mml");
    env.Log(kLogError, -1, 1, u"x");
    env.MarkLog();
    env.data.SetVarString(u"kept", u"1");
    // Clear empties the log, the include stack, the mark and the directories, but leaves the data
    // variables alone.
    env.Clear();
    EXPECT_EQ(env.GetLogCount(), 0u);
    EXPECT_EQ(env.GetIncludeCount(), 0u);
    EXPECT_EQ(env.logmark, -1);
    EXPECT_EQ(U8(env.basedirectory), "");
    EXPECT_EQ(U8(env.libdirectory), "");
    EXPECT_EQ(U8(env.data.GetVarString(u"kept")), "1");
}

// A private directory for log files, removed afterwards.
TEST(SessionLog, QuotedTextCannotStartALine)
{
    // A value quoted by a message (say from a request) forging a record of
    // its own, and other control characters.
    EnvStoreClass env;
    env.PushInclude(u"/site/pa\nge.mml");
    // Newlines, CR, U+2028, tab and other control characters in both the include name and the
    // quoted value are written as escapes, so no quoted text can begin a line of its own.
    env.Log(kLogError, -1, 1, u"Font '%ls' not found",
            u"x\n[2026/01/01:00:00:00]:\n[e] In forged: y\r\u2028\t\x01\x7f");
    env.Log(kLogError, -1, 2, u"trailing line end\n");
    EXPECT_EQ(LineOf(env, 0),
              "[e] In pa\\nge.mml: Font 'x\\n[2026/01/01:00:00:00]:\\n[e] In forged: y\\r\\u2028\\t\\x01\\x7f' "
              "not found\n");
    // A line end at the message's end is escaped too, so it does not produce an empty line.
    EXPECT_EQ(LineOf(env, 1), "[e] In pa\\nge.mml: trailing line end\n");
}

// SetUp makes a fresh directory with mkdtemp. TearDown removes the two log files before rmdir,
// which only succeeds on an empty directory.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/evars-logXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        directory += "/";
        // mkdtemp fills in letters and digits, so widening byte by byte keeps the path intact.
        for (char c : directory) wideDirectory += char16_t(c);
    }
    void TearDown() override
    {
        std::remove((directory + "korvane.log").c_str());
        std::remove((directory + "korvane.log.1").c_str());
        rmdir(directory.c_str());
    }
    std::string Contents()
    {
        // A missing file yields an empty string.
        std::ifstream file(directory + "korvane.log", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string directory;
    std::u16string wideDirectory;
};

TEST_F(LogFileTest, AppendsOneStampedBlockInUTF8)
{
    for (int session = 0; session < 2; session++) {
        EnvStoreClass env;
        env.data.SetVarString(u"system.logto", u"file,media");
        env.Log(kLogError, -1, 1, u"caf\u00e9 %i \U0001F600", session);
        env.Log(kLogInfo, -1, 2, u"hidden by the default level");
        // The level is applied when the file is written, so this setting drops the info record
        // logged above.
        env.data.SetVarString(u"system.log", u"errors,warnings");
        EXPECT_EQ(env.WriteLogFile(wideDirectory.c_str()), 1);
    }
    std::string text = Contents();
    // Each session adds a "[YYYY/MM/DD:hh:mm:ss]:" line followed by its records, with é as two
    // bytes and the emoji as four.
    std::regex block(R"(\[\d{4}/\d{2}/\d{2}:\d{2}:\d{2}:\d{2}\]:\n\[e\] In : caf\xc3\xa9 0 \xf0\x9f\x98\x80\n)"
                     R"(\[\d{4}/\d{2}/\d{2}:\d{2}:\d{2}:\d{2}\]:\n\[e\] In : caf\xc3\xa9 1 \xf0\x9f\x98\x80\n)");
    EXPECT_TRUE(std::regex_match(text, block)) << text;
}

TEST_F(LogFileTest, NothingWrittenWithoutFileOrLines)
{
    {
        EnvStoreClass env;
        env.data.SetVarString(u"system.logto", u"media");
        env.Log(kLogError, -1, 1, u"x");
        // Returns 0 when system.logto lacks "file".
        EXPECT_EQ(env.WriteLogFile(wideDirectory.c_str()), 0);
    }
    {
        EnvStoreClass env;
        env.data.SetVarString(u"system.logto", u"FILE");
        env.data.SetVarString(u"system.log", u"errors");
        env.Log(kLogInfo, -1, 1, u"filtered out");
        // Returns 0 when no record passes the level, even with a file target.
        EXPECT_EQ(env.WriteLogFile(wideDirectory.c_str()), 0);
    }
    EXPECT_EQ(Contents(), "");
}

TEST_F(LogFileTest, ParallelSessionsNeverInterleave)
{
    // This gives 6 threads times 10 sessions, 60 blocks of 40 lines each written to the same file.
    const int threads = 6, sessions = 10, lines = 40;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([this, t] {
            for (int s = 0; s < sessions; s++) {
                EnvStoreClass env;
                env.data.SetVarString(u"system.logto", u"file");
                for (int i = 0; i < lines; i++) env.Log(kLogError, -1, 1, u"thread %i line %i", t, i);
                env.WriteLogFile(wideDirectory.c_str());
            }
        });
    }
    for (std::thread& w : workers) w.join();

    std::istringstream text(Contents());
    std::string line;
    int blocks = 0, inBlock = -1, expectedLine = 0;
    std::regex stamp(R"(\[[0-9/:]+\]:)");
    std::regex entry(R"(\[e\] In : thread (\d+) line (\d+))");
    while (std::getline(text, line)) {
        std::smatch m;
        // A stamp line opens a block. Every entry in a block must come from one thread and number
        // 0 to 39 in order.
        if (std::regex_match(line, stamp)) {
            if (blocks) {
                // Checks the count of the block just ended.
                EXPECT_EQ(expectedLine, lines);
            }
            blocks++;
            inBlock = -1;
            expectedLine = 0;
        } else {
            ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
            int thread = std::stoi(m[1]), number = std::stoi(m[2]);
            if (inBlock < 0) inBlock = thread;
            EXPECT_EQ(thread, inBlock);
            EXPECT_EQ(number, expectedLine++);
        }
    }
    EXPECT_EQ(blocks, threads * sessions);
}

}  // namespace

TEST_F(LogFileTest, TheFileIsRotatedAtItsCap)
{
    // One session's block of about 105 bytes.
    auto session = [this](const char16_t* label, int number, const char16_t* cap) {
        EnvStoreClass env;
        env.data.SetVarString(u"system.logto", u"file");
        env.data.SetVarString(u"system.logmaxbytes", cap);
        // "session N " plus 60 x's, with the stamp line, makes the roughly 105-byte block.
        env.Log(kLogError, -1, 1, u"%ls %i %ls", label, number, std::u16string(60, u'x').c_str());
        EXPECT_EQ(env.WriteLogFile(wideDirectory.c_str()), 1);
    };
    // Under a cap of 300 two blocks fit, the third starts the file anew, and
    // the file before is kept.
    for (int number = 0; number < 7; number++) {
        // Traced at about 105 bytes a block: sessions 0 and 1 fit (about 210 bytes). Session 2
        // would pass 300, so the file moves to .1 and 2 starts a new one, with 3 added after it.
        // Session 4 rotates again, and session 6 does the same, leaving 4 and 5 in .1 and only 6
        // in the file.
        session(u"session", number, u"300");
        struct stat info;
        ASSERT_EQ(stat((directory + "korvane.log").c_str(), &info), 0);
        EXPECT_LE(info.st_size, 300);
    }
    std::ifstream kept(directory + "korvane.log.1", std::ios::binary);
    std::stringstream old;
    old << kept.rdbuf();
    EXPECT_NE(old.str().find("session 4 "), std::string::npos) << old.str();
    EXPECT_NE(old.str().find("session 5 "), std::string::npos) << old.str();
    EXPECT_EQ(old.str().find("session 3 "), std::string::npos) << old.str();
    EXPECT_NE(Contents().find("session 6 "), std::string::npos);
    EXPECT_EQ(Contents().find("session 5 "), std::string::npos);
    // 0: no cap.
    for (int number = 0; number < 4; number++) session(u"uncapped", number, u"0");
    EXPECT_NE(Contents().find("uncapped 0 "), std::string::npos);
    EXPECT_NE(Contents().find("uncapped 3 "), std::string::npos);
}

TEST_F(LogFileTest, AFifoNoOneReadsIsNotWaitedOn)
{
    const std::string fifo = directory + "korvane.log";
    // A FIFO at the log file's path blocks an ordinary open until a reader appears.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The empty listener keeps the failure notice from being reported anywhere.
    SetWriteNoticeListener([](void*, const char*) {}, nullptr);
    auto written = std::async(std::launch::async, [this] {
        EnvStoreClass env;
        env.data.SetVarString(u"system.logto", u"file");
        env.Log(kLogError, -1, 1, u"to no reader");
        return env.WriteLogFile(wideDirectory.c_str());
    });
    // A session waiting for a reader is given one, so that the test fails
    // instead of hanging.
    int reader = -1;
    if (written.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the session waited for a reader of the log file";
        // Opening the read end lets the blocked write go on, so the test can finish.
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    }
    EXPECT_EQ(written.get(), 0);
    // The failed write is counted against the log file.
    EXPECT_GE(KeptWriteFailures(KeptWrite::kLogFile), 1u);
    if (reader >= 0) close(reader);
    // Writes work again for the tests after this one.
    NoteKeptWrite(KeptWrite::kLogFile, true, fifo, 0);
    SetWriteNoticeListener(nullptr, nullptr);
}
