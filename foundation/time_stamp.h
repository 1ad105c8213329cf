// Time stamps in the 14-digit form "%.4u%.2u%.2u%.2u%.2u%.2u" (year, month
// 1-12, day, hour, minute, second) of local time, and durations of the same
// form (years, months, days, hours, minutes, seconds to add).
#pragma once

#include <ctime>

// Where the current local time comes from: fills `out` and returns 1, or
// returns 0 when the local time is unavailable.
typedef int (*llLocalTimeSource)(struct tm* out);

// Replaces the process's clock (tests inject fixed times); null restores the
// system clock. Returns the previous source.
llLocalTimeSource llSetLocalTimeSource(llLocalTimeSource source);

// The current local time from the clock source; 1, or 0 when unavailable.
int llLocalTimeNow(struct tm* out);

// Thread-safe local time of a time value (localtime_r); 1, or 0 on failure.
int llLocalTime(time_t t, struct tm* out);

// The current local time as a terminated 14-digit stamp; the buffer holds at
// least 15 characters. 0 (buffer untouched) when the local time is
// unavailable or its year is outside 0-9999.
int llTimeStampA(char* buffer);
int llTimeStampW(char16_t* buffer);

// out = stamp + duration, 14 wide digits each, added field by field with
// carries (seconds and minutes at 60, hours at 24, days by each month's real
// length, months at 12, years modulo 10000). Writes exactly 14 digits and no
// terminator; `out` may be either input. Returns 1, or 0 (nothing written)
// when a character is not a digit or the stamp's month is not 1-12 or its
// day is 0.
int llTimeStampAdd(const char16_t* stamp, const char16_t* duration, char16_t* out);
