/*
 * Converts between seconds since 1970 (UTC) and HTTP date texts. HttpDateText turns seconds into a
 * day count and a time of day, maps the days to a Gregorian date and writes the fixed form.
 * ParseHttpDate picks one of three layouts by the comma's position and the text's length, reads
 * the fields at fixed offsets and turns them back into seconds through DaysFromCivil. The name
 * tables serve both directions.
 */
#include "host/http_date.h"

#include <cstdio>
#include <cstring>

namespace Korvane {

namespace {

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    // Counting years from March puts February, and so its leap day, at the end of the year;
    // January and February therefore belong to the year before.
    year -= month <= 2;
    // Floor division into 400-year eras of 146097 days each, so negative years land in the right
    // era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // The day of a year starting in March, where months follow a repeating 153-day, five-month
    // pattern; for example, March 1 gives 0 and January 1 gives 306.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day count from 0000-03-01 to 1970-01-01; for example, 1970-01-01 gives era 4,
    // dayOfEra 135080 and so 0.
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day)
{
    // Shifts the epoch back to 0000-03-01, the inverse of DaysFromCivil.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The three correction terms remove the leap days from the count; for example, day 0 gives
    // dayOfEra 135080, yearOfEra 369 and dayOfYear 306, which maps to January 1 of 1970.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    *day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2);
}

// Matches only the first three bytes and is case-sensitive; 0 means no month name matched, which
// the callers treat as failure.
int MonthOf(const char* name)
{
    for (int i = 0; i < 12; i++)
        if (std::strncmp(name, kMonths[i], 3) == 0) return i + 1;
    return 0;
}

// Reads exactly count decimal digits at the offset; any non-digit or a run past the end gives
// false and leaves the value untouched.
bool Digits(const std::string& text, size_t at, size_t count, int* value)
{
    if (at + count > text.size()) return false;
    int number = 0;
    for (size_t i = at; i < at + count; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
    }
    *value = number;
    return true;
}

// "hh:mm:ss" at the position.
bool Clock(const std::string& text, size_t at, int* hour, int* minute, int* second)
{
    // The length check comes first so the colon tests never index past the end.
    return at + 8 <= text.size() && text[at + 2] == ':' && text[at + 5] == ':' && Digits(text, at, 2, hour) &&
           Digits(text, at + 3, 2, minute) && Digits(text, at + 6, 2, second);
}

// Checks only general ranges, not the length of each month; a second of 60 is let through for a
// leap second. Negative fields cannot arrive, since Digits reads only digits.
bool Combine(int64_t year, int month, int day, int hour, int minute, int second, int64_t* seconds)
{
    if (month < 1 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    *seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

}  // namespace

std::string HttpDateText(int64_t seconds)
{
    // Floor division, so times before 1970 still get a time of day from 0 to 86399; for example,
    // -1 gives day -1 and 86399, which is 23:59:59 on 1969-12-31.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, &year, &month, &day);
    // Adding 11 keeps the index non-negative for negative days; day 0 gives 11 % 7 = 4, "Thu".
    int weekday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // Forty bytes hold the 29 bytes of the fixed form, with room for a year of more than four
    // digits.
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d GMT", kDays[weekday], day, kMonths[month - 1],
                  (long long)year, int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
    return text;
}

bool ParseHttpDate(const std::string& text, int64_t* seconds)
{
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, month = 0;
    size_t comma = text.find(',');
    // The fixed form is the only one with a comma after three bytes and exactly 29 bytes in all.
    if (comma == 3 && text.size() == 29) {
        // "Sun, 06 Nov 1994 08:49:37 GMT"
        if (text[4] != ' ' || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
            text.compare(25, 4, " GMT") != 0 || !Digits(text, 5, 2, &day) || !Digits(text, 12, 4, &year) ||
            !Clock(text, 17, &hour, &minute, &second))
            return false;
        // The month name starts at byte 8, right after the day and its space.
        month = MonthOf(text.c_str() + 8);
        return month && Combine(year, month, day, hour, minute, second, seconds);
    }
    // Commas from 6 to 9 fit the full weekday names, "Monday" to "Wednesday"; the weekday's
    // spelling itself is not checked.
    if (comma != std::string::npos && comma >= 6 && comma <= 9) {
        // "Sunday, 06-Nov-94 08:49:37 GMT": a two-digit year within 50 years of 2000.
        size_t at = comma + 2;
        // After the comma and its space come 22 bytes: "06-Nov-94", a space, the clock and " GMT".
        if (text.size() != at + 22 || text[at - 1] != ' ' || text[at + 2] != '-' || text[at + 6] != '-' ||
            text[at + 9] != ' ' || text.compare(at + 18, 4, " GMT") != 0 || !Digits(text, at, 2, &day) ||
            !Digits(text, at + 7, 2, &year) || !Clock(text, at + 10, &hour, &minute, &second))
            return false;
        month = MonthOf(text.c_str() + at + 3);
        // For example, 94 becomes 1994, 49 becomes 2049 and 50 becomes 1950.
        year += year < 50 ? 2000 : 1900;
        return month && Combine(year, month, day, hour, minute, second, seconds);
    }
    // The asctime form has no comma and exactly 24 bytes.
    if (comma == std::string::npos && text.size() == 24) {
        // "Sun Nov  6 08:49:37 1994"
        if (text[3] != ' ' || text[7] != ' ' || text[10] != ' ' || text[19] != ' ' ||
            !Clock(text, 11, &hour, &minute, &second) || !Digits(text, 20, 4, &year))
            return false;
        // A day below 10 is padded with a space, as in "Nov  6", so only byte 9 is read; otherwise
        // two digits are read from byte 8.
        if (text[8] == ' ') {
            if (!Digits(text, 9, 1, &day)) return false;
        } else if (!Digits(text, 8, 2, &day)) {
            return false;
        }
        month = MonthOf(text.c_str() + 4);
        return month && Combine(year, month, day, hour, minute, second, seconds);
    }
    return false;
}

}  // namespace Korvane
