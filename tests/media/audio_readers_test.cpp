// The sound file readers (WAV, MP3, Flash video, melodies) and the choice
// between them.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/file_stream.h"
#include "media/audio.h"
#include "sound_fixtures.h"

namespace {

class AudioReaders : public ::testing::Test {
protected:
    // Loads bytes saved under the name through LoadFile.
    int Load(AudioClass& sound, const std::string& name, const Bytes& bytes)
    {
        SaveFile(dir.file(name), bytes);
        return sound.LoadFile(dir.wide(name).c_str());
    }
    // One reader on the bytes.
    template <class Reader>
    int Read(AudioClass& sound, const Bytes& bytes, Reader reader)
    {
        SaveFile(dir.file("input"), bytes);
        FILE* file = llFileOpenW(dir.wide("input").c_str(), u"rb");
        if (!file) return 99;
        const int result = (sound.*reader)(file);
        llFileClose(file);
        return result;
    }
    static Bytes Stored(const AudioClass& sound)
    {
        const uint8_t* at = sound.samples.mgetstartpointer();
        return Bytes(at, at + sound.samples.size);
    }
    TempDir dir;
};

}  // namespace

TEST_F(AudioReaders, WavPcmFromPythonsWaveModule)
{
    const struct {
        uint32_t bits, channels;
    } cases[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}};
    for (const auto& c : cases) {
        const std::string name = "s" + std::to_string(c.bits) + "_" + std::to_string(c.channels) + ".wav";
        ASSERT_TRUE(PythonWav(dir.file(name), 22050, c.bits, c.channels, 5000));
        AudioClass sound;
        ASSERT_EQ(sound.LoadFile(dir.wide(name).c_str()), AUDIO_LOAD_OK) << name;
        EXPECT_EQ(sound.sourceEncoding, uint32_t(AUDIO_ENCODING_RAW));
        EXPECT_EQ(sound.sampleRate, 22050u);
        EXPECT_EQ(sound.sampleBits, c.bits);
        EXPECT_EQ(sound.channels, c.channels);
        EXPECT_EQ(sound.totalSamples, 5000);
        EXPECT_EQ(Stored(sound), SignalPcm(5000, c.bits, c.channels)) << name;
    }
}

TEST_F(AudioReaders, WavAtOtherRatesIsResampledToAStandardRate)
{
    ASSERT_TRUE(PythonWav(dir.file("48k.wav"), 48000, 16, 1, 48000 * 2));
    AudioClass sound;
    ASSERT_EQ(sound.LoadFile(dir.wide("48k.wav").c_str()), AUDIO_LOAD_OK);
    EXPECT_EQ(sound.sampleRate, 44100u);
    EXPECT_EQ(sound.totalSamples, 88200);
    EXPECT_EQ(sound.totalDuration, 2000u);

    AudioClass low;
    ASSERT_EQ(Load(low, "8k.wav", WavFile(8000, 8, 1, SignalPcm(800, 8, 1))), AUDIO_LOAD_OK);
    EXPECT_EQ(low.sampleRate, 11025u);
    EXPECT_EQ(low.totalSamples, 1103);  // 1102.5: the last source frame has its share
}

TEST_F(AudioReaders, WavChunkWalk)
{
    const Bytes pcm = SignalPcm(9, 8, 1);  // an odd data size: a pad byte follows
    Bytes file = WavFile(11025, 8, 1, pcm);
    // A chunk of its own after the data, and an odd-sized one before it.
    Bytes list;
    PutText(list, "LIST");
    Put32(list, 3);
    list.insert(list.end(), {1, 2, 3, 0});
    file.insert(file.begin() + 36, list.begin(), list.end());
    Bytes tail;
    PutText(tail, "junk");
    Put32(tail, 2);
    tail.insert(tail.end(), {9, 9});
    Append(file, tail);
    const uint32_t riff = uint32_t(file.size() - 8);
    std::memcpy(&file[4], &riff, 4);
    AudioClass sound;
    ASSERT_EQ(Read(sound, file, &AudioClass::LoadWav), AUDIO_LOAD_OK);
    EXPECT_EQ(Stored(sound), pcm);

    AudioClass empty;
    Bytes header = WavFile(11025, 8, 1, {});
    header[4] = 4;  // a RIFF size without room for any chunk
    header[5] = header[6] = header[7] = 0;
    EXPECT_EQ(Read(empty, header, &AudioClass::LoadWav), AUDIO_LOAD_OK);
    EXPECT_EQ(empty.totalSamples, 0);
}

