// The audio sources over FFmpeg (the AVI and QuickTime roles) and the sound
// character's loads through them. Fixtures come from sox and ffmpeg.
#include <gtest/gtest.h>

#include <cstring>

#include "media/audio.h"
#include "media/platform_audio_sources.h"
#include "sound_fixtures.h"

namespace {

class AudioSources : public ::testing::Test {
protected:
    std::string Path(const std::string& name) { return dir.file(name); }
    std::u16string WidePath(const std::string& name) { return dir.wide(name); }
    // ffmpeg with its own sine source.
    ::testing::AssertionResult Ffmpeg(const std::string& input, const std::string& output, const std::string& name)
    {
        return RunTool("ffmpeg -y -f lavfi -i " + input + " " + output + " '" + Path(name) + "'");
    }
    TempDir dir;
};

}  // namespace

TEST_F(AudioSources, AviPcmTrackInPiecesOfAtMost32768Frames)
{
    // 2 s of 22050 Hz stereo 16-bit PCM in an AVI file.
    ASSERT_TRUE(PythonWav(Path("in.wav"), 22050, 16, 2, 44100));
    ASSERT_TRUE(RunTool("ffmpeg -y -i '" + Path("in.wav") + "' -c:a pcm_s16le '" + Path("track.avi") + "'"));
    AVIAudioSourceClass source;
    ASSERT_EQ(source.Open(WidePath("track.avi").c_str()), 1);
    uint32_t frames = 0, duration = 0, encoding = 9, channels = 0, rate = 0, bits = 0;
    source.GetInfo(&frames, &duration, &encoding, &channels, &rate, &bits, nullptr);
    EXPECT_EQ(frames, 44100u);
    EXPECT_EQ(duration, 2000u);
    EXPECT_EQ(encoding, uint32_t(AUDIO_SOURCE_PCM));
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(bits, 16u);
    ASSERT_EQ(source.SetPosition(0), 1);
    MFileClass out;
    EXPECT_EQ(source.ReadFrames(32768, &out), 32768);
    EXPECT_EQ(source.ReadFrames(32768, &out), 11332);
    EXPECT_EQ(source.ReadFrames(32768, &out), 0);
    const Bytes expected = SignalPcm(44100, 16, 2);
    ASSERT_EQ(out.size, expected.size());
    EXPECT_EQ(std::memcmp(out.mgetstartpointer(), expected.data(), expected.size()), 0);

    // From the middle: the frames from there on, and back to the start.
    MFileClass middle;
    ASSERT_EQ(source.Read(30000, 10, &middle), 10);
    EXPECT_EQ(std::memcmp(middle.mgetstartpointer(), expected.data() + 30000 * 4, 40), 0);
    middle.mclear();
    ASSERT_EQ(source.Read(0, 10, &middle), 10);
    EXPECT_EQ(std::memcmp(middle.mgetstartpointer(), expected.data(), 40), 0);
    EXPECT_EQ(source.TimeToSample(1000), 22050);
    EXPECT_EQ(source.SampleToTime(22050), 1000);
    EXPECT_TRUE(source.ContainsTime(1999));
    EXPECT_FALSE(source.ContainsTime(2000));
}

TEST_F(AudioSources, CompressedWavThroughTheAviRole)
{
    // The WAV reader takes only PCM: µ-law and IMA ADPCM come out of the
    // AVI role as 16-bit PCM of the file's rate and channels.
    ASSERT_TRUE(RunTool("sox -n -r 11025 -c 1 -e u-law '" + Path("ulaw.wav") + "' synth 0.5 sine 440"));
    ASSERT_TRUE(RunTool("sox -n -r 22050 -c 2 -e ima-adpcm '" + Path("ima.wav") + "' synth 0.5 sine 440"));
    const struct {
        const char* name;
        uint32_t rate, channels;
    } cases[] = {{"ulaw.wav", 11025, 1}, {"ima.wav", 22050, 2}};
    for (const auto& c : cases) {
        AudioClass sound;
        ASSERT_EQ(sound.LoadFile(WidePath(c.name).c_str()), AUDIO_LOAD_OK) << c.name;
        EXPECT_EQ(sound.sourceEncoding, uint32_t(AUDIO_ENCODING_RAW));
        EXPECT_EQ(sound.sampleBits, 16u);
        EXPECT_EQ(sound.sampleRate, c.rate);
        EXPECT_EQ(sound.channels, c.channels);
        EXPECT_NEAR(sound.totalSamples, int(c.rate / 2), 600) << c.name;

        AVIAudioSourceClass source;
        ASSERT_EQ(source.Open(WidePath(c.name).c_str()), 1);
        EXPECT_EQ(source.encoding, uint32_t(AUDIO_SOURCE_COMPRESSED));
    }
    // 24-bit PCM keeps its width in the AVI role, which the sound cannot
    // take; the QuickTime role then gives 16-bit PCM.
    ASSERT_TRUE(RunTool("sox -n -r 22050 -c 1 -b 24 '" + Path("deep.wav") + "' synth 0.25 sine 440"));
    AVIAudioSourceClass deep;
    ASSERT_EQ(deep.Open(WidePath("deep.wav").c_str()), 1);
    EXPECT_EQ(deep.outputSampleBytes, 3);
    AudioClass sound;
    ASSERT_EQ(sound.LoadFile(WidePath("deep.wav").c_str()), AUDIO_LOAD_OK);
    EXPECT_EQ(sound.sampleBits, 16u);
    EXPECT_EQ(sound.totalSamples, 5512);
}

