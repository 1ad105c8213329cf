// MP3 output of PCM sounds: LAME through FFmpeg's libmp3lame encoder. The
// frames are decoded again by Debian's ffmpeg and compared with the source.
#include <gtest/gtest.h>

#include <string>

#include "media/audio.h"
#include "media/mp3_encoder.h"
#include "sound_fixtures.h"
#include "tests/param_names.h"

namespace {

struct EncodeCase {
    const char* label;
    uint32_t rate, channels, bits;
    uint32_t kbits;  // the bit rate the sound is encoded at
    double snr;      // at least, dB, of the decoded sound against the source
};

// The SNR is of the whole waveform (every error counts: the coder's noise
// and any shift in time); each case measures about 26 dB (24 from 8-bit
// samples), and a shift by a single sample costs several dB.
const EncodeCase kEncodes[] = {
    {"stereo44100", 44100, 2, 16, 128, 22}, {"mono44100", 44100, 1, 16, 64, 22},
    {"stereo22050", 22050, 2, 16, 64, 22},  {"mono22050", 22050, 1, 16, 32, 22},
    {"mono11025", 11025, 1, 16, 16, 22},    {"stereo11025eightBit", 11025, 2, 8, 32, 20},
};

class Mp3Encoding : public ::testing::TestWithParam<EncodeCase> {
protected:
    TempDir dir;
};

// The two-tone signal as the sound's own samples (8 bits: the top byte).
Bytes SourcePcm(const EncodeCase& c, uint32_t frames)
{
    const Bytes pcm = TwoTonePcm(c.rate, frames, c.channels);
    if (c.bits == 16) return pcm;
    Bytes eight;
    for (size_t i = 0; i < pcm.size(); i += 2) eight.push_back(uint8_t((pcm[i + 1] ^ 0x80)));
    return eight;
}

// SNR in dB of decoded 16-bit samples (from frame `from` on) against the
// source samples, over frames [first, end).
double Snr(const Bytes& decoded, uint32_t from, const Bytes& source, uint32_t bits, uint32_t channels, uint32_t first,
           uint32_t end)
{
    double signal = 0, error = 0;
    for (uint32_t k = first; k < end; ++k)
        for (uint32_t c = 0; c < channels; ++c) {
            const size_t i = size_t(k) * channels + c;
            const double want = bits == 16 ? double(int16_t(uint16_t(source[2 * i] | source[2 * i + 1] << 8)))
                                           : (double(source[i]) - 128) * 256;
            const size_t j = (size_t(from) + k) * channels + c;
            const double got = double(int16_t(uint16_t(decoded[2 * j] | decoded[2 * j + 1] << 8)));
            signal += want * want;
            error += (got - want) * (got - want);
        }
    return error > 0 ? 10 * std::log10(signal / error) : 200;
}

}  // namespace

