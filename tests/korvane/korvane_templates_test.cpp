// Templates, the timeline, variables and the last-error rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "tests/korvane/korvane_test_support.h"

using KorvaneTemplates = KorvaneTest;

namespace {

// The PLACE records of the root clip, in record order.
std::vector<PlaceRecord> Places(KorvaneClass* engine)
{
    // Keeps only CONTROL_PLACE records and skips the others, so index 0 is the first clip placed
    // on the root timeline, whatever came before it.
    std::vector<PlaceRecord> places;
    MovieClipClass* root = engine->GetRoot();
    for (uint32_t i = 0; i < root->records.count; i++)
        if (root->records[i].type == CONTROL_PLACE) places.push_back(root->records[i].place);
    return places;
}

}  // namespace

TEST_F(KorvaneTemplates, IncludeGoesToTheOpenFrame)
{
    KorvaneClass* engine = MakeEngine();
    // ShowFrame(2) from frame 0 leaves frame 2 open, and SetFrame(0) then moves only the cursor
    // back. Include still targets frame 2 while LoadMedia targets the cursor's frame 0, which is
    // the difference the two calls below check.
    engine->ShowFrame(2);
    engine->SetFrame(0);
    EXPECT_EQ(engine->GetFrame(), 0);
    EXPECT_EQ(engine->Include(u"parts/a.mml"), 1);
    ASSERT_EQ(Fakes().calls.size(), 1u);
    const RoadCall& call = Fakes().calls[0];
    // A memory value of 0 is the file road, and the relative name is resolved against the test's
    // bin directory.
    EXPECT_EQ(call.memory, 0);
    EXPECT_EQ(call.path, dir.path() + "/parts/a.mml");
    // Include and LoadMedia hand the road different flag values; the test pins both exactly.
    EXPECT_EQ(call.flags, 0x10003);
    EXPECT_EQ(call.frame, 2u);
    // With no clip name, the markup goes into the root clip's dictionary entry.
    EXPECT_EQ(call.target, engine->GetDictionary()->RootEntry());

    EXPECT_EQ(engine->LoadMedia(u"b.mml", nullptr), 1);
    EXPECT_EQ(Fakes().calls[1].flags, 0x10001);
    EXPECT_EQ(Fakes().calls[1].frame, 0u);  // the cursor's frame
}

