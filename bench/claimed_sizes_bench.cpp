// Small files whose headers claim huge sizes, read as a template would:
// - png_text_chunk: a 60-byte PNG whose text chunk claims 2 GiB (probed and
//   loaded);
// - bmp_rows: a 66-byte BMP claiming 8192 x 8192 pixels of 24 bits;
// - mov_shared_chunks: a 7.5 KB QuickTime file whose tables name a million
//   pictures sharing the same bytes, opened by the QuickTime video role;
// - mov_claimed_samples: an 84 KB one whose tables claim 20 million.
// Each iteration's time, and the counter `growth_mb`: how far a child's
// resident size rises while it reads the file once.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "bench/child_peak.h"
#include "media/bitmap.h"
#include "media/image_readers.h"
#include "media/platform_video_sources.h"
#include "tests/media/image_fixtures.h"
#include "tests/media/video_fixtures.h"

namespace {

std::string Save(const std::string& name, const fixtures::Bytes& bytes)
{
    const std::string path = "/tmp/korvanix-claims-" + std::to_string(getpid()) + "-" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

fixtures::Bytes PngWithTextClaim()
{
    const fixtures::Bytes good = fixtures::BuildPng(1, 1, 8, 0, {fixtures::Bytes{7}});
    fixtures::Bytes out(good.begin(), good.begin() + 33);
    fixtures::Put32BE(out, 0x7FFFFFF0u);
    for (char c : std::string("tEXtComment\0boom", 16)) out.push_back(uint8_t(c));
    return out;
}

fixtures::Bytes BmpWithRowClaim()
{
    fixtures::Bmp b;
    b.width = 8192;
    b.height = 8192;
    b.pixels = fixtures::Bytes(12, 0);
    return fixtures::BuildBmp(b);
}

bool ReadImage(const std::u16string& path)
{
    uint32_t w = 0, h = 0, bits = 0, space = 0, native = 0, quality = 0, flags = 0;
    int32_t alpha = -1, media = 0;
    ProbeImageFile(path.c_str(), &w, &h, &bits, &space, &alpha, &media, &native, &quality, &flags);
    BitmapClass bitmap;
    if (bitmap.Load(path.c_str(), 2) == MEDIA_READ_OK) bitmap.EnsurePixels();
    return true;
}

bool OpenVideo(const std::u16string& path)
{
    QTVideoSourceClass source;
    source.Open(path.c_str());
    return true;
}

template <class Read>
void Measure(benchmark::State& state, const std::string& path, Read read)
{
    const std::u16string wide = bench::Wide(path);
    for (auto _ : state) benchmark::DoNotOptimize(read(wide));
    state.counters["growth_mb"] = ChildGrowthBytes([&] { return read(wide); }) / (1024.0 * 1024.0);
    std::remove(path.c_str());
}

void BM_PngTextChunk(benchmark::State& state) { Measure(state, Save("text.png", PngWithTextClaim()), ReadImage); }
void BM_BmpRows(benchmark::State& state) { Measure(state, Save("rows.bmp", BmpWithRowClaim()), ReadImage); }
void BM_MovSharedChunks(benchmark::State& state)
{
    Measure(state, Save("shared.mov", videofixtures::SharedChunksMov(1000, 1000)), OpenVideo);
}

void BM_MovClaimedSamples(benchmark::State& state)
{
    Measure(state, Save("claimed.mov", videofixtures::SharedChunksMov(20000, 1000)), OpenVideo);
}

}  // namespace

BENCHMARK(BM_PngTextChunk)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BmpRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MovSharedChunks)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MovClaimedSamples)->Unit(benchmark::kMillisecond)->Iterations(1);
