// The sound character's output: which encodings it gives, and the blocks a
// stream or a whole sound is cut into.
#include <gtest/gtest.h>

#include <cstring>

#include "media/audio.h"
#include "media/flash_adpcm.h"
#include "sound_fixtures.h"

namespace {

struct Block {
    int result;
    Bytes data;
    uint32_t samples;
    int32_t seek;
};

Block Next(AudioClass& sound, AudioStreamState& state)
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    Block b{0, {}, 0, -7};
    b.result = sound.NextStreamBlock(&state, &data, &size, &b.samples, &b.seek);
    if (b.result > 0) b.data.assign(data, data + size);
    return b;
}

void FillPcm(AudioClass& sound, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t frames)
{
    sound.SetFormat(AUDIO_ENCODING_RAW, rate, bits, channels);
    const Bytes pcm = SignalPcm(frames, bits, channels);
    ASSERT_GE(sound.Feed(pcm.data(), uint32_t(pcm.size()), -1), 0);
}

}  // namespace

TEST(AudioOutput, EncodingsEachSourceCanGive)
{
    const uint32_t kRequests[] = {AUDIO_ENCODING_RAW,        AUDIO_ENCODING_ADPCM,  AUDIO_ENCODING_MP3,
                                  AUDIO_ENCODING_NELLYMOSER, AUDIO_ENCODING_SOURCE, AUDIO_ENCODING_FLASHLITE};
    const struct {
        uint32_t source;
        int accepted[6];  // for the requests above
    } matrix[] = {
        // MP3 from PCM needs samples to encode (mp3_encoder_test.cpp): these
        // sounds have none.
        {AUDIO_ENCODING_RAW, {1, 1, 0, 0, 1, 0}},
        {AUDIO_ENCODING_MP3, {0, 0, 1, 0, 1, 0}},
        {AUDIO_ENCODING_NELLYMOSER, {0, 0, 0, 1, 1, 0}},
        // A melody is written as it is: a request for PCM, ADPCM or MP3 used
        // to be taken and its bytes written as such data.
        {AUDIO_ENCODING_FLASHLITE, {0, 0, 0, 0, 1, 1}},
    };
    for (const auto& row : matrix)
        for (int i = 0; i < 6; ++i) {
            AudioClass sound;
            sound.SetFormat(row.source, 22050, 16, 1);
            sound.SetOutputEncoding(AUDIO_ENCODING_SOURCE);
            EXPECT_EQ(sound.SetOutputEncoding(kRequests[i]), row.accepted[i]) << row.source << " " << i;
            const uint32_t expected =
                row.accepted[i] ? (kRequests[i] == AUDIO_ENCODING_SOURCE ? row.source : kRequests[i]) : row.source;
            EXPECT_EQ(sound.outputEncoding, expected) << row.source << " " << i;
        }
}

TEST(AudioOutput, PcmBlocksOfAFrameEachAndSilenceAfterTheEnd)
{
    // 22050 Hz at 12 frames per second: floor(83.333 x 22.05) = 1837 samples
    // a block; the last is padded with silence, 0x80 for 8-bit, 0 for 16-bit.
    for (uint32_t bits : {8u, 16u}) {
        AudioClass sound;
        FillPcm(sound, 22050, bits, 2, 4000);
        sound.SetOutputEncoding(AUDIO_ENCODING_RAW);
        AudioStreamState state;
        sound.BeginStream(&state, 1000.0 / 12, 1);
        EXPECT_EQ(state.samplesPerBlock, 1837u);
        EXPECT_EQ(state.outputBits, int32_t(bits));
        const Bytes pcm = SignalPcm(4000, bits, 2);
        const uint32_t frameBytes = bits / 4;
        const Block first = Next(sound, state);
        ASSERT_EQ(first.result, 1);
        EXPECT_EQ(first.samples, 1837u);
        EXPECT_EQ(first.data, Bytes(pcm.begin(), pcm.begin() + 1837 * frameBytes));
        ASSERT_EQ(Next(sound, state).result, 1);
        const Block last = Next(sound, state);
        ASSERT_EQ(last.result, 1);
        EXPECT_EQ(last.samples, 1837u);
        ASSERT_EQ(last.data.size(), 1837u * frameBytes);
        const uint32_t real = 4000 - 2 * 1837;
        EXPECT_EQ(Bytes(last.data.begin(), last.data.begin() + real * frameBytes),
                  Bytes(pcm.begin() + 2 * 1837 * frameBytes, pcm.end()));
        EXPECT_EQ(Bytes(last.data.begin() + real * frameBytes, last.data.end()),
                  Bytes((1837 - real) * frameBytes, bits == 8 ? 0x80 : 0x00));
        EXPECT_EQ(Next(sound, state).result, 0);
        EXPECT_EQ(Next(sound, state).result, 0);
    }
}

TEST(AudioOutput, SamplesPerBlock)
{
    const struct {
        uint32_t rate;
        double fps;
        uint32_t perBlock;
    } cases[] = {{44100, 12, 3675}, {22050, 12, 1837}, {11025, 30, 367},    {5512, 24, 229},
                 {44100, 25, 1764}, {5512, 20000, 1},  {44100, 0.1, 441000}};
    for (const auto& c : cases) {
        AudioClass sound;
        FillPcm(sound, c.rate, 16, 1, 10);
        AudioStreamState state;
        sound.BeginStream(&state, 1000.0 / c.fps, 1);
        EXPECT_EQ(state.samplesPerBlock, c.perBlock) << c.rate << " at " << c.fps;
    }
    // A rate so high that a block would hold less than a sample: 1 sample.
    AudioClass sound;
    FillPcm(sound, 5512, 8, 1, 3);
    sound.SetOutputEncoding(AUDIO_ENCODING_RAW);
    AudioStreamState state;
    sound.BeginStream(&state, 0.01, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Next(sound, state).samples, 1u);
    EXPECT_EQ(Next(sound, state).result, 0);
}

