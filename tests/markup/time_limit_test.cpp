// A page past its time limit: the tag loop reads no further and the writer
// writes no further, each with the limit's error logged once; within the
// limit the movie is made as always.
#include <chrono>
#include <string>
#include <thread>

#include "engine/env_store.h"
#include "tests/markup/engine_movie.h"

namespace {

class TimeLimitMovie : public EngineMovie {
protected:
    int LimitRecords()
    {
        EnvStoreClass* env = engine->GetEnvironment();
        int count = 0;
        for (uint32_t i = 0; i < env->GetLogCount(); i++)
            if (env->GetLogRecordAt(i)->code == EnvStoreClass::kTimeLimitCode) count++;
        return count;
    }
    void PassLimit()
    {
        engine->GetEnvironment()->SetTimeLimit(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

const char16_t kTemplate[] =
    u"<Media width=\"100\" height=\"100\"><Shape id=\"s\"><FillColor color=\"#ff0000\"/>"
    u"<Rect pos=\"0,0\" size=\"10,10\"/></Shape><Place id=\"s\"/><Frame/><Place id=\"s\" depth=\"2\"/>"
    u"<Frame/></Media>";

TEST_F(TimeLimitMovie, WithinTheLimitTheMovieIsMade)
{
    engine->GetEnvironment()->SetTimeLimit(60000);
    EXPECT_FALSE(Render(kTemplate).empty());
    EXPECT_EQ(0, LimitRecords());
}

TEST_F(TimeLimitMovie, TheTagLoopStopsPastTheLimit)
{
    PassLimit();
    EXPECT_NE(1, engine->ParseMML(kTemplate, nullptr));
    EXPECT_EQ(1, LimitRecords());
}

TEST_F(TimeLimitMovie, TheWriterStopsPastTheLimit)
{
    ASSERT_EQ(1, engine->ParseMML(kTemplate, nullptr));
    PassLimit();
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_NE(1, engine->Generate(0, &data, &size));
    EXPECT_EQ(1, LimitRecords());
}

}  // namespace