TEST_F(AudioSources, ALateTrackStartsWithSilenceAndKeepsItsTail)
{
    // The sound of this movie starts one second in: a second of silence
    // first, then the whole track (the total used to leave the silence out,
    // which cut as much from the end).
    ASSERT_TRUE(PythonWav(Path("tone.wav"), 22050, 16, 1, 22050));
    ASSERT_TRUE(RunTool("ffmpeg -y -f lavfi -i color=c=black:s=16x16:r=10:d=2 -itsoffset 1 -i '" + Path("tone.wav") +
                        "' -map 0:v -map 1:a -c:v mjpeg -c:a pcm_s16le '" + Path("late.mov") + "'"));
    QTAudioSourceClass source;
    ASSERT_EQ(source.Open(WidePath("late.mov").c_str()), 1);
    uint32_t frames = 0, bits = 0;
    source.GetInfo(&frames, nullptr, nullptr, nullptr, nullptr, &bits, nullptr);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(source.LeadingSilence(), 22050u);
    EXPECT_EQ(frames, 44100u);

    AudioClass sound;
    ASSERT_EQ(sound.LoadViaQuickTime(WidePath("late.mov").c_str()), AUDIO_LOAD_OK);
    ASSERT_EQ(sound.totalSamples, 44100);
    const uint8_t* stored = sound.samples.mgetstartpointer();
    const Bytes tone = SignalPcm(22050, 16, 1);
    EXPECT_EQ(Bytes(stored, stored + 44100), Bytes(44100, 0));
    EXPECT_EQ(std::memcmp(stored + 44100, tone.data(), tone.size()), 0);
}

TEST_F(AudioSources, TheQuickTimeRoleReadsWhatTheReadersDoNotTake)
{
    // A 48 kHz MP3 is refused by the MP3 reader and read as PCM here,
    // resampled to 44100 Hz; so are other compressed files.
    ASSERT_TRUE(Ffmpeg("sine=frequency=440:sample_rate=48000:duration=1", "-c:a libmp3lame", "48k.mp3"));
    ASSERT_TRUE(Ffmpeg("sine=frequency=440:sample_rate=22050:duration=1", "-c:a aac", "tone.m4a"));
    const struct {
        const char* name;
        uint32_t rate;
    } cases[] = {{"48k.mp3", 44100}, {"tone.m4a", 22050}};
    for (const auto& c : cases) {
        AudioClass sound;
        ASSERT_EQ(sound.LoadFile(WidePath(c.name).c_str()), AUDIO_LOAD_OK) << c.name;
        EXPECT_EQ(sound.sourceEncoding, uint32_t(AUDIO_ENCODING_RAW)) << c.name;
        EXPECT_EQ(sound.sampleRate, c.rate) << c.name;
        EXPECT_EQ(sound.sampleBits, 16u);
        EXPECT_NEAR(sound.totalDuration, 1000, 80) << c.name;
    }
}

TEST_F(AudioSources, AnMp3ReadAsPcmStartsWithItsOwnFirstSample)
{
    // The encoder delay that FFmpeg's decoder drops is no late start: the
    // tone after 0.2 s of silence starts 0.2 s in, at 48 kHz (frames of
    // 1152 samples) as at 16 and 8 kHz (frames of 576, where a seek to the
    // stream's start time lands on the second frame), and the sound lasts
    // the source's 0.5 s.
    const struct {
        uint32_t rate;
        uint32_t flashRate;
    } cases[] = {{48000, 44100}, {16000, 22050}, {8000, 11025}};
    for (const auto& c : cases) {
        const std::string rate = std::to_string(c.rate);
        const std::string mp3 = "tone" + rate + ".mp3";
        ASSERT_TRUE(RunTool("ffmpeg -y -f lavfi -i 'aevalsrc=if(lt(t\\,0.2)\\,0\\,0.8*sin(2*PI*1000*t)):s=" + rate +
                            ":d=0.5' -c:a libmp3lame -b:a 64k '" + Path(mp3) + "'"));
        QTAudioSourceClass source;
        ASSERT_EQ(source.Open(WidePath(mp3).c_str()), 1) << rate;
        EXPECT_EQ(source.LeadingSilence(), 0u) << rate;

        AudioClass sound;
        ASSERT_EQ(sound.LoadFile(WidePath(mp3).c_str()), AUDIO_LOAD_OK) << rate;
        ASSERT_EQ(sound.sampleRate, c.flashRate);
        ASSERT_EQ(sound.sampleBits, 16u);
        ASSERT_EQ(sound.channels, 1u);
        EXPECT_NEAR(double(sound.totalSamples), 0.5 * c.flashRate, 2.0) << rate;
        const int16_t* pcm = reinterpret_cast<const int16_t*>(sound.samples.mgetstartpointer());
        int64_t onset = -1;
        for (int64_t k = 0; k < sound.totalSamples && onset < 0; ++k)
            if (pcm[k] > 8000 || pcm[k] < -8000) onset = k;
        EXPECT_NEAR(double(onset), 0.2 * c.flashRate, 0.002 * c.flashRate) << rate;
    }
}