TEST(AudioOutput, TheWholeSoundAtOnceIsNeverPadded)
{
    AudioClass sound;
    FillPcm(sound, 11025, 16, 1, 1000);
    sound.SetOutputEncoding(AUDIO_ENCODING_RAW);
    AudioStreamState state;
    sound.BeginStream(&state, -1, 1);
    EXPECT_EQ(state.samplesPerBlock, kAudioWholeSound);
    const Block whole = Next(sound, state);
    EXPECT_EQ(whole.samples, 1000u);
    EXPECT_EQ(whole.data, SignalPcm(1000, 16, 1));
    EXPECT_EQ(Next(sound, state).result, 0);

    AudioClass empty;
    empty.SetFormat(AUDIO_ENCODING_RAW, 11025, 16, 1);
    empty.SetOutputEncoding(AUDIO_ENCODING_RAW);
    empty.BeginStream(&state, -1, 0);
    EXPECT_EQ(Next(empty, state).result, 0);
}

TEST(AudioOutput, AdpcmBlocksAreCompleteStreams)
{
    AudioClass sound;
    FillPcm(sound, 22050, 8, 1, 5000);
    sound.SetOutputEncoding(AUDIO_ENCODING_ADPCM);
    sound.adpcmBits = 3;
    AudioStreamState whole;
    sound.BeginStream(&whole, -1, 0);
    EXPECT_EQ(whole.outputBits, 16);
    const Block all = Next(sound, whole);
    EXPECT_EQ(all.samples, 5000u);
    // One stream of 5000 frames: two packets.
    EXPECT_EQ(all.data.size(), FlashAdpcmBytes(5000, 1, 3));
    const Bytes pcm = SignalPcm(5000, 8, 1);
    MFileClass expected;
    ASSERT_EQ(EncodeFlashAdpcm(pcm.data(), 5000, 0, 8, 1, 3, &expected), 1);
    EXPECT_EQ(all.data, Bytes(expected.mgetstartpointer(), expected.mgetstartpointer() + expected.size));

    // Per frame: each block starts over with its own code size and header;
    // the last one holds the padding.
    AudioStreamState stream;
    sound.BeginStream(&stream, 1000.0 / 12, 1);
    uint32_t blocks = 0;
    for (Block b = Next(sound, stream); b.result == 1; b = Next(sound, stream), ++blocks) {
        EXPECT_EQ(b.samples, 1837u);
        EXPECT_EQ(b.data.size(), FlashAdpcmBytes(1837, 1, 3));
        EXPECT_EQ(b.data[0] >> 6, 1);  // code size 3 - 2
        // Then the top bits of the first sample, (x - 128) * 256.
        EXPECT_EQ(b.data[0] & 0x3f, (pcm[blocks * 1837] ^ 0x80) >> 2);
    }
    EXPECT_EQ(blocks, 3u);

    sound.SetOutputEncoding(AUDIO_ENCODING_RAW);
    sound.outputEncoding = AUDIO_ENCODING_MP3;  // as if a caller had stored what the sound cannot give
    AudioStreamState bad;
    sound.BeginStream(&bad, 100, 1);
    EXPECT_EQ(Next(sound, bad).result, -1);
}

TEST(AudioOutput, Mp3StreamBlocksCarryWholeFramesAndTheirSeek)
{
    // 44100 Hz at 12 frames per second: 3675 samples a frame, so blocks of
    // 3 or 4 frames of 1152; the seek tells how far into the last frame
    // delivered before the block's time lies.
    AudioClass sound;
    sound.SetFormat(AUDIO_ENCODING_MP3, 44100, 16, 2);
    const Bytes frames = Mp3Frames(20);
    ASSERT_EQ(sound.Feed(frames.data(), uint32_t(frames.size()), -1), 1);
    sound.SetOutputEncoding(AUDIO_ENCODING_SOURCE);
    AudioStreamState state;
    sound.BeginStream(&state, 1000.0 / 12, 1);
    EXPECT_EQ(state.outputBits, 16);
    const uint32_t length = Mp3Length(Mp3Spec());
    const struct {
        uint32_t frames;
        int32_t seek;
    } expected[] = {{4, 0}, {3, 219}, {3, 438}, {3, 657}, {3, 876}, {4, 1095}};
    uint32_t offset = 0;
    for (const auto& e : expected) {
        const Block b = Next(sound, state);
        ASSERT_EQ(b.result, 1);
        EXPECT_EQ(b.samples, e.frames * 1152);
        EXPECT_EQ(b.seek, e.seek);
        EXPECT_EQ(b.data, Bytes(frames.begin() + offset, frames.begin() + offset + e.frames * length));
        offset += e.frames * length;
    }
    EXPECT_EQ(offset, 20 * length);
    EXPECT_EQ(Next(sound, state).result, 0);

    AudioStreamState whole;
    sound.BeginStream(&whole, -1, 0);
    const Block all = Next(sound, whole);
    EXPECT_EQ(all.samples, 20u * 1152);
    EXPECT_EQ(all.seek, 0);
    EXPECT_EQ(all.data, frames);
}
