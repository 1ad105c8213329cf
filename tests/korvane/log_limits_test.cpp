// The bounds of a session's log (record count, source length) and the
// listener that hears each record as it is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/env_store.h"
#include "korvane/korvane.h"
#include "tests/engine/engine_test_text.h"
#include "tests/korvane/korvane_test_support.h"

namespace {

struct Heard {
    std::vector<std::string> messages;
    std::vector<int> flags;
    std::vector<int> codes;
};

void Listen(void* context, const EnvStoreClass&, const LogRecord& record)
{
    // The context is the Heard passed to SetLogListener. Message, flags and code are kept in three
    // parallel lists.
    Heard* heard = static_cast<Heard*>(context);
    heard->messages.push_back(U8(record.message));
    heard->flags.push_back(record.flags);
    heard->codes.push_back(record.code);
}

TEST(LogLimits, RecordsPastTheCapAreCountedAndSummedUp)
{
    EnvStoreClass env;
    Heard heard;
    env.SetLogListener(&Listen, &heard);
    const uint32_t cap = EnvStoreClass::kMaxLogRecords;
    // Fills the log to its cap with warnings only, so the summary's flags below show just the
    // levels that were dropped.
    for (uint32_t i = 0; i < cap; i++) env.Log(kLogWarning, -1, 30, u"warning %u", i);
    // Past the cap: an error and a warning, neither stored nor heard.
    EXPECT_EQ(env.Log(kLogError, -1, 19, u"lost error"), 0);
    EXPECT_EQ(env.Log(kLogInfo, -1, 114, u"lost information"), 0);
    EXPECT_EQ(env.GetLogCount(), cap);
    EXPECT_EQ(env.GetDroppedLogCount(), 2u);
    EXPECT_EQ(heard.messages.size(), size_t(cap));

    // FinishLog adds one summary record beyond the cap for the two dropped records.
    env.FinishLog();
    ASSERT_EQ(env.GetLogCount(), cap + 1);
    const LogRecord* summary = env.GetLogRecordAt(cap);
    EXPECT_EQ(U8(summary->message), "2 more messages were not logged (a session keeps at most 1000)");
    // The summary's flags combine the levels of the dropped records, here error and information
    // but not warning.
    EXPECT_EQ(summary->flags, kLogError | kLogInfo);
    EXPECT_EQ(summary->code, EnvStoreClass::kLogOverflowCode);
    EXPECT_EQ(summary->source, nullptr);
    ASSERT_EQ(heard.messages.size(), size_t(cap + 1));
    EXPECT_EQ(heard.messages.back(), U8(summary->message));
    EXPECT_EQ(heard.flags.back(), kLogError | kLogInfo);
    // Once summed up, nothing more is added until records are left out again.
    EXPECT_EQ(env.GetDroppedLogCount(), 0u);
    env.FinishLog();
    EXPECT_EQ(env.GetLogCount(), cap + 1);

    // A new session starts empty and keeps its listener.
    env.Clear();
    env.Log(kLogError, -1, 5, u"next session");
    EXPECT_EQ(env.GetLogCount(), 1u);
    EXPECT_EQ(heard.messages.back(), "next session");
    // A null callback stops the listening even though the context is still given.
    env.SetLogListener(nullptr, &heard);
    env.Log(kLogError, -1, 5, u"unheard");
    EXPECT_EQ(heard.messages.back(), "next session");
}

TEST(LogLimits, ASummaryPassesTheLevelAndReachesTheDump)
{
    EnvStoreClass env;
    // With system.log set to "errors", only error records are dumped; the summary of the 5 dropped
    // errors still appears after e999.
    env.data.SetVarString(u"system.log", u"errors");
    for (uint32_t i = 0; i < EnvStoreClass::kMaxLogRecords + 5; i++) env.Log(kLogError, -1, 30, u"e%u", i);
    env.FinishLog();
    MFileClass out;
    env.DumpLog(&out);
    const std::string text = U8(TextOf(out));
    EXPECT_NE(text.find("[e] In : e999\n[e] In : 5 more messages were not logged"), std::string::npos);
    EXPECT_EQ(text.find("e1000"), std::string::npos);
}

TEST(LogLimits, LongIncludeChainsKeepBothEnds)
{
    EnvStoreClass env;
    // A directory entry is followed by the page path, and the source text shows only the page's
    // file name.
    env.PushInclude(u"/site/app/");
    env.PushInclude(u"/site/app/page.mml");
    const int nested = 300;
    // Three hundred nested names make a source far longer than kMaxSourceChars.
    for (int i = 0; i < nested; i++) {
        std::u16string name = u"*/Inside <MovieClip> tag (line ";
        for (char c : std::to_string(i + 1)) name += char16_t(c);
        name += u")";
        env.PushInclude(name.c_str());
    }
    env.Log(kLogError, 0, 91, u"Error reading <MovieClip> contents");
    const std::string source = U8(env.GetLogRecordAt(0)->source);
    EXPECT_LE(source.size(), size_t(EnvStoreClass::kMaxSourceChars));
    EXPECT_EQ(source.rfind(" - page.mml - Inside <MovieClip> tag (line 1) - ", 0), 0u) << source;
    const std::string end = " - Inside <MovieClip> tag (line 299) - Inside <MovieClip> tag (line 300)";
    EXPECT_EQ(source.compare(source.size() - end.size(), end.size(), end), 0) << source;

    // The names left out are counted: the shown ones and the count add up.
    const size_t marker = source.find("... (");
    ASSERT_NE(marker, std::string::npos) << source;
    const int omitted = std::stoi(source.substr(marker + 5));
    int shown = 0;
    for (size_t at = source.find("Inside"); at != std::string::npos; at = source.find("Inside", at + 1)) shown++;
    EXPECT_EQ(shown + omitted, nested) << source;

    // A short chain is unchanged.
    EnvStoreClass small;
    small.PushInclude(u"/site/app/");
    small.PushInclude(u"/site/app/page.mml");
    small.Log(kLogError, -1, 5, u"x");
    EXPECT_EQ(U8(small.GetLogRecordAt(0)->source), " - page.mml");
}

TEST(LogLimits, AnOverlongInnermostNameKeepsItsEnd)
{
    EnvStoreClass env;
    env.PushInclude(u"*/outer");
    // One innermost name of over 3000 characters cannot fit even alone.
    std::u16string inner = u"*/" + std::u16string(3000, u'x') + u"END";
    env.PushInclude(inner.c_str());
    env.Log(kLogError, -1, 5, u"x");
    const std::string source = U8(env.GetLogRecordAt(0)->source);
    EXPECT_LE(source.size(), size_t(EnvStoreClass::kMaxSourceChars));
    // The outer name is kept whole, and the inner name is cut from its front behind "...", keeping
    // its end "xEND".
    EXPECT_EQ(source.rfind("outer - ... - x", 0), 0u) << source.substr(0, 40);
    EXPECT_EQ(source.substr(source.size() - 4), "xEND");
}

class LogLimitsEngine : public KorvaneTest {};

TEST_F(LogLimitsEngine, TheOverlayShowsAScreenfulAndTheSessionEndSumsUp)
{
    KorvaneClass* engine = MakeEngine();
    // Records go both to the overlay on the generated media and to the korvane.log file.
    engine->SetVarString(u"system.logto", u"media,file");
    EnvStoreClass* env = engine->GetEnvironment();
    // 1200 errors go past the 1000-record cap, so 200 of them are dropped.
    for (int i = 0; i < 1200; i++) env->Log(kLogError, -1, 2, u"error number %i, long enough to fill lines", i);
    ASSERT_EQ(engine->Generate(0, nullptr, nullptr), 1);
    const std::string shown = Var(engine, u"__korvaneLogText");
    // The overlay text is cut to about 16384 characters plus a closing "\n...\n" marker.
    EXPECT_LE(shown.size(), 16384u + 4u);
    EXPECT_GT(shown.size(), 16000u);
    EXPECT_EQ(shown.rfind("[e] In : error number 0,", 0), 0u);
    EXPECT_EQ(shown.substr(shown.size() - 5), "\n...\n");

    // Reset ends the session: the file holds records 0 to 999 and then a summary of the 200
    // records that were dropped.
    engine->Reset();
    const std::string logged = ReadFile(dir.file("korvane.log"));
    EXPECT_NE(logged.find("[e] In : error number 999,"), std::string::npos);
    EXPECT_EQ(logged.find("error number 1000,"), std::string::npos);
    EXPECT_NE(logged.find("[e] In : 200 more messages were not logged (a session keeps at most 1000)\n"),
              std::string::npos);
}

}  // namespace
