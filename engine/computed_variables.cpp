// Variables computed when they are read: time.* (parts of the local time)
// and random.* (random numbers and colours, some fixed for the session).
#include <cstdint>
#include <ctime>

#include "engine/data_store.h"
#include "foundation/formatter.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "foundation/time_stamp.h"

namespace {

// Indexed by tm_mon (0 for January); ComputeTime clamps the index to 0 when tm_mon is out of
// range.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// Indexed by tm_wday, 0 being Sunday; time.weekday prints that index plus one, so Sunday is 1 and
// Saturday 7.
const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Stores 8-bit (ASCII) text as the value of the name.
int StoreText(DataStoreClass* store, const char16_t* name, const char* text)
{
    char16_t wide[64];
    llStrConvertWA(wide, text, int(sizeof(wide)), u' ');
    return store->SetVarString(name, wide);
}

// A field of the time: as digits under the name, or with two digits at
// least (a leading zero) under the name that ends in '0'.
int StoreNumber(DataStoreClass* store, const char16_t* name, const char16_t* name0, int twoDigits, int value)
{
    char text[64];
    if (twoDigits)
        llSPrintfA(text, sizeof(text), "%.2i", value);
    else
        llSPrintfA(text, sizeof(text), "%i", value);
    // Only one of the two names gets a value. Month 3 stores "03" under time.month0 when twoDigits
    // is set, else "3" under time.month.
    return StoreText(store, twoDigits ? name0 : name, text);
}

// Case-insensitive test that text starts with the 8-bit word; the rest after
// it through *rest.
int StartsWith(const char16_t* text, const char16_t* word, const char16_t** rest)
{
    // The comparison ignores case, so "TIME.Year" also reaches ComputeTime; rest points into the
    // caller's text just past the word.
    if (!llStrCmpPrefixInsensitiveW(text, word)) return 0;
    if (rest) *rest = text + llStrLenW(word);
    return 1;
}

}  // namespace

int DataStoreClass::checkBuiltIns(const char16_t* name)
{
    if (!name) return 0;
    const char16_t* rest;
    // Time fields are stored under fixed lowercase names. Random values go under the name as asked
    // (for example random.same3[1..6]), so ComputeRandom also gets the full name.
    if (StartsWith(name, u"time.", &rest)) return ComputeTime(rest);
    if (StartsWith(name, u"random.", &rest)) return ComputeRandom(name, rest);
    return 0;
}

int DataStoreClass::ComputeTime(const char16_t* rest)
{
    struct tm now;
    // When the local time cannot be read, nothing is stored and the name is no built-in.
    if (!llLocalTimeNow(&now)) return 0;
    int year = now.tm_year + 1900, month = now.tm_mon + 1, day = now.tm_mday;
    int hour = now.tm_hour, minute = now.tm_min, second = now.tm_sec;
    // Clamped so that the name tables are never read out of range.
    int month0 = now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0;
    int weekday0 = now.tm_wday >= 0 && now.tm_wday < 7 ? now.tm_wday : 0;

    char text[64];
    const char16_t* after;
    // An exact match, so that "yearx" falls through and gives 0.
    if (llStrCmpInsensitiveW(rest, u"year")) {
        llSPrintfA(text, sizeof(text), "%.4i", year);
        return StoreText(this, u"time.year", text);
    }
    // Must come before the "month" prefix test: "monthname" also starts with "month" and would
    // otherwise store time.month.
    if (llStrCmpInsensitiveW(rest, u"monthname")) return StoreText(this, u"time.monthname", kMonthNames[month0]);
    // Only the character after "month" is looked at: '0' gives time.month0, anything else gives
    // time.month.
    if (StartsWith(rest, u"month", &after))
        return StoreNumber(this, u"time.month", u"time.month0", *after == u'0', month);
    // Tested before "weekday" and, like it, an exact match.
    if (llStrCmpInsensitiveW(rest, u"weekdayname")) return StoreText(this, u"time.weekdayname", kDayNames[weekday0]);
    if (llStrCmpInsensitiveW(rest, u"weekday")) {
        llSPrintfA(text, sizeof(text), "%.1i", weekday0 + 1);
        return StoreText(this, u"time.weekday", text);
    }
    if (StartsWith(rest, u"day", &after)) return StoreNumber(this, u"time.day", u"time.day0", *after == u'0', day);
    // Tested before the "hour" prefix, which would catch it. Noon and midnight both give "00", and
    // 15 gives "03".
    if (llStrCmpInsensitiveW(rest, u"hourampm")) {
        llSPrintfA(text, sizeof(text), "%.2i", hour % 12);
        return StoreText(this, u"time.hourampm", text);
    }
    if (StartsWith(rest, u"hour", &after)) return StoreNumber(this, u"time.hour", u"time.hour0", *after == u'0', hour);
    if (llStrCmpInsensitiveW(rest, u"ampm")) return StoreText(this, u"time.ampm", hour < 12 ? "am" : "pm");
    if (StartsWith(rest, u"minute", &after))
        return StoreNumber(this, u"time.minute", u"time.minute0", *after == u'0', minute);
    if (StartsWith(rest, u"second", &after))
        return StoreNumber(this, u"time.second", u"time.second0", *after == u'0', second);
    // Fourteen digits, year, month, day, hour, minute, second, each zero-padded: four for the
    // year, two for each of the rest.
    if (llStrCmpInsensitiveW(rest, u"canonic")) {
        llSPrintfA(text, sizeof(text), "%.4u%.2u%.2u%.2u%.2u%.2u", unsigned(year), unsigned(month), unsigned(day),
                   unsigned(hour), unsigned(minute), unsigned(second));
        return StoreText(this, u"time.canonic", text);
    }
    return 0;
}

