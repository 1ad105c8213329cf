// The disk cache: expiry arithmetic on an injected clock, writing, serving,
// expiring and deleting, exact name matching and safe keys.
#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/korvane/korvane_test_support.h"

using KorvaneCache = KorvaneTest;

namespace {

std::string Expiry(KorvaneClass* engine, int family = 0) { return N(engine->GetSlot(family).expiry); }

}  // namespace

TEST_F(KorvaneCache, ExpiryArithmetic)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    struct Case {
        const char16_t* text;
        int compatibility;  // 0: the newest level
        int result;
        const char* expiry;
    };
    const Case cases[] = {
        {u"+10000", 0, 1, "20260314150000"},  // one hour
        {u"+100", 0, 1, "20260314140100"},    // one minute
        {u"++100", 0, 1, "20260314140100"},
        {u"+1000000", 0, 1, "20260315140000"},  // one day
        {u"+", 0, 1, "20260314140000"},
        {u"+0000000013000", 0, 1, "20260314153000"},
        {u"120000", 0, 1, "20260315120000"},      // past today: tomorrow
        {u"120000", 70432, 1, "20260314120000"},  // older rule: today, expired
        {u"160000", 0, 1, "20260314160000"},
        {u"10000000", 0, 1, "20260410000000"},  // day 10 is past: next month
        {u"", 0, 1, "20260314140001"},
        {u"", 70432, 1, "20260314140000"},
        {u"20301231235959", 0, 1, "20301231235959"},
        {u"20000101000000", 0, 1, "20000101000000"},  // 14 digits are taken as they are
        {u"123456789012345", 0, 0, ""},               // 15 characters
        {u"12a", 0, 0, ""},
        {u"12+5", 0, 0, ""},  // '+' only leads
        {u"+++1", 0, 0, ""},
        {u"1 2", 0, 0, ""},
    };
    for (const Case& c : cases) {
        KorvaneClass* engine = MakeEngine();
        if (c.compatibility) engine->GetEnvironment()->compatibility = c.compatibility;
        SCOPED_TRACE(N(c.text));
        EXPECT_EQ(engine->CacheOnGenerate(u"page", c.text, 0), c.result);
        EXPECT_EQ(Expiry(engine), c.expiry);
        if (!c.result) {
            EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
        }
    }
}

TEST_F(KorvaneCache, CompatibilityFromTheSettings)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    WriteFile("korvanix.system.settings", "system.compatibility=70432.9\n");
    KorvaneClass* engine = MakeEngine();
    EXPECT_EQ(engine->CacheOnGenerate(nullptr, u"120000", 0), 1);
    EXPECT_EQ(Expiry(engine), "20260314120000");
}

TEST_F(KorvaneCache, NoClockIsError3)
{
    KorvaneClass* engine = MakeEngine();
    llSetLocalTimeSource(&NoClock);
    EXPECT_EQ(engine->CacheOnGenerate(nullptr, u"+100", 0), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PROCESSING);
    EXPECT_EQ(Expiry(engine), "");
}

TEST_F(KorvaneCache, WriteServeExpireDelete)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    KorvaneClass* engine = MakeEngine();
    ASSERT_EQ(engine->CacheOnGenerate(u"page1", u"+100", 0), 1);
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(engine->Generate(0, &movie, &size), 1);
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"page1-20260314140100.swf"}));

    KorvaneClass* later = MakeEngine();
    const uint8_t* bytes = nullptr;
    EXPECT_EQ(later->LoadFromCache(u"page1", 0, &bytes, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "FWS#1");
    EXPECT_EQ(later->LoadFromCache(u"page1", 1, &bytes, &size), 0);  // another family
    EXPECT_EQ(later->LoadFromCache(u"page", 0, &bytes, &size), 0);   // another key

    SetFixedTime(2026, 3, 14, 14, 1, 0);  // the expiry second itself still serves
    EXPECT_EQ(later->LoadFromCache(u"page1", 0, &bytes, &size), 1);
    SetFixedTime(2026, 3, 14, 14, 1, 1);
    EXPECT_EQ(later->LoadFromCache(u"page1", 0, &bytes, &size), 0);
    EXPECT_TRUE(CacheFiles().empty());

    EXPECT_EQ(later->WriteCache(u"page2", u"20260314150000", 1, reinterpret_cast<const uint8_t*>("PDF"), 3), 1);
    EXPECT_EQ(later->DeleteCached(u"page2", 0), 0);
    EXPECT_EQ(later->DeleteCached(u"page2", 1), 1);
    EXPECT_EQ(later->DeleteCached(u"page2", 1), 0);
}

