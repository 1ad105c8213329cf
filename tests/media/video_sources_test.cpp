// The video sources: the AVI and QuickTime roles over FFmpeg and the
// animated-GIF source. Exact pixels come from AVI files of uncompressed
// frames written here; compressed and QuickTime movies are made from them by
// ffmpeg.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "media/bitmap.h"
#include "media/gif_video_source.h"
#include "media/platform_video_sources.h"
#include "tests/foundation/temp_dir.h"
#include "video_fixtures.h"

namespace {

using namespace videofixtures;

Rgb PixelOf(BitmapClass* b, uint32_t x, uint32_t y)
{
    const uint8_t* p = b->pixels + size_t(y) * uint32_t(b->pitch) + 3 * x;
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance)
{
    auto off = [&](int a, int b) { return a - b > tolerance || b - a > tolerance; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b))
        return ::testing::AssertionFailure()
               << "pixel " << int(got.r) << "," << int(got.g) << "," << int(got.b) << ", expected " << int(want.r)
               << "," << int(want.g) << "," << int(want.b);
    return ::testing::AssertionSuccess();
}

class VideoSources : public ::testing::Test {
protected:
    std::u16string Save(const std::string& name, const Bytes& bytes)
    {
        EXPECT_TRUE(SaveBytes(dir.file(name), bytes));
        return dir.wide(name);
    }
    // A raw AVI of the pictures, recoded by ffmpeg into the named file.
    std::u16string Recoded(const std::vector<Picture>& pictures, uint32_t fps, const std::string& name,
                           const std::string& options, const std::string& audio = "", double tone = 0, double delay = 0)
    {
        Save("raw-" + name + ".avi", RawAvi(pictures, fps));
        if (!Recode(dir.file("raw-" + name + ".avi"), dir.file(name), options, audio, tone, delay))
            ADD_FAILURE() << "ffmpeg could not make " << name << " (scripts/install-deps.sh installs it)";
        return dir.wide(name);
    }
    TempDir dir;
};

}  // namespace

TEST_F(VideoSources, RawAviFramesKeepTheirRowsAndChannels)
{
    // 12 frames of 6 x 4 pixels at 5 frames per second (200 ms each).
    std::vector<Picture> frames;
    for (uint32_t k = 0; k < 12; ++k) frames.push_back(Quarters(6, 4, k * 20));
    const std::u16string path = Save("quarters.avi", RawAvi(frames, 5));
    AVIVideoSourceClass source;
    ASSERT_EQ(source.Open(path.c_str()), 1);
    uint32_t count = 0, duration = 0, w = 0, h = 0;
    double rate = 0;
    source.GetInfo(&count, &duration, &rate);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(duration, 2400u);
    EXPECT_DOUBLE_EQ(rate, 5.0);
    EXPECT_EQ(source.msPerFrame, 200u);
    ASSERT_EQ(source.GetSize(&w, &h), 1);
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(h, 4u);
    EXPECT_FALSE(source.HasSoundTrack());

    // Frames by time, out of order: the top left is red (no row flip, no
    // swap of red and blue), the bottom right tells the frame.
    const struct {
        int64_t ms;
        uint32_t frame;
    } times[] = {{0, 0}, {1999, 9}, {200, 1}, {399, 1}, {2399, 11}, {1000, 5}, {600, 3}};
    for (const auto& t : times) {
        std::unique_ptr<BitmapClass> b(source.GetBitmapAtTime(t.ms));
        ASSERT_TRUE(b) << t.ms;
        ASSERT_EQ(b->width, 6u);
        ASSERT_EQ(b->height, 4u);
        EXPECT_TRUE(Near(PixelOf(b.get(), 0, 0), {255, 0, 0}, 0)) << t.ms;
        EXPECT_TRUE(Near(PixelOf(b.get(), 5, 0), {0, 255, 0}, 0)) << t.ms;
        EXPECT_TRUE(Near(PixelOf(b.get(), 0, 3), {0, 0, 255}, 0)) << t.ms;
        const uint8_t k = uint8_t(t.frame * 20);
        EXPECT_TRUE(Near(PixelOf(b.get(), 5, 3), {k, uint8_t(255 - k), 128}, 0)) << t.ms;
    }
    std::unique_ptr<BitmapClass> byIndex(source.GetFrameBitmap(7));
    ASSERT_TRUE(byIndex);
    EXPECT_TRUE(Near(PixelOf(byIndex.get(), 5, 3), {140, 115, 128}, 0));

    // Conversions and the edges of the video.
    EXPECT_EQ(source.TimeToFrame(399), 1);
    EXPECT_EQ(source.FrameToTime(3), 600);
    EXPECT_EQ(source.TimeToFrameChecked(1000), 5);
    EXPECT_FALSE(source.GetBitmapAtTime(2400));
    EXPECT_FALSE(source.GetBitmapAtTime(-1));
    EXPECT_FALSE(source.GetFrameBitmap(12));
    EXPECT_TRUE(source.CanDecodeAtTime(2399));
    EXPECT_FALSE(source.CanDecodeAtTime(2400));
    EXPECT_TRUE(source.ContainsTime(0));
    EXPECT_FALSE(source.ContainsTime(2400));
    source.Close();
    EXPECT_EQ(source.frameCount, 0u);
    EXPECT_EQ(source.width, 0u);
}

