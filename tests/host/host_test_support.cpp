/*
 * Implements the host tests' shared helpers. A markup road whose file entry refuses any path
 * holding "bad" and whose memory entry keeps the UTF-16 text it was given, and an output driver
 * that counts its runs and either returns a failure set in advance or copies kFakeMovie into
 * memory from llMemAlloc. Their state lives in file-scope variables read through accessor
 * functions. BinDirectoryTest makes a temporary tree of bin, bin/cache and site, writes the
 * settings, points the bin-directory variable at bin and discards process-wide state both before
 * and after each test.
 */
#include "host_test_support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "engine/env_store.h"
#include "korvane/global_settings.h"
#include "foundation/memory.h"
#include "host/bin_directory.h"
#include "host/host_text.h"

namespace KorvaneTest {

namespace {

int driverRuns = 0;
int failResult = 1;
std::u16string lastParsed;

// Files whose name holds "bad" do not parse.
int AcceptFile(const char16_t* path, int, double, uint32_t, DictionaryEntry*, DictionaryClass*, EnvStoreClass* env)
{
    // A null path counts as empty and so is accepted; a refused path logs an error through the
    // engine's store before returning 0.
    if (std::u16string(path ? path : u"").find(u"bad") == std::u16string::npos) return 1;
    env->Log(kLogError, -1, 2, u"Cannot parse %ls", path);
    return 0;
}

int AcceptMemory(const void* data, uint32_t size, const char16_t*, int, double, uint32_t, DictionaryEntry*,
                 DictionaryClass*, EnvStoreClass*)
{
    // The size is in bytes and each char16_t takes two, so an odd last byte is dropped: a size of
    // 5 gives 2 characters. With fewer than 2 bytes nothing is copied.
    std::u16string text(size / 2, u'\0');
    if (size >= 2) std::memcpy(&text[0], data, (size / 2) * 2);
    while (!text.empty() && text.back() == 0) text.pop_back();
    // Trailing zero characters were trimmed first, so text sent with its terminator compares equal
    // to the plain string.
    lastParsed = text;
    return 1;
}

const KorvaneMarkupRoad kRecordingRoad = {&AcceptFile, &AcceptMemory};

std::string MakeTemporaryDirectory()
{
    char pattern[] = "/tmp/korvanix-host-XXXXXX";
    char* made = mkdtemp(pattern);
    return made ? std::string(made) : std::string();
}

}  // namespace

const std::vector<uint8_t> kFakeMovie = {'F', 'W', 'S', 4, 21, 0, 0, 0, 0x50, 0, 0x0c, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::string Narrow(const std::u16string& text) { return Korvane::Utf8FromWide(text); }

std::string BodyText(const Korvane::RecordingResponse& response)
{
    return std::string(response.body.begin(), response.body.end());
}

int FakeDriverRuns() { return driverRuns; }

void FailNextOutput(int result) { failResult = result; }

int FakeOutputDriver(DictionaryClass*, DictionaryEntry*, EnvStoreClass*, uint8_t** data, uint32_t* size)
{
    driverRuns++;
    // Any result other than 1 is returned once and then reset, so only the next run fails;
    // driverRuns counts failed runs too.
    if (failResult != 1) {
        int result = failResult;
        failResult = 1;
        return result;
    }
    *data = static_cast<uint8_t*>(llMemAlloc(uint32_t(kFakeMovie.size())));
    // A failed allocation reports 0 and leaves *size untouched.
    if (!*data) return 0;
    std::memcpy(*data, kFakeMovie.data(), kFakeMovie.size());
    *size = uint32_t(kFakeMovie.size());
    return 1;
}

const KorvaneMarkupRoad* RecordingMarkupRoad() { return &kRecordingRoad; }

std::u16string LastParsedText() { return lastParsed; }

void BinDirectoryTest::SetUp()
{
    std::string top = MakeTemporaryDirectory();
    ASSERT_FALSE(top.empty());
    bin = top + "/bin";
    site = top + "/site";
    ASSERT_EQ(0, mkdir(bin.c_str(), 0700));
    ASSERT_EQ(0, mkdir((bin + "/cache").c_str(), 0700));
    ASSERT_EQ(0, mkdir(site.c_str(), 0700));
    WriteSettings("");
    // The last argument 1 overwrites any bin directory already set for the process.
    setenv(Korvane::kBinDirectoryVariable, bin.c_str(), 1);
    Restart();
}

void BinDirectoryTest::TearDown()
{
    // State is discarded while the variable still names this test's tree, so nothing built from it
    // outlives the test.
    Restart();
    unsetenv(Korvane::kBinDirectoryVariable);
    std::string top = bin.substr(0, bin.rfind('/'));
    // Only a tree under the mkdtemp prefix is removed. If SetUp failed before bin was set, bin is
    // empty, rfind yields npos, top is empty and rm is never run.
    if (top.rfind("/tmp/korvanix-host-", 0) == 0) {
        std::string command = "rm -rf '" + top + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << top;
    }
}

void BinDirectoryTest::WriteSettings(const std::string& lines)
{
    // The log goes nowhere, so no overlay is placed over the test movies.
    WriteBinFile("korvanix.system.settings", "system.logto=none\n" + lines);
}

void BinDirectoryTest::WriteBinFile(const std::string& name, const std::string& content)
{
    std::ofstream out(bin + "/" + name, std::ios::binary);
    out << content;
}

void BinDirectoryTest::Restart()
{
    Korvane::BinDirectoryDiscard();
    GlobalSettingsDiscard();
}

TestPage::TestPage()
{
    // With no engine, the page keeps its default driver and road.
    if (Engine()) {
        Engine()->SetOutputDriver(&FakeOutputDriver);
        Engine()->SetMarkupRoad(RecordingMarkupRoad());
    }
}

}  // namespace KorvaneTest
