/*
 * Checks the computed built-in variables of DataStoreClass. The time.* values are read from a
 * local time source that FixedTime swaps in via llSetLocalTimeSource and puts back when it goes
 * away. The random.* values are derived from a session random text that tests can set. Most cases
 * build a fresh store each time, so entries stored by an earlier case cannot answer a later one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/data_store.h"
#include "engine_test_text.h"
#include "foundation/time_stamp.h"

namespace {

// Shared with FixedClock; each FixedTime constructor overwrites it.
struct tm fixedTime;

int FixedClock(struct tm* out)
{
    *out = fixedTime;
    return 1;
}

// A source that reports failure, so no time is available.
int NoClock(struct tm*) { return 0; }

// Installs a fixed local time for the test's lifetime.
class FixedTime {
public:
    // Takes a calendar year and a 1-based month, converting them to struct tm's offsets. The
    // weekday is stored as given, counted from Sunday as 0.
    FixedTime(int year, int month, int day, int hour, int minute, int second, int weekday)
    {
        std::memset(&fixedTime, 0, sizeof(fixedTime));
        fixedTime.tm_year = year - 1900;
        fixedTime.tm_mon = month - 1;
        fixedTime.tm_mday = day;
        fixedTime.tm_hour = hour;
        fixedTime.tm_min = minute;
        fixedTime.tm_sec = second;
        fixedTime.tm_wday = weekday;
        // The previous source is kept for the destructor, so any earlier source is restored.
        previous = llSetLocalTimeSource(&FixedClock);
    }
    ~FixedTime() { llSetLocalTimeSource(previous); }

private:
    llLocalTimeSource previous;
};

// The name read, the name the value is expected to be stored under, and the expected UTF-8 text.
struct ReadCase {
    const char16_t* asked;
    const char16_t* storedAs;
    const char* value;
};

TEST(ComputedVariables, TimeFieldsOfAFixedMoment)
{
    // tm_wday 5 is expected back as time.weekday "6", so that value counts Sunday as 1.
    FixedTime clock(2006, 2, 3, 13, 5, 9, 5);  // a Friday
    const ReadCase cases[] = {
        {u"time.year", u"time.year", "2006"},
        {u"time.monthname", u"time.monthname", "February"},
        {u"time.month", u"time.month", "2"},
        {u"time.month0", u"time.month0", "02"},
        {u"time.weekday", u"time.weekday", "6"},
        {u"time.weekdayname", u"time.weekdayname", "Friday"},
        {u"time.day", u"time.day", "3"},
        {u"time.day0", u"time.day0", "03"},
        {u"time.hourampm", u"time.hourampm", "01"},
        {u"time.ampm", u"time.ampm", "pm"},
        {u"time.hour", u"time.hour", "13"},
        {u"time.hour0", u"time.hour0", "13"},
        {u"time.minute", u"time.minute", "5"},
        {u"time.minute0", u"time.minute0", "05"},
        {u"time.second", u"time.second", "9"},
        {u"time.second0", u"time.second0", "09"},
        {u"time.canonic", u"time.canonic", "20060203130509"},
        {u"TIME.YEAR", u"time.year", "2006"},
        // Names that only start with a word store the fixed name.
        {u"time.dayname", u"time.day", "3"},
        {u"time.months", u"time.month", "2"},
        {u"time.hour0s", u"time.hour0", "13"},
    };
    for (const ReadCase& c : cases) {
        DataStoreClass store;
        // checkBuiltIns recognises the name and stores the value under its lower-case, whole-word
        // form; reading that stored name then yields the expected text.
        EXPECT_EQ(store.checkBuiltIns(c.asked), 1) << U8(c.asked);
        EXPECT_EQ(U8(store.GetVarString(c.storedAs)), c.value) << U8(c.asked);
    }
    DataStoreClass store;
    // Although checkBuiltIns accepts time.dayname, reading it directly yields nothing.
    EXPECT_EQ(store.GetVarString(u"time.dayname"), nullptr);
    // An unknown suffix and a wrong prefix are both rejected, and neither adds an entry.
    EXPECT_EQ(store.checkBuiltIns(u"time.century"), 0);
    EXPECT_EQ(store.checkBuiltIns(u"times.year"), 0);
    EXPECT_EQ(store.entries.size, sizeof(datastoreentry));  // only time.day from the read above
}

TEST(ComputedVariables, TwelveHourClock)
{
    const struct {
        int hour;
        const char* hourampm;
        const char* ampm;
    } cases[] = {{0, "00", "am"}, {11, "11", "am"}, {12, "00", "pm"}, {23, "11", "pm"}};
    for (const auto& c : cases) {
        FixedTime clock(2006, 2, 3, c.hour, 30, 0, 5);
        DataStoreClass store;
        EXPECT_EQ(U8(store.GetVarString(u"time.hourampm")), c.hourampm) << c.hour;
        EXPECT_EQ(U8(store.GetVarString(u"time.ampm")), c.ampm) << c.hour;
    }
}

TEST(ComputedVariables, NoLocalTimeStoresNothing)
{
    // Restored by hand, since there is no FixedTime here; a failed EXPECT does not stop the test,
    // so the restore still runs.
    llLocalTimeSource previous = llSetLocalTimeSource(&NoClock);
    DataStoreClass store;
    EXPECT_EQ(store.GetVarString(u"time.year"), nullptr);
    llSetLocalTimeSource(previous);
}

TEST(ComputedVariables, SessionRandomDerivations)
{
    // The expected values all follow from the session text "123456". Each is read under the asked
    // name and again under the stored name, which checks that the value is stored and stays the
    // same.
    const ReadCase cases[] = {
        {u"random.same2", u"random.same2", "56"},
        {u"random.same3[1..10]", u"random.same3[1..10]", "007"},
        {u"random.same", u"random.same", "123456"},
        {u"random.same0", u"random.same0", "123456"},
        {u"random.same9", u"random.same9", "123456"},
        {u"random.same1[5..2]", u"random.same1[5..2]", "5"},
        {u"random.same2[0..999]", u"random.same2[0..999]", "56"},
        {u"random.samecolor", u"random.samecolor", "24087B"},
        {u"random.samecoloralpha", u"random.samecoloralpha", "C024087B"},
        {u"RANDOM.SAMECOLOR", u"random.samecolor", "24087B"},
    };
    for (const ReadCase& c : cases) {
        DataStoreClass store;
        store.SetSessionRandom(u"123456");
        EXPECT_EQ(U8(store.GetVarString(c.asked)), c.value) << U8(c.asked);
        EXPECT_EQ(U8(store.GetVarString(c.storedAs)), c.value) << U8(c.asked);
    }
    DataStoreClass store;
    // Unknown words, unclosed or non-numeric ranges, and a stray suffix are rejected without
    // storing anything.
    for (const char16_t* name : {u"random.other", u"random.same2[1..", u"random.samex", u"random.same[a..b]"}) {
        EXPECT_EQ(store.checkBuiltIns(name), 0) << U8(name);
        EXPECT_EQ(store.GetEntry(name), nullptr) << U8(name);
    }
}

// Accepts only exactly that many upper-case hexadecimal digits; a null text gives 0.
int IsHex(const char16_t* text, size_t digits)
{
    if (!text || std::u16string(text).size() != digits) return 0;
    for (size_t i = 0; i < digits; i++) {
        char16_t c = text[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return 0;
    }
    return 1;
}

TEST(ComputedVariables, FreshRandomValues)
{
    DataStoreClass store;
    std::string session = U8(store.GetSessionRandom());
    ASSERT_EQ(session.size(), 6u);
    // A new store's session text is six decimal digits.
    EXPECT_EQ(session.find_first_not_of("0123456789"), std::string::npos);

    EXPECT_TRUE(IsHex(store.GetVarString(u"random.newcolor"), 6));
    EXPECT_TRUE(IsHex(store.GetVarString(u"random.newcoloralpha"), 8));
    std::string samecolor = U8(store.GetVarString(u"random.samecolor"));
    int differing = 0;
    std::string last = U8(store.GetVarString(u"random.newcolor"));
    // newcolor is drawn anew on each read, so at least one of ten reads should differ, while
    // samecolor stays fixed for the session.
    for (int i = 0; i < 10; i++) {
        std::string next = U8(store.GetVarString(u"random.newcolor"));
        if (next != last) differing++;
        last = next;
        EXPECT_EQ(U8(store.GetVarString(u"random.samecolor")), samecolor);
    }
    EXPECT_GT(differing, 0);

    const char16_t* fresh = store.GetVarString(u"random.new3");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(std::u16string(fresh).size(), 3u);
    // The range is inclusive at both ends.
    const char16_t* ranged = store.GetVarString(u"random.new[1..6]");
    ASSERT_NE(ranged, nullptr);
    int value = std::stoi(U8(ranged));
    EXPECT_GE(value, 1);
    EXPECT_LE(value, 6);
}

TEST(ComputedVariables, StoresHaveTheirOwnSessionText)
{
    int differing = 0;
    DataStoreClass first;
    // Each store draws its own session text. At least one of five must differ from the first
    // store, which allows for a chance match.
    for (int i = 0; i < 5; i++) {
        DataStoreClass other;
        if (std::u16string(other.GetSessionRandom()) != first.GetSessionRandom()) differing++;
    }
    EXPECT_GT(differing, 0);
}

}  // namespace