TEST_F(VideoSources, FrameRatesThatDoNotDivideASecond)
{
    // 30000 / 1001 frames per second: 33 ms per frame (the integer part),
    // 29.97 frames in the stream. Frame 1 starts at 33.37 ms: it is the
    // frame at 33 ms (the last that starts before that millisecond ends),
    // so that times in whole milliseconds reach every frame.
    const std::u16string path = Save("ntsc.avi", RawAvi(SecondsPictures(4, 4, 30, 31), 30000, 1001));
    AVIVideoSourceClass source;
    ASSERT_EQ(source.Open(path.c_str()), 1);
    EXPECT_EQ(source.msPerFrame, 33u);
    EXPECT_EQ(source.frameCount, 31u);
    EXPECT_EQ(source.duration, 1034u);
    EXPECT_EQ(source.FrameToTime(1), 33);
    EXPECT_EQ(source.TimeToFrame(32), 0);
    EXPECT_EQ(source.TimeToFrame(33), 1);
    for (int64_t f = 0; f < 31; ++f) {
        EXPECT_EQ(source.TimeToFrame(source.FrameToTime(f)), f);
        EXPECT_EQ(source.TimeToFrame(source.FrameToTime(f + 1) - 1), f);
    }
    // The picture at a frame's millisecond is that frame's: the second
    // second begins with frame 30 at 1001 ms.
    std::unique_ptr<BitmapClass> before(source.GetBitmapAtTime(1000));
    std::unique_ptr<BitmapClass> at(source.GetBitmapAtTime(1001));
    ASSERT_TRUE(before && at);
    EXPECT_TRUE(Near(PixelOf(before.get(), 0, 0), kSecondColors[0], 0));
    EXPECT_TRUE(Near(PixelOf(at.get(), 0, 0), kSecondColors[1], 0));
    std::unique_ptr<BitmapClass> last(source.GetFrameBitmap(30));
    ASSERT_TRUE(last);
    EXPECT_TRUE(Near(PixelOf(last.get(), 0, 0), kSecondColors[1], 0));
}

TEST_F(VideoSources, DamagedLastFramesCutTheVideo)
{
    // 10 frames at 10 per second; the last three chunks are too short to be
    // frames. The video ends just after the start of frame 6.
    std::vector<Bytes> chunks;
    for (uint32_t k = 0; k < 10; ++k) chunks.push_back(DibRows(Quarters(4, 2, k)));
    for (uint32_t k = 7; k < 10; ++k) chunks[k].resize(5);
    const std::u16string path = Save("damaged.avi", BuildAvi(4, 2, 10, 1, chunks));
    AVIVideoSourceClass source;
    ASSERT_EQ(source.Open(path.c_str()), 1);
    EXPECT_EQ(source.duration, 601u);
    EXPECT_EQ(source.frameCount, 7u);
    std::unique_ptr<BitmapClass> last(source.GetFrameBitmap(6));
    ASSERT_TRUE(last);
    EXPECT_TRUE(Near(PixelOf(last.get(), 3, 1), {6, 249, 128}, 0));
    EXPECT_FALSE(source.GetFrameBitmap(7));

    // A damaged frame in the middle gives nothing; its neighbours decode,
    // in either order.
    chunks = {};
    for (uint32_t k = 0; k < 6; ++k) chunks.push_back(DibRows(Quarters(4, 2, k)));
    chunks[3] = Bytes(7, 0x55);
    const std::u16string middle = Save("middle.avi", BuildAvi(4, 2, 10, 1, chunks));
    ASSERT_EQ(source.Open(middle.c_str()), 1);
    EXPECT_EQ(source.frameCount, 6u);
    for (uint32_t k : {4u, 2u, 3u, 5u, 0u}) {
        std::unique_ptr<BitmapClass> b(source.GetFrameBitmap(k));
        if (k == 3) {
            EXPECT_FALSE(b);
            EXPECT_FALSE(source.CanDecodeAtTime(300));
            continue;
        }
        ASSERT_TRUE(b) << k;
        EXPECT_TRUE(Near(PixelOf(b.get(), 3, 1), {uint8_t(k), uint8_t(255 - k), 128}, 0)) << k;
    }

    // Nothing decodes, a file cut inside its first frame, and no video at
    // all: the open fails.
    for (auto& c : chunks) c.resize(3);
    const std::u16string broken = Save("broken.avi", BuildAvi(4, 2, 10, 1, chunks));
    EXPECT_EQ(source.Open(broken.c_str()), 0);
    Bytes cut = RawAvi({Quarters(8, 8, 0), Quarters(8, 8, 1)}, 10);
    cut.resize(cut.size() - 2 * 8 * 8 * 3 + 10);
    EXPECT_EQ(source.Open(Save("cut.avi", cut).c_str()), 0);
    EXPECT_EQ(source.Open(Save("text.avi", Bytes(400, 'x')).c_str()), 0);
    EXPECT_EQ(source.Open(dir.wide("missing.avi").c_str()), 0);
}

