// Finding a stored movie in the disk cache by its key, in a folder of 10 and
// of 50,000 stored movies: the index answers without listing the folder, so
// the two take about the same time (a lookup of the old kind listed the
// folder every time).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "engine/cache_index.h"

namespace {

// A cache folder in /tmp with the given number of stored movies, made once
// per size.
std::string Folder(int64_t count)
{
    char pattern[] = "/tmp/korvanix-cache-bench-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    std::string folder = std::string(pattern) + "/";
    for (int64_t i = 0; i < count; i++) {
        char name[64];
        snprintf(name, sizeof name, "key%06lld-20991231235959.swf", (long long)i);
        FILE* file = fopen((folder + name).c_str(), "wb");
        if (!file) abort();
        fputs("FWS movie", file);
        fclose(file);
    }
    return folder;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void BM_CacheIndexFind(benchmark::State& state)
{
    const std::string folder = Folder(state.range(0));
    const std::u16string wide = Wide(folder);
    char16_t name[kCacheIndexNameChars];
    char16_t expiry[16];
    char16_t key[16] = u"key000003";
    // The first lookup lists the folder.
    CacheIndexFind(wide.c_str(), key, u".swf", name, expiry);
    for (auto _ : state) benchmark::DoNotOptimize(CacheIndexFind(wide.c_str(), key, u".swf", name, expiry));
    CacheIndexDiscard();
    if (system(("rm -rf " + folder).c_str()) != 0) abort();
}
BENCHMARK(BM_CacheIndexFind)->Arg(10)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
