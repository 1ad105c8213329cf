// The font store shared by threads: how many texts a second one thread and
// eight threads get through, in-process.
//
// BM_TextPage: a page of six <Text> paragraphs (DejaVu Sans through the
// installed fonts) rendered to a SWF in memory by a fresh engine, as a
// request of `korvanix serve` renders it. texts_per_second counts the
// <Text> elements of all threads.
//
// BM_FontLookups: the font store alone: a font character opened on one
// shared store (0: the installed DejaVu Sans, whose kerning pairs are read
// when it opens; 1: the same face as a font file of a font directory, whose
// pairs are asked one by one), the glyphs of a paragraph marked and the
// paragraph measured, then the font closed: what each text of a request asks
// of the store. texts_per_second counts the paragraphs of all threads.
//
// With 8 threads the figure should be about 8 times that of 1 on a quiet
// machine with 8 cores: the threads share the store and should not wait
// for one another.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "bench/bench_support.h"
#include "movie/font/font.h"
#include "movie/font/font_store.h"

namespace {

using bench::BinDirectory;
using bench::RenderTemplate;

const char16_t* const kParagraph =
    u"The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs! "
    u"AVATAR WAVE Typography: kerning pairs like AV, To, Yo, LT and P. are looked up for "
    u"every pair of letters, 0123456789 (digits), and a few more words to fill three lines.";

constexpr int kTextsPerPage = 6;

std::u16string TextPage()
{
    std::u16string page = u"<?xml version=\"1.0\"?>\n<mml>\n<Media width=\"500\" height=\"600\"/>\n";
    for (int i = 0; i < kTextsPerPage; ++i) {
        page += u"<Text font=\"DejaVu Sans\" size=\"" + std::u16string(i % 2 ? u"12" : u"16") + u"\" pos=\"10," +
                bench::Wide(std::to_string(10 + i * 90)) + u"\" width=\"480\">";
        page += kParagraph;
        page += u"</Text>\n";
    }
    return page + u"</mml>\n";
}

void BM_TextPage(benchmark::State& state)
{
    static const std::u16string bin = BinDirectory();
    static const std::u16string page = TextPage();
    for (auto _ : state) {
        const uint32_t size = RenderTemplate(bin, page);
        if (!size) {
            state.SkipWithError("the page could not be rendered");
            return;
        }
        benchmark::DoNotOptimize(size);
    }
    state.counters["texts_per_second"] =
        benchmark::Counter(double(state.iterations()) * kTextsPerPage, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextPage)->Threads(1)->Threads(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shared stores, made once: the installed fonts, and a font directory
// holding the installed DejaVu Sans as its only file.
FontStore* SharedStore(int fontFile)
{
    static FontStore* stores[2] = {nullptr, nullptr};
    static std::once_flag once;
    std::call_once(once, [] {
        stores[0] = new FontStore();
        stores[0]->sourceFlags = FONT_SOURCE_SYSTEM_FONTS;
        static char directory[] = "/tmp/font_store_bench.XXXXXX";
        if (mkdtemp(directory)) {
            const std::string link = std::string(directory) + "/DejaVuSans.ttf";
            if (symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", link.c_str()) == 0) {
                stores[1] = new FontStore();
                stores[1]->sourceFlags = FONT_SOURCE_FONT_FILES;
                stores[1]->SetFontDirectory(bench::Wide(directory).c_str());
            }
        }
    });
    return stores[fontFile];
}

void BM_FontLookups(benchmark::State& state)
{
    FontStore* store = SharedStore(int(state.range(0)));
    if (!store) {
        state.SkipWithError("no font directory");
        return;
    }
    thread_local int32_t steps[1024];
    for (auto _ : state) {
        FontClass font(store);
        int32_t width = 0;
        if (!font.Open(u"DejaVu Sans", 0, -1, 1) || !font.MarkString(kParagraph, 1) ||
            font.MeasureString(kParagraph, 240, 1, 0, 2147483647, steps, &width) <= 0) {
            state.SkipWithError("the face could not be measured");
            return;
        }
        benchmark::DoNotOptimize(width);
    }
    state.counters["texts_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FontLookups)->ArgName("font_file")->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
