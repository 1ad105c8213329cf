// Speed of the sound road:
// - ADPCM encoding of 60 s of 44.1 kHz stereo 16-bit PCM as one stream (an
//   event sound), with x_realtime, the sound's length over the time taken;
// - the same sound cut into stream blocks for a 12 fps movie, as ADPCM and
//   as raw PCM (handed out in place);
// - 60 s of 48 kHz and of 8 kHz stereo PCM brought to 44.1 and 11.025 kHz
//   by the feed's resampler, in the 8 KB pieces of the WAV reader;
// - the 60 s of 44.1 kHz stereo encoded as MP3 (LAME, 128 kbit/s);
// - a 5-minute MP3 (44.1 kHz, 128 kbit/s, 4.8 MB) read from a file and cut
//   into stream blocks, next to a plain read of the same file; its peak
//   memory is compared with the file's size (import_MiB: how far a child's resident size rises
//   while it imports).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "child_peak.h"
#include "media/audio.h"
#include "media/flash_adpcm.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 60;

const std::vector<uint8_t>& Pcm()
{
    static const std::vector<uint8_t> pcm = [] {
        std::vector<uint8_t> b;
        b.reserve(size_t(kRate) * kSeconds * 4);
        for (uint32_t k = 0; k < kRate * kSeconds; ++k)
            for (int c = 0; c < 2; ++c) {
                const int16_t v = int16_t(12000 * std::sin(k * (0.03 + 0.011 * c)) + 3000 * std::sin(k * 0.0007));
                b.push_back(uint8_t(v));
                b.push_back(uint8_t(uint16_t(v) >> 8));
            }
        return b;
    }();
    return pcm;
}

