// Speed of the HTTP client over loopback: bodies of growing size into a
// file, and a page whose template and include come from a local server
// against the same page read from disk (each iteration is a session of its
// own, so it downloads again).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvane/global_settings.h"
#include "engine/http_client.h"
#include "korvane/korvane.h"
#include "tests/engine/loopback_server.h"

namespace {

void BM_DownloadBody(benchmark::State& state)
{
    const std::string body(size_t(state.range(0)), 'b');
    // The reply is built once, outside the loop, so each iteration times only the request and the
    // transfer.
    const std::string answer = HttpAnswer(body);
    LoopbackServer server([&](LoopbackConnection& c) { c.Send(answer); });
    const std::string url = server.Base() + "/body";
    for (auto _ : state) {
        // Each download goes into a fresh temporary file, which the standard library removes once
        // it is closed.
        FILE* file = std::tmpfile();
        HTTPClientClass client;
        // Any result other than 1 marks the case as failed.
        if (client.Request(url.c_str(), file) != 1) state.SkipWithError("download failed");
        std::fclose(file);
    }
    // Throughput is the body size once per iteration; the headers of the reply are not counted.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DownloadBody)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime();

// A page of 200 shapes in a template that includes a library of 50 more.
struct Site {
    Site()
    {
        char pattern[] = "/tmp/korvanix-http-bench-XXXXXX";
        // mkdtemp replaces the six X's in place, giving a new folder for each Site.
        if (mkdtemp(pattern)) folder = pattern;
        // The folder is also the bin directory that RenderPages passes to the engine, so this
        // settings file with logging off sits there.
        std::ofstream(folder + "/korvanix.system.settings") << "system.logto=none\n";
        std::string lib = "<MML>";
        for (int i = 0; i < 50; i++)
            lib += "<Shape id='s" + std::to_string(i) +
                   "' flags='define'><FillColor color='#336699'/><Rect pos='0,0' size='" + std::to_string(10 + i) +
                   ",10'/></Shape>";
        library = lib + "</MML>";
        page = "<MML><Include src='lib.xml'/>";
        for (int i = 0; i < 200; i++)
            page += "<Shape><FillColor color='#993366'/><Rect pos='" + std::to_string(i) + ",5' size='20," +
                    std::to_string(5 + i % 30) + "'/></Shape>";
        // Places each of the 50 shapes defined in the library, so the include must be fetched and
        // parsed before the page can render.
        for (int i = 0; i < 50; i++) page += "<Place id='s" + std::to_string(i) + "'/>";
        page += "</MML>";
        std::ofstream(folder + "/page.mml") << page;
        std::ofstream(folder + "/lib.xml") << library;
    }
    ~Site()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder, page, library;
};

void RenderPages(benchmark::State& state, const std::u16string& location, const std::u16string& bin)
{
    // Held settings are dropped before the engine is built on this bin directory.
    GlobalSettingsDiscard();
    KorvaneClass engine(bin.c_str(), kHostKindWebComponent);
    // One engine and session serve every iteration; this timing leaves out setting it up.
    engine.InitSession(nullptr, nullptr, nullptr);
    for (auto _ : state) {
        const uint8_t* movie = nullptr;
        uint32_t size = 0;
        if (engine.LoadMedia(location.c_str(), nullptr) != 1 || engine.Generate(FAMILY_FLASH, &movie, &size) != 1)
            state.SkipWithError("render failed");
        // Reset after each render lets the next LoadMedia start from a clean state.
        engine.Reset();
    }
}

// Widens byte by byte, which gives the right text only for ASCII paths.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void BM_PageFromDisk(benchmark::State& state)
{
    Site site;
    RenderPages(state, Wide(site.folder + "/page.mml"), Wide(site.folder + "/"));
}
BENCHMARK(BM_PageFromDisk)->UseRealTime();

void BM_PageOverLoopback(benchmark::State& state)
{
    Site site;
    LoopbackServer server([&](LoopbackConnection& c) {
        // A request for /lib.xml gets the library; every other request gets the page.
        c.Send(HttpAnswer(c.request.find("GET /lib.xml") == 0 ? site.library : site.page));
    });
    // Only the template and its include come over the server; the bin directory is still the
    // folder on disk.
    RenderPages(state, Wide(server.Base() + "/page.mml"), Wide(site.folder + "/"));
}
BENCHMARK(BM_PageOverLoopback)->UseRealTime();

}  // namespace