int DataStoreClass::ComputeRandom(const char16_t* name, const char16_t* rest)
{
    char text[64];
    const char16_t* after;
    // Every read draws fresh numbers. A suffix starting with 'a' (as in "newcoloralpha") picks the
    // eight-hex-digit form: two digits of alpha, then three each for two 0-4095 parts. Without it
    // the form is six digits.
    if (StartsWith(rest, u"newcolor", &after)) {
        if (*after == u'a' || *after == u'A') {
            unsigned a = unsigned(llRandomNext(&random)) % 256u;
            unsigned r = unsigned(llRandomNext(&random)) % 4096u;
            unsigned g = unsigned(llRandomNext(&random)) % 4096u;
            llSPrintfA(text, sizeof(text), "%.2X%.3X%.3X", a, r, g);
            return StoreText(this, u"random.newcoloralpha", text);
        }
        unsigned r = unsigned(llRandomNext(&random)) % 4096u;
        unsigned g = unsigned(llRandomNext(&random)) % 4096u;
        llSPrintfA(text, sizeof(text), "%.3X%.3X", r, g);
        return StoreText(this, u"random.newcolor", text);
    }

    // The session's digits as a number; n stays 0 when they do not parse.
    unsigned int n = 0;
    llStrToUIntW(sessionrandom, &n);
    if (StartsWith(rest, u"samecolor", &after)) {
        // Derived only from the session number, so it stays the same for the whole session. For n
        // = 100: 100 % 4096 = 0x064 and (1700 + 571) % 4096 = 0x8DF give "0648DF". With alpha,
        // 7100 % 256 = 0xBC gives "BC0648DF".
        uint64_t v = n;
        if (*after == u'a' || *after == u'A') {
            llSPrintfA(text, sizeof(text), "%.2X%.3X%.3X", unsigned(v * 71u % 256u), unsigned(v % 4096u),
                       unsigned((v * 17u + 571u) % 4096u));
            return StoreText(this, u"random.samecoloralpha", text);
        }
        llSPrintfA(text, sizeof(text), "%.3X%.3X", unsigned(v % 4096u), unsigned((v * 17u + 571u) % 4096u));
        return StoreText(this, u"random.samecolor", text);
    }

    // Room for six digits and the terminator.
    char16_t digits[7];
    if (StartsWith(rest, u"same", &after)) {
        llStrCopyNW(digits, sessionrandom, int(sizeof(digits)));
    } else if (StartsWith(rest, u"new", &after)) {
        MakeRandomDigits(digits);
    } else {
        return 0;
    }

    // Digits N (6 when absent or outside 1-6), then an optional range
    // "[a..b]", then the end of the name.
    const char16_t* p = after;
    // "same3" keeps 3 digits. "same9", "same0" and "same-2" all keep 6.
    int count = 6;
    if ((*p >= u'0' && *p <= u'9') || *p == u'-' || *p == u'+') {
        int parsed = llParseIntW(&p);
        if (parsed >= 1 && parsed <= 6) count = parsed;
    }
    int hasRange = 0;
    unsigned int low = 0, high = 0;
    // The range needs digits on both sides of ".."; any other form makes the name no built-in (0).
    if (*p == u'[') {
        p++;
        if (*p < u'0' || *p > u'9') return 0;
        low = llParseUIntW(&p);
        if (p[0] != u'.' || p[1] != u'.') return 0;
        p += 2;
        if (*p < u'0' || *p > u'9') return 0;
        high = llParseUIntW(&p);
        if (*p != u']') return 0;
        p++;
        hasRange = 1;
    }
    // Any text left over after the count and range also gives 0.
    if (*p) return 0;

    int digitCount = llStrLenW(digits);
    // The last count digits are kept, never more than there are: "482913" with count 3 selects
    // "913".
    if (count > digitCount) count = digitCount;
    const char16_t* selected = digits + (digitCount - count);
    if (!hasRange) return SetVarString(name, selected);

    unsigned int value = 0;
    llStrToUIntW(selected, &value);
    uint64_t result;
    // A reversed range always gives its low end.
    if (high < low)
        result = low;
    else
        result = uint64_t(low) + uint64_t(value) % (uint64_t(high) - uint64_t(low) + 1u);
    // The precision pads the result with zeros to count digits, so 2 with count 3 prints "002"; a
    // wider result prints in full.
    llSPrintfA(text, sizeof(text), "%.*llu", count, static_cast<unsigned long long>(result));
    char16_t wide[64];
    llStrConvertWA(wide, text, int(sizeof(wide)), u' ');
    return SetVarString(name, wide);
}
