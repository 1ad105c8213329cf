// Speed and memory of the video road: a 320 x 240 video at 25 frames a
// second with a sound track (MJPEG and PCM in AVI, made by Debian's ffmpeg
// from its test pattern) imported by <Video> into a 12 frames-a-second
// movie and written, beside what the same work costs without the import:
// - decode_alone: FFmpeg decoding every frame of the video;
// - decode_encode: the 120 frames the movie shows decoded, converted to RGB
//   and encoded as JPEG by our encoder (what the import cannot avoid);
// - import: the whole render of the template, with `ratio` = import /
//   decode_encode.
// Memory: how far a child's resident size rises while it renders a 10 s
// and a 40 s video (the frames are encoded and their pixels let go one by
// one, so it grows with the encoded movie only).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "foundation/mfile.h"
#include "media/bitmap.h"
#include "media/ffmpeg_decoder.h"
#include "media/platform_video_sources.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::Wide;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Videos {
    std::string folder;
    std::string tenSeconds;
    std::string fortySeconds;
    Videos()
    {
        char name[] = "/tmp/korvanix-video-bench-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        folder = name;
        tenSeconds = folder + "/ten.avi";
        fortySeconds = folder + "/forty.avi";
        if (!Make(tenSeconds, 10) || !Make(fortySeconds, 40)) {
            std::fprintf(stderr, "video_bench: ffmpeg could not make the videos (scripts/install-deps.sh)\n");
            std::abort();
        }
    }
    ~Videos()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    static bool Make(const std::string& path, int seconds)
    {
        const std::string s = std::to_string(seconds);
        const std::string command =
            "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=320x240:rate=25:duration=" + s +
            " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" + s + " -c:v mjpeg -q:v 4 -c:a pcm_s16le '" +
            path + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

Videos& TheVideos()
{
    static Videos videos;
    return videos;
}

std::u16string Template(const std::string& video)
{
    return Wide("<?xml version='1.0'?><mml><Video src='" + video + "'/></mml>");
}

// One render into a movie of 12 frames a second.
uint32_t Render(const std::u16string& bin, const std::u16string& text)
{
    return bench::RenderTemplate(bin, text, [](KorvaneClass& engine) {
        engine.SetVarString(u"media.framerate", u"12");
        return true;
    });
}

// Every frame decoded by FFmpeg, nothing else. Frames, 0 on failure.
uint32_t DecodeAlone(const std::u16string& path)
{
    FFmpegDecoder decoder;
    if (!decoder.Open(path.c_str(), AVMEDIA_TYPE_VIDEO, 1)) return 0;
    uint32_t frames = 0;
    AVFrame* frame = nullptr;
    while (decoder.NextFrame(&frame) == 1) ++frames;
    return frames;
}

// The frames a 12 fps movie shows, decoded, converted and encoded as JPEG
// at the import's quality. Encoded bytes, 0 on failure.
uint64_t DecodeAndEncode(const std::u16string& path)
{
    AVIVideoSourceClass source;
    if (!source.Open(path.c_str())) return 0;
    uint64_t bytes = 0;
    MFileClass tables(1024, 4096, 2.0f), image(32768, 32768, 2.0f);
    for (uint32_t k = 0; double(k) * 1000.0 / 12.0 < double(source.duration); ++k) {
        std::unique_ptr<BitmapClass> b(source.GetBitmapAtTime(int64_t(double(k) * 1000.0 / 12.0)));
        if (!b) return 0;
        tables.mclear();
        image.mclear();
        if (!b->EncodeJpegImage(&tables, &image, 80, 0)) return 0;
        bytes += tables.size + image.size;
    }
    return bytes;
}

void BM_VideoImport(benchmark::State& state)
{
    const std::u16string bin = bench::BinDirectory();
    const Videos& videos = TheVideos();
    const std::u16string path = Wide(videos.tenSeconds);
    const std::u16string text = Template(videos.tenSeconds);
    double alone = 0, baseline = 0, ours = 0;
    uint32_t size = 0;
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        if (DecodeAlone(path) != 250) {
            state.SkipWithError("the video could not be decoded");
            return;
        }
        alone += Seconds(t);
        t = Clock::now();
        if (!DecodeAndEncode(path)) {
            state.SkipWithError("the frames could not be encoded");
            return;
        }
        baseline += Seconds(t);
        t = Clock::now();
        size = Render(bin, text);
        if (!size) {
            state.SkipWithError("the template could not be rendered");
            return;
        }
        ours += Seconds(t);
    }
    const double n = double(state.iterations());
    state.counters["decode_alone_ms"] = alone / n * 1000.0;
    state.counters["decode_encode_ms"] = baseline / n * 1000.0;
    state.counters["import_ms"] = ours / n * 1000.0;
    state.counters["ratio"] = ours / baseline;
    state.counters["swf_KiB"] = double(size) / 1024.0;

    const double mib = 1024.0 * 1024.0;
    const std::u16string longer = Template(videos.fortySeconds);
    const double ten = ChildGrowthBytes([&] { return Render(bin, text) != 0; });
    const double forty = ChildGrowthBytes([&] { return Render(bin, longer) != 0; });
    if (ten < 0 || forty < 0) {
        state.SkipWithError("the memory could not be measured");
        return;
    }
    state.counters["ten_s_MiB"] = ten / mib;
    state.counters["forty_s_MiB"] = forty / mib;
}
BENCHMARK(BM_VideoImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
