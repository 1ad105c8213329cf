// Shared pieces of the host tests: a temporary bin directory for the
// process-wide settings, an output driver and a markup road that stand in
// for the Flash writer and the parser, and text helpers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/korvane.h"
#include "host/korvanix_component.h"
#include "host/recording_host.h"

namespace KorvaneTest {

std::string Narrow(const std::u16string& text);
std::string BodyText(const Korvane::RecordingResponse& response);

// The movie the stand-in output driver writes, and how often it ran.
extern const std::vector<uint8_t> kFakeMovie;
int FakeDriverRuns();
// The stand-in output driver; with failNext set the next run fails with the
// given result.
int FakeOutputDriver(DictionaryClass*, DictionaryEntry*, EnvStoreClass*, uint8_t** data, uint32_t* size);
void FailNextOutput(int result);
// A markup road that accepts everything and remembers the last text.
const KorvaneMarkupRoad* RecordingMarkupRoad();
std::u16string LastParsedText();

// A temporary bin directory (with "cache/" and a settings file of the given
// lines) made the process's bin directory; the process-wide settings are
// rebuilt for each test.
class BinDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Rewrites the settings file; takes effect for the next first engine.
    void WriteSettings(const std::string& lines);
    void WriteBinFile(const std::string& name, const std::string& content);
    // Drops the process-wide state so that the next component starts afresh.
    void Restart();

    std::string bin;
    std::string site;
};

// A bin directory with a page request for "/page.aspx" on www.example.com
// (its physical path in the site folder) made the current context.
class PageRequestTest : public BinDirectoryTest {
protected:
    void SetUp() override
    {
        BinDirectoryTest::SetUp();
        context.SetPage("www.example.com", "80", "/page.aspx", "");
        context.request.physicalPath = site + "/page.aspx";
        scope.reset(new Korvane::HttpContextScope(&context));
    }
    void TearDown() override
    {
        scope.reset();
        BinDirectoryTest::TearDown();
    }
    // The text of the component's exception the call throws.
    static std::string Thrown(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Korvane::Exception& e) {
            return e.what();
        }
        return "(nothing thrown)";
    }

    Korvane::RecordingContext context;
    std::unique_ptr<Korvane::HttpContextScope> scope;
};

// A page (the component with its protected members open) whose engine uses
// the stand-in driver and markup road.
class TestPage : public Korvane::Korvanix {
public:
    TestPage();
    using Korvanix::AddDataSetRow;
    using Korvanix::AddDataSetValue;
    using Korvanix::Cache;
    using Korvanix::DataSetFromDataSet;
    using Korvanix::DataSetFromDataTable;
    using Korvanix::DataSetFromDataView;
    using Korvanix::DataSetFromString;
    using Korvanix::FlushMovie;
    using Korvanix::Generate;
    using Korvanix::GenerateToMemory;
    using Korvanix::GetDataSetColumnCount;
    using Korvanix::GetDataSetRowCount;
    using Korvanix::GetDataSetValue;
    using Korvanix::IEOptimize;
    using Korvanix::InjectData;
    using Korvanix::IsIE;
    using Korvanix::MakeDataSet;
    using Korvanix::Compress;
    using Korvanix::FlashVersion;
    using Korvanix::ServeCached;
    using Korvanix::OnInit;
    using Korvanix::Script;
    using Korvanix::PublishVar;
    using Korvanix::PublishDataSet;
    using Korvanix::IsInternetExplorer;
    using Korvanix::IsIESkipRequest;
    using Korvanix::IsIESkipped;
    using Korvanix::IsHTTP10;
    using Korvanix::ForcedFamily;
};

}  // namespace KorvaneTest
