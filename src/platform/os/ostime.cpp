/*
 * Converts between file times, calendar dates and day-and-minute stamps with integer arithmetic
 * only. Dates pass through a count of days since 1970: DaysFromCivil and CivilFromDays are
 * inverses, and kDays1601To1970 shifts that count to the file-time epoch. The time of day is
 * handled apart from the days. Only OsDateToFileTime checks its input.
 */
#include "platform/os/ostime.h"

#include "base/core/edassert.h"

namespace {

constexpr uint64_t kPerSecond = 10000000;
constexpr uint64_t kPerDay = 86400 * kPerSecond;
constexpr int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's
// algorithms, exact over the whole range of file times).
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const uint32_t yoe = uint32_t(y - era * 400);
    const uint32_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 becomes year 1969 with era 4, yoe 369 and doy 306, so doe is 135080 and the
    // result is 584388 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, uint32_t* m, uint32_t* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const uint32_t doe = uint32_t(z - era * 146097);
    // Takes out the leap days counted so far, so that dividing by 365 gives the year within the
    // era.
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint32_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m indexes the table and must be 1..12; OsDateToFileTime tests the month before it calls this.
uint32_t DaysInMonth(uint32_t y, uint32_t m) {
    static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

void OsFileTimeToDate(DateRec* date, uint64_t fileTime) {
    ED_ASSERT(date != nullptr);
    const uint64_t days = fileTime / kPerDay;
    // The fraction of a second is dropped, so a round trip through DateRec keeps whole seconds
    // only.
    const uint64_t seconds = (fileTime % kPerDay) / kPerSecond;
    int64_t year;
    CivilFromDays(int64_t(days) - kDays1601To1970, &year, &date->month, &date->day);
    date->year = uint32_t(year);
    date->weekday = uint32_t((days + 1) % 7);  // 1601-01-01 was a Monday
    date->hour = uint32_t(seconds / 3600);
    date->minute = uint32_t(seconds / 60 % 60);
    date->second = uint32_t(seconds % 60);
}

// The weekday is not read. A result of 0 is also the valid time 1601-01-01 00:00:00, so it does
// not by itself prove failure.
uint64_t OsDateToFileTime(const DateRec* date) {
    ED_ASSERT(date != nullptr);
    // The range the system's own conversion accepts.
    if (date->year < 1601 || date->year > 30827 || date->month < 1 || date->month > 12 || date->day < 1 ||
        date->day > DaysInMonth(date->year, date->month) || date->hour > 23 || date->minute > 59 ||
        date->second > 59) {
        return 0;
    }
    const int64_t days = DaysFromCivil(date->year, date->month, date->day) + kDays1601To1970;
    return uint64_t(days) * kPerDay + (uint64_t(date->hour) * 3600 + date->minute * 60 + date->second) * kPerSecond;
}

uint64_t OsDayMinuteToFileTime(uint32_t stamp) {
    // Stamp 0x003C0001 is day 1, minute 60: (1 + 109207) * 1440 + 60 = 157259580 minutes, which is
    // 1900-01-02 01:00. The cast comes first so the product is formed in 64 bits.
    return ((uint64_t(stamp & 0xFFFF) + OsDays1601To1900) * 1440 + (stamp >> 16)) * OsFileTimePerMinute;
}