TEST_F(KorvaneTemplates, FailuresGiveTheirErrors)
{
    KorvaneClass* engine = MakeEngine();
    // The fake road fails every file whose name holds "missing". The engine reports that failure
    // as an argument error.
    EXPECT_EQ(engine->Include(u"missing.mml"), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
    // Longer than the platform's longest path.
    std::u16string longPath(EnvStoreClass::kPathChars + 40, u'a');
    EXPECT_EQ(engine->LoadMedia(longPath.c_str(), nullptr), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PATH);
    // With parseResult at 0 the memory road fails too, and ParseMML reports it with the same code
    // as a failed file.
    Fakes().parseResult = 0;
    EXPECT_EQ(engine->ParseMML(u"<Frame/>", nullptr), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
}

TEST_F(KorvaneTemplates, ThroughTheMarkupInput)
{
    // Fakes off, so the engine's own markup road really parses these texts and files.
    KorvaneClass* engine = MakeEngine(0);
    // The last frame end, at </MML>, leaves no empty frame after it.
    EXPECT_EQ(engine->ParseMML(u"<MML><Frame></Frame><Frame></Frame></MML>", nullptr), 1);
    EXPECT_EQ(engine->GetNumFrames(), 2);
    // An include contributes definitions only: its frame ends are ignored.
    WriteFile("parts/two.mml", "<MML><Frame></Frame><Frame></Frame></MML>");
    // The included file has two frames, but the root's count stays at 2.
    EXPECT_EQ(engine->Include(u"parts/two.mml"), 1);
    EXPECT_EQ(engine->GetNumFrames(), 2);
    // Loaded under a clip name, the file's frames go into the new clip. The root gains one PLACE
    // record and keeps its frame count.
    EXPECT_EQ(engine->LoadMedia(u"parts/two.mml", u"clip"), 1);
    EXPECT_EQ(Places(engine).size(), 1u);
    EXPECT_EQ(engine->GetNumFrames(), 2);
    // Loaded unnamed into the root, the same file does add frames, unlike Include: the count goes
    // from 2 to 3.
    EXPECT_EQ(engine->LoadMedia(u"parts/two.mml", nullptr), 1);
    EXPECT_EQ(engine->GetNumFrames(), 3);

    // The real road also reports an absent file as an argument error.
    EXPECT_EQ(engine->Include(u"parts/none.mml"), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
}

TEST_F(KorvaneTemplates, NamedClipsArePlacedAtNewDepths)
{
    KorvaneClass* engine = MakeEngine();
    // Each named load makes a new clip and places it on the root. Its PLACE record carries both an
    // id and an instance name.
    EXPECT_EQ(engine->LoadMedia(u"one.mml", u"first"), 1);
    EXPECT_EQ(engine->ParseMML(u"<Frame/>", u"second"), 1);
    std::vector<PlaceRecord> places = Places(engine);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].flags, uint32_t(PLACE_ID | PLACE_NAME));
    EXPECT_STREQ(places[0].instanceName, "first");
    EXPECT_STREQ(places[1].instanceName, "second");
    // The second named clip must not share the first one's depth or dictionary id, or it would
    // replace the first on the timeline.
    EXPECT_NE(places[0].depth, places[1].depth);
    EXPECT_NE(places[0].id, places[1].id);
    // The markup went into the new clip, from its start.
    const RoadCall& call = Fakes().calls[1];
    // Fakes().calls[1] is the ParseMML call. It goes through the memory road, with the source
    // label the engine gives scripted markup.
    EXPECT_EQ(call.memory, 1);
    EXPECT_EQ(call.source, "*/Create scripting command");
    EXPECT_EQ(call.text, u"<Frame/>");
    EXPECT_EQ(call.flags, 0x10001);
    EXPECT_EQ(call.frame, 0u);
    // The target is the new clip's own entry, looked up by the id in its PLACE record, so the
    // markup never reaches the root.
    EXPECT_EQ(call.target, engine->GetDictionary()->FindById(int32_t(places[1].id)));
}

TEST_F(KorvaneTemplates, NamedClipAfterTheHighestDepth)
{
    // A template may have placed something at the highest depth there is.
    KorvaneClass* engine = MakeEngine();
    // Forcing the root's highest depth to INT32_MAX checks that the next depth does not step past
    // the largest int32 value.
    engine->GetRoot()->highestDepth = INT32_MAX;
    EXPECT_EQ(engine->ParseMML(u"<Frame/>", u"top"), 1);
    std::vector<PlaceRecord> places = Places(engine);
    ASSERT_EQ(places.size(), 1u);
    // The place lands at INT32_MAX itself rather than at a wrapped or negative depth.
    EXPECT_EQ(places[0].depth, uint32_t(INT32_MAX));
}

TEST_F(KorvaneTemplates, AFailedNamedLoadReleasesItsClip)
{
    KorvaneClass* engine = MakeEngine();
    // The named clip is made before the road runs, so a failed parse must undo it.
    EXPECT_EQ(engine->LoadMedia(u"missing.mml", u"clip"), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
    // No PLACE record is left for the failed clip.
    EXPECT_EQ(Places(engine).size(), 0u);
    DictionaryEntry* entry = Fakes().calls[0].target;
    ASSERT_NE(entry, nullptr);
    // The dictionary entry the road was given stays, but its object has been released to null.
    EXPECT_EQ(entry->object, nullptr);
}

TEST_F(KorvaneTemplates, MediaClipsCarryTheirFamilies)
{
    KorvaneClass* engine = MakeEngine();
    // LoadMediaClip returns the new dictionary id, or -1 on failure. The families argument is
    // stored on the entry, and this call passes flags 0 to the road.
    int id = engine->LoadMediaClip(u"/abs/clip.mml", u"c", 0, 32);
    ASSERT_GE(id, 1);
    EXPECT_EQ(engine->GetDictionary()->FindById(id)->families, 32);
    EXPECT_EQ(Fakes().calls[0].flags, 0);
    EXPECT_EQ(engine->LoadMediaClip(u"missing.mml", u"d", 0, 1), -1);
    // Ids are not reused after a failure. If the first clip has id N, the failed load's entry
    // takes N + 1, and the next clip gets N + 2.
    EXPECT_EQ(engine->ParseMMLClip(u"<Frame/>", 18, u"e", 0, 1), id + 2);
}

TEST_F(KorvaneTemplates, FramesTable)
{
    KorvaneClass* engine = MakeEngine();
    // Frames are counted from 0, so SetFrame(4) grows the timeline to 5 frames.
    EXPECT_EQ(engine->SetFrame(4), 1);
    EXPECT_EQ(engine->GetNumFrames(), 5);
    EXPECT_EQ(engine->GetFrame(), 4);
    EXPECT_EQ(engine->SetFrame(1), 1);
    EXPECT_EQ(engine->GetFrame(), 1);
    // A negative frame is ignored but still returns 1: the cursor stays at 1 and the count at 5.
    EXPECT_EQ(engine->SetFrame(-1), 1);
    EXPECT_EQ(engine->GetFrame(), 1);
    EXPECT_EQ(engine->GetNumFrames(), 5);
    EXPECT_EQ(engine->SetFrame(4), 1);
    // ShowFrame(2) from frame 4 adds two frames. The count goes from 5 to 7 and the cursor moves
    // to 6.
    EXPECT_EQ(engine->ShowFrame(2), 1);
    EXPECT_EQ(engine->GetNumFrames(), 7);
    EXPECT_EQ(engine->GetFrame(), 6);
}

TEST_F(KorvaneTemplates, FramesStopAtTheLimitWithAWarning)
{
    KorvaneClass* engine = MakeEngine();
    // kMaxFrames bounds the count, so the last usable frame is kMaxFrames - 1.
    const int limit = int(MovieClipClass::kMaxFrames);
    // A page asking for more frames than a movie holds gets the last one.
    EXPECT_EQ(engine->SetFrame(100000), 1);
    EXPECT_EQ(engine->GetNumFrames(), limit);
    EXPECT_EQ(engine->GetFrame(), limit - 1);
    int code = 0;
    const char16_t* message = nullptr;
    EnvStoreClass* env = engine->GetEnvironment();
    ASSERT_EQ(env->GetLogCount(), 1u);
    EXPECT_EQ(env->GetLogRecordAt(0)->code, 202);
    EXPECT_EQ(N(env->GetLogRecordAt(0)->message), "A timeline holds at most 65535 frames: Frame stops at the last one");
    // ShowFrame stops there too, after one warning, and is no error.
    EXPECT_EQ(engine->ShowFrame(2000000000), 1);
    EXPECT_EQ(engine->GetNumFrames(), limit);
    EXPECT_EQ(env->GetLogCount(), 2u);
    EXPECT_EQ(N(env->GetLogRecordAt(1)->message),
              "A timeline holds at most 65535 frames: ShowFrame stops at the last one");
    // The clamps only warn, so GetLastLogError finds no error to report.
    EXPECT_EQ(engine->GetLastLogError(&code, &message, nullptr), 0);
}

TEST_F(KorvaneTemplates, VariableNames)
{
    KorvaneClass* engine = MakeEngine();
    // These two strings check the name-length limit: a 51-character name is accepted and a
    // 52-character one is refused.
    std::u16string fiftyOne(51, u'a'), fiftyTwo(52, u'a');
    EXPECT_EQ(engine->SetVarString(fiftyOne.c_str(), u"v"), 1);
    EXPECT_EQ(Var(engine, fiftyOne.c_str()), "v");
    EXPECT_EQ(engine->SetVarString(fiftyTwo.c_str(), u"v"), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
    // Reading a name that is too long gives null. GetVarBool then returns 0 even when its default
    // is 1.
    EXPECT_EQ(engine->GetVarString(fiftyTwo.c_str()), nullptr);
    EXPECT_EQ(engine->GetVarBool(fiftyTwo.c_str(), 1), 0);

    // Blanks around the name and the braces of the {name} form are stripped, so all three
    // spellings reach one variable, and "yes" reads as true.
    EXPECT_EQ(engine->SetVarString(u"  {page.flag} ", u"yes"), 1);
    EXPECT_EQ(engine->GetVarBool(u"page.flag", 0), 1);
    EXPECT_EQ(engine->GetVarBool(u"{page.flag}", 0), 1);
    // An unset name gives back the caller's default.
    EXPECT_EQ(engine->GetVarBool(u"page.other", 1), 1);
    // A null value removes the variable instead of storing an empty one.
    EXPECT_EQ(engine->SetVarString(u"page.flag", nullptr), 1);
    EXPECT_EQ(engine->GetVarString(u"page.flag"), nullptr);
    // Computed variables are refreshed on reading.
    EXPECT_NE(engine->GetVarString(u"time.year"), nullptr);
}

TEST_F(KorvaneTemplates, LoadVarReadsAVariablesFile)
{
    // The file starts with a UTF-8 byte order mark, uses a CRLF line end and has blanks around one
    // '='. All three must be skipped so both values read back bare.
    WriteFile("vars.txt", "\xEF\xBB\xBFpage.a=1\r\npage.b = two\n");
    KorvaneClass* engine = MakeEngine();
    EXPECT_EQ(engine->LoadVar(u"vars.txt"), 1);
    EXPECT_EQ(Var(engine, u"page.a"), "1");
    EXPECT_EQ(Var(engine, u"page.b"), "two");
    EXPECT_EQ(engine->LoadVar(u"none.txt"), 0);
    // A variables file that cannot be read is a path error, not the argument error a failed
    // template gives.
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PATH);
}

// A zero byte (a damaged file) ends its own row only, not the data set.
TEST_F(KorvaneTemplates, LoadDataSetReadsPastAZeroByte)
{
    // The explicit length 15 keeps the embedded zero byte; without it the string would stop at
    // "2". The header <x> names one column, and "junk" after the zero is dropped from row "2".
    WriteFile("rows.txt", std::string("<x>\n1\n2\0junk\n3\n", 15));
    KorvaneClass* engine = MakeEngine();
    ASSERT_EQ(engine->LoadDataSet(u"d", u"rows.txt"), 1);
    // Rows are indexed from 0, so row 1 is "2" and row 2 is "3", which was read after the zero
    // byte.
    EXPECT_EQ(engine->GetDataSetRowCount(u"d"), 3);
    EXPECT_EQ(N(engine->GetDataSetValue(u"d", u"x", 1)), "2");
    EXPECT_EQ(N(engine->GetDataSetValue(u"d", u"x", 2)), "3");
}

TEST_F(KorvaneTemplates, LastErrorIsPerFailureAndLogIsPerOperation)
{
    KorvaneClass* engine = MakeEngine();
    // The last error holds the code of the latest failure.
    EXPECT_EQ(engine->Include(u"missing.mml"), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
    // Successes leave the code alone.
    EXPECT_EQ(engine->SetVarString(u"a", u"1"), 1);
    EXPECT_EQ(engine->ShowFrame(1), 1);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
    // A new failure replaces it.
    EXPECT_EQ(engine->LoadVar(u"none.txt"), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PATH);
    int code = -1;
    const char16_t* message = nullptr;
    const char16_t* line = nullptr;
    // GetLastLogError returns 1 while the last operation's log holds an error. Its line names the
    // file that failed.
    EXPECT_EQ(engine->GetLastLogError(&code, &message, &line), 1);
    EXPECT_NE(N(line).find("none.txt"), std::string::npos);
    // The log was marked by the next operation: its records are not reported.
    EXPECT_EQ(engine->SetVarString(u"b", u"2"), 1);
    // Any later call starts a new operation. The earlier records are no longer reported, and line
    // is set to an empty string rather than null.
    EXPECT_EQ(engine->GetLastLogError(&code, &message, &line), 0);
    EXPECT_EQ(N(line), "");
}

TEST_F(KorvaneTemplates, DataSetForwarders)
{
    KorvaneClass* engine = MakeEngine();
    // MakeDataSet opens a set with its column list, and AddDataSetRow appends to whichever set is
    // open.
    EXPECT_EQ(engine->MakeDataSet(u"ds", u"a,b"), 1);
    EXPECT_EQ(engine->AddDataSetRow(u"1,2"), 1);
    EXPECT_EQ(engine->AddDataSetRow(u"3,4"), 1);
    // Include closes the open data set before it parses.
    engine->Include(u"missing.mml");
    EXPECT_EQ(engine->GetDataSetRowCount(u"ds"), 2);
    EXPECT_EQ(engine->GetDataSetColumnCount(u"ds"), 2);
    EXPECT_EQ(N(engine->GetDataSetValue(u"ds", u"b", 1)), "4");
    EXPECT_EQ(engine->AddDataSetRow(u"5,6"), 0);  // none open any more
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);

    WriteFile("data/rows.txt", "<t: x,y>\n1,2\n");
    // The header "<t: x,y>" gives the columns x and y, so the one data line becomes one row.
    EXPECT_EQ(engine->LoadDataSet(u"t", u"data/rows.txt"), 1);
    EXPECT_EQ(engine->GetDataSetRowCount(u"t"), 1);
    EXPECT_EQ(engine->LoadDataSet(u"t", u"data/none.txt"), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PATH);
    WriteFile("data/rows.xml", "<rows><row><x>7</x></row></rows>");
    // Each <row> element becomes a row, and its <x> child gives the x column.
    EXPECT_EQ(engine->LoadXMLDataSet(u"xs", u"row", u"x", u"data/rows.xml"), 1);
    EXPECT_EQ(N(engine->GetDataSetValue(u"xs", u"x", 0)), "7");
    // An unknown data set reports -1 rather than 0, so callers can tell it apart from an empty
    // one.
    EXPECT_EQ(engine->GetDataSetRowCount(u"nothing"), -1);
}

namespace {

FileIdentity IdentityOf(const std::string& path)
{
    // The device and inode pair identifies the file itself, whatever path reaches it. A failing
    // stat is reported but does not stop the test.
    struct stat info {};
    EXPECT_EQ(0, stat(path.c_str(), &info)) << path;
    FileIdentity identity;
    identity.device = uint64_t(info.st_dev);
    identity.inode = uint64_t(info.st_ino);
    return identity;
}

int CountCode(KorvaneClass* engine, int code)
{
    EnvStoreClass* env = engine->GetEnvironment();
    int count = 0;
    // Counts records by code across the whole log of the engine's environment.
    for (uint32_t i = 0; i < env->GetLogCount(); i++)
        if (env->GetLogRecordAt(i)->code == code) count++;
    return count;
}

}  // namespace

// A host that looked at a template (a server, beneath its root) has the
// engine read that file only: a path that names another file by the time
// the engine opens it is refused, whatever changed on the way.
TEST_F(KorvaneTemplates, AnExpectedTemplateLoadsOnlyAsTheFileChecked)
{
    const struct {
        const char* name;
        // Changes the site after the page's file was looked at.
        void (*change)(const std::string& site);
        // Whether the checked path should still load after the change.
        bool loads;
    } cases[] = {
        {"unchanged", [](const std::string&) {}, true},
        {"the same file written again in place",
         [](const std::string& site) { std::ofstream(site + "/in/page.mml", std::ios::binary) << "<MML/>"; }, true},
        {"another file renamed over it",
         [](const std::string& site) {
             // The rename puts a new inode at the same path, so the identity no longer matches.
             std::ofstream(site + "/other.mml", std::ios::binary) << "<MML><Frame/></MML>";
             std::filesystem::rename(site + "/other.mml", site + "/in/page.mml");
         },
         false},
        {"its folder swapped for a link to another folder",
         [](const std::string& site) {
             // The path now runs through a link into "outside", whose page.mml has a different
             // device and inode pair.
             std::filesystem::rename(site + "/in", site + "/was");
             std::filesystem::create_directory_symlink(site + "/outside", site + "/in");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own site directory, numbered by its index in cases, so one case's
        // renames and links never touch another's.
        const std::string site = dir.file(std::string("site-") + std::to_string(&c - cases));
        // WriteFile wants a name relative to the temp directory, so the directory's path and its
        // slash are cut off.
        WriteFile(site.substr(dir.path().size() + 1) + "/in/page.mml", "<MML/>");
        WriteFile(site.substr(dir.path().size() + 1) + "/outside/page.mml", "<MML><Frame/><Frame/></MML>");
        const std::string page = site + "/in/page.mml";
        // The identity is taken before the change, the way a host would check the file before
        // handing the path on.
        const FileIdentity checked = IdentityOf(page);
        c.change(site);

        KorvaneClass* engine = MakeEngine(0);
        // From here on, this path loads only if the file it names still has this device and inode.
        engine->GetEnvironment()->ExpectFile(W(page).c_str(), checked.device, checked.inode);
        EXPECT_EQ(c.loads ? 1 : 0, engine->LoadMedia(W(page).c_str(), nullptr));
        EXPECT_EQ(c.loads ? 0 : 1, engine->GetEnvironment()->ExpectedFileRefused());
        EXPECT_EQ(c.loads ? 0 : 1, CountCode(engine, kFileChangedCode));
        // A fresh engine starts with one frame. Two frames would mean the outside page was read
        // through the swapped folder.
        EXPECT_EQ(1, engine->GetNumFrames()) << "frames of another template were read";
        // Other files of the page are read as they are.
        WriteFile("part.mml", "<MML/>");
        EXPECT_EQ(1, engine->Include(u"part.mml"));
        // Forgotten, the path loads whatever it names.
        engine->GetEnvironment()->ExpectFile(nullptr, 0, 0);
        EXPECT_EQ(1, engine->LoadMedia(W(page).c_str(), nullptr));
        EXPECT_EQ(0, engine->GetEnvironment()->ExpectedFileRefused());
    }
}

// A host that opened the template hands the engine its descriptor: the file
// opened is read, never the path again, so whatever happened to the path
// since (a deploy's rename, a folder swapped for a link) the page is the
// file that was opened and checked, and nothing is refused.
TEST_F(KorvaneTemplates, AnExpectedTemplateIsReadFromTheDescriptorOpened)
{
    const struct {
        const char* name;
        void (*change)(const std::string& site);
    } cases[] = {
        {"unchanged", [](const std::string&) {}},
        {"another file renamed over it",
         [](const std::string& site) {
             std::ofstream(site + "/other.mml", std::ios::binary) << "<MML><Frame/></MML>";
             std::filesystem::rename(site + "/other.mml", site + "/in/page.mml");
         }},
        {"its folder swapped for a link to another folder",
         [](const std::string& site) {
             std::filesystem::rename(site + "/in", site + "/was");
             std::filesystem::create_directory_symlink(site + "/outside", site + "/in");
         }},
        {"removed", [](const std::string& site) { std::filesystem::remove(site + "/in/page.mml"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string site = dir.file(std::string("opened-") + std::to_string(&c - cases));
        WriteFile(site.substr(dir.path().size() + 1) + "/in/page.mml", "<MML/>");
        WriteFile(site.substr(dir.path().size() + 1) + "/outside/page.mml", "<MML><Frame/><Frame/></MML>");
        const std::string page = site + "/in/page.mml";
        // The descriptor is opened before the change, so it keeps pointing at the original file
        // whatever happens to the path.
        const int fd = open(page.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        c.change(site);

        KorvaneClass* engine = MakeEngine(0);
        // The engine is handed the descriptor for this path and reads through it instead of
        // reopening the path.
        engine->GetEnvironment()->ExpectFile(W(page).c_str(), fd);
        close(fd);  // the engine keeps its own copy
        // Loading twice checks that the first read does not use up the descriptor. The second load
        // still reads the opened file, even in the removed case.
        for (int load = 0; load < 2; load++) {
            EXPECT_EQ(1, engine->LoadMedia(W(page).c_str(), nullptr));
            EXPECT_EQ(0, engine->GetEnvironment()->ExpectedFileRefused());
            EXPECT_EQ(1, engine->GetNumFrames()) << "frames of another template were read";
        }
        // Passing -1 with a null path drops the expectation and the engine's copy of the
        // descriptor.
        engine->GetEnvironment()->ExpectFile(nullptr, -1);
    }
}
