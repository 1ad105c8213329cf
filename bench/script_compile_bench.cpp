// Compile speed of the script compiler on a script of loops, functions and
// expressions.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/env_store.h"
#include "script/script.h"

static void BM_ScriptCompile(benchmark::State& state)
{
    // Each step of the range adds three lines (a function, a loop and a switch), so Arg(100) gives
    // a source about ten times the size of Arg(10).
    std::string source;
    for (int i = 0; i < state.range(0); ++i) {
        source += "function f" + std::to_string(i) + "(a, b) { for (k in a) { if (k == b) return k; } return null; }\n";
        source += "for (i = 0; i < 10; i++) { x = x * 2 + i - (y >> 1); trace(subString(s, i, 2)); }\n";
        source += "switch (n) { case 1: o.p = [1, 2, {a: 3}]; break; default: n++; }\n";
    }
    EnvStoreClass env;
    ScriptClass script;
    // The context is set once, outside the timed loop, so only CompileSource is measured.
    script.SetContext(&env, 0, nullptr);
    for (auto _ : state) {
        // Unlike BM_ScriptCompileStatements, the result is not checked here, so a failed compile
        // still counts as an iteration.
        int result = script.CompileSource(source.c_str(), 6);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_ScriptCompile)->Arg(10)->Arg(100);

// A script of exactly `count` statements, mixed as page scripts are:
// assignments (a third), loops with a statement inside (two statements each)
// and functions holding an assignment and a return (three statements each).
static std::string StatementScript(int count)
{
    std::string source;
    int made = 0;
    // The loop stops on the statement count rather than on i. Once fewer than three statements
    // remain, only one-statement assignments are added, so the total never overshoots. For count
    // 10: assign (1), loop (3), function (6), assign (7), loop (9), then 1 left, so assign (10).
    for (int i = 0; made < count; ++i) {
        const std::string n = std::to_string(i);
        if (i % 3 == 0 || count - made < 3) {
            source += "v" + n + " = v" + n + " * 2 + (w - " + n + ") / 3;\n";
            made += 1;
        } else if (i % 3 == 1) {
            source += "for (k = 0; k < " + n + "; k++) { t += k * 2; }\n";
            made += 2;
        } else {
            source += "function g" + n + "(a, b) { c = a + b * " + n + "; return c; }\n";
            made += 3;
        }
    }
    return source;
}

static void BM_ScriptCompileStatements(benchmark::State& state)
{
    const std::string source = StatementScript(int(state.range(0)));
    EnvStoreClass env;
    ScriptClass script;
    script.SetContext(&env, 0, nullptr);
    for (auto _ : state) {
        int result = script.CompileSource(source.c_str(), 6);
        // A nonzero code ends the run and reports that code, so a timing of failed compiles is
        // never shown.
        if (result != 0) {  // 0: compiled
            state.SkipWithError(("the script did not compile: " + std::to_string(result)).c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["statements"] = double(state.range(0));
    // The rate flag divides statements times iterations by the elapsed time, and kInvert turns
    // that into seconds per statement.
    state.counters["per_statement"] =
        benchmark::Counter(double(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptCompileStatements)->Arg(10000)->Unit(benchmark::kMillisecond);