TEST_F(AudioReaders, DamagedWavFilesAreBadDataAndNeverLoop)
{
    const Bytes good = WavFile(22050, 16, 1, SignalPcm(100, 16, 1));
    // Samples before their format.
    Bytes dataFirst;
    dataFirst.insert(dataFirst.end(), good.begin(), good.begin() + 12);
    dataFirst.insert(dataFirst.end(), good.begin() + 36, good.end());
    dataFirst.insert(dataFirst.end(), good.begin() + 12, good.begin() + 36);
    // A chunk claiming nearly 4 GiB: the walk used to wrap around in 32 bits
    // and come back to the start.
    Bytes huge = good;
    const uint32_t big = 0xfffffff4u;
    std::memcpy(&huge[16], &big, 4);
    const uint32_t riffMax = 0xffffffffu;
    std::memcpy(&huge[4], &riffMax, 4);
    // The data chunk runs past the end of the file.
    Bytes truncated(good.begin(), good.end() - 50);
    // A format chunk too short for its fields.
    Bytes shortFormat = good;
    shortFormat[16] = 8;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"data before fmt", dataFirst},
                 {"huge chunk", huge},
                 {"truncated", truncated},
                 {"short fmt", shortFormat}};
    for (const auto& c : cases) {
        AudioClass sound;
        EXPECT_EQ(Read(sound, c.bytes, &AudioClass::LoadWav), AUDIO_LOAD_BAD_DATA) << c.name;
        AudioClass whole;
        EXPECT_EQ(Load(whole, "bad.wav", c.bytes), AUDIO_LOAD_BAD_DATA) << c.name;
        EXPECT_EQ(whole.totalSamples, 0) << c.name;  // a failed load leaves nothing
        EXPECT_EQ(whole.sourceName[0], 0) << c.name;
    }
}

TEST_F(AudioReaders, WavFormsThisReaderDoesNotTake)
{
    const struct {
        uint32_t tag, bits, channels;
    } cases[] = {{7, 8, 1}, {1, 24, 2}, {1, 16, 6}, {1, 12, 1}};
    for (const auto& c : cases) {
        AudioClass sound;
        const Bytes file = WavFile(22050, c.bits, c.channels, Bytes(c.channels * c.bits / 8 * 4, 0), c.tag);
        EXPECT_EQ(Read(sound, file, &AudioClass::LoadWav), AUDIO_LOAD_UNSUPPORTED) << c.tag << " " << c.bits;
    }
}

TEST_F(AudioReaders, Mp3Frames)
{
    Mp3Spec stereo;
    Mp3Spec mono22;
    mono22.version = 2;
    mono22.mono = 1;
    Mp3Spec low;
    low.version = 0;  // MPEG-2.5, 11025 Hz
    low.bitIndex = 1;
    const struct {
        const char* name;
        Mp3Spec spec;
        uint32_t rate, channels, samples;
    } cases[] = {{"44.1 kHz stereo", stereo, 44100, 2, 1152},
                 {"22.05 kHz mono", mono22, 22050, 1, 576},
                 {"11.025 kHz", low, 11025, 2, 576}};
    for (const auto& c : cases) {
        AudioClass sound;
        const Bytes frames = Mp3Frames(5, c.spec);
        ASSERT_EQ(Load(sound, "a.mp3", frames), AUDIO_LOAD_OK) << c.name;
        EXPECT_EQ(sound.sourceEncoding, uint32_t(AUDIO_ENCODING_MP3));
        EXPECT_EQ(sound.sampleRate, c.rate) << c.name;
        EXPECT_EQ(sound.channels, c.channels) << c.name;
        EXPECT_EQ(sound.sampleBits, 16u);
        ASSERT_EQ(sound.FrameCount(), 5u) << c.name;
        EXPECT_EQ(sound.FrameAt(4).samples, c.samples);
        EXPECT_EQ(sound.FrameAt(4).offset, 4 * Mp3Length(c.spec));
        EXPECT_EQ(Stored(sound), frames);
    }
}

TEST_F(AudioReaders, Mp3AfterAnId3TagAndJunk)
{
    // A 1 KB ID3v2 tag, then a false header (FF FB not followed by a frame)
    // in leading junk, then the frames.
    Bytes file = Id3Tag(1014);
    file.insert(file.end(), {0x11, 0xff, 0xfb, 0x90, 0x00, 0x22, 0x33});
    const Bytes frames = Mp3Frames(3);
    Append(file, frames);
    AudioClass sound;
    ASSERT_EQ(Load(sound, "tagged.mp3", file), AUDIO_LOAD_OK);
    EXPECT_EQ(sound.FrameCount(), 3u);
    EXPECT_EQ(Stored(sound), frames);

    AudioClass single;
    ASSERT_EQ(Load(single, "one.mp3", Mp3Frame()), AUDIO_LOAD_OK);
    EXPECT_EQ(single.FrameCount(), 1u);
    EXPECT_EQ(single.totalSamples, 1152);
}