TEST_F(KorvaneCache, SessionKeyWhenNoReference)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    KorvaneClass* engine = MakeEngine();
    engine->InitSession(u"/srv/site/page.aspx", u"http://host/app/page.aspx", u"a=1");
    std::string key = N(engine->GetSessionCacheKey());
    ASSERT_EQ(key.size(), 24u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    KorvaneClass* same = MakeEngine();
    same->InitSession(u"/srv/site/page.aspx", u"http://host/app/page.aspx", u"a=1");
    EXPECT_EQ(N(same->GetSessionCacheKey()), key);
    KorvaneClass* other = MakeEngine();
    other->InitSession(u"/srv/site/page.aspx", u"http://host/app/page.aspx", u"a=2");
    EXPECT_NE(N(other->GetSessionCacheKey()), key);
    // Pages and queries that differ only in case are different movies; and
    // moving text between the page path and the query changes the key.
    std::set<std::string> keys = {key};
    for (auto request :
         std::vector<std::pair<const char16_t*, const char16_t*>>{{u"http://host/app/page.aspx", u"A=1"},
                                                                  {u"http://host/app/Page.aspx", u"a=1"},
                                                                  {u"http://host/app/page.aspx?", u"a=1"},
                                                                  {u"http://host/app/page.aspx", u"?a=1"}}) {
        KorvaneClass* differs = MakeEngine();
        differs->InitSession(u"/srv/site/page.aspx", request.first, request.second);
        EXPECT_TRUE(keys.insert(N(differs->GetSessionCacheKey())).second)
            << N(request.first) << " " << N(request.second);
    }
    ASSERT_EQ(engine->CacheOnGenerate(nullptr, u"+1000000", 2), 1);
    ASSERT_EQ(engine->Generate(2, nullptr, nullptr), 1);
    EXPECT_EQ(CacheFiles().at(0), key + "-20260315140000.svg");
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(same->LoadFromCache(nullptr, 2, &bytes, &size), 1);
    EXPECT_EQ(other->LoadFromCache(nullptr, 2, &bytes, &size), 0);
}

TEST_F(KorvaneCache, NamesMatchExactly)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    // Names that merely contain the key and the extension belong to others.
    for (const char* name :
         {"page1x-20300101000000.swf", "xpage1-20300101000000.swf", "page1-20300101000000.swf.tmpAb12Cd",
          "page1-2030010100000.swf", "page1-20300101000000.swfx", "page1-203001010000000.swf"})
        WriteFile(std::string("cache/") + name, "OTHER");
    std::filesystem::create_directories(dir.file("cache/page1-20300101000000.swf.d"));
    KorvaneClass* engine = MakeEngine();
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(engine->LoadFromCache(u"page1", 0, &bytes, &size), 0);
    EXPECT_EQ(engine->DeleteCached(u"page1", 0), 0);
    EXPECT_EQ(CacheFiles().size(), 7u);

    // Writing a key replaces only its own older file and leaves no temporary file.
    WriteFile("cache/page1-20290101000000.swf", "OLD");
    EXPECT_EQ(engine->WriteCache(u"page1", u"20300101000000", 0, reinterpret_cast<const uint8_t*>("NEW"), 3), 1);
    std::vector<std::string> files = CacheFiles();
    EXPECT_EQ(files.size(), 8u);
    EXPECT_EQ(std::count(files.begin(), files.end(), "page1-20290101000000.swf"), 0);
    EXPECT_EQ(ReadFile(dir.file("cache/page1-20300101000000.swf")), "NEW");
    EXPECT_EQ(ReadFile(dir.file("cache/page1x-20300101000000.swf")), "OTHER");
    EXPECT_EQ(engine->LoadFromCache(u"page1", 0, &bytes, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "NEW");
}

