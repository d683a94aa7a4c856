// Windows file times (100 ns units since 1601-01-01 UTC), broken-down dates, the
// servers' day-and-minute stamps and the high-resolution counter. Stateless and
// thread-safe.
#pragma once
#include <cstdint>

struct DateRec {
    uint32_t year;
    uint32_t month;    // 1..12
    uint32_t day;      // 1..31
    uint32_t weekday;  // 0 = Sunday
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};

constexpr uint64_t OsFileTimePerMinute = 600000000;
constexpr uint32_t OsDays1601To1900 = 109207;

uint64_t OsGetPerfCounter();
uint64_t OsGetPerfFrequency();  // counts per second

void OsFileTimeToDate(DateRec* date, uint64_t fileTime);
void OsFileTimeToLocalDate(DateRec* date, uint64_t fileTime);  // from UTC to local time first
uint64_t OsDateToFileTime(const DateRec* date);  // 0 when the date is not valid
// Low 16 bits: days since 1900-01-01; high 16 bits: the minute of that day.
uint64_t OsDayMinuteToFileTime(uint32_t stamp);
