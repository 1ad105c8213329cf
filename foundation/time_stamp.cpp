/*
 * Writes the current local time as 14-digit stamps and adds durations to such stamps. The current
 * time comes from a replaceable source held in an atomic pointer that starts at the system clock,
 * read through localtime_r; CurrentDigits formats its six fields and both stamp writers copy those
 * digits out. llTimeStampAdd parses both texts into six fields, carries seconds, minutes and hours
 * arithmetically, and carries days month by month.
 */
#include "foundation/time_stamp.h"

#include <atomic>
#include <cstdint>

namespace {

int SystemLocalTime(struct tm* out)
{
    time_t now = time(nullptr);
    if (now == time_t(-1)) return 0;
    return llLocalTime(now, out);
}

// The source is exchanged and loaded atomically, so a source set on one thread is seen whole on
// another; llSetLocalTimeSource turns null back into SystemLocalTime, so the pointer is never
// null.
std::atomic<llLocalTimeSource> gTimeSource{&SystemLocalTime};

// The 14 digits of the current local time into digits[0..14); 0 when the
// clock fails or a field does not fit its digits.
int CurrentDigits(char digits[14])
{
    struct tm t;
    if (!llLocalTimeNow(&t)) return 0;
    long year = long(t.tm_year) + 1900;
    const long fields[6] = {year, long(t.tm_mon) + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    // The second's limit of 60 lets a leap second through.
    const long limits[6] = {9999, 12, 31, 23, 59, 60};
    int pos = 0;
    for (int f = 0; f < 6; ++f) {
        long v = fields[f];
        if (v < 0 || v > limits[f]) return 0;
        // Digits are written right to left within their width, so month 3 becomes "03".
        for (int k = widths[f] - 1; k >= 0; --k) {
            digits[pos + k] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        pos += widths[f];
    }
    return 1;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int MonthLength(int month0, int year)
{
    static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month0 counts from 0, so 1 is February: 29 days in 2000, 28 in 1900.
    return month0 == 1 && IsLeapYear(year) ? 29 : kLengths[month0];
}

// Reads the six fields of a 14-digit text; false when a character is not a
// digit.
bool ReadFields(const char16_t* s, int fields[6])
{
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    int pos = 0;
    for (int f = 0; f < 6; ++f) {
        int v = 0;
        for (int k = 0; k < widths[f]; ++k, ++pos) {
            char16_t c = s[pos];
            if (c < u'0' || c > u'9') return false;
            v = v * 10 + (c - u'0');
        }
        fields[f] = v;
    }
    return true;
}

}  // namespace

llLocalTimeSource llSetLocalTimeSource(llLocalTimeSource source)
{
    return gTimeSource.exchange(source ? source : &SystemLocalTime);
}

int llLocalTimeNow(struct tm* out) { return gTimeSource.load()(out) ? 1 : 0; }

int llLocalTime(time_t t, struct tm* out) { return localtime_r(&t, out) ? 1 : 0; }

int llTimeStampA(char* buffer)
{
    char digits[14];
    if (!CurrentDigits(digits)) return 0;
    for (int i = 0; i < 14; ++i) buffer[i] = digits[i];
    buffer[14] = 0;
    return 1;
}

int llTimeStampW(char16_t* buffer)
{
    char digits[14];
    if (!CurrentDigits(digits)) return 0;
    for (int i = 0; i < 14; ++i) buffer[i] = static_cast<char16_t>(digits[i]);
    buffer[14] = 0;
    return 1;
}

int llTimeStampAdd(const char16_t* stamp, const char16_t* duration, char16_t* out)
{
    int s[6];
    int d[6];
    if (!ReadFields(stamp, s) || !ReadFields(duration, d)) return 0;
    // A day beyond its month's length is not refused: day 31 of February starts the loop below at
    // 30, which takes off 28 and leaves 3 March.
    if (s[1] < 1 || s[1] > 12 || s[2] < 1) return 0;

    // Each field holds at most four digits, so these sums stay small; 59 seconds plus 2 gives 61,
    // which carries 1 minute and leaves 1 second.
    int seconds = s[5] + d[5];
    int minutes = s[4] + d[4] + seconds / 60;
    int hours = s[3] + d[3] + minutes / 60;
    seconds %= 60;
    minutes %= 60;
    int dayCarry = hours / 24;
    hours %= 24;

    // Months count from 0 here: December (11) plus one month gives 12, which carries a year and
    // leaves January (0).
    int month = (s[1] - 1) + d[1];
    int year = (s[0] + d[0] + month / 12) % 10000;
    month %= 12;

    // Days carry into months one month at a time, each with its own length.
    int day = (s[2] - 1) + d[2] + dayCarry;
    // The length is looked up again after each step because month and year have moved on; the loop
    // ends once the day fits.
    for (int length = MonthLength(month, year); day >= length; length = MonthLength(month, year)) {
        day -= length;
        if (++month == 12) {
            month = 0;
            year = (year + 1) % 10000;
        }
    }

    const int fields[6] = {year, month + 1, day + 1, hours, minutes, seconds};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    int pos = 0;
    for (int f = 0; f < 6; ++f) {
        int v = fields[f];
        for (int k = widths[f] - 1; k >= 0; --k) {
            out[pos + k] = static_cast<char16_t>(u'0' + v % 10);
            v /= 10;
        }
        pos += widths[f];
    }
    return 1;
}
