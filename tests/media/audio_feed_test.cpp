// The sound character's format, feed and resampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "media/audio.h"
#include "sound_fixtures.h"

namespace {

// Copies the stored sample bytes, from the buffer's start pointer for its size, so tests compare
// content rather than pointers.
Bytes Stored(const AudioClass& sound)
{
    const uint8_t* at = sound.samples.mgetstartpointer();
    return Bytes(at, at + sound.samples.size);
}

}  // namespace

TEST(AudioFormat, StandardRatesStayOthersAreReplaced)
{
    // Each rate pairs with SetFormat's result: 0 keeps the rate, anything else is the rate used
    // instead. The table shows rates going up to the next standard one and stopping at 44100, e.g.
    // 22049 becomes 22050, 22051 and 48000 become 44100, 1 becomes 5512.
    const struct {
        uint32_t rate;
        int result;
    } cases[] = {{5512, 0},      {11025, 0},     {22050, 0},    {44100, 0},    {48000, 44100}, {22051, 44100},
                 {22049, 22050}, {11026, 22050}, {8000, 11025}, {5513, 11025}, {5511, 5512},   {1, 5512}};
    for (const auto& c : cases) {
        AudioClass sound;
        EXPECT_EQ(sound.SetFormat(AUDIO_ENCODING_RAW, c.rate, 16, 2), c.result) << c.rate;
        EXPECT_EQ(sound.sampleRate, c.result ? uint32_t(c.result) : c.rate);
    }
    AudioClass sound;
    ASSERT_EQ(sound.SetFormat(AUDIO_ENCODING_RAW, 22050, 8, 1), 0);
    // 24 bits, three channels and zero channels are each refused with -1.
    EXPECT_EQ(sound.SetFormat(AUDIO_ENCODING_RAW, 44100, 24, 1), -1);
    EXPECT_EQ(sound.SetFormat(AUDIO_ENCODING_RAW, 44100, 16, 3), -1);
    EXPECT_EQ(sound.SetFormat(AUDIO_ENCODING_RAW, 44100, 16, 0), -1);
    EXPECT_EQ(sound.sampleRate, 22050u);  // refused formats change nothing
    EXPECT_EQ(sound.sampleBits, 8u);
}

TEST(AudioFeed, PcmInOddPiecesKeepsWholeFramesAndTheHalfFrameWaits)
{
    AudioClass sound;
    sound.SetFormat(AUDIO_ENCODING_RAW, 22050, 16, 2);
    // Each 16-bit stereo frame takes 4 bytes.
    const Bytes pcm = SignalPcm(100, 16, 2);  // 400 bytes
    size_t at = 0;
    // The pieces add up to 399 bytes, one short of the signal, and their odd sizes split frames
    // mid-sample.
    for (size_t piece : {3u, 1u, 7u, 200u, 5u, 183u}) {
        ASSERT_GE(sound.Feed(pcm.data() + at, uint32_t(piece), -1), 0);
        at += piece;
    }
    ASSERT_EQ(at, 399u);
    EXPECT_EQ(sound.FrameCount(), 1u);  // PCM is one growing entry
    // 396 bytes divided by 4 bytes a frame gives 99 whole frames.
    EXPECT_EQ(sound.totalSamples, 99);
    EXPECT_EQ(Stored(sound), Bytes(pcm.begin(), pcm.begin() + 396));
    EXPECT_EQ(sound.work.size, 3u);  // three bytes of the last frame
    // The last byte completes the three bytes being held, so a whole frame is stored and Feed
    // returns 1.
    EXPECT_EQ(sound.Feed(pcm.data() + 399, 1, -1), 1);
    EXPECT_EQ(Stored(sound), pcm);
    EXPECT_EQ(sound.FrameAt(0).samples, 100u);
    // Duration is in whole milliseconds: 100 * 1000 / 22050 = 4.
    EXPECT_EQ(sound.FrameAt(0).duration, 100u * 1000 / 22050);
    EXPECT_EQ(sound.Feed(pcm.data(), 3, -1), 0);  // no whole frame yet
}