TEST_F(KorvaneCache, ReferencesCannotLeaveTheCacheDirectory)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    KorvaneClass* engine = MakeEngine();
    ASSERT_EQ(engine->CacheOnGenerate(u"../x", u"+100", 0), 1);
    ASSERT_EQ(engine->Generate(0, nullptr, nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x-20260314140100.swf")));
    EXPECT_EQ(CacheFiles().at(0), "..%2Fx-20260314140100.swf");
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(engine->LoadFromCache(u"../x", 0, &bytes, &size), 1);
    // A '-' in a reference is encoded too, so it cannot fake another key's stamp.
    EXPECT_EQ(engine->WriteCache(u"a-b/c\u00e9", u"20300101000000", 0, reinterpret_cast<const uint8_t*>("A"), 1), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("cache/a%2Db%2Fc%C3%A9-20300101000000.swf")));
    // A reference too long for a file name is refused.
    std::u16string huge(200, u'a');
    EXPECT_EQ(engine->CacheOnGenerate(huge.c_str(), u"+100", 0), 0);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_ARGUMENT);
}

TEST_F(KorvaneCache, MissingCacheDirectory)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    std::filesystem::remove_all(dir.file("cache"));
    KorvaneClass* engine = MakeEngine();
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(engine->LoadFromCache(u"p", 0, &bytes, &size), -1);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PATH);
    EXPECT_EQ(engine->DeleteCached(u"p", 0), -1);
    // The write fails silently and the movie is still returned.
    ASSERT_EQ(engine->CacheOnGenerate(u"p", u"+100", 0), 1);
    EXPECT_EQ(engine->Generate(0, &bytes, &size), 1);
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("cache")));
}

namespace {

int Store(KorvaneClass* engine, const std::string& key, const char16_t* expiry, const std::string& bytes = "FWS#")
{
    return engine->WriteCache(W(key).c_str(), expiry, 0, reinterpret_cast<const uint8_t*>(bytes.data()),
                              uint32_t(bytes.size()));
}

}  // namespace

TEST_F(KorvaneCache, TheFolderStaysWithinItsCapsOldestFirst)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    WriteFile("korvanix.system.settings", "system.cachemaxfiles=3\nsystem.cachemaxbytes=20\n");
    KorvaneClass* engine = MakeEngine();
    for (int i = 1; i <= 5; i++) ASSERT_EQ(Store(engine, "k" + std::to_string(i), u"20300101000000"), 1);
    EXPECT_EQ(CacheFiles(),
              (std::vector<std::string>{"k3-20300101000000.swf", "k4-20300101000000.swf", "k5-20300101000000.swf"}));
    // Storing a key again replaces its file and makes it the newest; a
    // larger movie pushes out the oldest ones by size: 4 + 4 + 12 bytes fit
    // in 20, and a second 12-byte movie leaves room for itself alone.
    ASSERT_EQ(Store(engine, "k4", u"20310101000000"), 1);
    ASSERT_EQ(Store(engine, "k6", u"20300101000000", "FWS#12345678"), 1);
    EXPECT_EQ(CacheFiles(),
              (std::vector<std::string>{"k4-20310101000000.swf", "k5-20300101000000.swf", "k6-20300101000000.swf"}));
    ASSERT_EQ(Store(engine, "k7", u"20300101000000", "FWS#12345678"), 1);
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"k7-20300101000000.swf"}));
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(engine->LoadFromCache(u"k5", 0, &bytes, &size), 0);
    EXPECT_EQ(engine->LoadFromCache(u"k7", 0, &bytes, &size), 1);
}