TEST_F(VideoSources, TruncatedFileKeepsTheFramesItHolds)
{
    std::vector<Picture> frames;
    for (uint32_t k = 0; k < 8; ++k) frames.push_back(Quarters(4, 4, k * 10));
    Bytes avi = RawAvi(frames, 4);
    // Cut in the sixth frame's chunk (the index goes too): what is left of
    // it does not decode, so the video ends just after frame 4 starts.
    const size_t headerAndFive = avi.size() - (8 * (48 + 8) + 8 + 8 * 16) + 5 * (48 + 8);
    avi.resize(headerAndFive + 20);
    AVIVideoSourceClass source;
    ASSERT_EQ(source.Open(Save("truncated.avi", avi).c_str()), 1);
    EXPECT_EQ(source.frameCount, 5u);
    EXPECT_EQ(source.duration, 1001u);
    std::unique_ptr<BitmapClass> last(source.GetFrameBitmap(4));
    ASSERT_TRUE(last);
    EXPECT_TRUE(Near(PixelOf(last.get(), 3, 3), {40, 215, 128}, 0));
}

TEST_F(VideoSources, QuickTimeRoleCutsTheDurationIntoEqualFrames)
{
    // 5 s at 25 frames per second: 125 frames, 2000 ms is frame 50.
    const std::u16string mov =
        Recoded(SecondsPictures(16, 16, 25, 125), 25, "seconds.mov", "-c:v mjpeg -q:v 2", "-c:a pcm_s16le", 5);
    QTVideoSourceClass source;
    ASSERT_EQ(source.Open(mov.c_str()), 1);
    EXPECT_EQ(source.duration, 5000u);
    EXPECT_EQ(source.frameCount, 125u);
    EXPECT_EQ(source.msPerFrame, 40u);
    EXPECT_DOUBLE_EQ(source.frameRate, 25.0);
    EXPECT_EQ(source.TimeToFrame(2000), 50);
    EXPECT_EQ(source.FrameToTime(50), 2000);
    EXPECT_TRUE(source.HasSoundTrack());
    for (int64_t ms : {4990, 10, 2500, 1200, 3999, 4000}) {
        std::unique_ptr<BitmapClass> b(source.GetBitmapAtTime(ms));
        ASSERT_TRUE(b) << ms;
        EXPECT_TRUE(Near(PixelOf(b.get(), 8, 8), kSecondColors[ms / 1000], 12)) << ms;
        EXPECT_TRUE(Near(PixelOf(b.get(), 0, 15), kSecondColors[ms / 1000], 12)) << ms;
    }
    EXPECT_FALSE(source.GetBitmapAtTime(5000));

    // The AVI role reads AVI files only; the QuickTime role reads them too.
    AVIVideoSourceClass avi;
    EXPECT_EQ(avi.Open(mov.c_str()), 0);
    const std::u16string raw = dir.wide("raw-seconds.mov.avi");
    ASSERT_EQ(source.Open(raw.c_str()), 1);
    EXPECT_EQ(source.frameCount, 125u);
    EXPECT_FALSE(source.HasSoundTrack());
}

