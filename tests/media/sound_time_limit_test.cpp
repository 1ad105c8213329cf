// The page's time limit inside a sound's read: a file that decodes to hours
// of samples stops with the page, by the WAV reader and through the audio
// sources alike, and leaves no sound; without a limit the same files read
// whole. Fixtures come from our own WAV writer, sox and ffmpeg.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "media/audio.h"
#include "passed_time_limit.h"
#include "sound_fixtures.h"

namespace {

struct SoundCase {
    const char* name;
    // Writes the file at the path; true when it was made.
    std::function<::testing::AssertionResult(const std::string&)> make;
};

std::vector<SoundCase> SoundCases()
{
    return {
        {"wav_at_a_flash_rate",
         [](const std::string& path) {
             SaveFile(path, WavFile(22050, 16, 1, SignalPcm(22050, 16, 1)));
             return ::testing::AssertionSuccess();
         }},
        {"wav_resampled",
         [](const std::string& path) {
             SaveFile(path, WavFile(48000, 16, 2, SignalPcm(48000, 16, 2)));
             return ::testing::AssertionSuccess();
         }},
        {"float_wav_through_the_avi_role",
         [](const std::string& path) {
             return RunTool("sox -n -r 22050 -c 1 -e floating-point -b 32 -t wav '" + path + "' synth 1 sine 440");
         }},
        {"flac_through_the_quicktime_role",
         [](const std::string& path) {
             return RunTool(
                 "ffmpeg -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a flac -f flac '" + path +
                 "'");
         }},
    };
}

}  // namespace

TEST(SoundTimeLimit, ASoundStopsWithThePage)
{
    TempDir dir;
    for (const SoundCase& c : SoundCases()) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(c.make(path)) << c.name << " (scripts/install-deps.sh installs sox and ffmpeg)";
        AudioClass whole;
        EXPECT_EQ(whole.LoadFile(Wide(path).c_str()), AUDIO_LOAD_OK) << c.name;
        EXPECT_FALSE(whole.IsEmpty()) << c.name;

        PassedLimit passed;
        AudioClass stopped;
        {
            EnvTimeLimitScope scope(&passed.env);
            EXPECT_EQ(stopped.LoadFile(Wide(path).c_str()), AUDIO_LOAD_TIME_UP) << c.name;
        }
        EXPECT_TRUE(stopped.IsEmpty()) << c.name;
        EXPECT_EQ(stopped.samples.size, 0u) << c.name;
        uint32_t limitRecords = 0;
        for (uint32_t i = 0; i < passed.env.GetLogCount(); ++i)
            if (passed.env.GetLogRecordAt(i)->code == EnvStoreClass::kTimeLimitCode) ++limitRecords;
        EXPECT_EQ(limitRecords, 1u) << c.name;
    }
}