TEST_F(AudioReaders, JunkBetweenMp3FramesIsSkippedNotTheRestOfTheFile)
{
    // Junk between frames used to throw away the bytes buffered with it,
    // and every later piece then started inside a frame and was thrown
    // away too.
    Bytes file = Mp3Frames(2);
    Bytes junk(3000, 0x41);
    junk[100] = 0xff;  // a sync pattern inside the junk
    junk[101] = 0xfb;
    junk[102] = 0xf0;  // not a bit rate
    Append(file, junk);
    Append(file, Id3Tag(20));  // a tag between frames
    Append(file, Mp3Frames(40));
    Append(file, Bytes{'T', 'A', 'G', 0, 0, 0, 0, 0});  // a trailing ID3v1 piece
    AudioClass sound;
    ASSERT_EQ(Load(sound, "junk.mp3", file), AUDIO_LOAD_OK);
    EXPECT_EQ(sound.FrameCount(), 42u);
    EXPECT_EQ(Stored(sound), Mp3Frames(42));
}

TEST_F(AudioReaders, Mp3InformationFramesAreLeftOutAndTheirDelayAndPaddingKept)
{
    // 20 frames of 1152 (or 576) samples after the information frame; the
    // sound plays from the encoder's delay plus the decoder's 529 samples
    // to the padding less those 529.
    Mp3Spec stereo;
    stereo.bitIndex = 14;  // 320 kbit/s: the longest extension fits a frame of any form
    Mp3Spec mono22;
    mono22.version = 2;
    mono22.mono = 1;
    mono22.bitIndex = 14;
    const uint32_t all = 1 | 2 | 4 | 8;
    const struct {
        const char* name;
        Mp3Spec spec;
        Bytes first;
        uint32_t lead, trail;
        uint32_t frames;      // kept
        uint32_t count = 20;  // after the first
    } cases[] = {
        {"LAME Info, every field", stereo, Mp3InfoFrame(stereo, "Info", all, "LAME3.100", 576, 1500), 1105, 971, 20},
        {"Xing, no field", stereo, Mp3InfoFrame(stereo, "Xing", 0, "LAME3.99r", 1105, 2000), 1634, 1471, 20},
        {"FFmpeg's tag", mono22, Mp3InfoFrame(mono22, "Info", 1 | 2 | 4, "Lavc59.37", 576, 700), 1105, 171, 20},
        {"with a checksum", stereo, Mp3InfoFrame(stereo, "Info", all, "LAME3.100", 576, 300, true), 1105, 0, 20},
        {"padding below the decoder's delay", stereo, Mp3InfoFrame(stereo, "Info", all, "LAME3.100", 576, 100), 1105, 0,
         20},
        // Without the extension the frame is left out and nothing more known.
        {"no extension", stereo, Mp3InfoFrame(stereo, "Xing", all, nullptr, 0, 0), 0, 0, 20},
        {"another vendor", stereo, Mp3InfoFrame(stereo, "Info", all, "GOGO", 576, 1500), 0, 0, 20},
        // A tag that claims more than the frames hold is not believed.
        {"a delay past the sound", mono22, Mp3InfoFrame(mono22, "Info", 0, "LAME3.100", 4095, 4095), 0, 0, 10, 10},
        // A plain first frame stays.
        {"no information frame", stereo, Mp3Frame(stereo), 0, 0, 21},
    };
    for (const auto& c : cases) {
        Bytes file = Id3Tag(30);
        Append(file, c.first);
        const Bytes frames = Mp3Frames(int(c.count), c.spec);
        Append(file, frames);
        AudioClass sound;
        ASSERT_EQ(Load(sound, "gapless.mp3", file), AUDIO_LOAD_OK) << c.name;
        ASSERT_EQ(sound.FrameCount(), c.frames) << c.name;
        if (c.frames == c.count) {
            EXPECT_EQ(Stored(sound), frames) << c.name;
        }
        EXPECT_EQ(sound.leadSamples, c.lead) << c.name;
        EXPECT_EQ(sound.trailSamples, c.trail) << c.name;
        const uint32_t perFrame = c.spec.version == 3 ? 1152 : 576;
        EXPECT_EQ(sound.PlayedSamples(), c.frames * perFrame - c.lead - c.trail) << c.name;
    }
}