namespace {

// The read calls this process has made so far (the kernel's count).
uint64_t ReadCalls()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value)
        if (name == "syscr:") return value;
    ADD_FAILURE() << "/proc/self/io tells no read calls";
    return 0;
}

}  // namespace

// A raw MPEG-4 stream of 426 bytes whose times span fourteen hours: looking
// for the end of the part that decodes, every step seeks and reads the whole
// file again (over 600,000 reads). The work of a source is bounded by its
// file's size, so it is refused after a few hundred reads; a sound-track
// reader of the file is bounded alike; and a healthy file still opens whole.
TEST_F(VideoSources, AFileThatSendsTheReaderOverItsBytesAgainIsRefused)
{
    const std::u16string healthy = Recoded(SecondsPictures(16, 16, 25, 50), 25, "healthy.mov", "-c:v mpeg4 -g 10");
    const std::string slowPath = std::string(KORVANIX_SOURCE_DIR) + "/tests/media/data/endless_seeks.mov";
    const std::u16string slow(slowPath.begin(), slowPath.end());
    // FFmpeg's libraries are loaded (and read) once, before the count.
    QTVideoSourceClass first;
    ASSERT_EQ(first.Open(healthy.c_str()), 1);
    EXPECT_EQ(first.frameCount, 50u);

    const uint64_t before = ReadCalls();
    QTVideoSourceClass source;
    EXPECT_EQ(source.Open(slow.c_str()), 0);
    EXPECT_TRUE(source.WorkSpent());
    AVIVideoSourceClass avi;
    EXPECT_EQ(avi.Open(slow.c_str()), 0);
    const uint64_t reads = ReadCalls() - before;
    EXPECT_LT(reads, 5000u) << "the file was read over and over";

    FFmpegDecoder decoder;
    ASSERT_EQ(decoder.Open(slow.c_str(), AVMEDIA_TYPE_VIDEO, 1), 1);
    // Seeking back again and again ends when the work is spent.
    AVPacket* packet = nullptr;
    ASSERT_EQ(decoder.NextPacket(&packet), 1);
    const int64_t firstTime = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    int seeks = 0;
    while (decoder.SeekBackward(firstTime) && decoder.NextPacket(&packet) == 1 && seeks < 10000) ++seeks;
    EXPECT_TRUE(decoder.OutOfWork()) << seeks << " seeks";
    EXPECT_GT(seeks, 0);
    EXPECT_LE(seeks, int(((426 * FFmpegDecoder::kWorkPerByte) + FFmpegDecoder::kWorkSlack) / FFmpegDecoder::kSeekWork));
    EXPECT_EQ(decoder.NextPacket(&packet), -1);
    // A new open starts with the work of the file again.
    ASSERT_EQ(decoder.Open(healthy.c_str(), AVMEDIA_TYPE_VIDEO, 1), 1);
    EXPECT_FALSE(decoder.OutOfWork());
    int packets = 0;
    while (decoder.NextPacket(&packet) == 1) ++packets;
    EXPECT_EQ(packets, 50);
    EXPECT_FALSE(decoder.OutOfWork());
}

// A playlist's parts are read through the same bounded input: one part
// plays, the same part named thousands of times is refused after a few
// hundred reads, and a part that is no regular file is never opened. A
// concat list, whose demuxer would open its parts past that input, opens
// none of them: neither a part named thousands of times nor a FIFO is read.
TEST_F(VideoSources, APlaylistsPartsSpendTheWorkOfThePlaylist)
{
    Recoded(SecondsPictures(16, 16, 25, 25), 25, "part.ts", "-c:v mpeg2video -q:v 2 -f mpegts");
    const struct {
        const char* name;
        const char* head;
        const char* entry;  // before each part's name
        const char* tail;
        uint32_t onePartFrames;  // 0: a list of one part is refused
    } forms[] = {
        {"m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n", "#EXTINF:1.0,\n", "#EXT-X-ENDLIST\n", 25},
        {"ffconcat", "ffconcat version 1.0\n", "file ", "", 0},
    };
    ASSERT_EQ(mkfifo(dir.file("fifo.ts").c_str(), 0600), 0);
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        auto playlist = [&](const std::string& name, const std::string& part, int times) {
            std::string text = form.head;
            for (int i = 0; i < times; ++i) text += form.entry + part + "\n";
            text += form.tail;
            return Save(name + "." + form.name, Bytes(text.begin(), text.end()));
        };
        QTVideoSourceClass one;
        ASSERT_EQ(one.Open(playlist("one", "part.ts", 1).c_str()), form.onePartFrames ? 1 : 0);
        EXPECT_EQ(one.frameCount, form.onePartFrames);
        one.Close();

        const std::u16string many = playlist("many", "part.ts", 3000);
        const uint64_t before = ReadCalls();
        QTVideoSourceClass source;
        EXPECT_EQ(source.Open(many.c_str()), 0);
        EXPECT_LT(ReadCalls() - before, 5000u) << "the part was read over and over";

        // A part that is a FIFO is never waited on (the open would wait for a
        // writer that never comes): the wait here is bounded.
        const std::u16string fifo = playlist("fifo", "fifo.ts", 1);
        auto opened = std::make_shared<std::promise<int>>();
        std::future<int> result = opened->get_future();
        std::thread([fifo, opened] {
            QTVideoSourceClass other;
            opened->set_value(other.Open(fifo.c_str()));
        }).detach();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the FIFO was waited on";
        EXPECT_EQ(result.get(), 0);
    }
}