TEST_P(Mp3Encoding, DecodesToTheSourceAndCountsItsSamples)
{
    const EncodeCase& c = GetParam();
    const uint32_t frames = c.rate + 1234;
    EXPECT_EQ(Mp3BitRate(c.rate, c.channels), c.kbits);
    AudioClass sound;
    ASSERT_EQ(sound.SetFormat(AUDIO_ENCODING_RAW, c.rate, c.bits, c.channels), 0);
    const Bytes pcm = SourcePcm(c, frames);
    ASSERT_EQ(sound.Feed(pcm.data(), uint32_t(pcm.size()), -1), 1);
    ASSERT_EQ(sound.SetOutputEncoding(AUDIO_ENCODING_MP3), 1) << "libmp3lame through libavcodec";
    EXPECT_EQ(sound.outputEncoding, uint32_t(AUDIO_ENCODING_MP3));

    // The event sound: every frame, the source's sample count, the lead.
    AudioStreamState whole;
    sound.BeginStream(&whole, -1.0, 0);
    EXPECT_EQ(whole.outputBits, 16);
    const uint8_t* data = nullptr;
    uint32_t size = 0, samples = 0;
    int32_t seek = -1;
    ASSERT_EQ(sound.NextStreamBlock(&whole, &data, &size, &samples, &seek), 1);
    EXPECT_EQ(samples, frames);
    EXPECT_GT(seek, 0);
    EXPECT_EQ(seek, sound.LatencySeek());
    const Bytes mp3(data, data + size);
    uint32_t kept = 0;
    {
        // Every frame is an MPEG frame of the sound's rate at the bit rate.
        AudioClass reread;
        reread.SetFormat(AUDIO_ENCODING_MP3, c.rate, 16, c.channels);
        ASSERT_EQ(reread.Feed(mp3.data(), uint32_t(mp3.size()), -1), 1);
        ASSERT_EQ(reread.samples.size, mp3.size());  // nothing skipped as junk
        kept = uint32_t(reread.totalSamples);
        EXPECT_GE(kept, uint32_t(seek) + frames);
        static const uint32_t mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static const uint32_t mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        const uint32_t index = mp3[2] >> 4;
        ASSERT_LT(index, 15u);
        EXPECT_EQ((c.rate == 44100 ? mpeg1 : mpeg2)[index], c.kbits);
    }

    // Decoded by ffmpeg, the source's samples follow the lead.
    SaveFile(dir.file("out.mp3"), mp3);
    ASSERT_TRUE(RunTool("ffmpeg -y -f mp3 -i '" + dir.file("out.mp3") + "' -f s16le -c:a pcm_s16le '" +
                        dir.file("out.raw") + "'"));
    const Bytes decoded = LoadFile(dir.file("out.raw"));
    ASSERT_GE(decoded.size() / 2 / c.channels, size_t(seek) + frames);
    const uint32_t edge = c.rate / 50;
    const double snr = Snr(decoded, uint32_t(seek), pcm, c.bits, c.channels, edge, frames - edge);
    RecordProperty("snr_dB", std::to_string(snr));
    EXPECT_GE(snr, c.snr) << c.label;
    // One sample off in time is far worse.
    const double shifted = Snr(decoded, uint32_t(seek) + 1, pcm, c.bits, c.channels, edge, frames - edge);
    EXPECT_LT(shifted, snr - 3) << c.label;

    // The stream: the first block starts after the lead, and the blocks
    // together hold every encoded frame the sound's time reaches.
    AudioStreamState stream;
    sound.BeginStream(&stream, 1000.0 / 12, 1);
    uint32_t delivered = 0, blocks = 0;
    int32_t firstSeek = -1;
    while (sound.NextStreamBlock(&stream, &data, &size, &samples, &seek) == 1) {
        if (!blocks) firstSeek = seek;
        delivered += samples;
        ++blocks;
    }
    EXPECT_EQ(firstSeek, sound.LatencySeek());
    EXPECT_GE(delivered, uint32_t(sound.LatencySeek()) + frames);
    EXPECT_LE(delivered, kept);
}

INSTANTIATE_TEST_SUITE_P(Sounds, Mp3Encoding, ::testing::ValuesIn(kEncodes), LabelParamName());

TEST(Mp3Encoder, SoundsMp3CannotCarryAreRefused)
{
    // 5512 Hz has no MP3 rate; an empty sound has nothing to encode.
    EXPECT_EQ(Mp3BitRate(5512, 1), 0u);
    AudioClass slow;
    slow.SetFormat(AUDIO_ENCODING_RAW, 5512, 16, 1);
    const Bytes pcm = TwoTonePcm(5512, 5512, 1);
    ASSERT_EQ(slow.Feed(pcm.data(), uint32_t(pcm.size()), -1), 1);
    AudioClass out;
    EXPECT_EQ(EncodeMp3Sound(slow, &out), 0);
    EXPECT_TRUE(out.IsEmpty());
    slow.SetOutputEncoding(AUDIO_ENCODING_ADPCM);
    EXPECT_EQ(slow.SetOutputEncoding(AUDIO_ENCODING_MP3), 0);
    EXPECT_EQ(slow.outputEncoding, uint32_t(AUDIO_ENCODING_ADPCM));  // unchanged
    AudioClass empty;
    empty.SetFormat(AUDIO_ENCODING_RAW, 22050, 16, 1);
    EXPECT_EQ(empty.SetOutputEncoding(AUDIO_ENCODING_MP3), 0);
}