TEST(AudioFeed, ResampledPiecesCarryTheirFractionSoA48kHzSoundStaysInTime)
{
    // Pieces of 8 KB used to be cut to whole milliseconds each: 2048 frames
    // of 48 kHz became 42 ms, 1852 frames instead of 1881.6, and the sound
    // played 1.6 % fast. (How well the filter keeps the signal:
    // audio_resampling_test.cpp.)
    const uint32_t frames = 48000 * 3 + 17;
    const Bytes pcm = SignalPcm(frames, 16, 2);
    // The reference: the whole signal resampled in one Feed.
    AudioClass whole;
    ASSERT_EQ(whole.SetFormat(AUDIO_ENCODING_RAW, 48000, 16, 2), 44100);
    ASSERT_GT(whole.Feed(pcm.data(), uint32_t(pcm.size()), 48000), 0);
    ASSERT_EQ(whole.FinishFeed(), 1);
    // 8192 bytes are 2048 frames, 4 bytes one frame, 1000 bytes 250 frames.
    for (uint32_t piece : {8192u, 4u, 1000u}) {
        AudioClass sound;
        ASSERT_EQ(sound.SetFormat(AUDIO_ENCODING_RAW, 48000, 16, 2), 44100);
        for (size_t at = 0; at < pcm.size(); at += piece) {
            // The last piece takes only what is left of the signal.
            const uint32_t n = uint32_t(std::min<size_t>(piece, pcm.size() - at));
            ASSERT_GE(sound.Feed(pcm.data() + at, n, 48000), 0);
        }
        ASSERT_EQ(sound.FinishFeed(), 1);
        // Every target frame of the sound's time, and no more.
        EXPECT_EQ(uint64_t(sound.totalSamples), (uint64_t(frames) * 44100 + 47999) / 48000) << piece;
        // 132316 * 1000 / 44100 = 3000.36, cut to 3000 ms.
        EXPECT_EQ(sound.totalDuration, 3000u);
        // Across piece boundaries the frames are those of the whole sound.
        EXPECT_EQ(Stored(sound), Stored(whole)) << piece;
        EXPECT_EQ(sound.FinishFeed(), 1);  // once finished, nothing more comes
        EXPECT_EQ(Stored(sound), Stored(whole));
    }
}

TEST(AudioFeed, ResampledEightBitSoundsStayEightBit)
{
    // 8-bit samples are unsigned: silence (128) stays silence through the
    // filter, and so does the length.
    AudioClass sound;
    // 8000 Hz is not a standard rate, so it becomes 11025.
    ASSERT_EQ(sound.SetFormat(AUDIO_ENCODING_RAW, 8000, 8, 1), 11025);
    const Bytes silence(8000, 0x80);
    // One second of mono 8-bit audio, with the last argument giving 8000 as the source rate.
    ASSERT_EQ(sound.Feed(silence.data(), uint32_t(silence.size()), 8000), 1);
    ASSERT_EQ(sound.FinishFeed(), 1);
    // One second at 11025 Hz is 11025 frames.
    ASSERT_EQ(sound.totalSamples, 11025);
    EXPECT_EQ(Stored(sound), Bytes(11025, 0x80));
}

TEST(AudioFeed, ResampleNearestOfOneBlock)
{
    const Bytes source = {10, 20, 30, 40};
    MFileClass out;
    // Four one-byte frames stretched to six by nearest pick repeat the first and third values.
    ASSERT_EQ(ResampleNearest(source.data(), 4, &out, 6, 1), 1);
    EXPECT_EQ(Bytes(out.mgetstartpointer(), out.mgetstartpointer() + out.size), (Bytes{10, 10, 20, 30, 30, 40}));
    // Empties the output so the second result is not added after the first.
    out.mclear();
    // Shrinking to two frames keeps source frames 0 and 2.
    ASSERT_EQ(ResampleNearest(source.data(), 4, &out, 2, 1), 1);
    EXPECT_EQ(Bytes(out.mgetstartpointer(), out.mgetstartpointer() + out.size), (Bytes{10, 30}));
}

TEST(AudioFeed, NellymoserBlocksAndADeviceSound)
{
    AudioClass nelly;
    nelly.SetFormat(AUDIO_ENCODING_NELLYMOSER, 22050, 16, 1);
    // Three 64-byte blocks and 10 spare bytes.
    Bytes data(64 * 3 + 10, 0x5a);
    // Of the first 100 bytes, one block is stored and 36 are held for the next Feed.
    EXPECT_EQ(nelly.Feed(data.data(), 100, -1), 1);
    EXPECT_EQ(nelly.Feed(data.data() + 100, uint32_t(data.size() - 100), -1), 1);
    EXPECT_EQ(nelly.FrameCount(), 3u);
    // 768 samples is 256 for each of the three blocks.
    EXPECT_EQ(nelly.totalSamples, 768);
    EXPECT_EQ(nelly.work.size, 10u);
    // The third block starts after two 64-byte blocks.
    EXPECT_EQ(nelly.FrameAt(2).offset, 128u);

    AudioClass melody;
    melody.SetFormat(AUDIO_ENCODING_FLASHLITE, 5512, 8, 1);
    // ReserveFeed hands out room to fill in place, and FeedPending commits the bytes written
    // there.
    uint8_t* at = melody.ReserveFeed(5);
    ASSERT_NE(at, nullptr);
    std::memcpy(at, "MThd\x00", 5);
    EXPECT_EQ(melody.FeedPending(5), 1);
    EXPECT_EQ(melody.FrameCount(), 1u);
    EXPECT_EQ(melody.FrameAt(0).size, 5u);
    EXPECT_EQ(melody.FrameAt(0).samples, 0u);
    EXPECT_EQ(melody.work.size, 0u);
}