TEST_F(VideoSources, KeyFramesApartDecodeInAnyOrder)
{
    // MPEG-4 with B-frames and a key frame every 12 frames, in AVI and in
    // QuickTime: pictures asked for backwards, forwards and at random.
    const std::vector<Picture> pictures = SecondsPictures(32, 32, 10, 60);
    const std::string codec = "-c:v mpeg4 -q:v 2 -g 12 -bf 2";
    for (const char* name : {"gop.avi", "gop.mov"}) {
        const std::u16string path = Recoded(pictures, 10, name, codec);
        std::unique_ptr<VideoSourceClass> source;
        if (std::string(name).find(".avi") != std::string::npos)
            source.reset(new AVIVideoSourceClass());
        else
            source.reset(new QTVideoSourceClass());
        ASSERT_EQ(source->Open(path.c_str()), 1) << name;
        EXPECT_EQ(source->frameCount, 60u) << name;
        EXPECT_EQ(source->duration, 6000u) << name;
        for (int64_t ms : {5950, 5000, 4999, 100, 150, 2200, 3300, 1000, 999, 5999, 0}) {
            std::unique_ptr<BitmapClass> b(source->GetBitmapAtTime(ms));
            ASSERT_TRUE(b) << name << " " << ms;
            EXPECT_TRUE(Near(PixelOf(b.get(), 16, 16), kSecondColors[ms / 1000], 16)) << name << " " << ms;
        }
        for (int64_t f = 0; f < 60; f += 7) {
            std::unique_ptr<BitmapClass> b(source->GetFrameBitmap(f));
            ASSERT_TRUE(b) << name << " frame " << f;
            EXPECT_TRUE(Near(PixelOf(b.get(), 3, 30), kSecondColors[f / 10], 16)) << name << " frame " << f;
        }
    }
}

TEST_F(VideoSources, PicturesAboveThePixelLimitAreRefused)
{
    const std::u16string path = Save("big.avi", RawAvi({Quarters(20, 10, 0)}, 5));
    AVIVideoSourceClass source;
    source.SetPixelLimit(199);
    EXPECT_EQ(source.Open(path.c_str()), 0);
    source.SetPixelLimit(200);
    EXPECT_EQ(source.Open(path.c_str()), 1);
}