TEST_F(AudioSources, FilesWithoutASoundTrackOrNoMediaAtAll)
{
    ASSERT_TRUE(Ffmpeg("color=c=black:s=16x16:r=10:d=1", "-c:v mjpeg", "silent.avi"));
    SaveFile(Path("noise.bin"), Bytes(4000, 0x5c));
    for (const char* name : {"silent.avi", "noise.bin"}) {
        QTAudioSourceClass source;
        EXPECT_EQ(source.Open(WidePath(name).c_str()), 0) << name;
        EXPECT_EQ(source.OpenFailure(), AUDIO_SOURCE_UNSUPPORTED) << name;
        AudioClass sound;
        EXPECT_EQ(sound.LoadFile(WidePath(name).c_str()), AUDIO_LOAD_UNSUPPORTED) << name;
    }
    QTAudioSourceClass missing;
    EXPECT_EQ(missing.Open(WidePath("nothing.mov").c_str()), 0);
    EXPECT_EQ(missing.OpenFailure(), AUDIO_SOURCE_UNREADABLE);
    // The AVI role takes AVI and WAVE files only.
    ASSERT_TRUE(Ffmpeg("sine=frequency=440:sample_rate=22050:duration=0.2", "-c:a pcm_s16le", "tone.mov"));
    AVIAudioSourceClass avi;
    EXPECT_EQ(avi.Open(WidePath("tone.mov").c_str()), 0);
    EXPECT_EQ(avi.OpenFailure(), AUDIO_SOURCE_UNSUPPORTED);
}

TEST_F(AudioSources, APathIsAlwaysALocalFile)
{
    // FFmpeg would read "concat:", "subfile," or "http:" names as protocols;
    // here they name files, and missing ones are missing.
    ASSERT_TRUE(PythonWav(Path("a.wav"), 22050, 16, 1, 100));
    for (const std::string& name :
         {std::string("concat:") + Path("a.wav") + "|" + Path("a.wav"),
          std::string("subfile,,start,0,end,0,,:") + Path("a.wav"), std::string("http://127.0.0.1:9/a.wav")}) {
        QTAudioSourceClass source;
        EXPECT_EQ(source.Open(Wide(name).c_str()), 0) << name;
        EXPECT_EQ(source.OpenFailure(), AUDIO_SOURCE_UNREADABLE) << name;
    }
    // A playlist cannot reach out either.
    const std::string playlist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/x.wav\n#EXT-X-ENDLIST\n";
    SaveFile(Path("list.m3u8"), Bytes(playlist.begin(), playlist.end()));
    QTAudioSourceClass list;
    EXPECT_EQ(list.Open(WidePath("list.m3u8").c_str()), 0);
}

namespace {

// A source of 8-bit mono frames whose decoder delivers one piece and then
// fails (a track broken part way).
class FailingSource : public AudioSourceClass {
public:
    int64_t TimeToSample(int64_t ms) override { return ms * 11025 / 1000; }
    int64_t SampleToTime(int64_t frame) override { return frame * 1000 / 11025; }
    int ContainsTime(int64_t ms) override { return ms >= 0; }
    int Open(const char16_t*) override
    {
        open = 1;
        failure = AUDIO_SOURCE_OK;
        encoding = AUDIO_SOURCE_PCM;
        channels = 1;
        sampleRate = 11025;
        inputFrameBytes = outputFrameBytes = inputSampleBytes = outputSampleBytes = 1;
        totalFrames = streamSamples = 100000;
        return 1;
    }
    void Close() override { open = 0; }
    int SetPosition(uint32_t frame) override
    {
        position = bufferStart = frame;
        buffered = 0;
        decoded.mclear();
        return 1;
    }

protected:
    int64_t Decode(uint32_t bytesWanted, MFileClass* out) override
    {
        if (calls++ > 0) return -1;
        const Bytes silence(bytesWanted, 0x80);
        return out->mwrite(silence.data(), bytesWanted) == bytesWanted ? bytesWanted : -1;
    }

private:
    int calls = 0;
};

}  // namespace

TEST_F(AudioSources, ASourceThatFailsPartWayIsBrokenDataNotAShortSound)
{
    FailingSource source;
    AudioClass sound;
    EXPECT_EQ(sound.LoadViaSource(&source, u"broken.avi"), AUDIO_LOAD_BAD_DATA);
}