TEST_F(AudioReaders, Mp3FromLameKeepsItsExactLength)
{
    // Half a second at 11,025 Hz made by ffmpeg with LAME: 13 frames of 576
    // samples with the information frame. Played whole they were 7,488
    // samples, 2,000 more than the sound, which started late.
    ASSERT_TRUE(
        RunTool("ffmpeg -y -f lavfi -i sine=frequency=440:sample_rate=11025:duration=0.5 -c:a libmp3lame "
                "-b:a 32k '" +
                dir.file("half.mp3") + "'"));
    // ffmpeg itself decodes it to the sound's own samples.
    ASSERT_TRUE(
        RunTool("ffmpeg -y -i '" + dir.file("half.mp3") + "' -f s16le -c:a pcm_s16le '" + dir.file("half.raw") + "'"));
    const uint32_t exact = uint32_t(LoadFile(dir.file("half.raw")).size() / 2);
    ASSERT_NEAR(exact, 5512, 1);
    AudioClass sound;
    ASSERT_EQ(sound.LoadFile(dir.wide("half.mp3").c_str()), AUDIO_LOAD_OK);
    EXPECT_EQ(sound.sampleRate, 11025u);
    EXPECT_EQ(sound.FrameCount(), 12u);         // the information frame left out
    EXPECT_EQ(sound.leadSamples, 576u + 529u);  // LAME's delay and the decoder's
    EXPECT_EQ(sound.PlayedSamples(), exact);
    EXPECT_LE(sound.PlayedSamples(), 7193u);
    EXPECT_EQ(sound.PlayedDuration(), exact * 1000 / 11025);

    // As an event sound: that sample count, and the lead as its seek.
    ASSERT_EQ(sound.SetOutputEncoding(AUDIO_ENCODING_SOURCE), 1);
    AudioStreamState whole;
    sound.BeginStream(&whole, -1.0, 0);
    const uint8_t* data = nullptr;
    uint32_t size = 0, samples = 0;
    int32_t seek = 0;
    ASSERT_EQ(sound.NextStreamBlock(&whole, &data, &size, &samples, &seek), 1);
    EXPECT_EQ(samples, exact);
    EXPECT_EQ(seek, 1105);
    EXPECT_EQ(size, sound.samples.size);
    // As a stream: the head's latency and the first block's seek.
    EXPECT_EQ(sound.LatencySeek(), 1105);
    AudioStreamState stream;
    sound.BeginStream(&stream, 1000.0 / 12, 1);
    ASSERT_EQ(sound.NextStreamBlock(&stream, &data, &size, &samples, &seek), 1);
    EXPECT_EQ(seek, 1105);
    EXPECT_EQ(samples, 4u * 576);  // through the lead and the first movie frame (918 samples)
}

TEST_F(AudioReaders, Mp3FormsAMovieCannotCarry)
{
    Mp3Spec at48;
    at48.rateIndex = 1;
    Mp3Spec layer2;
    layer2.layer = 2;
    const struct {
        const char* name;
        Bytes bytes;
        int result;
    } cases[] = {{"48 kHz", Mp3Frames(4, at48), AUDIO_LOAD_UNSUPPORTED},
                 {"layer II", Mp3Frames(4, layer2), AUDIO_LOAD_UNSUPPORTED},
                 {"no frame", Id3Tag(40), AUDIO_LOAD_BAD_DATA},
                 {"too short", Bytes{0xff, 0xfb}, AUDIO_LOAD_BAD_DATA}};
    for (const auto& c : cases) {
        AudioClass sound;
        EXPECT_EQ(Read(sound, c.bytes, &AudioClass::LoadMp3), c.result) << c.name;
    }
}