TEST_F(VideoSources, GifFramesShowForTheirDelays)
{
    // Delays of 10, 0 and 20 hundredths: 100, 20000 and 200 ms. The second
    // frame covers only the left column, so its picture is composed on the
    // first.
    using fixtures::GifFrame;
    const fixtures::Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    GifFrame a;
    a.width = 2;
    a.height = 2;
    a.indices = {0, 0, 0, 0};
    a.delay = 10;
    GifFrame b;
    b.width = 1;
    b.height = 2;
    b.indices = {1, 1};
    b.delay = 0;
    GifFrame c = a;
    c.indices = {2, 2, 2, 3};
    c.delay = 20;
    const std::u16string path = Save("three.gif", fixtures::BuildGif(2, 2, palette, {a, b, c}));
    GifVideoSourceClass source;
    ASSERT_EQ(source.Open(path.c_str()), 1);
    EXPECT_EQ(source.frameCount, 3u);
    EXPECT_EQ(source.duration, 20300u);
    EXPECT_EQ(source.msPerFrame, 100u);
    EXPECT_DOUBLE_EQ(source.frameRate, 10.0);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(source.GetSize(&w, &h), 1);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);

    const struct {
        int64_t ms;
        int64_t frame;
    } checked[] = {{0, 0}, {99, 0}, {100, 1}, {20099, 1}, {20100, 2}, {20299, 2}, {20300, 3}, {20301, -1}};
    for (const auto& t : checked) EXPECT_EQ(source.TimeToFrameChecked(t.ms), t.frame) << t.ms;
    EXPECT_EQ(source.FrameToTimeChecked(2), 20100);
    EXPECT_EQ(source.FrameToTimeChecked(3), -1);

    std::unique_ptr<BitmapClass> second(source.GetBitmapAtTime(5000));
    ASSERT_TRUE(second);
    EXPECT_TRUE(Near(PixelOf(second.get(), 0, 1), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(PixelOf(second.get(), 1, 1), {255, 0, 0}, 0));
    std::unique_ptr<BitmapClass> third(source.GetBitmapAtTime(20200));
    ASSERT_TRUE(third);
    EXPECT_TRUE(Near(PixelOf(third.get(), 1, 1), {255, 255, 255}, 0));
    // Back to the start after the reader let go of the early frames.
    std::unique_ptr<BitmapClass> first(source.GetFrameBitmap(0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(Near(PixelOf(first.get(), 0, 1), {255, 0, 0}, 0));
    EXPECT_FALSE(source.GetBitmapAtTime(20300));
    EXPECT_FALSE(source.GetBitmapAtTime(-1));

    EXPECT_EQ(source.Open(Save("not.gif", fixtures::Bytes(30, 'G')).c_str()), 0);

    // The screen the frames are composed on must be a picture within the
    // pixel limit, and not empty.
    GifFrame dot;
    dot.width = dot.height = 1;
    dot.indices = {1};
    dot.delay = 10;
    const std::u16string wide = Save("wide.gif", fixtures::BuildGif(20, 10, palette, {dot}));
    source.SetPixelLimit(199);
    EXPECT_EQ(source.Open(wide.c_str()), 0);
    source.SetPixelLimit(200);
    EXPECT_EQ(source.Open(wide.c_str()), 1);
    EXPECT_EQ(source.Open(Save("flat.gif", fixtures::BuildGif(20, 0, palette, {dot})).c_str()), 0);
}

TEST_F(VideoSources, GifFramesOfBlocksOnTheScreen)
{
    // As the picture of a GIF file shows its first frame: frame 0 lies at
    // an offset and is made of two blocks (the second without a control of
    // its own, after a control without delay: 20 s), on a screen that is
    // transparent where no block drew (the background index 1, green, is
    // not painted); frame 1 is coded with a minimum code size of 11.
    using fixtures::GifFrame;
    const fixtures::Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    GifFrame a;
    a.left = 1;
    a.indices = {0};
    a.delay = 0;
    GifFrame b = a;
    b.left = 2;
    b.indices = {2};
    b.delay = -1;
    GifFrame c;
    c.indices = {2};
    c.delay = 20;
    c.codeSize = 11;
    const std::u16string path = Save("blocks.gif", fixtures::BuildGif(3, 1, palette, {a, b, c}, -1, 1));
    GifVideoSourceClass source;
    ASSERT_EQ(source.Open(path.c_str()), 1);
    EXPECT_EQ(source.frameCount, 2u);
    EXPECT_EQ(source.duration, 20200u);
    EXPECT_EQ(source.msPerFrame, 200u);
    const struct {
        int64_t ms;
        Rgb colours[3];
        uint8_t alpha[3];
    } shown[] = {{50, {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}}, {0, 255, 255}},
                 {20050, {{0, 0, 255}, {255, 0, 0}, {0, 0, 255}}, {255, 255, 255}}};
    for (const auto& t : shown) {
        std::unique_ptr<BitmapClass> frame(source.GetBitmapAtTime(t.ms));
        ASSERT_TRUE(frame) << t.ms;
        ASSERT_NE(frame->alphaPlane, nullptr) << t.ms;
        for (uint32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(frame->alphaPlane[x], t.alpha[x]) << t.ms << " " << x;
            if (t.alpha[x]) {
                EXPECT_TRUE(Near(PixelOf(frame.get(), x, 0), t.colours[x], 0)) << t.ms << " " << x;
            }
        }
    }
}