TEST_F(KorvaneCache, StoringRemovesWhatHasExpired)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    // Files of keys that are never asked for again, one of them expired, and
    // files that are no movies of the cache.
    WriteFile("cache/gone-20260314135959.htm", "OLD");
    WriteFile("cache/kept-20260314140000.htm", "NOW");
    WriteFile("cache/notes.txt", "MINE");
    WriteFile("cache/gone-20260314135959.swfx", "MINE");
    KorvaneClass* engine = MakeEngine();
    ASSERT_EQ(Store(engine, "new", u"20300101000000"), 1);
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"gone-20260314135959.swfx", "kept-20260314140000.htm",
                                                      "new-20300101000000.swf", "notes.txt"}));
}

TEST_F(KorvaneCache, FilesOfOtherProcessesAreSeen)
{
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    KorvaneClass* engine = MakeEngine();
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(engine->LoadFromCache(u"shared", 0, &bytes, &size), 0);
    // Another process stores the key's movie, then replaces it, then removes it.
    WriteFile("cache/shared-20300101000000.swf.tmpAbCdEf", "FWS-A");
    std::filesystem::rename(dir.file("cache/shared-20300101000000.swf.tmpAbCdEf"),
                            dir.file("cache/shared-20300101000000.swf"));
    ASSERT_EQ(engine->LoadFromCache(u"shared", 0, &bytes, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "FWS-A");
    WriteFile("cache/shared-20310101000000.swf", "FWS-B");
    std::filesystem::remove(dir.file("cache/shared-20300101000000.swf"));
    ASSERT_EQ(engine->LoadFromCache(u"shared", 0, &bytes, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "FWS-B");
    std::filesystem::remove(dir.file("cache/shared-20310101000000.swf"));
    EXPECT_EQ(engine->LoadFromCache(u"shared", 0, &bytes, &size), 0);
    // The folder itself removed: the lookup fails as without a folder.
    std::filesystem::remove_all(dir.file("cache"));
    EXPECT_EQ(engine->LoadFromCache(u"shared", 0, &bytes, &size), -1);
    EXPECT_EQ(engine->GetLastError(), KORVANE_ERROR_PATH);
}

TEST_F(KorvaneCache, LeftoverTemporaryFilesAreRemoved)
{
    WriteFile("cache/a-20300101000000.swf.tmpOld123", "HALF");
    WriteFile("cache/b-20300101000000.swf.tmpNew123", "HALF");
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    std::filesystem::last_write_time(dir.file("cache/a-20300101000000.swf.tmpOld123"), old);
    KorvaneClass* engine = MakeEngine();
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(engine->LoadFromCache(u"a", 0, &bytes, &size), 0);
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"b-20300101000000.swf.tmpNew123"}));
}

TEST_F(KorvaneCache, AnEmptiedFileIsNoStoredMovie)
{
    // A stored movie emptied in place (by hand, or by a disk that lost it):
    // neither the lookup of its file nor the load finds a movie, and the
    // next generation stores one again.
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    KorvaneClass* engine = MakeEngine();
    ASSERT_EQ(engine->CacheOnGenerate(u"page", u"+10000", 0), 1);
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(engine->Generate(0, &movie, &size), 1);
    const std::string name = "cache/page-20260314150000.swf";
    char16_t path[KorvaneClass::kPathChars];
    ASSERT_EQ(engine->FindCachedMovie(u"page", 0, path, nullptr), 1);
    std::ofstream(dir.file(name), std::ios::trunc).close();
    KorvaneClass* reader = MakeEngine();
    EXPECT_EQ(reader->FindCachedMovie(u"page", 0, path, nullptr), 0);
    const uint8_t* bytes = nullptr;
    EXPECT_EQ(reader->LoadFromCache(u"page", 0, &bytes, &size), 0);
    ASSERT_EQ(reader->CacheOnGenerate(u"page", u"+10000", 0), 1);
    ASSERT_EQ(reader->Generate(0, &movie, &size), 1);
    EXPECT_EQ(reader->FindCachedMovie(u"page", 0, path, nullptr), 1);
    EXPECT_EQ(ReadFile(dir.file(name)), "FWS#2");
}