TEST_F(AudioReaders, FlashVideoAudio)
{
    // MP3 audio split over tags, with a video tag between them.
    const Bytes frames = Mp3Frames(4);
    Bytes flv = FlvHeader(5);
    Bytes first = {0x2e};  // MP3, 44100 Hz, 16-bit, stereo
    first.insert(first.end(), frames.begin(), frames.begin() + 700);
    Bytes second = {0x2e};
    second.insert(second.end(), frames.begin() + 700, frames.end());
    Append(flv, FlvTag(8, first));
    Append(flv, FlvTag(9, Bytes(30, 0x17)));
    Append(flv, FlvTag(8, {}));  // an empty audio tag
    Append(flv, FlvTag(8, second));
    AudioClass mp3;
    ASSERT_EQ(Load(mp3, "a.flv", flv), AUDIO_LOAD_OK);
    EXPECT_EQ(mp3.sourceEncoding, uint32_t(AUDIO_ENCODING_MP3));
    EXPECT_EQ(mp3.FrameCount(), 4u);
    EXPECT_EQ(Stored(mp3), frames);

    // 8-bit mono PCM at 11025 Hz, and Nellymoser.
    Bytes pcmFlv = FlvHeader(4);
    const Bytes pcm = SignalPcm(301, 8, 1);
    Bytes pcmTag = {0x04};
    Append(pcmTag, pcm);
    Append(pcmFlv, FlvTag(8, pcmTag));
    AudioClass raw;
    ASSERT_EQ(Load(raw, "pcm.flv", pcmFlv), AUDIO_LOAD_OK);
    EXPECT_EQ(raw.sampleRate, 11025u);
    EXPECT_EQ(raw.sampleBits, 8u);
    EXPECT_EQ(Stored(raw), pcm);

    Bytes nellyFlv = FlvHeader(4);
    Bytes nellyTag = {0x6a};  // Nellymoser, 22050 Hz, 16-bit, mono
    nellyTag.resize(1 + 64 * 4, 0x33);
    Append(nellyFlv, FlvTag(8, nellyTag));
    AudioClass nelly;
    ASSERT_EQ(Load(nelly, "nelly.flv", nellyFlv), AUDIO_LOAD_OK);
    EXPECT_EQ(nelly.sourceEncoding, uint32_t(AUDIO_ENCODING_NELLYMOSER));
    EXPECT_EQ(nelly.FrameCount(), 4u);

    const struct {
        const char* name;
        Bytes bytes;
        int result;
    } failures[] = {{"no audio flag", FlvHeader(1), AUDIO_LOAD_NO_AUDIO},
                    {"AAC",
                     [] {
                         Bytes b = FlvHeader(4);
                         Append(b, FlvTag(8, Bytes{0xaf, 1, 2, 3}));
                         return b;
                     }(),
                     AUDIO_LOAD_UNSUPPORTED},
                    {"cut inside a tag", Bytes(pcmFlv.begin(), pcmFlv.end() - 100), AUDIO_LOAD_BAD_DATA}};
    for (const auto& c : failures) {
        AudioClass sound;
        EXPECT_EQ(Load(sound, "bad.flv", c.bytes), c.result) << c.name;
    }
}

TEST_F(AudioReaders, FlashVideoMadeByFfmpeg)
{
    ASSERT_TRUE(
        RunTool("ffmpeg -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a libmp3lame "
                "-ar 22050 -f flv '" +
                dir.file("ff.flv") + "'"));
    AudioClass sound;
    ASSERT_EQ(sound.LoadFile(dir.wide("ff.flv").c_str()), AUDIO_LOAD_OK);
    EXPECT_EQ(sound.sourceEncoding, uint32_t(AUDIO_ENCODING_MP3));
    EXPECT_EQ(sound.sampleRate, 22050u);
    EXPECT_GE(sound.FrameCount(), 38u);  // a second of 576-sample frames
    for (uint32_t i = 0; i < sound.FrameCount(); ++i) ASSERT_EQ(sound.FrameAt(i).samples, 576u);
}

TEST_F(AudioReaders, MelodiesAreKeptWhole)
{
    Bytes midi;
    PutText(midi, "MThd");
    midi.insert(midi.end(), {0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
    PutText(midi, "MTrk");
    midi.insert(midi.end(), {0, 0, 0, 4, 0, 0xff, 0x2f, 0});
    for (const char* magic : {"", "MMMD", "melo", "FLCS"}) {
        Bytes file = midi;
        if (*magic) std::memcpy(file.data(), magic, 4);
        AudioClass sound;
        ASSERT_EQ(Load(sound, "tune.mid", file), AUDIO_LOAD_OK) << magic;
        EXPECT_EQ(sound.sourceEncoding, uint32_t(AUDIO_ENCODING_FLASHLITE));
        EXPECT_EQ(sound.sampleRate, 5512u);
        ASSERT_EQ(sound.FrameCount(), 1u);
        EXPECT_EQ(sound.FrameAt(0).samples, 0u);
        EXPECT_EQ(Stored(sound), file);
    }
}

TEST_F(AudioReaders, FilesNoReaderTakes)
{
    AudioClass missing;
    EXPECT_EQ(missing.LoadFile(dir.wide("nothing.wav").c_str()), AUDIO_LOAD_UNREADABLE);
    AudioClass text;
    // A readable file that is no media at all: an unknown format, not an
    // inaccessible file.
    EXPECT_EQ(Load(text, "notes.txt", Bytes(200, 'x')), AUDIO_LOAD_UNSUPPORTED);
    AudioClass png;
    EXPECT_EQ(Load(png, "x.png", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0}), AUDIO_LOAD_UNSUPPORTED);
}
