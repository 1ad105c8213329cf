// A long word in a <Text>: the greeting page "Hello, {name}!" (DejaVu Sans,
// 24 px, the default box of 400 px) rendered with a name of 80 k, 160 k,
// 320 k and 999 k letters (the last just under the tag-text limit of
// 1,000,000 characters), a pseudo-random mix of a-z so that the word holds
// many kerning pairs. The time should grow with the letters, never faster;
// letters_per_second shows it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"

namespace {

using bench::BinDirectory;
using bench::RenderTemplate;

std::u16string Letters(int count)
{
    std::u16string word;
    word.reserve(size_t(count));
    uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        word += char16_t(u'a' + (state >> 16) % 26);
    }
    return word;
}

const char16_t* const kGreeting =
    u"<?xml version=\"1.0\"?>\n<mml>\n"
    u"<Media width=\"320\" height=\"80\" color=\"#fff8e1\" framerate=\"12\"/>\n"
    u"<Text font=\"DejaVu Sans\" size=\"24\" color=\"#3e2723\" pos=\"30,28\">Hello, {name}!</Text>\n"
    u"</mml>\n";

void BM_LongWordText(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::u16string bin = BinDirectory();
    const std::u16string name = Letters(count);
    auto prepare = [&](KorvaneClass& engine) { return engine.SetVarString(u"name", name.c_str()) == 1; };
    uint32_t size = 0;
    for (auto _ : state) {
        size = RenderTemplate(bin, kGreeting, prepare);
        if (!size) {
            state.SkipWithError("the template could not be rendered");
            return;
        }
        benchmark::DoNotOptimize(size);
    }
    state.counters["letters_per_second"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["swf_KiB"] = double(size) / 1024.0;
}
BENCHMARK(BM_LongWordText)
    ->Arg(80000)
    ->Arg(160000)
    ->Arg(320000)
    ->Arg(999000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