TEST_F(KorvaneCache, StoredMoviesGetTheModeOfAnyNewFile)
{
    // A stored movie is made as GenerateToFile's file and any other new file
    // of the process: 0666 less the umask.
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    struct KeptUmask {
        const mode_t before = umask(022);
        ~KeptUmask() { umask(before); }
    } kept;
    for (mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        SCOPED_TRACE(mask);
        umask(mask);
        std::filesystem::remove_all(dir.file("cache"));
        std::filesystem::create_directories(dir.file("cache"));
        std::filesystem::remove(dir.file("out.swf"));
        KorvaneClass* engine = MakeEngine();
        ASSERT_EQ(engine->CacheOnGenerate(u"page", u"+100", 0), 1);
        ASSERT_EQ(engine->GenerateToFile(W(dir.file("out.swf")).c_str(), 0), 1);
        struct stat stored, written;
        ASSERT_EQ(stat(dir.file("cache/page-20260314140100.swf").c_str(), &stored), 0);
        ASSERT_EQ(stat(dir.file("out.swf").c_str(), &written), 0);
        EXPECT_EQ(stored.st_mode & 07777, 0666 & ~mask);
        EXPECT_EQ(written.st_mode & 07777, 0666 & ~mask);
    }
}

TEST_F(KorvaneCache, AMovieLargerThanTheFolderMayHoldIsNotStored)
{
    // It is refused alone: the other keys' movies stay (its own key's older
    // movie goes, as at any store), and nothing is reported stored that is
    // not there. One of the cap's size is stored.
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    WriteFile("korvanix.system.settings", "system.cachemaxbytes=20\n");
    KorvaneClass* engine = MakeEngine();
    ASSERT_EQ(Store(engine, "k1", u"20300101000000"), 1);
    ASSERT_EQ(Store(engine, "k2", u"20300101000000"), 1);
    ASSERT_EQ(Store(engine, "k3", u"20300101000000"), 1);
    EXPECT_EQ(Store(engine, "big", u"20300101000000", std::string(21, 'x')), 0);
    EXPECT_EQ(Store(engine, "k3", u"20310101000000", std::string(21, 'x')), 0);
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"k1-20300101000000.swf", "k2-20300101000000.swf"}));
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(engine->LoadFromCache(u"big", 0, &bytes, &size), 0);
    EXPECT_EQ(engine->LoadFromCache(u"k3", 0, &bytes, &size), 0);
    EXPECT_EQ(engine->LoadFromCache(u"k1", 0, &bytes, &size), 1);
    EXPECT_EQ(Store(engine, "full", u"20300101000000", std::string(20, 'x')), 1);
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"full-20300101000000.swf"}));
}

TEST_F(KorvaneCache, ReferencesWithHalfACharacterNameTheirOwnMovies)
{
    // Half a UTF-16 character, the replacement character and a whole pair
    // are four different references, each with a file of its own.
    SetFixedTime(2026, 3, 14, 14, 0, 0);
    KorvaneClass* engine = MakeEngine();
    const std::u16string references[] = {u"a\xD800", u"a\xDC00", u"a\xFFFD", u"a\xD800\xDC00"};
    for (size_t i = 0; i < 4; i++) {
        const std::string movie = "FWS" + std::to_string(i);
        ASSERT_EQ(engine->WriteCache(references[i].c_str(), u"20300101000000", 0,
                                     reinterpret_cast<const uint8_t*>(movie.data()), uint32_t(movie.size())),
                  1);
    }
    EXPECT_EQ(CacheFiles().size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(engine->LoadFromCache(references[i].c_str(), 0, &bytes, &size), 1) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "FWS" + std::to_string(i));
    }
}
