// Throughput of CRC-32 (content keys) and the name hash (variable buckets).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/hashes.h"

namespace {

void BM_Crc32(benchmark::State& state)
{
    std::vector<unsigned char> data(size_t(state.range(0)));
    // Each byte is i * 31 cut to 8 bits, so the input is a varied pattern rather than a run of
    // zeros.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31);
    // The register starts at all ones, and only the call's result is kept alive so the loop cannot
    // be dropped.
    for (auto _ : state) benchmark::DoNotOptimize(llCRC32(0xFFFFFFFFu, data.data(), data.size()));
    // Throughput counts the whole buffer once per iteration, so the largest case reports 1 << 20
    // bytes each time.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(16)->Arg(4096)->Arg(1 << 20);

void BM_Crc32ValueChain(benchmark::State& state)
{
    for (auto _ : state) {
        uint32_t crc = 0xFFFFFFFFu;
        // Each call starts from the previous result, so the 64 calls form one dependent chain.
        for (uint32_t v = 0; v < 64; ++v) crc = llCRC32Value(crc, v);
        benchmark::DoNotOptimize(crc);
    }
}
BENCHMARK(BM_Crc32ValueChain);

void BM_NameHash(benchmark::State& state)
{
    const std::u16string names[] = {u"media.width", u"System.Version", u"random.newcolor", u"dataset$column.123",
                                    u"time.year"};
    // One iteration hashes all five names, so the reported time covers five calls.
    for (auto _ : state)
        for (const std::u16string& name : names) benchmark::DoNotOptimize(llHashStrLowercaseW(name.c_str(), 513));
}
BENCHMARK(BM_NameHash);

void BM_HashStrInsensitiveW(benchmark::State& state)
{
    const std::u16string name = u"C:/inetpub/wwwroot/Movies/Template.MML";
    for (auto _ : state) benchmark::DoNotOptimize(llHashStrInsensitiveW(name.c_str()));
}
BENCHMARK(BM_HashStrInsensitiveW);

}  // namespace
