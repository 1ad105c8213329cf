/*
 * Tests the fourteen-digit YYYYMMDDhhmmss stamps: llTimeStampAdd adds a duration written in the
 * same layout and carries every field through calendar lengths, while llTimeStampA and
 * llTimeStampW format the current local time. The local clock is swapped through
 * llSetLocalTimeSource for fixed or failing sources, and the fixture's TearDown puts the default
 * back after each test.
 */
#include "foundation/time_stamp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const std::u16string& s)
{
    std::string out;
    // Keeps only each unit's low byte, which is enough for stamps made of ASCII digits.
    for (char16_t c : s) out += static_cast<char>(c);
    return out;
}

std::u16string Add(const char* stamp, const char* duration)
{
    // Widens exactly fourteen chars of each argument and reads no terminator, so both inputs must
    // hold at least fourteen.
    std::u16string s(stamp, stamp + 14);
    std::u16string d(duration, duration + 14);
    // Prefilled with 'x' so any digit the call leaves unwritten shows up in the comparison.
    std::u16string out(14, u'x');
    EXPECT_EQ(llTimeStampAdd(s.c_str(), d.c_str(), &out[0]), 1) << stamp << " + " << duration;
    return out;
}

struct AddCase {
    const char* stamp;
    const char* duration;
    const char* expected;
};

TEST(TimeStampAddTest, CarriesEveryField)
{
    const AddCase cases[] = {
        {"20061215103000", "00000100000000", "20070115103000"},  // one month
        {"20080228235959", "00000001000000", "20080229235959"},  // one day, leap year
        {"20071231235959", "00000000000001", "20080101000000"},  // one second
        {"20070228120000", "00000001000000", "20070301120000"},  // not a leap year
        {"21000228000000", "00000001000000", "21000301000000"},  // 2100 is no leap year
        {"20000228000000", "00000001000000", "20000229000000"},  // 2000 is one
        {"20061215103000", "00000000000100", "20061215103100"},  // "+100": a minute
        {"20061215103000", "00000001000000", "20061216103000"},  // "+1000000": a day
        {"20061215235959", "00000000999999", "20061220044038"},  // 99 h 99 min 99 s
        {"20061215103000", "00010000000000", "20071215103000"},
        {"20061115103000", "00001300000000", "20071215103000"},  // 13 months
        {"99991231235959", "00000000000001", "00000101000000"},  // years wrap at 10000
        {"20070131000000", "00000100000000", "20070303000000"},  // Jan 31 + 1 month
    };
    // Fields carry from seconds upwards, e.g. 20061215235959 plus 99 h 99 min 99 s: 59+99 s gives
    // 2 min 38 s, 59+99+2 min gives 2 h 40 min, 23+99+2 h gives 5 days 4 h, so the result is day
    // 20 at 04:40:38.
    for (const AddCase& c : cases)
        EXPECT_EQ(Narrow(Add(c.stamp, c.duration)), c.expected) << c.stamp << " + " << c.duration;
}

TEST(TimeStampAddTest, DaysCarryWithEachMonthsOwnLength)
{
    const AddCase cases[] = {
        {"20070131000000", "00000045000000", "20070317000000"},  // Feb counts 28 days
        {"20080131000000", "00000045000000", "20080316000000"},  // Feb counts 29 days
        {"20061201000000", "00000099000000", "20070310000000"},  // Dec 31, Jan 31, Feb 28
        {"20071231000000", "00000060000000", "20080229000000"},  // into a leap February
    };
    for (const AddCase& c : cases)
        EXPECT_EQ(Narrow(Add(c.stamp, c.duration)), c.expected) << c.stamp << " + " << c.duration;
}

TEST(TimeStampAddTest, OutputMayBeAnInput)
{
    std::u16string s = u"20071231235959";
    std::u16string d = u"00000000000001";
    // The output may alias the stamp here and the duration below.
    ASSERT_EQ(llTimeStampAdd(s.c_str(), d.c_str(), &s[0]), 1);
    EXPECT_EQ(s, u"20080101000000");
    std::u16string s2 = u"20071231235959";
    ASSERT_EQ(llTimeStampAdd(s2.c_str(), d.c_str(), &d[0]), 1);
    EXPECT_EQ(d, u"20080101000000");
}

