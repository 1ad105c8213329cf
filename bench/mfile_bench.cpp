// Growth of MFileClass: appending records and bytes with a constant step and
// with a geometric factor, and the bit writer.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "foundation/mfile.h"

namespace {

// Each iteration builds a fresh MFileClass and fills it from empty, so the time covers every
// growth step, not just appends into a buffer already large enough.
void BM_MFileAppendBytes(benchmark::State& state)
{
    const uint32_t total = uint32_t(state.range(0));
    // The second argument picks the factor given to MFileClass: 0 gives 1.0, any other value 1.5.
    const float factor = state.range(1) ? 1.5f : 1.0f;
    for (auto _ : state) {
        MFileClass f(1024, 2048, factor);
        for (uint32_t i = 0; i < total; ++i) f.mputc(int(i));
        benchmark::DoNotOptimize(f.mgetstartpointer());
    }
    // Bytes per iteration equal `total`, one byte per mputc call; for example, 65,536 for the
    // first two cases.
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
}
// The first two cases differ only in the factor; the 4 MiB case runs with 1.5 only.
BENCHMARK(BM_MFileAppendBytes)->Args({1 << 16, 0})->Args({1 << 16, 1})->Args({1 << 22, 1});

void BM_MFileAppendRecords(benchmark::State& state)
{
    struct Record {
        uint32_t a, b, c, d, e;
    };
    const uint32_t count = uint32_t(state.range(0));
    for (auto _ : state) {
        MFileClass f(512, 1024, 1.5f);
        Record r{1, 2, 3, 4, 5};
        for (uint32_t i = 0; i < count; ++i) {
            r.a = i;
            // Each call appends one 20-byte record of five 32-bit fields, with the first field
            // changed so the records differ.
            f.mwrite(&r, sizeof r);
        }
        benchmark::DoNotOptimize(f.mgetstartpointer());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_MFileAppendRecords)->Arg(1 << 12)->Arg(1 << 18);

void BM_MFileWriteBits(benchmark::State& state)
{
    for (auto _ : state) {
        MFileClass f(4096, 4096, 2.0f);
        f.mresetbits();
        // The widths cycle through 1 to 17 bits.
        for (uint32_t i = 0; i < 100000; ++i) f.mwritebits(i, int(i % 17) + 1);
        // Flushing after the loop makes the last partial byte part of the timed work.
        f.mflushbits();
        benchmark::DoNotOptimize(f.mgetstartpointer());
    }
}
BENCHMARK(BM_MFileWriteBits);

}  // namespace
