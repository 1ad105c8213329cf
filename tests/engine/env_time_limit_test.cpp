// The time limit of an environment: it passes once (one error record), and a
// download that would outlast it is cut at the limit, one begun after it is
// refused without a connection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/env_store.h"
#include "engine/http_client.h"
#include "engine/log_record.h"
#include "tests/engine/engine_test_text.h"
#include "tests/engine/loopback_server.h"
#include "tests/engine/own_temporary_folder.h"

namespace {

int CountCode(EnvStoreClass& env, int code)
{
    int count = 0;
    for (uint32_t i = 0; i < env.GetLogCount(); i++)
        if (env.GetLogRecordAt(i)->code == code) count++;
    return count;
}

std::string LogText(EnvStoreClass& env)
{
    std::string out;
    for (uint32_t i = 0; i < env.GetLogCount(); i++) out += U8(env.GetLogRecordAt(i)->message) + "\n";
    return out;
}

}  // namespace

TEST(EnvTimeLimit, PassesOnceAndSaysSo)
{
    EnvStoreClass env;
    EXPECT_EQ(0, env.PastTimeLimit());
    EXPECT_EQ(UINT64_MAX, env.TimeLimitLeftMs());
    env.SetTimeLimit(200);
    EXPECT_EQ(0, env.PastTimeLimit());
    EXPECT_GT(env.TimeLimitLeftMs(), 0u);
    EXPECT_LE(env.TimeLimitLeftMs(), 200u);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(1, env.PastTimeLimit());
    EXPECT_EQ(1, env.PastTimeLimit());
    EXPECT_EQ(0u, env.TimeLimitLeftMs());
    EXPECT_EQ(1, env.TimeLimitPassed());
    EXPECT_EQ(1, CountCode(env, EnvStoreClass::kTimeLimitCode)) << LogText(env);
    EXPECT_NE(std::string::npos, LogText(env).find("time limit of 0.2 s")) << LogText(env);
    // It stays across sessions until it is set again.
    env.Clear();
    EXPECT_EQ(1, env.PastTimeLimit());
    env.SetTimeLimit(0);
    EXPECT_EQ(0, env.PastTimeLimit());
}

TEST(EnvTimeLimit, DownloadsEndWithIt)
{
    OwnTemporaryFolder temporary;
    // A byte every 100 ms for as long as the client reads.
    LoopbackServer server([](LoopbackConnection& c) {
        if (!c.Send("HTTP/1.0 200 OK\r\n\r\n")) return;
        while (c.Pause(100) && c.Send("x")) {
        }
    });
    EnvStoreClass env;
    env.data.SetVarString(u"system.http.deadline", u"30");
    env.SetTimeLimit(500);
    char16_t out[EnvStoreClass::kPathChars];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, env.ResolvePath(server.Url("/slow").c_str(), out, nullptr));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Cut at the page's limit, not at the download's own deadline of 30 s.
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(1u, server.Connections());
    EXPECT_TRUE(env.PastTimeLimit());
    EXPECT_EQ(0, env.ResolvePath(server.Url("/later").c_str(), out, nullptr));
    EXPECT_EQ(1u, server.Connections()) << "a download after the limit was begun";
    EXPECT_NE(std::string::npos, LogText(env).find("the page's time is up")) << LogText(env);
    env.Clear();
    EXPECT_TRUE(temporary.Files().empty());
}

// Work below the tag loop and the writer answers to the limit of the
// innermost scope on its own thread, and to none outside every scope.
TEST(EnvTimeLimit, TheThreadsLimitIsTheInnermostScopes)
{
    EnvStoreClass passed, running;
    passed.SetTimeLimit(1);
    while (passed.TimeLimitLeftMs() > 0) {
    }
    running.SetTimeLimit(600000);
    EXPECT_EQ(0, PastThreadTimeLimit());
    {
        EnvTimeLimitScope outer(&passed);
        EXPECT_EQ(1, PastThreadTimeLimit());
        {
            EnvTimeLimitScope inner(&running);
            EXPECT_EQ(0, PastThreadTimeLimit());
        }
        EXPECT_EQ(1, PastThreadTimeLimit());
        {
            // Work without a page of its own leaves the page's limit in force.
            EnvTimeLimitScope none(nullptr);
            EXPECT_EQ(1, PastThreadTimeLimit());
        }
        EXPECT_EQ(1, PastThreadTimeLimit());
        // Another thread has scopes of its own.
        int elsewhere = -1;
        std::thread([&] { elsewhere = PastThreadTimeLimit(); }).join();
        EXPECT_EQ(0, elsewhere);
    }
    EXPECT_EQ(0, PastThreadTimeLimit());
    EXPECT_EQ(1, CountCode(passed, EnvStoreClass::kTimeLimitCode)) << LogText(passed);
    EXPECT_EQ(0, CountCode(running, EnvStoreClass::kTimeLimitCode)) << LogText(running);
}
