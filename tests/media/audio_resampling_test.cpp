// Sound at rates Flash cannot play: WAV files and the sound tracks of video
// files brought to a Flash rate by FFmpeg's resampler, measured against the
// analytic signal they were made from.
#include <gtest/gtest.h>

#include <string>

#include "media/audio.h"
#include "sound_fixtures.h"
#include "tests/param_names.h"

namespace {

struct RateCase {
    const char* label;
    uint32_t rate;
    uint32_t stored;        // the Flash rate the sound is kept at
    const char* container;  // "wav": our reader; else ffmpeg writes the WAV's samples into it
};

const RateCase kRates[] = {
    {"wav8000", 8000, 11025, "wav"},   {"wav12000", 12000, 22050, "wav"}, {"wav16000", 16000, 22050, "wav"},
    {"wav24000", 24000, 44100, "wav"}, {"wav32000", 32000, 44100, "wav"}, {"wav48000", 48000, 44100, "wav"},
    {"avi8000", 8000, 11025, "avi"},   {"avi16000", 16000, 22050, "avi"}, {"avi48000", 48000, 44100, "avi"},
    {"mkv12000", 12000, 22050, "mkv"}, {"mkv32000", 32000, 44100, "mkv"},
};

class AudioResampling : public ::testing::TestWithParam<RateCase> {
protected:
    TempDir dir;
};

}  // namespace

TEST_P(AudioResampling, TwoTonesKeepASinadOf80dBAndTheExactLength)
{
    const RateCase& c = GetParam();
    // 1.3 s, so that the length is no round number of anything.
    const uint32_t frames = c.rate * 13 / 10 + 7;
    SaveFile(dir.file("tone.wav"), WavFile(c.rate, 16, 2, TwoTonePcm(c.rate, frames, 2)));
    std::string name = "tone.wav";
    if (std::string(c.container) != "wav") {
        name = std::string("tone.") + c.container;
        ASSERT_TRUE(RunTool("ffmpeg -y -i '" + dir.file("tone.wav") + "' -c:a pcm_s16le '" + dir.file(name) + "'"));
    }
    AudioClass sound;
    ASSERT_EQ(sound.LoadFile(dir.wide(name).c_str()), AUDIO_LOAD_OK);
    ASSERT_EQ(sound.sampleRate, c.stored);
    ASSERT_EQ(sound.channels, 2u);
    ASSERT_EQ(sound.sampleBits, 16u);
    // ceil(frames x stored / rate): within one frame of the exact ratio.
    const uint64_t exact = (uint64_t(frames) * c.stored + c.rate - 1) / c.rate;
    ASSERT_EQ(uint64_t(sound.totalSamples), exact);
    // Away from the two ends, where the filter sees the signal cut off.
    const uint32_t edge = c.stored / 100;
    const double sinad = TwoToneSinad(sound.samples.mgetstartpointer(), c.stored, 2, edge, uint32_t(exact) - edge);
    RecordProperty("sinad_dB", std::to_string(sinad));
    EXPECT_GE(sinad, 80.0) << c.rate << " Hz to " << c.stored << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioResampling, ::testing::ValuesIn(kRates), LabelParamName());