TEST(AudioFeed, CompressedDurationsAddUpFromTheTotal)
{
    // 1152 samples at 44100 Hz are 26.12 ms: summed frame by frame as whole
    // milliseconds, a five-minute sound came out 1.4 s short, and its
    // stream lost its end.
    AudioClass sound;
    sound.SetFormat(AUDIO_ENCODING_MP3, 44100, 16, 2);
    // 100 frames of 1152 samples each are 115200 samples.
    const Bytes frames = Mp3Frames(100);
    ASSERT_EQ(sound.Feed(frames.data(), uint32_t(frames.size()), -1), 1);
    EXPECT_EQ(sound.FrameCount(), 100u);
    // 1152 * 1000 / 44100 = 26.12, cut to 26 ms for each frame.
    EXPECT_EQ(sound.FrameAt(0).duration, 26u);
    // From the total, 115200 * 1000 / 44100 gives 2612 ms, while 100 frames of 26 ms would give
    // only 2600.
    EXPECT_EQ(sound.totalDuration, 115200u * 1000 / 44100);
}

TEST(AudioKey, SoundsAreKeyedByTheirExactName)
{
    ObjectKey a, b, c;
    // a and c come from the same name, and b differs only in letter case.
    AudioClass::MakeKey(&a, u"/media/Click.wav");
    AudioClass::MakeKey(&b, u"/media/click.wav");
    AudioClass::MakeKey(&c, u"/media/Click.wav");
    EXPECT_EQ(a.tag, uint32_t(OBJECT_AUDIO));
    EXPECT_NE(a.checksum, b.checksum);  // two files on a case-sensitive system
    EXPECT_EQ(a.checksum, c.checksum);
    EXPECT_EQ(a.count, c.count);

    AudioClass sound;
    // ComputeKey returns 0 while no source name is set.
    EXPECT_EQ(sound.ComputeKey(), 0);  // no name: not shared
    ASSERT_EQ(sound.SetSourceName(u"/media/Click.wav"), 1);
    EXPECT_EQ(sound.ComputeKey(), 1);
    EXPECT_EQ(sound.key.checksum, a.checksum);
    EXPECT_TRUE(sound.SameSource(u"/media/Click.wav"));
    EXPECT_FALSE(sound.SameSource(u"/media/click.wav"));
    // A name 40 characters over kAudioSourceNameChars is refused with 0.
    std::u16string longName(kAudioSourceNameChars + 40, u'a');
    EXPECT_EQ(sound.SetSourceName(longName.c_str()), 0);
}

TEST(AudioDump, FormatFramesAndTheirFirstBytes)
{
    AudioClass sound;
    ASSERT_EQ(sound.SetSourceName(u"/m/a.wav"), 1);
    sound.SetFormat(AUDIO_ENCODING_RAW, 11025, 8, 1);
    const Bytes pcm = {1, 2, 0xab};
    sound.Feed(pcm.data(), 3, -1);
    // Dump writes to a temporary file, which is rewound and read back as text.
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    sound.Dump(out, 0);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
    std::fclose(out);
    // Three 8-bit samples at 11025 Hz last 3 * 1000 / 11025 ms, which is 0 in whole milliseconds.
    EXPECT_EQ(text,
              "Format='AUDIO_ENCODING_RAW'(0) SourceName='/m/a.wav'\n"
              "NumChannels=1, SampleRate=11025, SampleBits=8\n"
              "TotalSamples=3, TotalDuration=0 ms\n"
              "Audio Frames:\n"
              "Frame 0: numSamples=3 duration=0 ms\n"
              "binSize=3 - bin:\n"
              "01 02 ab \n"
              "\n");
}
