// Compile speed of the script compiler on a script of loops, functions and
// expressions.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/env_store.h"
#include "script/script.h"

static void BM_ScriptCompile(benchmark::State& state)
{
    std::string source;
    for (int i = 0; i < state.range(0); ++i) {
        source += "function f" + std::to_string(i) + "(a, b) { for (k in a) { if (k == b) return k; } return null; }\n";
        source += "for (i = 0; i < 10; i++) { x = x * 2 + i - (y >> 1); trace(subString(s, i, 2)); }\n";
        source += "switch (n) { case 1: o.p = [1, 2, {a: 3}]; break; default: n++; }\n";
    }
    EnvStoreClass env;
    ScriptClass script;
    script.SetContext(&env, 0, nullptr);
    for (auto _ : state) {
        int result = script.CompileSource(source.c_str(), 6);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_ScriptCompile)->Arg(10)->Arg(100);
