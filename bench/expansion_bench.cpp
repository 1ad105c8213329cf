// Speed of the variable store and of template expansion: lookups, writes,
// and the expansion of a template full of references and expressions.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/data_store.h"
#include "foundation/mfile.h"

namespace {

// Builds "page.var" followed by the decimal digits of i, widened one character at a time; 42 gives
// u"page.var42".
std::u16string Name(int i)
{
    std::u16string name = u"page.var";
    for (char c : std::to_string(i)) name += char16_t(c);
    return name;
}

// Makes count page variables page.var0 to page.var(count-1), all with the same value, plus the
// three names the substitution templates read.
void FillStore(DataStoreClass& store, int count)
{
    for (int i = 0; i < count; i++) store.SetVarString(Name(i).c_str(), u"some value of a page");
    store.SetVarString(u"media.width", u"3520");
    store.SetVarString(u"media.height", u"4160");
    store.SetVarString(u"title", u"Sales <2006> & more");
}

void BM_GetVarString(benchmark::State& state)
{
    DataStoreClass store;
    FillStore(store, int(state.range(0)));
    // Looks up the name in the middle of the filled range: with 10000 variables it asks for
    // page.var5000.
    std::u16string name = Name(int(state.range(0)) / 2);
    for (auto _ : state) benchmark::DoNotOptimize(store.GetVarString(name.c_str()));
}
BENCHMARK(BM_GetVarString)->Arg(100)->Arg(10000);

void BM_SetVarString(benchmark::State& state)
{
    DataStoreClass store;
    FillStore(store, 1000);
    // FillStore(1000) already made page.var500, so each iteration writes over an existing name
    // rather than adding one.
    for (auto _ : state) benchmark::DoNotOptimize(store.SetVarString(u"page.var500", u"short"));
}
BENCHMARK(BM_SetVarString);

// Times the expansion of the text into one reused buffer.
void TimeSubstitute(benchmark::State& state, DataStoreClass& store, const std::u16string& text)
{
    MFileClass out(65536);
    out.mcreate();
    for (auto _ : state) {
        // Emptied before each expansion so that the output does not pile up across iterations in
        // the reused buffer.
        out.mclear();
        store.Substitute(text.c_str(), &out, 0, 1);
        benchmark::DoNotOptimize(out.mgetstartpointer());
    }
}

void BM_SubstituteTemplate(benchmark::State& state)
{
    DataStoreClass store;
    FillStore(store, 1000);
    std::u16string element =
        u"<Text x=\"{= media.width / 20 * 0.95 }\" y=\"{=media.height/40}\" color=\"{=brightness(#336699, 20)}\">"
        u"{&title} {page.var7} {unknown} \\{literal}</Text>\n";
    std::u16string text;
    for (int i = 0; i < int(state.range(0)); i++) text += element;
    TimeSubstitute(state, store, text);
    // The text is UTF-16, so each character counts as two bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_SubstituteTemplate)->Arg(10)->Arg(1000);

// A template of exactly `count` substitutions: alternately a plain reference
// ({page.varN}, {&title}) and an expression ({= ... }), in element text and
// attributes.
void BM_SubstituteReferences(benchmark::State& state)
{
    DataStoreClass store;
    FillStore(store, 1000);
    const int count = int(state.range(0));
    std::u16string text;
    // Each step adds two substitutions, so 10000 gives 5000 elements. substr(8) drops "page.var"
    // and keeps the digits: i=6 gives "{= media.width / 20 + 6 }". Since i is always even, i % 4
    // alternates the reference: i=0 gives {page.var0}, i=2 gives {&title}.
    for (int i = 0; i < count; i += 2) {
        text += u"<Text x=\"{= media.width / 20 + " + Name(i % 1000).substr(8) + u" }\">";
        text += (i % 4 == 0 ? u"{" + Name(i % 1000) + u"}" : std::u16string(u"{&title}")) + u"</Text>\n";
    }
    TimeSubstitute(state, store, text);
    state.counters["items"] = count;
    // An inverted rate of count per iteration, reported as the time per substitution.
    state.counters["per_item"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SubstituteReferences)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CopyFrom(benchmark::State& state)
{
    DataStoreClass system, session;
    FillStore(system, 100);
    // The same session store is reused by every iteration.
    for (auto _ : state) benchmark::DoNotOptimize(session.CopyFrom(system));
}
BENCHMARK(BM_CopyFrom);

}  // namespace