void Realtime(benchmark::State& state, double seconds)
{
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AdpcmEncode60s(benchmark::State& state)
{
    const std::vector<uint8_t>& pcm = Pcm();
    MFileClass out(1 << 22, 1 << 22, 1.5f);
    for (auto _ : state) {
        out.mclear();
        if (!EncodeFlashAdpcm(pcm.data(), kRate * kSeconds, 0, 16, 2, int(state.range(0)), &out)) {
            state.SkipWithError("encoding failed");
            return;
        }
        benchmark::DoNotOptimize(out.mgetstartpointer());
    }
    Realtime(state, kSeconds);
    state.counters["out_KiB"] = double(out.size) / 1024.0;
}
BENCHMARK(BM_AdpcmEncode60s)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The blocks of a 12 fps stream; 0 ADPCM, 1 raw PCM.
void BM_StreamBlocks60s(benchmark::State& state)
{
    AudioClass sound;
    sound.SetFormat(AUDIO_ENCODING_RAW, kRate, 16, 2);
    const std::vector<uint8_t>& pcm = Pcm();
    sound.Feed(pcm.data(), uint32_t(pcm.size()), -1);
    sound.SetOutputEncoding(state.range(0) ? AUDIO_ENCODING_RAW : AUDIO_ENCODING_ADPCM);
    sound.adpcmBits = 5;
    uint32_t blocks = 0;
    for (auto _ : state) {
        AudioStreamState stream;
        sound.BeginStream(&stream, 1000.0 / 12, 1);
        blocks = 0;
        const uint8_t* data;
        uint32_t size, samples;
        int32_t seek;
        while (sound.NextStreamBlock(&stream, &data, &size, &samples, &seek) == 1) {
            benchmark::DoNotOptimize(data);
            ++blocks;
        }
    }
    Realtime(state, kSeconds);
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_StreamBlocks60s)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 60 s at a rate Flash cannot play, fed as the WAV reader feeds it.
void BM_Resample60s(benchmark::State& state)
{
    const uint32_t rate = uint32_t(state.range(0));
    std::vector<uint8_t> pcm;
    pcm.reserve(size_t(rate) * kSeconds * 4);
    for (uint32_t k = 0; k < rate * kSeconds; ++k)
        for (int c = 0; c < 2; ++c) {
            const double t = double(k) / rate;
            const int16_t v = int16_t(14000 * std::sin(2 * 3.14159265358979 * 440 * t + c) +
                                      14000 * std::sin(2 * 3.14159265358979 * 1500 * t));
            pcm.push_back(uint8_t(v));
            pcm.push_back(uint8_t(uint16_t(v) >> 8));
        }
    uint32_t stored = 0;
    for (auto _ : state) {
        AudioClass sound;
        stored = uint32_t(sound.SetFormat(AUDIO_ENCODING_RAW, rate, 16, 2));
        sound.SetFormat(AUDIO_ENCODING_RAW, stored, 16, 2);
        for (size_t at = 0; at < pcm.size(); at += 8192)
            sound.Feed(pcm.data() + at, uint32_t(std::min<size_t>(8192, pcm.size() - at)), int32_t(rate));
        if (sound.FinishFeed() != 1) {
            state.SkipWithError("resampling failed");
            return;
        }
        benchmark::DoNotOptimize(sound.samples.mgetstartpointer());
    }
    Realtime(state, kSeconds);
    state.counters["to_Hz"] = stored;
}
BENCHMARK(BM_Resample60s)->Arg(48000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mp3Encode60s(benchmark::State& state)
{
    const std::vector<uint8_t>& pcm = Pcm();
    double bytes = 0;
    for (auto _ : state) {
        AudioClass sound;
        sound.SetFormat(AUDIO_ENCODING_RAW, kRate, 16, 2);
        sound.Feed(pcm.data(), uint32_t(pcm.size()), -1);
        if (!sound.SetOutputEncoding(AUDIO_ENCODING_MP3)) {
            state.SkipWithError("the MP3 encoder could not be loaded");
            return;
        }
        bytes = double(sound.mp3Output->samples.size);
    }
    Realtime(state, kSeconds);
    state.counters["out_KiB"] = bytes / 1024.0;
}
BENCHMARK(BM_Mp3Encode60s)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 5-minute MP3 in a file of its own (frames of 417 or 418 bytes).
const std::string& Mp3Path()
{
    static const std::string path = [] {
        char name[] = "/tmp/korvanix-sound-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return std::string();
        const uint32_t frames = kRate * 300 / 1152;
        std::vector<uint8_t> frame(418, 0x55);
        frame[0] = 0xff;
        frame[1] = 0xfb;
        frame[3] = 0x00;
        FILE* file = fdopen(fd, "wb");
        uint64_t filled = 0;  // padding keeps 128 kbit/s: 417.96 bytes a frame
        for (uint32_t i = 0; i < frames; ++i) {
            const bool pad = (filled + 418) * 44100 <= uint64_t(i + 1) * 144 * 128000;
            frame[2] = uint8_t(0x90 | (pad ? 2 : 0));
            for (size_t k = 4; k < frame.size(); ++k) frame[k] = 0;
            std::fwrite(frame.data(), 1, pad ? 418 : 417, file);
            filled += pad ? 418 : 417;
        }
        std::fclose(file);
        return std::string(name);
    }();
    return path;
}

bool ImportMp3Stream(uint32_t* blocks)
{
    const std::string& path = Mp3Path();
    const std::u16string wide(path.begin(), path.end());
    AudioClass sound;
    if (sound.LoadFile(wide.c_str()) != AUDIO_LOAD_OK) return false;
    sound.SetOutputEncoding(AUDIO_ENCODING_SOURCE);
    AudioStreamState stream;
    sound.BeginStream(&stream, 1000.0 / 12, 1);
    const uint8_t* data;
    uint32_t size, samples;
    int32_t seek;
    *blocks = 0;
    while (sound.NextStreamBlock(&stream, &data, &size, &samples, &seek) == 1) ++*blocks;
    return *blocks > 0;
}

void BM_Mp3StreamImport5min(benchmark::State& state)
{
    const std::string& path = Mp3Path();
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        state.SkipWithError("no MP3 file");
        return;
    }
    std::fseek(probe, 0, SEEK_END);
    const double fileBytes = double(std::ftell(probe));
    std::fclose(probe);
    uint32_t blocks = 0;
    const double growth = ChildGrowthBytes([] {
        uint32_t n = 0;
        return ImportMp3Stream(&n);
    });
    for (auto _ : state) {
        if (!ImportMp3Stream(&blocks)) {
            state.SkipWithError("the MP3 could not be read");
            return;
        }
    }
    const double mib = 1024.0 * 1024.0;
    state.counters["blocks"] = blocks;
    state.counters["file_MiB"] = fileBytes / mib;
    state.counters["import_MiB"] = growth / mib;
    state.counters["import_per_file"] = growth / fileBytes;
}
BENCHMARK(BM_Mp3StreamImport5min)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only reading the same file in pieces of 8 KB: the floor of the import.
void BM_Mp3FileRead5min(benchmark::State& state)
{
    std::vector<uint8_t> piece(8192);
    for (auto _ : state) {
        FILE* file = std::fopen(Mp3Path().c_str(), "rb");
        if (!file) {
            state.SkipWithError("no MP3 file");
            return;
        }
        while (std::fread(piece.data(), 1, piece.size(), file) == piece.size()) benchmark::DoNotOptimize(piece[0]);
        std::fclose(file);
    }
}
BENCHMARK(BM_Mp3FileRead5min)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Mp3Path().empty()) std::remove(Mp3Path().c_str());
    return 0;
}