TEST(TimeStampAddTest, WritesFourteenDigitsOnly)
{
    char16_t out[16];
    for (char16_t& c : out) c = u'#';
    ASSERT_EQ(llTimeStampAdd(u"20061215103000", u"00000000000000", out), 1);
    EXPECT_EQ(std::u16string(out, 14), u"20061215103000");
    // The fifteenth unit keeps its '#', so the sum gets no terminator.
    EXPECT_EQ(out[14], u'#');
}

TEST(TimeStampAddTest, RejectsWhatIsNotAStamp)
{
    char16_t out[14];
    for (char16_t& c : out) c = u'#';
    EXPECT_EQ(llTimeStampAdd(u"2006121510300x", u"00000000000000", out), 0);
    EXPECT_EQ(llTimeStampAdd(u"20061215103000", u"0000000000+100", out), 0);
    EXPECT_EQ(llTimeStampAdd(u"20061315103000", u"00000000000000", out), 0);  // month 13
    EXPECT_EQ(llTimeStampAdd(u"20060015103000", u"00000000000000", out), 0);  // month 0
    EXPECT_EQ(llTimeStampAdd(u"20061200103000", u"00000000000000", out), 0);  // day 0
    // Rejected input leaves the first output unit as it was.
    EXPECT_EQ(out[0], u'#');
}

struct tm gFixedTime;
// Hands the test's fixed broken-down time to the code under test and reports success with 1.
int FixedTime(struct tm* out)
{
    *out = gFixedTime;
    return 1;
}
int NoTime(struct tm*) { return 0; }

class TimeStampNowTest : public ::testing::Test {
protected:
    // Passing null puts the default clock back, so a fixed or failing source never leaks into the
    // next test.
    void TearDown() override { llSetLocalTimeSource(nullptr); }
};

TEST_F(TimeStampNowTest, FormatsTheClockSource)
{
    gFixedTime = {};
    gFixedTime.tm_year = 2006 - 1900;
    // tm_mon counts from 0 and tm_year from 1900, so these fields stamp as 200612 for month 12.
    gFixedTime.tm_mon = 11;
    gFixedTime.tm_mday = 5;
    gFixedTime.tm_hour = 9;
    gFixedTime.tm_min = 3;
    gFixedTime.tm_sec = 7;
    llSetLocalTimeSource(FixedTime);
    char a[15];
    char16_t w[15];
    ASSERT_EQ(llTimeStampA(a), 1);
    ASSERT_EQ(llTimeStampW(w), 1);
    EXPECT_STREQ(a, "20061205090307");
    EXPECT_EQ(std::u16string(w), u"20061205090307");
}

TEST_F(TimeStampNowTest, FailsWithoutALocalTime)
{
    llSetLocalTimeSource(NoTime);
    // Preset so the checks below show that a failing source leaves both buffers untouched.
    char a[15] = "untouched";
    char16_t w[15] = u"untouched";
    EXPECT_EQ(llTimeStampA(a), 0);
    EXPECT_EQ(llTimeStampW(w), 0);
    EXPECT_STREQ(a, "untouched");
    EXPECT_EQ(std::u16string(w), u"untouched");

    gFixedTime = {};
    gFixedTime.tm_year = 10000 - 1900;  // five digits would overrun the stamp
    gFixedTime.tm_mon = 0;
    gFixedTime.tm_mday = 1;
    llSetLocalTimeSource(FixedTime);
    EXPECT_EQ(llTimeStampA(a), 0);
}

TEST_F(TimeStampNowTest, SystemClockGivesAPlausibleStamp)
{
    char16_t w[15];
    ASSERT_EQ(llTimeStampW(w), 1);
    // Unlike llTimeStampAdd, these formatters terminate the fourteen digits.
    EXPECT_EQ(w[14], 0);
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(w[i] >= u'0' && w[i] <= u'9');
    struct tm t;
    ASSERT_EQ(llLocalTime(0, &t), 1);
    EXPECT_GE(t.tm_year, 69);  // 1970 in any time zone, or the evening before
}

}  // namespace
